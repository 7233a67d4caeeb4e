#pragma once
// The start-up values: the command line, temporary names, the game directory, the operator
// configuration's results and the machine identity. Written on the GUI thread during start-up
// (StartUpRuntime), frozen with the build profile before the login window exists, read-only
// after. What changes while the launcher runs lives with its owner (app/game_session.h,
// base/session_state.h).
#include <cstdint>
#include <string>

namespace quorvane {

struct RuntimeValues {
    // Start-up
    std::string LaunchArgument;
    bool AutoUpdateEnabled = true;
    bool StartAniRequested = false;
    bool AutorunRequested = false;
    std::string TempTag;
    std::string TempDir;
    std::string ProcessTempName;
    std::string ManifestRequestUrl;
    // Game directory and operator configuration
    std::string GameDir;
    std::string PendingPm1;
    bool RunPm1 = false;
    // Machine identity
    std::string MacAddress;
};

const RuntimeValues& Runtime();
// Start-up's way in; a write after FreezeLaunchConfiguration() aborts (see build_profile.h).
RuntimeValues& StartUpRuntime();

} // namespace quorvane
