#pragma once
// Run-time values shared across the launcher's windows and workers. Written on the GUI
// thread during start-up and the login window's creation unless noted.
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

RuntimeValues& Runtime();

} // namespace quorvane
