// What the launcher tells the helper it starts, and its check that the helper's port is
// held by that helper before any page gets the proxy address.
#include "app/helper_deploy.h"
#include "base/build_profile.h"
#include "base/runtime_values.h"
#include "platform/port_owner.h"
#include "platform/process.h"
#include "support/free_port.h"
#include "support/temp_dir.h"

#include <arpa/inet.h>
#include <chrono>
#include <filesystem>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quorvane {
namespace {

// A listener on 127.0.0.1:`port` in a child process (as user 65534 when `otherUser`);
// ended with the returned pid.
long ListenInChild(int port, bool otherUser) {
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        if (otherUser && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(1);
        int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 1) != 0)
            ::_exit(1);
        (void)!::write(ready[1], "r", 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char c;
    bool ok = ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    if (!ok) {
        ::waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

void EndChild(long pid) {
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    ::waitpid(static_cast<pid_t>(pid), nullptr, 0);
}

TEST(HelperStart, TrustNamesTheOperatorsHostsAndTheLauncher) {
    BuildProfile p = MakeProfile("res.example:8080", "portal.example");
    p.portalUrl = "https://Other-Portal.example/micro?x=1";
    p.loginPortalUrl = "http://user@evil.example/"; // not a host the helper can take: left out
    HelperTrust trust = HelperTrustFor(p);
    EXPECT_EQ(trust.contentHosts,
              (std::vector<std::string>{"res.example:8080", "portal.example", "Other-Portal.example"}));
    EXPECT_EQ(trust.launcherPid, CurrentProcessId());

    HelperSocketAccess access{"00ff", {"http://a.example"}, 8485, 8586};
    HelperTrust given{{"res.example:8080"}, 42};
    EXPECT_EQ(HelperArguments(access, given),
              (std::vector<std::string>{"--ws-secret-fd=3", "--ws-origin=http://a.example",
                                        "--content-host=res.example:8080", "--launcher-pid=42"}));
    // Without a secret the trust still goes along.
    EXPECT_EQ(HelperArguments(HelperSocketAccess{}, given).size(), 2u);
}

// The launcher hands out the proxy only when the port is its own helper's.
TEST(HelperStart, PortIsTrustedOnlyWhenTheStartedHelperHoldsIt) {
    test::TempDir dir;
    BuildProfile p = MakeProfile("c.example", "p.example");
    p.activeHelperExeName = "hdtrust" + std::to_string(::getpid()) + ".exe";
    RuntimeValues r;
    r.gameDir = dir.Path();
    std::filesystem::copy_file(std::string(std::getenv("QUORVANE_BIN_DIR")) + "/zorhelper",
                               r.gameDir + p.activeHelperExeName);
    HelperSocketAccess access;
    access.clientPort = test::FreePort();
    access.policyPort = test::FreePort();
    long helper = StartHelper(p, r, access);
    ASSERT_GT(helper, 0);
    for (int i = 0; i < 500 && LoopbackPortHolder(access.clientPort, helper) != PortHolder::kProcess; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(HelperServesPort(helper, access.clientPort));
    EXPECT_EQ(LoopbackPortHolder(access.clientPort, CurrentProcessId()), PortHolder::kAnotherProcess);
    EXPECT_FALSE(HelperServesPort(CurrentProcessId(), access.clientPort));
    EXPECT_TRUE(EndRunningHelpers(p));
    // Its threads may still be ending (and holding the socket) once its main thread is gone.
    for (int i = 0; i < 200 && LoopbackPortHolder(access.clientPort, helper) != PortHolder::kNotListening;
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(LoopbackPortHolder(access.clientPort, helper), PortHolder::kNotListening);
    EXPECT_FALSE(HelperServesPort(helper, access.clientPort));

    // A port someone else took first: our own other process, or another user's.
    for (bool otherUser : {false, true}) {
        if (otherUser && ::geteuid() != 0)
            GTEST_SKIP() << "acting as another user needs root";
        const int port = test::FreePort();
        long holder = ListenInChild(port, otherUser);
        ASSERT_GT(holder, 0);
        EXPECT_EQ(LoopbackPortHolder(port, helper),
                  otherUser ? PortHolder::kAnotherUser : PortHolder::kAnotherProcess);
        EXPECT_EQ(LoopbackPortHolder(port, holder),
                  otherUser ? PortHolder::kAnotherUser : PortHolder::kProcess);
        EXPECT_FALSE(HelperServesPort(helper, port));
        EndChild(holder);
    }
}

} // namespace
} // namespace quorvane
