/*
 * Turns one question into a modal QMessageBox, blocks the caller in a nested event loop until it
 * is answered, and translates the pressed button into a DialogResult. The plain call delegates to
 * the styled one with a default style, so both take the same path. Nothing is kept between calls,
 * but a QApplication must exist and the caller must be on its GUI thread.
 */
#include "platform/qt_dialogs.h"

#include <QApplication>
#include <QMessageBox>

namespace quorvane {

DialogResult QtDialogs::ask(const std::string& text, const std::string& caption, DialogButtons buttons,
                            DialogIcon icon) {
    return askStyled(text, caption, buttons, icon, DialogStyle{});
}

DialogResult QtDialogs::askStyled(const std::string& text, const std::string& caption, DialogButtons buttons,
                                  DialogIcon icon, const DialogStyle& style) {
    // The active window stands in when the style names no owner. A hidden one is passed over,
    // which leaves the box without a parent and skips the focus step after exec().
    QWidget* owner = style.owner ? style.owner : QApplication::activeWindow();
    QMessageBox box(owner && owner->isVisible() ? owner : nullptr);
    box.setWindowTitle(QString::fromStdString(caption));
    // Texts come from pages and servers too: shown as they are, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(text));
    switch (icon) {
    case DialogIcon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case DialogIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case DialogIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case DialogIcon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case DialogIcon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    }
    switch (buttons) {
    case DialogButtons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case DialogButtons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case DialogButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    }
    // Enter then picks No or Cancel; an Ok box has no negative button to preselect.
    if (style.negativeIsDefault && buttons != DialogButtons::Ok)
        box.setDefaultButton(buttons == DialogButtons::YesNo ? QMessageBox::No : QMessageBox::Cancel);
    if (style.stayOnTop)
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    const int answer = box.exec();
    // Without a window manager nobody hands the focus back to the window the box belonged to.
    if (QWidget* parent = box.parentWidget(); parent && parent->isVisible() && !parent->isActiveWindow())
        parent->activateWindow();
    // Escape counts as the box's escape button: a YesNo box yields No, an Ok box Ok.
    switch (answer) {
    case QMessageBox::Ok:
        return DialogResult::Ok;
    case QMessageBox::Yes:
        return DialogResult::Yes;
    case QMessageBox::No:
        return DialogResult::No;
    default:
        return DialogResult::Cancel;
    }
}

} // namespace quorvane
