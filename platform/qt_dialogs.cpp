#include "platform/qt_dialogs.h"

#include <QApplication>
#include <QMessageBox>

namespace quorvane {

DialogResult QtDialogs::Ask(const std::string& text, const std::string& caption, DialogButtons buttons,
                            DialogIcon icon) {
    return AskStyled(text, caption, buttons, icon, DialogStyle{});
}

DialogResult QtDialogs::AskStyled(const std::string& text, const std::string& caption, DialogButtons buttons,
                                  DialogIcon icon, const DialogStyle& style) {
    QWidget* owner = style.owner ? style.owner : QApplication::activeWindow();
    QMessageBox box(owner && owner->isVisible() ? owner : nullptr);
    box.setWindowTitle(QString::fromStdString(caption));
    // Texts come from pages and servers too: shown as they are, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(text));
    switch (icon) {
    case DialogIcon::kNone:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case DialogIcon::kInformation:
        box.setIcon(QMessageBox::Information);
        break;
    case DialogIcon::kQuestion:
        box.setIcon(QMessageBox::Question);
        break;
    case DialogIcon::kWarning:
        box.setIcon(QMessageBox::Warning);
        break;
    case DialogIcon::kError:
        box.setIcon(QMessageBox::Critical);
        break;
    }
    switch (buttons) {
    case DialogButtons::kOk:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case DialogButtons::kOkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case DialogButtons::kYesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    }
    if (style.negativeIsDefault && buttons != DialogButtons::kOk)
        box.setDefaultButton(buttons == DialogButtons::kYesNo ? QMessageBox::No : QMessageBox::Cancel);
    if (style.stayOnTop)
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    const int answer = box.exec();
    // Without a window manager nobody hands the focus back to the window the box belonged to.
    if (QWidget* parent = box.parentWidget(); parent && parent->isVisible() && !parent->isActiveWindow())
        parent->activateWindow();
    switch (answer) {
    case QMessageBox::Ok:
        return DialogResult::kOk;
    case QMessageBox::Yes:
        return DialogResult::kYes;
    case QMessageBox::No:
        return DialogResult::kNo;
    default:
        return DialogResult::kCancel;
    }
}

} // namespace quorvane
