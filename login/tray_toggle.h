#pragma once
// When a tray icon's activation shows or hides the launcher. Trays report a click as a single
// activation, a double-click as a single activation followed by a double one, and some report
// only one of the two kinds: every gesture toggles exactly once.
#include <cstdint>

namespace quorvane {

enum class TrayActivation { kSingle, kDouble, kOther };

class TrayToggle {
public:
    // Whether this activation toggles; `nowMs` is a monotonic clock, `doubleClickMs` the
    // desktop's double-click interval.
    bool Toggles(TrayActivation kind, std::int64_t nowMs, int doubleClickMs);

private:
    std::int64_t lastSingleMs_ = -1;
};

} // namespace quorvane
