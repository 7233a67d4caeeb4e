#include "platform/process.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvane {

long StartDetached(const std::string& program, const std::vector<std::string>& args,
                   const std::string& workingDir) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // The intermediate child writes the started program's pid into the pipe; the program
    // itself writes -1 there when exec fails. The pipe closes on a successful exec. The
    // double fork leaves the program reparented to init, so no zombie stays behind.
    int pipefd[2];
    if (::pipe2(pipefd, O_CLOEXEC) != 0)
        return -1;
    pid_t child = ::fork();
    if (child < 0) {
        ::close(pipefd[0]);
        ::close(pipefd[1]);
        return -1;
    }
    if (child == 0) {
        ::close(pipefd[0]);
        ::setsid();
        pid_t grand = ::fork();
        if (grand != 0) {
            long report = grand > 0 ? static_cast<long>(grand) : -1L;
            (void)!::write(pipefd[1], &report, sizeof report);
            ::_exit(0);
        }
        long failed = -1;
        if (!workingDir.empty() && ::chdir(workingDir.c_str()) != 0) {
            (void)!::write(pipefd[1], &failed, sizeof failed);
            ::_exit(127);
        }
        int devnull = ::open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            ::dup2(devnull, STDIN_FILENO);
            ::close(devnull);
        }
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execv(program.c_str(), argv.data());
        (void)!::write(pipefd[1], &failed, sizeof failed);
        ::_exit(127);
    }
    ::close(pipefd[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    long pid = -1, failure = 0;
    ssize_t n = ::read(pipefd[0], &pid, sizeof pid);
    ssize_t m = n == static_cast<ssize_t>(sizeof pid) ? ::read(pipefd[0], &failure, sizeof failure) : 0;
    ::close(pipefd[0]);
    if (n != static_cast<ssize_t>(sizeof pid) || pid <= 0)
        return -1;
    if (m == static_cast<ssize_t>(sizeof failure) && failure == -1)
        return -1;
    return pid;
}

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
        if (exe == name)
            ids.push_back(pid);
    }
    ::closedir(proc);
    return ids;
}

void EndProcessNow(int code) {
    ::_exit(code);
}

} // namespace quorvane
