#pragma once
#include <string>

namespace quorvane {

// `folder` with a trailing '/' (an empty one gets one too).
std::string WithSlash(std::string folder);
// Whether anything exists at `path` (an unreadable place counts as absent).
bool PathExists(const std::string& path);
// The user's temporary directory, always with a trailing '/': $TMPDIR when it is set to a
// folder of the user's own that no one else may write to (a shared /tmp is not used: another
// user could place files under the launcher's names there), else
// PerUserTempDirectory(CacheHomeDirectory()) (made on first use); when that folder is
// refused, a fresh private folder under /tmp made for this call.
std::string TempDirectory();
// $XDG_CACHE_HOME or ~/.cache, with a trailing '/'.
std::string CacheHomeDirectory();
// cacheHome + "quorvane/tmp/": created with mode 0700 when missing. A folder there that
// belongs to another user, or that is no real folder, is refused: the result is empty and
// the reason is logged. One of the user's own with group or other access is repaired to
// 0700 (logged). Kept across reboots, unlike a folder under /tmp shared by all users.
std::string PerUserTempDirectory(const std::string& cacheHome);
// `path` as a folder of this user's alone: made with mode 0700 when missing (its parent must
// exist), one of the user's own with group or other access set to 0700 (`why` then says so). False
// with the reason in `why` when it is no real folder (a link is never followed) or belongs to
// another user.
bool MakePrivateFolder(const std::string& path, std::string* why);
// A new folder /tmp/quorvane-<uid>-XXXXXX of mode 0700 (mkdtemp), empty on failure.
std::string FreshPrivateTempDirectory();
// Where the program's private files live (the client updater, the Flash player), with a
// trailing '/': <prefix>/lib/quorvane/ for a program installed as <prefix>/bin/quorvane,
// else the program's own directory.
std::string PrivateFilesDirectory();
// The same for a program at `programPath`.
std::string PrivateFilesDirectoryFor(const std::string& programPath);
// $XDG_DATA_HOME/quorvane/ or ~/.local/share/quorvane/ (made when missing): the user's own
// place for what a packaged program may not keep beside itself.
std::string UserDataDirectory();
// Whether the program was installed by the system's package manager (the package's marker
// file "package-managed" lies in its private files directory).
bool InstalledByPackage();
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
