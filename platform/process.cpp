#include "platform/process.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quorvane {

long StartDetached(const std::string& program, const std::vector<std::string>& args,
                   const std::string& workingDir, const InheritedDescriptor* inherit) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // posix_spawn starts the program without copying the launcher's address space (a fork
    // of a process holding the browser engine costs tens of milliseconds) and reports a
    // failed chdir or exec as its result.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    if (::posix_spawn_file_actions_init(&actions) != 0)
        return -1;
    if (::posix_spawnattr_init(&attr) != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    sigset_t none;
    sigemptyset(&none);
    bool ready =
        ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK) == 0 &&
        ::posix_spawnattr_setsigmask(&attr, &none) == 0 &&
        ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0 &&
        // What a started program prints is a diagnostic to the launcher's user: standard output
        // stays the launcher's answer to its terminal alone.
        ::posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO) == 0 &&
        (workingDir.empty() || ::posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str()) == 0);
    // dup2 onto itself would leave the close-on-exec flag set: such a descriptor goes through
    // a copy first.
    int copy = -1;
    if (ready && inherit) {
        int from = inherit->fd;
        if (from == inherit->childFd) {
            copy = ::fcntl(from, F_DUPFD_CLOEXEC, 3);
            from = copy;
        }
        ready = from >= 0 && inherit->childFd > STDERR_FILENO &&
                ::posix_spawn_file_actions_adddup2(&actions, from, inherit->childFd) == 0;
    }
    pid_t pid = -1;
    if (ready && ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ) != 0)
        pid = -1;
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attr);
    if (copy >= 0)
        ::close(copy);
    if (pid <= 0)
        return -1;
    // The program is our child until we end; reaping it when it ends keeps no zombie behind.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return static_cast<long>(pid);
}

StartWithInput StartDetachedWithInput(const std::string& program, const std::vector<std::string>& args,
                                      const std::string& workingDir, const std::string& input, int childFd) {
    StartWithInput result;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        result.pipeError = std::strerror(errno);
        return result;
    }
    result.inputWritten = ::write(ends[1], input.data(), input.size()) == static_cast<ssize_t>(input.size());
    ::close(ends[1]);
    if (result.inputWritten) {
        InheritedDescriptor inherit{ends[0], childFd};
        result.pid = StartDetached(program, args, workingDir, &inherit);
    }
    ::close(ends[0]);
    return result;
}

long CurrentProcessId() {
    return static_cast<long>(::getpid());
}

std::string ReplaceProcess(const std::string& program, char** argv) {
    ::execv(program.c_str(), argv);
    return std::strerror(errno);
}

void LowerCurrentThreadPriority() {
    // On Linux the nice value is per thread.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 19);
}

namespace {
// True while the process exists and has not ended (a zombie waiting for its reaper counts as
// ended).
bool ProcessAlive(long pid) {
    if (::kill(static_cast<pid_t>(pid), 0) != 0)
        return errno == EPERM;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}
} // namespace

std::vector<long> ProcessesNamed(const std::string& name) {
    std::vector<long> ids;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return ids;
    while (dirent* e = ::readdir(proc)) {
        char* end = nullptr;
        long pid = std::strtol(e->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        // Another user's program of the same name is none of ours to count or end.
        struct stat owner {};
        if (::stat((std::string("/proc/") + e->d_name).c_str(), &owner) != 0 || owner.st_uid != ::geteuid())
            continue;
        char buf[4096];
        std::string link = std::string("/proc/") + e->d_name + "/exe";
        ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
        std::string exe;
        if (n > 0) {
            exe.assign(buf, static_cast<std::size_t>(n));
            const std::string deleted = " (deleted)";
            if (exe.size() > deleted.size() &&
                exe.compare(exe.size() - deleted.size(), deleted.size(), deleted) == 0)
                exe.resize(exe.size() - deleted.size());
            std::size_t slash = exe.find_last_of('/');
            exe = slash == std::string::npos ? exe : exe.substr(slash + 1);
        } else {
            // Without rights to read the link, fall back to the short command name.
            std::ifstream comm(std::string("/proc/") + e->d_name + "/comm");
            std::getline(comm, exe);
        }
        // A zombie has ended and holds nothing; it only waits for its parent to reap it.
        if (exe == name && ProcessAlive(pid))
            ids.push_back(pid);
    }
    ::closedir(proc);
    return ids;
}

bool EndProcess(long pid, int waitMs) {
    if (pid <= 0)
        return false;
    if (::kill(static_cast<pid_t>(pid), SIGTERM) != 0)
        return errno == ESRCH;
    for (int waited = 0; waited <= waitMs; waited += 10) {
        if (!ProcessAlive(pid))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return !ProcessAlive(pid);
}

void EndProcessNow(int code) {
    ::_exit(code);
}

} // namespace quorvane
