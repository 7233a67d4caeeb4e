#include "platform/dialogs.h"

#include <cstdio>

namespace quorvane {
namespace {

class HeadlessDialogs : public Dialogs {
public:
    DialogResult Ask(const std::string& text, const std::string& caption, DialogButtons buttons,
                     DialogIcon) override {
        std::fprintf(stderr, "[dialog] %s: %s\n", caption.c_str(), text.c_str());
        switch (buttons) {
        case DialogButtons::kOk:
            return DialogResult::kOk;
        case DialogButtons::kOkCancel:
            return DialogResult::kCancel;
        case DialogButtons::kYesNo:
            return DialogResult::kNo;
        }
        return DialogResult::kCancel;
    }
};

HeadlessDialogs headless;
Dialogs* current = &headless;

} // namespace

Dialogs& GetDialogs() {
    return *current;
}
void SetDialogs(Dialogs* d) {
    current = d ? d : &headless;
}

} // namespace quorvane
