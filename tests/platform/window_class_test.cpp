// The single-instance sockets where other users live on the same machine: the folder they are
// kept in, and who is believed at either end of a connection. The other user is a real process
// of user 65534 (forked from the test as root), holding or calling a real socket.
#include "base/build_profile.h"
#include "platform/window_class.h"
#include "platform/window_class_folder.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

#include <QCoreApplication>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <future>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using test::kUnprivilegedId;

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "test_window_class";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the process: destroying it among the other statics at exit crashes.
    static auto* app = new QCoreApplication(argc, argv);
    return *app;
}

unsigned ModeOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 0777;
}

std::string Uid() {
    return std::to_string(::geteuid());
}

// A class name of this test process alone: test processes run side by side.
std::string TestClass() {
    return "window-class-test-" + std::to_string(::getpid());
}

// Forks a child that runs `body` as user 65534 and ends with what it returns (3: it could not
// drop). Only for root.
pid_t ForkAsAnotherUser(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    if (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedId) != 0 || ::setuid(kUnprivilegedId) != 0)
        ::_exit(3);
    ::_exit(body());
}

sockaddr_un AddressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    return address;
}

// A process of another user that makes `path` something of its own (`setUp`, which returns the
// descriptor it keeps, -1 when it failed) and keeps it until the object ends the process and
// removes `path`. `serve` runs in the process after that, for ever.
class ForeignProcess {
public:
    ForeignProcess(const std::string& path, const std::function<int()>& setUp,
                   const std::function<void(int)>& serve)
        : path_(path) {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        pid_ = ForkAsAnotherUser([&]() -> int {
            ::close(ready[0]);
            const int kept = setUp();
            if (kept < 0)
                return 1;
            (void)!::write(ready[1], "r", 1);
            for (;;)
                serve(kept);
        });
        ::close(ready[1]);
        char r = 0;
        ready_ = pid_ > 0 && ::read(ready[0], &r, 1) == 1 && r == 'r';
        ::close(ready[0]);
    }
    ~ForeignProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::unlink(path_.c_str());
    }
    ForeignProcess(const ForeignProcess&) = delete;
    ForeignProcess& operator=(const ForeignProcess&) = delete;

    bool Ready() const { return ready_; }

private:
    std::string path_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

// Another user's process listening at `path` that answers every request line with `answer`, as
// a running launcher would.
class ForeignHolder : public ForeignProcess {
public:
    ForeignHolder(const std::string& path, const std::string& answer)
        : ForeignProcess(
              path,
              [&] {
                  const sockaddr_un address = AddressOf(path);
                  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
                  const bool listening =
                      listener >= 0 &&
                      ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                      ::listen(listener, 8) == 0;
                  return listening ? listener : -1;
              },
              [&](int listener) {
                  const int c = ::accept(listener, nullptr, nullptr);
                  if (c < 0)
                      return;
                  char buffer[64];
                  bool line = false;
                  for (ssize_t n; !line && (n = ::read(c, buffer, sizeof buffer)) > 0;)
                      line = std::memchr(buffer, '\n', static_cast<std::size_t>(n)) != nullptr;
                  const std::string reply = answer + "\n";
                  if (line)
                      (void)!::write(c, reply.data(), reply.size());
                  ::close(c);
              }) {}
};

// Another user's file at `path`, open to everyone and locked by its process.
class ForeignLockedFile : public ForeignProcess {
public:
    explicit ForeignLockedFile(const std::string& path)
        : ForeignProcess(
              path,
              [&] {
                  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
                  return fd >= 0 && ::fchmod(fd, 0666) == 0 && ::flock(fd, LOCK_EX) == 0 ? fd : -1;
              },
              [](int) { ::pause(); }) {}
};

// Another user's process that connects to `path`, sends "show" and reads to the end; returns
// what it read ("connect failed" when it could not connect). The event loop runs meanwhile,
// so a holder in this process can answer.
std::string ForeignShowRequest(const std::string& path) {
    const sockaddr_un address = AddressOf(path);
    int result[2];
    if (::pipe(result) != 0)
        return "pipe failed";
    const pid_t child = ForkAsAnotherUser([&]() -> int {
        ::close(result[0]);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            (void)!::write(result[1], "connect failed", 14);
            return 0;
        }
        (void)!::write(fd, "show\n", 5);
        char buffer[64];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            (void)!::write(result[1], buffer, static_cast<std::size_t>(n));
        return 0;
    });
    ::close(result[1]);
    int status = 0;
    while (child > 0 && ::waitpid(child, &status, WNOHANG) == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::string read;
    char buffer[64];
    for (ssize_t n; (n = ::read(result[0], buffer, sizeof buffer)) > 0;)
        read.append(buffer, static_cast<std::size_t>(n));
    ::close(result[0]);
    if (child <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the caller did not run (status " + std::to_string(status) + ")";
    return read;
}

// This user's own second start asking the holder in this process: the asking waits on its own
// thread while the event loop answers.
std::optional<std::string> AskWhileServing(const std::string& className, const std::string& request) {
    auto asked =
        std::async(std::launch::async, [&] { return AskWindowClassHolder(className, request, 10000); });
    while (asked.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return asked.get();
}

// A fresh folder of the test's under /tmp that another user may pass through (not list or
// write): the run's own temporary root may be private to root.
class PassableDir {
public:
    PassableDir() {
        std::string pattern = "/tmp/quorvane-window-class-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr && ::chmod(pattern.c_str(), 0711) == 0)
            path_ = pattern + "/";
    }
    ~PassableDir() {
        std::error_code ec;
        if (!path_.empty())
            fs::remove_all(path_, ec);
    }
    PassableDir(const PassableDir&) = delete;
    PassableDir& operator=(const PassableDir&) = delete;

    bool Made() const { return !path_.empty(); }
    std::string File(const std::string& name) const { return path_ + name; }

private:
    std::string path_;
};

// XDG_RUNTIME_DIR as the test sets it, the old value back afterwards.
class RuntimeDirSetting {
public:
    explicit RuntimeDirSetting(const char* value) {
        if (const char* old = std::getenv("XDG_RUNTIME_DIR"))
            old_ = old;
        value ? ::setenv("XDG_RUNTIME_DIR", value, 1) : ::unsetenv("XDG_RUNTIME_DIR");
    }
    ~RuntimeDirSetting() {
        old_ ? ::setenv("XDG_RUNTIME_DIR", old_->c_str(), 1) : ::unsetenv("XDG_RUNTIME_DIR");
    }

private:
    std::optional<std::string> old_;
};

TEST(WindowClassFolder, TheRuntimeFolderElseOnesMadeForTheUserAloneNeverOneOpenToOthers) {
    test::TempDir dir;
    StartUpProfile().updateLogPath = dir.File("log.txt");
    fs::create_directories(dir.File("tmp"));
    fs::create_directories(dir.File("run"));
    ::chmod(dir.File("run").c_str(), 0700);
    fs::create_directories(dir.File("open"));
    ::chmod(dir.File("open").c_str(), 0777);
    fs::create_symlink(dir.File("run"), dir.File("linked-run"));
    const std::string shared = dir.File("tmp/quorvane-run-" + Uid());
    const std::string cache = dir.File("cache/quorvane/run/");

    struct Case {
        const char* what;
        std::string runtimeDir;
        std::function<void()> prepareShared;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"the session's runtime folder", dir.File("run"), [] {}, dir.File("run/")},
        {"no runtime folder: one made in /tmp", "", [] {}, shared + "/"},
        {"a relative runtime folder", "run", [] {}, shared + "/"},
        {"a runtime folder others may write to", dir.File("open"), [] {}, shared + "/"},
        {"a runtime folder that is a link", dir.File("linked-run"), [] {}, shared + "/"},
        {"a link in /tmp (to a private folder of the user's)", "",
         [&] { fs::create_symlink(dir.File("run"), shared); }, cache},
        {"a file in /tmp", "", [&] { test::WriteFile(shared, ""); }, cache},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        fs::remove(shared, ec);
        c.prepareShared();
        const mode_t old = ::umask(022);
        const std::string folder = WindowClassFolderAt({c.runtimeDir, dir.File("tmp"), dir.File("cache")});
        ::umask(old);
        EXPECT_EQ(folder, c.expected);
        if (c.expected != dir.File("run/")) {
            EXPECT_EQ(ModeOf(folder), 0700u);
        }
    }

    // One of the user's own left open to others is closed again (nothing of another user's
    // inside is believed: see the sockets below).
    fs::remove(shared);
    fs::create_directories(shared);
    ::chmod(shared.c_str(), 0777);
    EXPECT_EQ(WindowClassFolderAt({"", dir.File("tmp"), dir.File("cache")}), shared + "/");
    EXPECT_EQ(ModeOf(shared), 0700u);

    // Both refused: no folder at all.
    fs::remove(shared);
    fs::create_symlink(dir.File("run"), shared);
    fs::remove_all(dir.File("cache"));
    test::WriteFile(dir.File("cache"), "");
    EXPECT_EQ(WindowClassFolderAt({"", dir.File("tmp"), dir.File("cache")}), "");
}

TEST(WindowClassFolder, AnotherUsersFolderIsNotUsed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's folder needs root";
    test::TempDir mine;
    StartUpProfile().updateLogPath = mine.File("log.txt");
    test::UnprivilegedDir theirs;
    ASSERT_EQ(theirs.Unavailable(), "");
    const std::string cache = mine.File("cache/quorvane/run/");
    // Made by the other user first, open to everyone: neither the runtime folder nor /tmp's.
    const std::string shared = theirs.File("quorvane-run-" + Uid());
    const std::string runtime = theirs.File("run");
    QV_EXPECT_UNPRIVILEGED(theirs, [&](test::ChildChecks& checks) {
        for (const std::string& made : {shared, runtime})
            checks.Expect(::mkdir(made.c_str(), 0777) == 0 && ::chmod(made.c_str(), 0777) == 0,
                          "made " + made);
    });
    EXPECT_EQ(WindowClassFolderAt({"", theirs.Path(), mine.File("cache")}), cache);
    ::chmod(runtime.c_str(), 0700);
    EXPECT_EQ(WindowClassFolderAt({runtime, theirs.Path(), mine.File("cache")}), cache);
    EXPECT_EQ(ModeOf(shared), 0777u) << "another user's folder is left as it is";
    EXPECT_NE(test::ReadFile(mine.File("log.txt")).find("owned by another user"), std::string::npos);
}

TEST(WindowClassHolder, AnotherUsersSocketAtTheOldSharedPlaceIsNotBelieved) {
    App();
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's process needs root";
    test::TempDir dir;
    StartUpProfile().updateLogPath = dir.File("log.txt");
    RuntimeDirSetting noRuntimeDir(nullptr);
    const std::string className = TestClass();
    // Before the sockets went into a folder of their own, this name was known to everyone.
    ForeignHolder foreign("/tmp/quorvane-" + className + "-" + Uid(), "shown");
    ASSERT_TRUE(foreign.Ready());
    const std::string folder = "/tmp/quorvane-run-" + Uid();
    const bool folderExisted = fs::exists(fs::symlink_status(folder));

    EXPECT_EQ(AskWindowClassHolder(className, "show", 2000), std::nullopt) << "this start goes on";
    EXPECT_FALSE(WindowClassExists(className));
    {
        // ... as the first one, and a later start of the same user finds it.
        WindowClassRegistration first(className, [](const std::string& request) {
            return request == "show" ? std::string("running") : std::string("unknown");
        });
        EXPECT_TRUE(first.Registered());
        EXPECT_EQ(WindowClassSocketName(className), folder + "/quorvane-" + className);
        EXPECT_EQ(ModeOf(folder), 0700u);
        EXPECT_TRUE(WindowClassExists(className));
        EXPECT_EQ(AskWhileServing(className, "show"), "running");
    }
    std::error_code ec;
    fs::remove(folder + "/quorvane-" + className + ".lock", ec);
    if (!folderExisted)
        fs::remove(folder, ec); // only when empty: another run of the machine may use it
}

// The user's own runtime folder in a folder another user can pass through, with the log there;
// another user's process needs root to be made.
class AnotherUserBesideTheFolder : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        if (::geteuid() != 0)
            GTEST_SKIP() << "another user's process needs root";
        ASSERT_TRUE(dir_.Made());
        StartUpProfile().updateLogPath = dir_.File("log.txt");
        fs::create_directories(runtime_);
        runtimeDir_.emplace(runtime_.c_str());
    }
    std::string LogText() const { return test::ReadFile(dir_.File("log.txt")); }

    PassableDir dir_;
    const std::string runtime_ = dir_.File("run");
    std::optional<RuntimeDirSetting> runtimeDir_;
    const std::string className_ = TestClass();
};

TEST_F(AnotherUserBesideTheFolder, AnotherUsersSocketInTheFolderIsNotBelievedAndTakenOver) {
    const std::string socketName = runtime_ + "/quorvane-" + className_;
    // Placed while the folder was open to others; the folder is the user's alone again.
    ::chmod(runtime_.c_str(), 0777);
    ForeignHolder foreign(socketName, "shown");
    ASSERT_TRUE(foreign.Ready());
    ::chmod(runtime_.c_str(), 0700);
    ASSERT_EQ(WindowClassSocketName(className_), socketName);

    EXPECT_EQ(AskWindowClassHolder(className_, "show", 2000), std::nullopt);
    EXPECT_FALSE(WindowClassExists(className_));
    EXPECT_NE(LogText().find("the holder is user 65534, not this one; ignored"), std::string::npos);
    WindowClassRegistration first(className_, [](const std::string&) { return std::string("shown"); });
    EXPECT_TRUE(first.Registered());
    EXPECT_EQ(AskWhileServing(className_, "show"), "shown");
}

TEST_F(AnotherUserBesideTheFolder, AnotherUsersLockBesideTheSocketIsNotWaitedFor) {
    // Left while the folder was open to others, and held for ever: waiting for it would stop
    // every start.
    ::chmod(runtime_.c_str(), 0777);
    ForeignLockedFile foreign(runtime_ + "/quorvane-" + className_ + ".lock");
    ASSERT_TRUE(foreign.Ready());
    ::chmod(runtime_.c_str(), 0700);

    WindowClassRegistration first(className_);
    EXPECT_TRUE(first.Registered());
    EXPECT_NE(test::ReadFile(dir_.File("log.txt")).find("window class lock not used"), std::string::npos);
}

TEST_F(AnotherUserBesideTheFolder, AnotherUsersCallerGetsNoAnswer) {
    ::chmod(runtime_.c_str(), 0700);
    int answered = 0;
    WindowClassRegistration holder(className_, [&answered](const std::string&) {
        ++answered;
        return std::string("shown");
    });
    ASSERT_TRUE(holder.Registered());
    // The folder and socket opened to everyone: what the holder itself checks is all that stands.
    const std::string socketName = WindowClassSocketName(className_);
    ASSERT_EQ(::chmod(runtime_.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(socketName.c_str(), 0777), 0);

    EXPECT_EQ(ForeignShowRequest(socketName), "");
    EXPECT_EQ(answered, 0);
    EXPECT_NE(LogText().find("the caller is user 65534, not this one; ignored"), std::string::npos);
    EXPECT_EQ(AskWhileServing(className_, "show"), "shown") << "this user's own start is answered";
    EXPECT_EQ(answered, 1);
}

} // namespace
} // namespace quorvane
