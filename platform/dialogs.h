#pragma once
// Every message box of the launcher goes through this interface, so tests can answer
// questions without a human and headless runs never block on a modal box.
#include <string>

class QWidget;

namespace quorvane {

enum class DialogButtons { kOk, kOkCancel, kYesNo };
enum class DialogIcon { kNone, kInformation, kQuestion, kWarning, kError };
enum class DialogResult { kOk, kCancel, kYes, kNo };

// How a question is shown beyond its buttons and icon.
struct DialogStyle {
    bool negativeIsDefault = false; // Cancel / No is the default button
    bool stayOnTop = false;         // the box stays above all other windows
    // The window the question belongs to: the box stays above it, centred over it. Without
    // one, the application's active window.
    QWidget* owner = nullptr;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual DialogResult Ask(const std::string& text, const std::string& caption, DialogButtons buttons,
                             DialogIcon icon) = 0;
    // The same question with a style; implementations without styles answer it as ask().
    virtual DialogResult AskStyled(const std::string& text, const std::string& caption, DialogButtons buttons,
                                   DialogIcon icon, const DialogStyle& style) {
        (void)style;
        return Ask(text, caption, buttons, icon);
    }
};

// The process-wide instance. Until one is installed, every question is answered with
// the negative choice (Cancel / No) and the text goes to standard error.
Dialogs& GetDialogs();
// Installs `d` (not owned); nullptr restores the default.
void SetDialogs(Dialogs* d);

} // namespace quorvane
