#pragma once
#include "platform/dialogs.h"

namespace quorvane {

// Message boxes shown with QMessageBox; installed by the launcher at start.
class QtDialogs : public Dialogs {
public:
    DialogResult ask(const std::string& text, const std::string& caption, DialogButtons buttons,
                     DialogIcon icon) override;
    DialogResult askStyled(const std::string& text, const std::string& caption, DialogButtons buttons,
                           DialogIcon icon, const DialogStyle& style) override;
};

} // namespace quorvane
