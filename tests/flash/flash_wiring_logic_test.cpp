// The pieces of the Flash wiring that need no browser: hosts, origins, the helper's command
// line, the secret, and a descriptor handed to a started program.
#include "app/flash_wiring.h"
#include "app/helper_deploy.h"
#include "platform/process.h"
#include "support/free_port.h"
#include "support/temp_dir.h"

#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace quorvane {
namespace {

// HostEntryOf accepts only http and https addresses and gives the host in lower case, without path
// or query. A port stays when the address names one, and an IPv6 host keeps its brackets. Another
// scheme, no scheme or empty input gives an empty entry.
TEST(FlashWiring, HostEntriesOfAddresses) {
    const std::pair<std::string, std::string> cases[] = {
        {"http://Portal.Example/micro", "portal.example"},
        {"https://portal.example:8443/x?y", "portal.example:8443"},
        {"http://127.0.0.1:18080/", "127.0.0.1:18080"},
        {"http://[::1]:81/", "[::1]:81"},
        {"ftp://portal.example/", ""},
        {"portal.example/micro", ""},
        {"", ""},
    };
    for (const auto& [url, entry] : cases)
        EXPECT_EQ(HostEntryOf(url), entry) << url;
}

TEST(FlashWiring, OriginsAsBrowsersSendThem) {
    EXPECT_EQ(PageOrigins({"portal.example", "127.0.0.1:18080", "content.example:80", "pay.example:443"}),
              (std::vector<std::string>{"http://portal.example", "https://portal.example",
                                        "http://127.0.0.1:18080", "https://127.0.0.1:18080",
                                        "http://content.example", "https://content.example:80",
                                        "http://pay.example:443", "https://pay.example"}));
}

TEST(FlashWiring, EffectivePortalAndContentHostsOnceEach) {
    BuildProfile p = MakeProfile("content.example", "portal.example");
    p.portalUrl = "http://other-portal.example:8080/micro"; // as an operator configuration sets it
    FlashWiring wiring("ab");
    wiring.AddHostsOf(p);
    // The configured portal address comes first, then the profile's built-in portal and content
    // hosts; the order is part of what is checked.
    EXPECT_EQ(wiring.Hosts(),
              (QStringList{"other-portal.example:8080", "portal.example", "content.example"}));
    // The result tells whether the host was new. This one is already listed, since case and path
    // do not count.
    EXPECT_FALSE(wiring.AddPageAddress("http://PORTAL.example/fennic_gameboot.php?x=1"));
    EXPECT_TRUE(wiring.AddPageAddress("http://s7.game.example/play"));
    EXPECT_TRUE(std::ranges::count(wiring.HelperAccess().origins, "http://s7.game.example"));
}

TEST(FlashWiring, SecretsAreFreshHex) {
    const std::string a = NewSocketSecret(), b = NewSocketSecret();
    EXPECT_EQ(a.size(), 64u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(a, b);
}

TEST(HelperStart, CommandLineCarriesNoSecret) {
    HelperSocketAccess none;
    // Without a secret, origins or ports there is nothing to pass on, so the helper starts with an
    // empty command line.
    EXPECT_TRUE(HelperArguments(none).empty());
    HelperSocketAccess access{"00ff", {"http://a.example", "https://a.example"}, 18485, 18586};
    // The ports go first as plain arguments. The secret 00ff must not appear, as other processes
    // can read a command line; only the number of the descriptor that carries it is named.
    EXPECT_EQ(HelperArguments(access),
              (std::vector<std::string>{"18485", "18586", "--ws-secret-fd=3", "--ws-origin=http://a.example",
                                        "--ws-origin=https://a.example"}));
}

// The started program finds the descriptor open under the asked number, also when ours
// already has that number, and nothing else of it.
TEST(HelperStart, StartedProgramReadsTheInheritedDescriptor) {
    test::TempDir dir;
    for (int childFd : {3, 7}) {
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        int readEnd = ends[0];
        // Equal numbers are a case of their own: dup2 of a descriptor onto itself does nothing and
        // leaves close-on-exec set, so the started program would find it closed. If 3 is already
        // in use here, it is left alone and the numbers differ.
        if (childFd == 3 && readEnd != 3) {
            // Give our read end the very number the child expects.
            if (::fcntl(3, F_GETFD) < 0) {
                ASSERT_EQ(::dup3(readEnd, 3, O_CLOEXEC), 3);
                ::close(readEnd);
                readEnd = 3;
            }
        }
        // Seven bytes fit in the pipe's buffer, so this cannot block before a reader exists.
        // Closing the write end afterwards lets cat reach the end of its input.
        ASSERT_EQ(::write(ends[1], "s3cret\n", 7), 7);
        ::close(ends[1]);
        const std::string out = dir.File("out" + std::to_string(childFd));
        InheritedDescriptor d{readEnd, childFd};
        long pid = StartDetached("/bin/sh", {"-c", "cat <&" + std::to_string(childFd) + " > " + out}, {}, &d);
        ::close(readEnd);
        ASSERT_GT(pid, 0);
        std::string text;
        // The program runs detached, so its output is polled for up to 5 seconds, until the whole
        // text is there and not just an empty or partly written file.
        for (int i = 0; i < 500 && text != "s3cret\n"; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::ifstream f(out);
            text.assign(std::istreambuf_iterator<char>(f), {});
        }
        EXPECT_EQ(text, "s3cret\n") << childFd;
    }
}

// A helper left by an earlier run (it knows another secret) is ended before this run's starts.
TEST(HelperStart, HelperOfAnEarlierRunIsEnded) {
    test::TempDir dir;
    BuildProfile p = MakeProfile("c.example", "p.example");
    // Helpers are found and ended by name, so the process id keeps this test from ending the
    // helper of another one running in parallel.
    p.activeHelperExeName = "fwlogic" + std::to_string(::getpid()) + ".exe";
    RuntimeValues r;
    r.gameDir = dir.Path();
    std::filesystem::copy_file(std::string(std::getenv("QUORVANE_BIN_DIR")) + "/zorhelper",
                               r.gameDir + p.activeHelperExeName);
    HelperSocketAccess earlier{NewSocketSecret(), {"http://p.example"}, 0, 0};
    earlier.clientPort = test::FreePort();
    earlier.policyPort = test::FreePort();
    long pid = StartHelper(p, r, earlier);
    ASSERT_GT(pid, 0);
    // The new process may not carry the helper's name at once; this waits up to 2 seconds for it.
    for (int i = 0; i < 200 && ProcessesNamed(p.activeHelperExeName).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(ProcessesNamed(p.activeHelperExeName), std::vector<long>{pid});
    EXPECT_TRUE(EndRunningHelpers(p));
    // There is no wait before this check: EndRunningHelpers must return only once the processes
    // are gone.
    EXPECT_TRUE(ProcessesNamed(p.activeHelperExeName).empty());
    EXPECT_TRUE(EndRunningHelpers(p)) << "nothing left to end";
}

} // namespace
} // namespace quorvane
