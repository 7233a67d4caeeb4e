#pragma once
#include "platform/dialogs.h"

namespace quorvane {

// Message boxes shown with QMessageBox; installed by the launcher at start.
class QtDialogs : public Dialogs {
public:
    DialogResult Ask(const std::string& text, const std::string& caption, DialogButtons buttons,
                     DialogIcon icon) override;
    DialogResult AskStyled(const std::string& text, const std::string& caption, DialogButtons buttons,
                           DialogIcon icon, const DialogStyle& style) override;
};

} // namespace quorvane
