#pragma once
// The start-up work done before the login window exists: the game directory, the machine
// identity, the operator configuration, the helper deployment and start, the desktop shortcut
// or the update movie, and the air client's second configuration pass. After it the build
// profile and the start-up values are not written again.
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
    // Starts the resource helper (empty: StartHelper without WebSocket access).
    std::function<void()> startHelper;
};

// Each step's failure is logged ("start-up step <name> failed: <why>") and the next one runs.

// Before any window: the game directory, the machine identity and the operator configuration.
void ConfigureLaunch(BuildProfile& p, RuntimeValues& r, const LaunchInputs& in);

// Before the login window (the background may already show, since writing the helpers takes a
// while): the promotion report, the helper files, the desktop shortcut or the update movie, the
// air client's second configuration pass and the helper start, in this order.
void DeployLaunch(BuildProfile& p, RuntimeValues& r, const LaunchInputs& in);

// Both, in order.
void PrepareLaunch(BuildProfile& p, RuntimeValues& r, const LaunchInputs& in);

} // namespace quorvane
