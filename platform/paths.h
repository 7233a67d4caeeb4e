#pragma once
#include <string>

namespace quorvane {

// Whether anything exists at `path` (an unreadable place counts as absent).
bool PathExists(const std::string& path);
// The user's temporary directory: $TMPDIR, else /tmp/, always with a trailing '/'.
std::string TempDirectory();
// Full path of the running program's file.
std::string RunningProgramPath();
// Directory of the running program, with a trailing '/'.
std::string ProgramDirectory();
// File name of a path (the part after the last '/').
std::string FileNameOf(const std::string& path);
// Directory part of a path with trailing '/', or "" when there is none.
std::string DirectoryOf(const std::string& path);
// The user's home directory with a trailing '/'.
std::string HomeDirectory();
// The user's desktop folder ($XDG_DESKTOP_DIR from user-dirs.dirs, else ~/Desktop), trailing '/'.
std::string DesktopDirectory();
// $XDG_CONFIG_HOME or ~/.config, with a trailing '/'.
std::string ConfigHomeDirectory();

} // namespace quorvane
