#include "login/remember_login_question.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QWindow>

namespace quorvane {

RememberLoginQuestion::RememberLoginQuestion()
    : QFrame(nullptr,
             Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus) {
    setObjectName(QStringLiteral("rememberLoginQuestion"));
    setWindowTitle(QStringLiteral("Quorvane: remember this login?"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(kWidth, kHeight);
    // The skin's parchment and ink (the version label's colour), so the question reads as a
    // part of the launcher rather than of the page under it.
    setStyleSheet(QStringLiteral(
        "#rememberLoginQuestion { background: #F4EBD6; border: 1px solid #8C6D3F; }"
        "QLabel { color: #5B4A2F; background: transparent; }"
        "QPushButton { color: #5B4A2F; background: #E8D9B5; border: 1px solid #8C6D3F; padding: 3px 10px; }"
        "QPushButton:hover { background: #F0E4C6; }"
        "QPushButton:pressed { background: #D9C79C; }"));
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    setFont(font);
    text_ = new QLabel(this);
    text_->setTextFormat(Qt::PlainText);
    remember_ = new QPushButton(QStringLiteral("remember"), this);
    remember_->setObjectName(QStringLiteral("rememberLogin"));
    notNow_ = new QPushButton(QStringLiteral("not now"), this);
    notNow_->setObjectName(QStringLiteral("rememberLoginNotNow"));
    never_ = new QPushButton(QStringLiteral("never for this site"), this);
    never_->setObjectName(QStringLiteral("rememberLoginNever"));
    for (QPushButton* b : {remember_, notNow_, never_})
        b->setFocusPolicy(Qt::NoFocus); // the keys stay with the portal
    text_->setGeometry(10, 0, 250, kHeight);
    remember_->setGeometry(270, 8, 90, 24);
    notNow_->setGeometry(368, 8, 90, 24);
    never_->setGeometry(466, 8, 164, 24);
    // Without a window manager to keep it on top, a launcher window shown after it (the game
    // window at a hand-off) would cover it: it comes up again whenever one of them takes the focus.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focused) {
        if (focused && isVisible())
            raise();
    });
    connect(remember_, &QPushButton::clicked, this, [this] {
        Withdraw();
        emit answered(Answer::kRemember);
    });
    connect(notNow_, &QPushButton::clicked, this, [this] {
        Withdraw();
        emit answered(Answer::kNotNow);
    });
    connect(never_, &QPushButton::clicked, this, [this] {
        Withdraw();
        emit answered(Answer::kNever);
    });
    hide();
}

void RememberLoginQuestion::Ask(const QString& account, bool update, const QPoint& topCentre) {
    text_->setText(update ? QStringLiteral("Update the remembered password of %1?").arg(account)
                          : QStringLiteral("Remember the login of %1?").arg(account));
    move(topCentre.x() - kWidth / 2, topCentre.y());
    asking_ = true;
    if (concealed_)
        return;
    show();
    raise();
}

void RememberLoginQuestion::SetConcealed(bool concealed) {
    concealed_ = concealed;
    if (concealed) {
        hide();
    } else if (asking_) {
        show();
        raise();
    }
}

void RememberLoginQuestion::Withdraw() {
    asking_ = false;
    hide();
}

QString RememberLoginQuestion::Text() const {
    return text_->text();
}

} // namespace quorvane
