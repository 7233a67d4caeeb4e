// Whom the helper serves and what a client may make it do: only its own user's processes,
// downloads only from the content hosts, writes and deletes only below its cache folder; silent
// connections and a helper whose launcher is gone do not linger.
#include "os/socket_owner.h"
#include "tests/resource_helper/helper_harness.h"

#include <arpa/inet.h>
#include <csignal>
#include <gtest/gtest.h>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zhtest {
namespace {

const std::string kSecret = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
const std::string kOrigin = "http://127.0.0.1:18080";
const std::string kConfig = "苇舟_pm_config.ini";

std::string upgradeRequest() {
    return "GET /ws/" + kSecret +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\nOrigin: " +
           kOrigin + "\r\n\r\n";
}

// True when the helper ends the connection without sending a single byte.
bool closedWithoutAnswer(WireClient& c, std::chrono::milliseconds timeout = 5s) {
    pollfd p{c.fd(), POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(timeout.count())) <= 0)
        return false;
    char byte;
    return recv(c.fd(), &byte, 1, 0) <= 0;
}

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size())
        ++count;
    return count;
}

// Every helper here has this run's WebSocket secret and accepts the test's page origin.
class HelperTrust : public HelperFixture {
protected:
    void start(HelperOptions options = {}) {
        options.wsSecretPipe = kSecret + "\n";
        options.extraArgs.push_back("--ws-origin=" + kOrigin);
        HelperFixture::start(std::move(options));
    }
};

TEST(SocketOwner, NetlinkAndProcAgreeOnConnectedAndListeningSockets) {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t len = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    const uint16_t port = ntohs(a.sin_port);
    WireClient client(port);
    int accepted = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(accepted, 0);
    sockaddr_in mine{};
    len = sizeof mine;
    getsockname(client.fd(), reinterpret_cast<sockaddr*>(&mine), &len);
    auto inodeOf = [](int fd) {
        struct stat st {};
        fstat(fd, &st);
        return static_cast<uint64_t>(st.st_ino);
    };

    const quorvane::TcpEndpoint clientEnd{0x7f000001, ntohs(mine.sin_port)}, serverEnd{0x7f000001, port};
    quorvane::SocketOwnerLookup lookup;
    for (auto owner : {lookup.connected(clientEnd, serverEnd),
                       quorvane::FindConnectedSocketOwnerInProc(clientEnd, serverEnd)}) {
        ASSERT_TRUE(owner);
        EXPECT_EQ(owner->uid, geteuid());
        EXPECT_EQ(owner->inode, inodeOf(client.fd()));
    }
    // The other direction is the accepted socket.
    EXPECT_EQ(lookup.connected(serverEnd, clientEnd)->inode, inodeOf(accepted));
    for (auto owner : {lookup.listening(serverEnd), quorvane::FindListeningSocketOwnerInProc(serverEnd)}) {
        ASSERT_TRUE(owner);
        EXPECT_EQ(owner->inode, inodeOf(listener));
    }
    EXPECT_TRUE(quorvane::ProcessHoldsSocket(getpid(), inodeOf(listener)));
    EXPECT_FALSE(quorvane::ProcessHoldsSocket(getppid(), inodeOf(listener)));
    // No such socket.
    const quorvane::TcpEndpoint nowhere{0x7f000001, freePort()};
    EXPECT_FALSE(lookup.connected(nowhere, serverEnd));
    EXPECT_FALSE(lookup.listening(nowhere));
    ::close(accepted);
    ::close(listener);
}

TEST_F(HelperTrust, AnotherUsersProcessIsRefusedOnEveryPortAndTouchesNothing) {
    if (!runningAsRoot())
        GTEST_SKIP() << "acting as another user needs root";
    writeFile(cache / "keep.txt", "keep");
    writeFile(cache / kConfig, "[config]");
    content.put("new.txt", "new");
    start();
    // Everything a client could ask, raw and over an upgrade with the right secret and origin.
    const std::string requests = frame("delfile,keep.txt") + frame("delfile," + kConfig) +
                                 frame("delpath,.") + frame(getfile("new.txt")) +
                                 frame("initmd5," + content.base() + "list.dat");
    const uint16_t client = helper->clientPort(), policy = helper->policyPort(),
                   master = helper->masterPort();
    int failures = runAsOtherUser([&] {
        int failed = 0;
        for (int round = 0; round < 2; ++round) {
            WireClient raw(client);
            raw.sendRaw(requests);
            failed |= closedWithoutAnswer(raw) ? 0 : 1;
            WireClient ws(client);
            ws.sendRaw(upgradeRequest());
            failed |= closedWithoutAnswer(ws) ? 0 : 2;
            for (uint16_t port : {policy, master}) {
                WireClient p(port);
                p.sendRaw(std::string("<policy-file-request/>\0", 23));
                failed |= closedWithoutAnswer(p) ? 0 : 4;
                WireClient pws(port);
                pws.sendRaw(upgradeRequest());
                failed |= closedWithoutAnswer(pws) ? 0 : 8;
            }
        }
        return failed;
    });
    EXPECT_EQ(failures, 0) << "1 raw, 2 WebSocket, 4 policy, 8 policy upgrade answered; -1/100 child failed";
    EXPECT_EQ(readFile(cache / "keep.txt"), "keep");
    EXPECT_EQ(readFile(cache / kConfig), "[config]");
    EXPECT_FALSE(fs::exists(cache / "new.txt"));
    EXPECT_EQ(content.hits("new.txt"), 0);
    EXPECT_EQ(content.hits("list.dat"), 0);
    std::string log = helper->log();
    EXPECT_EQ(occurrences(log, "connection refused (a process of user 65534)"), 1u) << log;
    EXPECT_EQ(log.find("启动一个客户端"), std::string::npos) << log;

    // Our own user is served as before.
    WireClient mine(helper->clientPort());
    mine.sendFrame(getfile("keep.txt"));
    auto r = mine.readReply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data, "keep");
}

// When the game directory is the launcher's own folder, what sits beside the launcher is run or
// read as configuration at its next start (Qt's qt.conf and plug-in folders, the previous build
// a rollback installs). Whatever a client asks for, the helper writes only below its cache folder
// and deletes nothing beside it.
TEST_F(HelperTrust, NothingAClientAsksForLandsBesideTheCacheFolder) {
    const std::map<std::string, std::string> launcherFiles = {
        {"quorvane", "launcher"},   {"quorvane.previous", "previous build"},
        {"tzupdatezor", "updater"}, {"zorhelper4.exe", "helper"},
        {kConfig, "[config]"},      {"flashplayer/ruffle.js", "player"},
        {"updatelist.dat", "list"}};
    for (const auto& [name, text] : launcherFiles)
        writeFile(game / name, text);
    const std::vector<std::string> planted = {
        "qt.conf",  "evil/platforms/libqevil.so", "quorvane.previous",
        "qt6.conf", "platforms/libqevil.so",      "flashplayer/ruffle.js"};
    for (const std::string& path : planted)
        content.put(path, "planted " + path);
    start();
    WireClient c(helper->clientPort());
    for (const std::string& path : planted) {
        c.sendFrame(getfile(path));
        auto r = c.readReply();
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->data, "planted " + path);
        ASSERT_TRUE(helper->waitLog("创建文件成功" + path)) << helper->log();
    }
    // Deletes of the launcher's files, named from the cache folder or absolutely.
    for (const auto& [name, text] : launcherFiles) {
        c.sendFrame("delfile,../" + name);
        c.sendFrame("delfile," + (game / name).string());
    }
    c.sendFrame("delpath,../flashplayer");
    c.sendFrame("delpath," + game.string());
    c.sendFrame(getfile("last.txt")); // answered once every request before it has run
    ASSERT_TRUE(c.readReply());

    std::set<std::string> besideTheCache;
    for (const auto& entry : fs::directory_iterator(game))
        besideTheCache.insert(entry.path().filename().string());
    EXPECT_EQ(besideTheCache,
              (std::set<std::string>{"cache", "debugLog.txt", "flashplayer", "quorvane", "quorvane.previous",
                                     "tzupdatezor", "updatelist.dat", "zorhelper4.exe", kConfig}));
    for (const auto& [name, text] : launcherFiles)
        EXPECT_EQ(readFile(game / name), text) << name;
    // The downloads are cached, where nothing runs or configures anything.
    for (const std::string& path : planted)
        EXPECT_EQ(readFile(cache / path), "planted " + path) << path;
}

TEST_F(HelperTrust, DownloadsAndListsComeOnlyFromTheContentHosts) {
    ContentServer other;
    other.put("x.txt", "foreign");
    other.put("list.dat", makeList({{"x.txt", "0cc175b9c0f1b6a831c399e269772661"}}));
    content.put("x.txt", "ours");
    start();
    const std::string host = content.host(), otherHost = other.host();
    struct Case {
        std::string path, base;
    };
    std::vector<Case> refused = {
        {"x.txt", other.base()},
        {"x.txt", "http://" + host + "@" + otherHost + "/"},
        {"@" + otherHost + "/x.txt", "http://" + host},
        {":" + otherHost.substr(otherHost.find(':') + 1) + "/x.txt", "http://127.0.0.1"},
        {"x.txt", "ftp://" + host + "/"},
        {"x.txt", "http://localhost:" + host.substr(host.find(':') + 1) + "/"},
    };
    WireClient c(helper->clientPort());
    for (const auto& r : refused) {
        c.sendFrame("getfile," + r.path + "," + r.base);
        auto reply = c.readReply();
        ASSERT_TRUE(reply) << r.base << r.path;
        EXPECT_TRUE(reply->isFailureMarker()) << r.base << r.path;
    }
    c.sendFrame("initmd5," + other.base() + "list.dat");
    c.sendFrame(getfile("x.txt"));
    auto ours = c.readReply();
    ASSERT_TRUE(ours);
    EXPECT_EQ(ours->data, "ours");
    EXPECT_EQ(other.hits("x.txt"), 0);
    EXPECT_EQ(other.hits("list.dat"), 0);
    ASSERT_TRUE(helper->waitLog("创建文件成功x.txt")); // stored after the reply went out
    EXPECT_EQ(readFile(cache / "x.txt"), "ours");
    std::string log = helper->log();
    EXPECT_EQ(occurrences(log, "refused: host not among the content hosts"), refused.size() + 1) << log;
    EXPECT_EQ(log.find("开始加载md5list列表"), std::string::npos) << log;
}

TEST_F(HelperTrust, ConnectionsSilentBeforeTheirFirstRequestAreClosed) {
    writeFile(cache / "a.txt", "a");
    start(withSwitches({{"test-silence-ms", "300"}}));
    const std::string handshake = upgradeRequest();
    for (const std::string& opening : {std::string(), std::string("\x05\x00", 2), std::string("GE"),
                                       handshake.substr(0, handshake.size() - 2)}) {
        WireClient c(helper->clientPort());
        c.sendRaw(opening);
        EXPECT_TRUE(c.closedByPeer(3s)) << opening.size();
    }
    // The line is written once the handler that closed the connection is through.
    for (int i = 0; i < 100 && occurrences(helper->log(), "silent connection closed after 300 ms") < 4; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(occurrences(helper->log(), "silent connection closed after 300 ms"), 4u) << helper->log();
    // Once a client has asked something, or upgraded, a pause is no reason to close it.
    WireClient asked(helper->clientPort());
    asked.sendFrame(getfile("a.txt"));
    ASSERT_TRUE(asked.readReply());
    WireClient upgraded(helper->clientPort());
    upgraded.sendRaw(handshake);
    ASSERT_TRUE(upgraded.readExact(12)); // "HTTP/1.1 101"
    EXPECT_TRUE(asked.silentFor(800ms));
    EXPECT_FALSE(upgraded.closedByPeer(500ms));
    asked.sendFrame(getfile("a.txt"));
    ASSERT_TRUE(asked.readReply());
}

TEST_F(HelperTrust, WithoutItsLauncherAHelperWithoutClientsEndsAfterItsIdleTime) {
    pid_t launcher = fork();
    if (launcher == 0) {
        pause();
        _exit(0);
    }
    HelperOptions options = withSwitches({{"test-idle-exit-ms", "400"}});
    options.extraArgs.push_back("--launcher-pid=" + std::to_string(launcher));
    start(options);
    std::this_thread::sleep_for(1200ms);
    EXPECT_TRUE(helper->running()) << "the launcher still runs: the player may not have logged in yet";
    ::kill(launcher, SIGKILL);
    waitpid(launcher, nullptr, 0);
    auto code = helper->waitExit(5s);
    ASSERT_TRUE(code) << helper->log();
    EXPECT_EQ(*code, 0);
    EXPECT_NE(helper->log().find("launcher " + std::to_string(launcher) + " ended"), std::string::npos);
}

TEST_F(HelperTrust, AClientKeepsAHelperWhoseLauncherIsGoneUntilItLeaves) {
    pid_t launcher = fork();
    if (launcher == 0)
        _exit(0);
    waitpid(launcher, nullptr, 0); // gone before the helper starts
    HelperOptions options = withSwitches({{"test-idle-exit-ms", "400"}});
    options.extraArgs.push_back("--launcher-pid=" + std::to_string(launcher));
    writeFile(cache / "a.txt", "a");
    start(options);
    WireClient c(helper->clientPort());
    c.sendFrame(getfile("a.txt"));
    ASSERT_TRUE(c.readReply());
    std::this_thread::sleep_for(1000ms);
    EXPECT_TRUE(helper->running());
    c.close();
    auto code = helper->waitExit(5s);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
}

TEST_F(HelperTrust, AnotherUsersHelperOfTheSameNameDoesNotStopOurs) {
    if (!runningAsRoot())
        GTEST_SKIP() << "acting as another user needs root";
    const std::string name = "zhtrust" + std::to_string(getpid() % 10000);
    // The other user's folder cannot sit in ours: the run's temporary root may be private.
    std::string pattern = "/tmp/zhtrust-theirs-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path theirs = pattern;
    struct Remove {
        fs::path path;
        ~Remove() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } removeTheirs{theirs};
    ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    HelperOptions other = withName(name);
    other.uid = 65534;
    HelperProcess foreign(theirs, other);
    ASSERT_TRUE(foreign.waitListening()) << foreign.console() << foreign.stderrText();
    HelperOptions options = withName(name);
    start(options);
    EXPECT_EQ(helper->log().find("启动失败，重复进程"), std::string::npos) << helper->log();
    EXPECT_TRUE(foreign.running());
}

} // namespace
} // namespace zhtest
