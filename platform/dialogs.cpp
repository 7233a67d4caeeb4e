/*
 * Keeps a process-wide pointer to the object that answers questions; it starts at a built-in one
 * that prints to standard error and returns at once.
 */
#include "platform/dialogs.h"

#include <cstdio>

namespace quorvane {
namespace {

class HeadlessDialogs : public Dialogs {
public:
    DialogResult ask(const std::string& text, const std::string& caption, DialogButtons buttons,
                     DialogIcon) override {
        std::fprintf(stderr, "[dialog] %s: %s\n", caption.c_str(), text.c_str());
        switch (buttons) {
        case DialogButtons::Ok:
            return DialogResult::Ok;
        case DialogButtons::OkCancel:
            return DialogResult::Cancel;
        case DialogButtons::YesNo:
            return DialogResult::No;
        }
        return DialogResult::Cancel;
    }
};

HeadlessDialogs headless;
Dialogs* current = &headless;

} // namespace

Dialogs& dialogs() {
    return *current;
}
// The pointer is never null, so dialogs() dereferences it unchecked. An installed object must stay
// alive until it is replaced.
void setDialogs(Dialogs* d) {
    current = d ? d : &headless;
}

} // namespace quorvane
