#pragma once
// Starts the real quorvane-demo-server on a free port of 127.0.0.1 for one test.
#include <cstdio>
#include <cstdlib>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace quorvane::test {

inline std::string BinDir() {
    const char* dir = std::getenv("QUORVANE_BIN_DIR");
    return dir ? dir : "bin";
}

// Runs the server with `args` plus "--port 0" and learns its port from its first line.
class DemoProcess {
public:
    explicit DemoProcess(std::vector<std::string> args) {
        args.insert(args.begin(), {BinDir() + "/quorvane-demo-server", "--port", "0"});
        int out[2];
        if (pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (rc != 0) {
            pid_ = -1;
            close(out[0]);
            return;
        }
        output_ = fdopen(out[0], "r");
        char line[256] = {};
        if (output_ && std::fgets(line, sizeof line, output_)) {
            const std::string text = line;
            const auto colon = text.rfind(':');
            if (text.find("listening on http://127.0.0.1:") != std::string::npos &&
                colon != std::string::npos)
                port_ = std::atoi(text.c_str() + colon + 1);
        }
    }
    ~DemoProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        if (output_)
            std::fclose(output_);
    }
    int Port() const { return port_; }
    httplib::Result Get(const std::string& path) {
        httplib::Client client("127.0.0.1", port_);
        client.set_connection_timeout(5);
        client.set_read_timeout(5);
        return client.Get(path.c_str());
    }

private:
    pid_t pid_ = -1;
    FILE* output_ = nullptr;
    int port_ = 0;
};

} // namespace quorvane::test
