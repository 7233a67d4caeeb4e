#include "login/tray_toggle.h"

namespace quorvane {

bool TrayToggle::Toggles(TrayActivation kind, std::int64_t nowMs, int doubleClickMs) {
    switch (kind) {
    case TrayActivation::kSingle:
        lastSingleMs_ = nowMs;
        return true;
    case TrayActivation::kDouble: {
        // The second half of a double-click whose first click already toggled.
        const bool secondHalf = lastSingleMs_ >= 0 && nowMs - lastSingleMs_ <= doubleClickMs;
        lastSingleMs_ = -1;
        return !secondHalf;
    }
    case TrayActivation::kOther:
        break;
    }
    return false;
}

} // namespace quorvane
