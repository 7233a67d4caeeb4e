#include "platform/process.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace quorvane;

namespace {

fs::path FreshDir() {
    fs::path dir = fs::temp_directory_path() /
                   ("qv-process-" + std::to_string(::getpid()) + "-" + std::to_string(std::rand()));
    fs::create_directories(dir);
    return dir;
}

std::string ReadWhenComplete(const fs::path& file) {
    for (int i = 0; i < 500; ++i) {
        std::ifstream in(file);
        std::stringstream s;
        s << in.rdbuf();
        if (s.str().find("end\n") != std::string::npos)
            return s.str();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

char ProcessState(long pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? '\0' : line[close + 2];
}

} // namespace

// The started program sees exactly the given arguments (no shell splits or expands them),
// runs in the given folder, leads a session of its own and reads nothing from our stdin.
TEST(StartDetached, RunsProgramWithExactArgumentsInItsFolderAndSession) {
    fs::path dir = FreshDir();
    fs::path out = dir / "out.txt";
    std::string script = "{ printf '%s\\n' \"$PWD\" \"$#\" \"$1\" \"$2\"; "
                         "cut -d' ' -f6 /proc/$$/stat; echo $$; cat; echo end; } > '" +
                         out.string() + "'";
    long pid = StartDetached("/bin/sh", {"-c", script, "sh", "a b; $(x)", "*"}, dir.string());
    ASSERT_GT(pid, 0);
    std::string text = ReadWhenComplete(out);
    std::string expected =
        dir.string() + "\n2\na b; $(x)\n*\n" + std::to_string(pid) + "\n" + std::to_string(pid) + "\nend\n";
    EXPECT_EQ(text, expected);
    fs::remove_all(dir);
}

TEST(StartDetached, ReportsWhatCannotStart) {
    fs::path dir = FreshDir();
    fs::path notExecutable = dir / "plain.txt";
    std::ofstream(notExecutable) << "text";
    struct Case {
        const char* what;
        std::string program;
        std::string workingDir;
    } cases[] = {
        {"missing program", (dir / "missing").string(), ""},
        {"not executable", notExecutable.string(), ""},
        {"missing folder", "/bin/true", (dir / "nowhere").string()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StartDetached(c.program, {}, c.workingDir), -1) << c.what;
    fs::remove_all(dir);
}

// A program that has ended leaves no zombie behind in a launcher that runs for hours.
TEST(StartDetached, EndedProgramLeavesNoZombie) {
    long pid = StartDetached("/bin/true", {});
    ASSERT_GT(pid, 0);
    char state = 'Z';
    for (int i = 0; i < 300 && state != '\0'; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        state = ProcessState(pid);
    }
    EXPECT_EQ(state, '\0') << "process still listed with state " << state;
}

// The input waits whole on the agreed descriptor, and the program reads it to its end (no
// writing end stays open anywhere).
TEST(StartDetached, InputReachesTheProgramOnItsDescriptor) {
    fs::path dir = FreshDir();
    fs::path out = dir / "out.txt";
    std::string script = "{ cat <&3; echo; echo end; } > '" + out.string() + "'";
    StartWithInput started =
        StartDetachedWithInput("/bin/sh", {"-c", script}, dir.string(), "secret\nline", 3);
    ASSERT_GT(started.pid, 0);
    EXPECT_TRUE(started.inputWritten);
    EXPECT_TRUE(started.pipeError.empty());
    EXPECT_EQ(ReadWhenComplete(out), "secret\nline\nend\n");
    fs::remove_all(dir);
}

namespace {

char ProcessState(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

} // namespace

// A helper that has ended but is not yet reaped is no running helper: a new run must not wait
// for it or count it as one left behind.
TEST(ProcessesNamed, AZombieIsNotListed) {
    const fs::path dir = FreshDir();
    const std::string name = "zmb" + std::to_string(::getpid() % 100000) + ".exe";
    fs::copy_file("/bin/true", dir / name);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::string path = (dir / name).string();
        ::execl(path.c_str(), name.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    for (int i = 0; i < 500 && ProcessState(child) != 'Z'; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(ProcessState(child), 'Z');
    EXPECT_TRUE(ProcessesNamed(name).empty());
    int status = 0;
    ::waitpid(child, &status, 0);
    fs::remove_all(dir);
}

// Another user's program of the helper's name is not ours: counting it made our helper give up
// as a duplicate, and ending it is not ours to do.
TEST(ProcessesNamed, ListsOnlyThisUsersProcesses) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a process of another user needs root to start";
    // Another user must reach the program: not beneath a temporary root that may be private.
    std::string folder = "/tmp/qv-owner-XXXXXX";
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    fs::permissions(folder, fs::perms(0755));
    const std::string name = "own" + std::to_string(::getpid() % 100000) + ".exe";
    const std::string path = folder + "/" + name;
    fs::copy_file("/bin/sleep", path);
    fs::permissions(path, fs::perms(0755));
    auto start = [&](bool asAnotherUser) {
        const pid_t child = ::fork();
        if (child == 0) {
            if (asAnotherUser && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(126);
            ::execl(path.c_str(), name.c_str(), "30", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return child;
    };
    const pid_t theirs = start(true);
    const pid_t ours = start(false);
    ASSERT_GT(theirs, 0);
    ASSERT_GT(ours, 0);
    auto runsAs = [&](pid_t pid) {
        char buf[256];
        const ssize_t n = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), buf, sizeof buf);
        return n > 0 && std::string(buf, static_cast<std::size_t>(n)) == path;
    };
    for (int i = 0; i < 500 && !(runsAs(theirs) && runsAs(ours)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(runsAs(theirs) && runsAs(ours));
    EXPECT_EQ(ProcessesNamed(name), std::vector<long>{ours});
    for (pid_t pid : {theirs, ours}) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    fs::remove_all(folder);
}

// What a started program prints goes to the launcher's standard error: the launcher's standard
// output carries only its own answers (--help, --version).
TEST(StartDetached, TheProgramsOutputGoesToStandardError) {
    fs::path dir = FreshDir();
    fs::path out = dir / "out", err = dir / "err";
    fflush(stdout);
    fflush(stderr);
    int savedOut = ::dup(STDOUT_FILENO), savedErr = ::dup(STDERR_FILENO);
    FILE* outFile = std::fopen(out.c_str(), "w");
    FILE* errFile = std::fopen(err.c_str(), "w");
    ::dup2(::fileno(outFile), STDOUT_FILENO);
    ::dup2(::fileno(errFile), STDERR_FILENO);
    long pid = StartDetached("/bin/sh", {"-c", "echo printed; echo end"}, dir.string());
    ::dup2(savedOut, STDOUT_FILENO);
    ::dup2(savedErr, STDERR_FILENO);
    ::close(savedOut);
    ::close(savedErr);
    std::fclose(outFile);
    std::fclose(errFile);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(ReadWhenComplete(err), "printed\nend\n");
    std::ifstream in(out);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "");
    fs::remove_all(dir);
}
