// The message boxes as a person meets them: over the window they belong to, page texts shown
// as they are.
#include "platform/qt_dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace quorvane;

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "test_platform";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the process: destroying it among the other statics at exit crashes.
    static auto* app = new QApplication(argc, argv);
    return *app;
}

struct Seen {
    Qt::TextFormat format = Qt::AutoText;
    QString text;
    QWidget* parent = nullptr;
    QString defaultButton;
};

// Answers the next box with `answer` once it is up, noting what it showed.
void AnswerNextBox(Seen& seen, QMessageBox::StandardButton answer) {
    auto* poll = new QTimer(&App());
    QObject::connect(poll, &QTimer::timeout, poll, [&seen, answer, poll] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen.format = box->textFormat();
        seen.text = box->text();
        seen.parent = box->parentWidget();
        seen.defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        box->button(answer)->click();
        poll->deleteLater();
    });
    poll->start(10);
}

} // namespace

TEST(QtDialogs, PageTextsArePlainAndTheBoxBelongsToItsOwner) {
    App();
    QWidget owner;
    owner.show();
    QtDialogs dialogs;
    DialogStyle style;
    style.negativeIsDefault = true;
    style.owner = &owner;
    Seen seen;
    AnswerNextBox(seen, QMessageBox::Cancel);
    const std::string pageText = "<b>10,0,45</b> <img src=x onerror=alert(1)>";
    EXPECT_EQ(dialogs.AskStyled(pageText, "提示", DialogButtons::kOkCancel, DialogIcon::kQuestion, style),
              DialogResult::kCancel);
    EXPECT_EQ(seen.format, Qt::PlainText);
    EXPECT_EQ(seen.text.toStdString(), pageText);
    EXPECT_EQ(seen.parent, &owner) << "kept above the window it belongs to";
    EXPECT_EQ(seen.defaultButton,
              QApplication::translate("QPlatformTheme", "Cancel").remove(QLatin1Char('&')));

    Seen plain;
    AnswerNextBox(plain, QMessageBox::Ok);
    EXPECT_EQ(dialogs.Ask("ok?", "提示", DialogButtons::kOkCancel, DialogIcon::kQuestion), DialogResult::kOk);
    EXPECT_EQ(plain.format, Qt::PlainText);
}
