/*
 * Lays out a child widget, hidden at first, with centred text above a row of buttons. The
 * constructor builds the fixed parts once. Each ShowOver replaces the text and buttons, then
 * places, shows and raises the page.
 */
#include "skin/stopped_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorvane {
namespace {

// The game window's frame and title colours, and the login window's ink.
constexpr auto kPageStyle = R"(
#stoppedpage { background: #1c1a16; }
QLabel { color: #b8985b; background: transparent; font: bold 13px "Tahoma"; }
QPushButton { color: #1c1a16; background: #b8985b; border: 1px solid #5b4a2f; border-radius: 3px;
              padding: 6px 18px; font: bold 12px "Tahoma"; }
QPushButton:hover { background: #d2b57a; }
QPushButton:pressed { background: #5b4a2f; color: #b8985b; }
)";

} // namespace

StoppedPage::StoppedPage(QWidget* parent) : QWidget(parent) {
    // The style sheet's background rule selects this name, so the two must change together.
    setObjectName(QStringLiteral("stoppedpage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QString::fromLatin1(kPageStyle));
    auto* column = new QVBoxLayout(this);
    column->addStretch();
    text_ = new QLabel(this);
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    text_->setAlignment(Qt::AlignCenter);
    column->addWidget(text_);
    row_ = new QHBoxLayout();
    row_->addStretch();
    row_->addStretch();
    column->addSpacing(16);
    column->addLayout(row_);
    column->addStretch();
    hide();
}

void StoppedPage::ShowOver(const QRect& area, const QString& text, std::vector<Button> buttons) {
    // A button's own action may call ShowOver again while its clicked signal is still being
    // delivered, so the old buttons are deleted later, from the event loop.
    for (QPushButton* old : buttons_)
        old->deleteLater();
    buttons_.clear();
    text_->setText(text);
    for (auto& [label, action] : buttons) {
        auto* button = new QPushButton(label, this);
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
        // Inserts before the closing stretch, which keeps the row centred and the buttons in
        // order: with only the two stretches the first goes to index 1, the next to 2.
        row_->insertWidget(row_->count() - 1, button);
        buttons_.push_back(button);
    }
    setGeometry(area);
    show();
    raise();
}

QString StoppedPage::Text() const {
    return text_->text();
}

} // namespace quorvane
