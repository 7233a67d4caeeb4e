#include "resource_helper/single_instance.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane::helper {

namespace {

std::string ReadLink(const std::string& path) {
    char buffer[4096];
    ssize_t n = readlink(path.c_str(), buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    std::string target(buffer, static_cast<std::size_t>(n));
    constexpr std::string_view kDeleted = " (deleted)";
    if (target.size() > kDeleted.size() && target.ends_with(kDeleted))
        target.resize(target.size() - kDeleted.size());
    return target;
}

} // namespace

std::string ProcessNameOf(std::string_view executablePath) {
    std::size_t slash = executablePath.rfind('/');
    std::string_view base =
        slash == std::string_view::npos ? executablePath : executablePath.substr(slash + 1);
    std::size_t dot = base.rfind('.');
    if (dot != std::string_view::npos && dot > 0)
        base = base.substr(0, dot);
    return std::string(base);
}

bool AnotherInstanceRunning() {
    std::string ownName = ProcessNameOf(ReadLink("/proc/self/exe"));
    if (ownName.empty())
        return false;
    pid_t self = getpid();
    uid_t user = geteuid();
    DIR* proc = opendir("/proc");
    if (!proc)
        return false;
    bool found = false;
    while (dirent* entry = readdir(proc)) {
        char* end;
        long pid = std::strtol(entry->d_name, &end, 10);
        if (*end != '\0' || pid <= 0 || pid == self)
            continue;
        // Only our own user's processes count: another user's helper of the same name
        // serves that user (and cannot hold our ports without the port check noticing).
        // A process's /proc folder belongs to its effective user.
        std::string dir = std::string("/proc/") + entry->d_name;
        struct stat st {};
        if (stat(dir.c_str(), &st) != 0 || st.st_uid != user)
            continue;
        // Kernel threads and zombies have no executable and never count.
        std::string exe = ReadLink(dir + "/exe");
        if (!exe.empty() && ProcessNameOf(exe) == ownName) {
            found = true;
            break;
        }
    }
    closedir(proc);
    return found;
}

} // namespace quorvane::helper
