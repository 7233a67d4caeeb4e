#include "login/tray_toggle.h"

namespace quorvane {

bool TrayToggle::Toggles(TrayActivation kind, std::int64_t nowMs, int doubleClickMs) {
    switch (kind) {
    case TrayActivation::Single:
        lastSingleMs_ = nowMs;
        return true;
    case TrayActivation::Double: {
        // The second half of a double-click whose first click already toggled.
        const bool secondHalf = lastSingleMs_ >= 0 && nowMs - lastSingleMs_ <= doubleClickMs;
        lastSingleMs_ = -1;
        return !secondHalf;
    }
    case TrayActivation::Other:
        break;
    }
    return false;
}

} // namespace quorvane
