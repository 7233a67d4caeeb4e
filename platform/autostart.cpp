#include "platform/autostart.h"

#include "platform/paths.h"

#include <filesystem>
#include <stdexcept>

namespace quorvane {

std::string AutostartEntryPath(const std::string& name) {
    // No slash is added before "autostart/", so ConfigHomeDirectory() has to end in one.
    return ConfigHomeDirectory() + "autostart/" + name + ".desktop";
}

std::optional<std::string> ReadAutostartExec(const std::string& name) {
    return ReadDesktopEntryValue(AutostartEntryPath(name), "Exec");
}

AutostartResult EnsureAutostartEntry(const std::string& name, const std::vector<std::string>& argv) {
    std::string exec = DesktopExecLine(argv);
    if (ReadAutostartExec(name) == exec)
        return AutostartResult::kUnchanged;

    std::string path = AutostartEntryPath(name);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    try {
        WriteDesktopEntry(path,
                          {{"Type", "Application"},
                           {"Name", name},
                           {"Exec", exec},
                           {"Terminal", "false"},
                           {"X-GNOME-Autostart-enabled", "true"}},
                          0644);
    } catch (const std::runtime_error&) {
        return AutostartResult::kFailed; // the designed reaction: the caller goes on without it
    }
    return AutostartResult::kWritten;
}

} // namespace quorvane
