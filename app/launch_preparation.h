#pragma once
// The start-up work that must be done before any window exists: the game directory, the
// machine identity, the operator configuration, the helper deployment and start, the
// desktop shortcut or the update movie, and the air client's second configuration pass.
// After it the build profile and the start-up values are not written again.
#include "base/build_profile.h"
#include "base/runtime_values.h"
#include "platform/drives.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

struct LaunchInputs {
    // Ends with '/'.
    std::string programDir;
    std::vector<DriveInfo> gameRoots;
    // The machine's adapter address text.
    std::function<std::string()> readMacAddress;
    // Started once, after the operator configuration.
    std::function<void()> startPromotionReport;
    // Embedded payloads (nullopt when the build carries none).
    std::function<std::optional<std::string_view>(const char* name)> payload;
    // The desktop shortcut to the launcher (rewritten on every start of a plain copy).
    std::function<void()> createDesktopShortcut;
};

// Runs every step in order. A failing step is logged ("start-up step <name> failed: <why>")
// and the next one runs.
void PrepareLaunch(BuildProfile& p, RuntimeValues& r, const LaunchInputs& in);

} // namespace quorvane
