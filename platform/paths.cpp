#include "platform/paths.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <unistd.h>

namespace quorvane {
namespace {

std::string WithSlash(std::string s) {
    if (s.empty() || s.back() != '/')
        s += '/';
    return s;
}

} // namespace

bool PathExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

std::string TempDirectory() {
    const char* t = std::getenv("TMPDIR");
    if (t && *t)
        return WithSlash(t);
    return "/tmp/";
}

std::string RunningProgramPath() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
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
