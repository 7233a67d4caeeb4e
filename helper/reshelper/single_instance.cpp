/*
 * Looks for another process with this program's name among the numeric entries of /proc.
 * Executables are compared by base name without extension or, where access to the link is denied,
 * by command name.
 */
#include "helper/reshelper/single_instance.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <unistd.h>

namespace zorhelper {

namespace {

std::string readLink(const std::string& path) {
    char buffer[4096];
    ssize_t n = readlink(path.c_str(), buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    std::string target(buffer, static_cast<std::size_t>(n));
    // Linux adds this suffix to the exe link once the file was removed or replaced, so a copy
    // still running from the old file matches by name.
    constexpr std::string_view deleted = " (deleted)";
    if (target.size() > deleted.size() && target.ends_with(deleted))
        target.resize(target.size() - deleted.size());
    return target;
}

std::string readComm(const std::string& dir) {
    std::ifstream in(dir + "/comm");
    std::string comm;
    std::getline(in, comm);
    return comm;
}

bool isZombie(const std::string& dir) {
    std::ifstream in(dir + "/stat");
    std::string stat;
    std::getline(in, stat);
    // The command name stands in parentheses and may itself hold one, so the last ')' ends it: in
    // "12 (a) b) Z 1" the state Z is two characters further. Unreadable text counts as a zombie.
    std::size_t paren = stat.rfind(')');
    return paren == std::string::npos || paren + 2 >= stat.size() || stat[paren + 2] == 'Z';
}

} // namespace

std::string processNameOf(std::string_view executablePath) {
    std::size_t slash = executablePath.rfind('/');
    std::string_view base =
        slash == std::string_view::npos ? executablePath : executablePath.substr(slash + 1);
    std::size_t dot = base.rfind('.');
    // A leading dot is part of the name: "/opt/a.b.exe" gives "a.b", ".tool" stays ".tool".
    if (dot != std::string_view::npos && dot > 0)
        base = base.substr(0, dot);
    return std::string(base);
}

bool anotherInstanceRunning() {
    std::string ownExe = readLink("/proc/self/exe");
    std::string ownName = processNameOf(ownExe);
    std::string ownComm = readComm("/proc/self");
    if (ownName.empty() || ownComm.empty())
        return false;
    pid_t self = getpid();
    DIR* proc = opendir("/proc");
    if (!proc)
        return false;
    bool found = false;
    while (dirent* entry = readdir(proc)) {
        char* end;
        long pid = std::strtol(entry->d_name, &end, 10);
        if (*end != '\0' || pid <= 0 || pid == self)
            continue;
        std::string dir = std::string("/proc/") + entry->d_name;
        // readLink gives an empty text for every failure, so errno tells denied access from a
        // missing executable; it is cleared to keep an old value from counting.
        errno = 0;
        std::string exe = readLink(dir + "/exe");
        if (!exe.empty()) {
            found = processNameOf(exe) == ownName;
        } else if (errno == EACCES || errno == EPERM) {
            // Another user's process: only its command name is visible. (Kernel threads
            // and zombies have no executable at all and never count.)
            std::string comm = readComm(dir);
            // The kernel cuts command names to 15 characters, so this one is held against our own
            // command name and not against ownName.
            found = !comm.empty() && processNameOf(comm) == processNameOf(ownComm) && !isZombie(dir);
        }
        if (found)
            break;
    }
    closedir(proc);
    return found;
}

} // namespace zorhelper
