#pragma once
// Runs a program of the build to its end and keeps its exit status and both outputs.
#include "support/temp_dir.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace quorvane::test {

inline std::string BuildBinDir() {
    const char* dir = std::getenv("QUORVANE_BIN_DIR");
    return dir ? dir : "bin";
}

inline std::string SourcePath(const std::string& relative) {
    const char* dir = std::getenv("QUORVANE_SOURCE_DIR");
    return std::string(dir ? dir : ".") + "/" + relative;
}

struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// The two outputs pass through files in `workDir` (a folder path ending in '/'), removed afterwards.
// `env` ("NAME=value" entries) replaces the whole environment when given.
inline ProgramRun RunProgram(const std::string& program, std::vector<std::string> args,
                             const std::string& workDir, const std::vector<std::string>* env = nullptr) {
    ProgramRun run;
    const std::string outPath = workDir + ".stdout";
    const std::string errPath = workDir + ".stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envCopy = env ? *env : std::vector<std::string>{};
    std::vector<char*> envp;
    for (auto& e : envCopy)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env ? envp.data() : environ) ==
        0) {
        int status = 0;
        waitpid(pid, &status, 0);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    auto slurp = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    run.out = slurp(outPath);
    run.err = slurp(errPath);
    ::unlink(outPath.c_str());
    ::unlink(errPath.c_str());
    return run;
}

inline ProgramRun RunPublish(std::vector<std::string> args, const std::string& workDir) {
    return RunProgram(BuildBinDir() + "/quorvane-publish", std::move(args), workDir);
}

// What a "site" needs besides its program and key, in `dir` (a folder path ending in '/'): a client
// (client/, its program and movie) and resources (content/, one file).
inline void WriteSiteInputs(const std::string& dir) {
    std::filesystem::create_directories(dir + "client");
    WriteFile(dir + "client/Rwp Client.exe", "exe");
    WriteFile(dir + "client/gameroot.swf", "swf");
    std::filesystem::create_directories(dir + "content");
    WriteFile(dir + "content/a", "a");
}

// A "site" command line over WriteSiteInputs(dir): `program` as `version`, signed with `key`, into
// `out`, followed by `more`.
inline std::vector<std::string> SiteArgs(const std::string& dir, const std::string& program,
                                         const std::string& version, const std::string& key,
                                         const std::string& out, const std::vector<std::string>& more = {}) {
    std::vector<std::string> args{"site",  "--base-url",   "http://h:8080", "--program", program, "--version",
                                  version, "--client-dir", dir + "client",  "--agent",   "a",     "--wgver",
                                  "7",     "--resources",  dir + "content", "--key",     key,     "--out",
                                  out};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

} // namespace quorvane::test
