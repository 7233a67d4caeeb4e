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
    std::string launchArgument;
    bool autoUpdateEnabled = true;
    bool startAniRequested = false;
    bool autorunRequested = false;
    std::string tempTag;
    std::string tempDir;
    std::string processTempName;
    std::string manifestRequestUrl;
    // Game directory and operator configuration
    std::string gameDir;
    std::string pendingPm1;
    bool runPm1 = false;
    // Machine identity
    std::string macAddress;
};

const RuntimeValues& Runtime();
// Start-up's way in; a write after FreezeLaunchConfiguration() aborts (see build_profile.h).
RuntimeValues& StartUpRuntime();

} // namespace quorvane
