/*
 * Works out the folders the launcher reads and writes from environment variables, the password
 * database and /proc/self/exe. Folder results end in '/' unless they are empty, so callers append
 * a file name directly. TempDirectory tries its candidates in order and uses MakePrivateFolder, by
 * way of PerUserTempDirectory, to check the one in the cache. Nothing is cached here: the
 * environment is read again on a call, so a changed variable changes the answer.
 */
#include "platform/paths.h"

#include "base/diag_log.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {
namespace {

// A lone "/" is kept, so the root never becomes an empty path: "/a//" gives "/a", "/" stays "/".
std::string WithoutSlash(std::string s) {
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

// Said before the log file's place is known as well, so the error output carries it too.
void NoteTempFolder(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    Log(line);
}

bool UsableTmpDir(const std::string& dir) {
    struct stat st {};
    // stat, not lstat: a TMPDIR that is a link of the user's own to a private folder is fine;
    // what counts is the folder the files end up in.
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        NoteTempFolder("TMPDIR not used (missing or not a folder): " + dir);
        return false;
    }
    // The effective user is compared because files created by this process belong to it. The owner
    // matters beyond the mode, since an owner can change the mode again later.
    if (st.st_uid != ::geteuid()) {
        NoteTempFolder("TMPDIR not used (owned by another user): " + dir);
        return false;
    }
    // 022 is the write bit for group and others: 0755 & 022 is 0 and passes, 0775 & 022 is 020 and
    // is refused. Read access alone does not disqualify the folder.
    if ((st.st_mode & 022) != 0) {
        NoteTempFolder("TMPDIR not used (others may write to it): " + dir);
        return false;
    }
    return true;
}

} // namespace

std::string WithSlash(std::string s) {
    if (s.empty() || s.back() != '/')
        s += '/';
    return s;
}

bool PathExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

std::string TempDirectory() {
    const char* t = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. A refused one is logged and the search goes on.
    if (t && *t && UsableTmpDir(WithoutSlash(t)))
        return WithSlash(t);
    std::string dir = PerUserTempDirectory(CacheHomeDirectory());
    if (dir.empty())
        dir = FreshPrivateTempDirectory();
    return dir.empty() ? std::string("/tmp/") : dir;
}

std::string CacheHomeDirectory() {
    const char* c = std::getenv("XDG_CACHE_HOME");
    // A relative value is ignored, as the XDG base directory specification asks; it would
    // otherwise depend on the current folder.
    if (c && *c == '/')
        return WithSlash(c);
    return HomeDirectory() + ".cache/";
}

bool MakePrivateFolder(const std::string& path, std::string* why) {
    namespace fs = std::filesystem;
    // Cleared first, because a true result with text in `why` means that the mode was repaired;
    // PerUserTempDirectory logs on that basis.
    why->clear();
    // The slash has to go: with one at the end, lstat would follow a link and report the folder
    // behind it.
    const std::string dir = WithoutSlash(path);
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as existing and no mkdir is
    // tried. A failed mkdir needs no handling of its own: the lstat below judges whatever is there
    // now.
    if (!fs::exists(fs::symlink_status(dir, ec)) && ::mkdir(dir.c_str(), 0700) == 0)
        ::chmod(dir.c_str(), 0700); // the umask may have left group access on the new folder
    struct stat st {};
    // lstat: a link planted in place of the folder is never followed.
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *why = "missing or not a folder";
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        *why = "owned by another user";
        return false;
    }
    // 0755 & 077 is 055, so such a folder is repaired; 0700 gives 0 and is left alone. The owner
    // was checked before, so the mode is changed only on the user's own folder.
    if ((st.st_mode & 077) != 0) {
        if (::chmod(dir.c_str(), 0700) != 0) {
            *why = "open to other users, mode not repaired";
            return false;
        }
        *why = "was open to other users, mode set to 0700";
    }
    return true;
}

std::string PerUserTempDirectory(const std::string& cacheHome) {
    const std::string dir = WithSlash(cacheHome) + "quorvane/tmp/";
    std::error_code ec;
    // Only the parent is made here, which leaves "tmp" to MakePrivateFolder and its mode 0700. An
    // error is not looked at because MakePrivateFolder then reports the folder as missing.
    std::filesystem::create_directories(WithSlash(cacheHome) + "quorvane", ec);
    std::string why;
    if (!MakePrivateFolder(dir, &why)) {
        NoteTempFolder("temporary folder refused (" + why + "): " + dir);
        return {};
    }
    if (!why.empty())
        NoteTempFolder("temporary folder " + why + ": " + dir);
    return dir;
}

std::string FreshPrivateTempDirectory() {
    std::string pattern = "/tmp/quorvane-" + std::to_string(::geteuid()) + "-XXXXXX";
    // mkdtemp replaces the X's in place, so `pattern` holds the real folder name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr)
        return {};
    NoteTempFolder("temporary files go to " + pattern + " for this run");
    return WithSlash(pattern);
}

std::string PrivateFilesDirectoryFor(const std::string& programPath) {
    const std::string programDir = DirectoryOf(programPath);
    const std::string binSuffix = "/bin/";
    // For "/usr/bin/quorvane" the folder is "/usr/bin/"; cutting the 5 characters of "/bin/"
    // leaves "/usr" and gives "/usr/lib/quorvane/". A program directly in "/bin/" has no prefix
    // left and keeps its own folder.
    if (programDir.size() > binSuffix.size() &&
        programDir.compare(programDir.size() - binSuffix.size(), binSuffix.size(), binSuffix) == 0) {
        std::string lib = programDir.substr(0, programDir.size() - binSuffix.size()) + "/lib/quorvane/";
        std::error_code ec;
        // The folder must exist, so a program run from some other folder named bin still finds its
        // files beside itself.
        if (std::filesystem::is_directory(lib, ec))
            return lib;
    }
    return programDir;
}

std::string PrivateFilesDirectory() {
    return PrivateFilesDirectoryFor(RunningProgramPath());
}

std::string UserDataDirectory() {
    const char* d = std::getenv("XDG_DATA_HOME");
    std::string dir = (d && *d == '/') ? WithSlash(d) : HomeDirectory() + ".local/share/";
    dir += "quorvane/";
    std::error_code ec;
    // A failure is not reported here; the caller gets the path all the same and notices when it
    // opens a file there.
    std::filesystem::create_directories(dir, ec);
    return dir;
}

bool InstalledByPackage() {
    const std::string dir = PrivateFilesDirectory();
    // A marker lying beside the program does not count: the private files must be in a separate
    // folder.
    return dir != ProgramDirectory() && PathExists(dir + "package-managed");
}

std::string RunningProgramPath() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    // readlink writes no terminating zero, so the length it returned sets the end of the string.
    return std::string(buf, static_cast<std::size_t>(n));
}

std::string ProgramDirectory() {
    return DirectoryOf(RunningProgramPath());
}

std::string FileNameOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DirectoryOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string{} : path.substr(0, slash + 1);
}

std::string HomeDirectory() {
    const char* h = std::getenv("HOME");
    if (h && *h)
        return WithSlash(h);
    // getpwuid returns storage that later calls overwrite, so the folder is copied into a string
    // at once.
    if (passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        return WithSlash(pw->pw_dir);
    return "/";
}

std::string ConfigHomeDirectory() {
    const char* c = std::getenv("XDG_CONFIG_HOME");
    if (c && *c == '/')
        return WithSlash(c);
    return HomeDirectory() + ".config/";
}

std::string DesktopDirectory() {
    const char* d = std::getenv("XDG_DESKTOP_DIR");
    if (d && *d == '/')
        return WithSlash(d);
    std::ifstream dirs(ConfigHomeDirectory() + "user-dirs.dirs");
    std::string line;
    // For the line XDG_DESKTOP_DIR="$HOME/Desk" the value loses its closing quote, then the 6
    // characters of "$HOME/", and becomes the home folder plus "Desk/". The key must start the
    // line, so commented lines do not match. A value that is still not absolute is passed over and
    // reading goes on; a missing file ends the loop at once.
    while (std::getline(dirs, line)) {
        const std::string key = "XDG_DESKTOP_DIR=\"";
        if (line.rfind(key, 0) != 0 || line.size() <= key.size())
            continue;
        std::string value = line.substr(key.size());
        if (!value.empty() && value.back() == '"')
            value.pop_back();
        if (value.rfind("$HOME/", 0) == 0)
            value = HomeDirectory() + value.substr(6);
        if (!value.empty() && value.front() == '/')
            return WithSlash(value);
    }
    return HomeDirectory() + "Desktop/";
}

} // namespace quorvane
