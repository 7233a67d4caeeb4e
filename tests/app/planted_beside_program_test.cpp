// The launcher and the client updater started from a folder where files were planted beside them:
// the folder is the game directory whenever the client updater sits beside the launcher, and the
// resource helper once wrote there whatever a page asked for. Qt must take neither its
// configuration nor a plug-in from there: the programs start, do not abort, and the planted
// library is never loaded.
#include "publish/run_program.h"
#include "support/temp_dir.h"

#include <cctype>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Planting {
    const char* what;
    std::vector<std::pair<std::string, std::string>> configFiles; // name, text (%d: the folder)
    std::vector<std::string> pluginCopies;                        // where the plug-in goes
};

void PrintTo(const Planting& planting, std::ostream* os) {
    *os << planting.what;
}

// Each planting, alone, is taken by Qt when it looks beside the program: a configuration whose
// plug-in folder holds no display plug-in aborts the start, a plug-in folder beside the program is
// searched for the plug-in the environment asks for (QT_QPA_GENERIC_PLUGINS).
const std::vector<Planting> kPlantings = {
    {"qt.conf", {{"qt.conf", "[Paths]\nPrefix=%d\nPlugins=evil\n"}}, {"evil/platforms", "evil/generic"}},
    {"qt6.conf", {{"qt6.conf", "[Paths]\nPrefix=%d\nPlugins=evil\n"}}, {"evil/platforms", "evil/generic"}},
    {"plug-in folders", {}, {"generic", "platforms"}},
};

struct Outcome {
    bool started = false; // the condition was met, or the program ended by itself
    int exitCode = -1;    // when it ended by itself
    int signal = 0;       // the signal that ended it, unless the test did
};

// Starts `program` and waits until it ends or `ready` holds; a program still running then is ended
// by the test.
Outcome RunUntil(const std::string& program, std::vector<std::string> args,
                 const std::vector<std::string>& env, const std::string& errPath,
                 const std::function<bool()>& ready) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envCopy = env;
    std::vector<char*> envp;
    for (auto& e : envCopy)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    Outcome outcome;
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return outcome;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    for (;;) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            outcome.started = WIFEXITED(status);
            outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            return outcome;
        }
        if (ready() || std::chrono::steady_clock::now() > deadline)
            break;
        std::this_thread::sleep_for(20ms);
    }
    outcome.started = ready();
    ::kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return outcome;
}

class PlantedBesideTheProgram : public testing::TestWithParam<Planting> {
protected:
    test::TempDir dir_;
    std::string folder_ = dir_.Path() + "program/";
    std::string mark_ = dir_.Path() + "mark";

    void SetUp() override {
        fs::create_directories(folder_);
        // With the client updater beside it, the launcher's folder is its game directory.
        for (const char* name : {"quorvane", "tzupdatezor"}) {
            fs::copy_file(test::BuildBinDir() + "/" + name, folder_ + name);
            fs::permissions(folder_ + name, fs::perms::owner_all);
        }
        for (const auto& [name, text] : GetParam().configFiles) {
            std::string filled = text;
            filled.replace(filled.find("%d"), 2, folder_);
            test::WriteFile(folder_ + name, filled);
        }
        for (const std::string& sub : GetParam().pluginCopies) {
            fs::create_directories(folder_ + sub);
            fs::copy_file(QUORVANE_PLANTED_PLUGIN, folder_ + sub + "/libqevil.so");
        }
    }

    std::vector<std::string> Env() const {
        return {"HOME=" + dir_.Path() + "home",
                "XDG_CACHE_HOME=" + dir_.Path() + "cache",
                "XDG_CONFIG_HOME=" + dir_.Path() + "config",
                "XDG_DATA_HOME=" + dir_.Path() + "data",
                "XDG_STATE_HOME=" + dir_.Path() + "state",
                "XDG_RUNTIME_DIR=" + dir_.Path() + "run",
                "TMPDIR=" + dir_.Path() + "tmp",
                "PATH=/usr/bin:/bin",
                "QT_QPA_PLATFORM=offscreen",
                "QT_QPA_GENERIC_PLUGINS=qevil",
                "QUORVANE_PLANTED_MARK=" + mark_};
    }

    void ExpectUnaffected(const Outcome& outcome, const std::string& errPath) {
        EXPECT_TRUE(outcome.started) << test::ReadFile(errPath);
        EXPECT_EQ(outcome.signal, 0) << "ended by signal " << outcome.signal << ": "
                                     << test::ReadFile(errPath);
        EXPECT_FALSE(fs::exists(mark_)) << "the planted library was loaded";
    }
};

// A rollback with nothing to go back to makes the application object, finds no previous build
// and ends at once with 1.
TEST_P(PlantedBesideTheProgram, LauncherStartsUnaffected) {
    for (const char* sub : {"home", "run", "tmp"})
        fs::create_directories(dir_.Path() + sub);
    const std::string err = dir_.Path() + "launcher.err";
    Outcome outcome = RunUntil(folder_ + "quorvane", {"--rollback"}, Env(), err, [] { return false; });
    ExpectUnaffected(outcome, err);
    EXPECT_EQ(outcome.exitCode, 1) << test::ReadFile(err);
}

// Without a platform address the updater shows its window with the reason and waits.
TEST_P(PlantedBesideTheProgram, ClientUpdaterStartsUnaffected) {
    for (const char* sub : {"home", "run", "tmp"})
        fs::create_directories(dir_.Path() + sub);
    const std::string err = dir_.Path() + "updater.err";
    Outcome outcome = RunUntil(folder_ + "tzupdatezor", {}, Env(), err,
                               [&] { return test::ReadFile(err).find("txtInfo:") != std::string::npos; });
    ExpectUnaffected(outcome, err);
}

INSTANTIATE_TEST_SUITE_P(Plantings, PlantedBesideTheProgram, testing::ValuesIn(kPlantings),
                         [](const testing::TestParamInfo<Planting>& info) {
                             std::string name;
                             for (const char* c = info.param.what; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });

} // namespace
} // namespace quorvane
