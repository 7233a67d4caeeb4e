#pragma once
// Every message box of the launcher goes through this interface, so tests can answer
// questions without a human and headless runs never block on a modal box.
#include <string>

class QWidget;

namespace quorvane {

enum class DialogButtons { Ok, OkCancel, YesNo };
enum class DialogIcon { None, Information, Question, Warning, Error };
enum class DialogResult { Ok, Cancel, Yes, No };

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
    virtual DialogResult ask(const std::string& text, const std::string& caption, DialogButtons buttons,
                             DialogIcon icon) = 0;
    // The same question with a style; implementations without styles answer it as ask().
    virtual DialogResult askStyled(const std::string& text, const std::string& caption, DialogButtons buttons,
                                   DialogIcon icon, const DialogStyle& style) {
        (void)style;
        return ask(text, caption, buttons, icon);
    }
};

// The process-wide instance. Until one is installed, every question is answered with
// the negative choice (Cancel / No) and the text goes to standard error.
Dialogs& dialogs();
// Installs `d` (not owned); nullptr restores the default.
void setDialogs(Dialogs* d);

} // namespace quorvane
