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

namespace quorvane::test {
namespace {

// Start hands this value to the helper through wsSecretPipe and UpgradeRequest puts the same text
// in its path, so both sides agree only as long as they share the constant.
const std::string kSecret = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
const std::string kOrigin = "http://127.0.0.1:18080";
const std::string kConfig = "苇舟_pm_config.ini";

// A complete handshake up to and including the blank line that ends the headers. The silence test
// cuts off the last two characters to get one whose headers never finish.
std::string UpgradeRequest() {
    return "GET /ws/" + kSecret +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\nOrigin: " +
           kOrigin + "\r\n\r\n";
}

// True when the helper ends the connection without sending a single byte.
bool ClosedWithoutAnswer(WireClient& c, std::chrono::milliseconds timeout = 5s) {
    pollfd p{c.Fd(), POLLIN, 0};
    // A timeout counts as false: a connection that is still open and quiet has not been closed.
    // Data, end of stream and errors all wake the poll and are told apart by the read below.
    if (poll(&p, 1, static_cast<int>(timeout.count())) <= 0)
        return false;
    char byte;
    // Zero is an orderly close and -1 a reset, which Linux sends when a socket is closed with
    // input still unread, as can happen after a refused request. One byte read means the helper
    // answered.
    return recv(c.Fd(), &byte, 1, 0) <= 0;
}

std::size_t Occurrences(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    // Matches do not overlap, because the search resumes after the whole match: "aa" in "aaaa"
    // counts 2. The text sought must not be empty, or the position would never advance.
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size())
        ++count;
    return count;
}

// Every helper here has this run's WebSocket secret and accepts the test's page origin.
class HelperTrust : public HelperFixture {
protected:
    // Hides the fixture's Start and passes on to it. The origin is appended to extraArgs, so
    // arguments a test has already put there, such as --launcher-pid, are kept.
    void Start(HelperOptions options = {}) {
        options.wsSecretPipe = kSecret + "\n";
        options.extraArgs.push_back("--ws-origin=" + kOrigin);
        HelperFixture::Start(std::move(options));
    }
};

// Builds one loopback connection inside this process, so the right owner and inode of each socket
// are known from its own descriptors. Both ways of looking them up are then held against those.
TEST(SocketOwner, NetlinkAndProcAgreeOnConnectedAndListeningSockets) {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so the kernel picks a free one at bind; getsockname reads it back below.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t len = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    const uint16_t port = ntohs(a.sin_port);
    // The kernel completes the connection through the listen backlog, so a single thread can
    // connect first and accept afterwards.
    WireClient client(port);
    int accepted = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(accepted, 0);
    sockaddr_in mine{};
    len = sizeof mine;
    getsockname(client.Fd(), reinterpret_cast<sockaddr*>(&mine), &len);
    // For a socket, fstat gives the same inode number that /proc shows as "socket:[inode]", which
    // makes it a reference independent of the lookups under test.
    auto inodeOf = [](int fd) {
        struct stat st {};
        fstat(fd, &st);
        return static_cast<uint64_t>(st.st_ino);
    };

    const quorvane::TcpEndpoint clientEnd{0x7f000001, ntohs(mine.sin_port)}, serverEnd{0x7f000001, port};
    quorvane::SocketOwnerLookup lookup;
    for (auto owner : {lookup.Connected(clientEnd, serverEnd),
                       quorvane::FindConnectedSocketOwnerInProc(clientEnd, serverEnd)}) {
        ASSERT_TRUE(owner);
        EXPECT_EQ(owner->uid, geteuid());
        EXPECT_EQ(owner->inode, inodeOf(client.Fd()));
    }
    // The other direction is the accepted socket.
    EXPECT_EQ(lookup.Connected(serverEnd, clientEnd)->inode, inodeOf(accepted));
    for (auto owner : {lookup.Listening(serverEnd), quorvane::FindListeningSocketOwnerInProc(serverEnd)}) {
        ASSERT_TRUE(owner);
        EXPECT_EQ(owner->inode, inodeOf(listener));
    }
    EXPECT_TRUE(quorvane::ProcessHoldsSocket(getpid(), inodeOf(listener)));
    // The parent process never receives descriptors that its child opens, so it serves as a
    // running process that does not hold this socket.
    EXPECT_FALSE(quorvane::ProcessHoldsSocket(getppid(), inodeOf(listener)));
    // No such socket.
    const quorvane::TcpEndpoint nowhere{0x7f000001, FreePortBelowEphemeral()};
    EXPECT_FALSE(lookup.Connected(nowhere, serverEnd));
    EXPECT_FALSE(lookup.Listening(nowhere));
    ::close(accepted);
    ::close(listener);
}

TEST_F(HelperTrust, AnotherUsersProcessIsRefusedOnEveryPortAndTouchesNothing) {
    if (!RunningAsRoot())
        GTEST_SKIP() << "acting as another user needs root";
    WriteFileMakingFolders(cache_ / "keep.txt", "keep");
    WriteFileMakingFolders(cache_ / kConfig, "[config]");
    content_.Put("new.txt", "new");
    Start();
    // Everything a client could ask, raw and over an upgrade with the right secret and origin.
    const std::string requests = Frame("delfile,keep.txt") + Frame("delfile," + kConfig) +
                                 Frame("delpath,.") + Frame(Getfile("new.txt")) +
                                 Frame("initmd5," + content_.Base() + "list.dat");
    const uint16_t client = helper_->ClientPort(), policy = helper_->PolicyPort(),
                   master = helper_->MasterPort();
    // The outcome comes back as a number, so each kind of check has its own bit instead of an
    // assertion: 5 would mean that raw (1) and policy (4) connections were not closed silently.
    int failures = RunAsOtherUser([&] {
        int failed = 0;
        for (int round = 0; round < 2; ++round) {
            WireClient raw(client);
            raw.SendRaw(requests);
            failed |= ClosedWithoutAnswer(raw) ? 0 : 1;
            WireClient ws(client);
            ws.SendRaw(UpgradeRequest());
            failed |= ClosedWithoutAnswer(ws) ? 0 : 2;
            for (uint16_t port : {policy, master}) {
                WireClient p(port);
                // The length is given because the request ends in a NUL: 22 characters plus that
                // byte make 23. Built from the literal alone, the string would stop before it.
                p.SendRaw(std::string("<policy-file-request/>\0", 23));
                failed |= ClosedWithoutAnswer(p) ? 0 : 4;
                WireClient pws(port);
                pws.SendRaw(UpgradeRequest());
                failed |= ClosedWithoutAnswer(pws) ? 0 : 8;
            }
        }
        return failed;
    });
    EXPECT_EQ(failures, 0) << "1 raw, 2 WebSocket, 4 policy, 8 policy upgrade answered; -1/100 child failed";
    EXPECT_EQ(ReadFile(cache_ / "keep.txt"), "keep");
    EXPECT_EQ(ReadFile(cache_ / kConfig), "[config]");
    EXPECT_FALSE(fs::exists(cache_ / "new.txt"));
    EXPECT_EQ(content_.Hits("new.txt"), 0);
    EXPECT_EQ(content_.Hits("list.dat"), 0);
    // Taken before our own client connects below, so it covers the refused connections alone.
    std::string log = helper_->Log();
    // Two rounds of six connections are refused, twelve in all, yet the line may appear only once:
    // repeated refusals must not fill the log.
    EXPECT_EQ(Occurrences(log, "connection refused (a process of user 65534)"), 1u) << log;
    EXPECT_EQ(log.find("启动一个客户端"), std::string::npos) << log;

    // Our own user is served as before.
    WireClient mine(helper_->ClientPort());
    // The same kind of connection now succeeds, which shows that the refusals above depended on
    // the user and not on a helper that answers nobody.
    mine.SendFrame(Getfile("keep.txt"));
    auto r = mine.ReadReply();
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
        WriteFileMakingFolders(game_ / name, text);
    // Two of these names, quorvane.previous and flashplayer/ruffle.js, also exist beside the
    // cache, so a misplaced write would change their text. The others would appear there as new
    // entries.
    const std::vector<std::string> planted = {
        "qt.conf",  "evil/platforms/libqevil.so", "quorvane.previous",
        "qt6.conf", "platforms/libqevil.so",      "flashplayer/ruffle.js"};
    for (const std::string& path : planted)
        content_.Put(path, "planted " + path);
    Start();
    WireClient c(helper_->ClientPort());
    for (const std::string& path : planted) {
        c.SendFrame(Getfile(path));
        auto r = c.ReadReply();
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->data, "planted " + path);
        // The reply can arrive before the file is stored, so each store is awaited; otherwise the
        // checks on the folders could run too early and miss a write.
        ASSERT_TRUE(helper_->WaitLog("创建文件成功" + path)) << helper_->Log();
    }
    // Deletes of the launcher's files, named from the cache folder or absolutely.
    for (const auto& [name, text] : launcherFiles) {
        // Seen from the cache folder, "../" leads to the game folder, so both forms name the same
        // file.
        c.SendFrame("delfile,../" + name);
        c.SendFrame("delfile," + (game_ / name).string());
    }
    c.SendFrame("delpath,../flashplayer");
    c.SendFrame("delpath," + game_.string());
    // Nothing puts last.txt on the content server, so any reply will do here, a failure marker
    // included.
    c.SendFrame(Getfile("last.txt")); // answered once every request before it has run
    ASSERT_TRUE(c.ReadReply());

    std::set<std::string> besideTheCache;
    for (const auto& entry : fs::directory_iterator(game_))
        besideTheCache.insert(entry.path().filename().string());
    // Comparing the whole set catches both a file that was added and one that was deleted. It sees
    // only names at the top level; the loop below compares the contents, including the file inside
    // flashplayer.
    EXPECT_EQ(besideTheCache,
              (std::set<std::string>{"cache", "debugLog.txt", "flashplayer", "quorvane", "quorvane.previous",
                                     "tzupdatezor", "updatelist.dat", "zorhelper4.exe", kConfig}));
    for (const auto& [name, text] : launcherFiles)
        EXPECT_EQ(ReadFile(game_ / name), text) << name;
    // The downloads are cached, where nothing runs or configures anything.
    for (const std::string& path : planted)
        EXPECT_EQ(ReadFile(cache_ / path), "planted " + path) << path;
}

TEST_F(HelperTrust, DownloadsAndListsComeOnlyFromTheContentHosts) {
    ContentServer other;
    // The foreign server really offers both files, so a request that got through would show up as
    // a hit instead of failing for lack of a file.
    other.Put("x.txt", "foreign");
    other.Put("list.dat", MakeList({{"x.txt", "0cc175b9c0f1b6a831c399e269772661"}}));
    content_.Put("x.txt", "ours");
    Start();
    const std::string host = content_.Host(), otherHost = other.Host();
    struct Case {
        std::string path, base;
    };
    std::vector<Case> refused = {
        {"x.txt", other.Base()},
        {"x.txt", "http://" + host + "@" + otherHost + "/"},
        {"@" + otherHost + "/x.txt", "http://" + host},
        {":" + otherHost.substr(otherHost.find(':') + 1) + "/x.txt", "http://127.0.0.1"},
        {"x.txt", "ftp://" + host + "/"},
        {"x.txt", "http://localhost:" + host.substr(host.find(':') + 1) + "/"},
    };
    WireClient c(helper_->ClientPort());
    for (const auto& r : refused) {
        c.SendFrame("getfile," + r.path + "," + r.base);
        auto reply = c.ReadReply();
        ASSERT_TRUE(reply) << r.base << r.path;
        EXPECT_TRUE(reply->IsFailureMarker()) << r.base << r.path;
    }
    c.SendFrame("initmd5," + other.Base() + "list.dat");
    // Sent on the same connection after the refused list, so its reply also shows that refusals do
    // not end the connection.
    c.SendFrame(Getfile("x.txt"));
    auto ours = c.ReadReply();
    ASSERT_TRUE(ours);
    EXPECT_EQ(ours->data, "ours");
    EXPECT_EQ(other.Hits("x.txt"), 0);
    EXPECT_EQ(other.Hits("list.dat"), 0);
    ASSERT_TRUE(helper_->WaitLog("创建文件成功x.txt")); // stored after the reply went out
    EXPECT_EQ(ReadFile(cache_ / "x.txt"), "ours");
    std::string log = helper_->Log();
    // Six refused downloads plus the one refused list make seven lines.
    EXPECT_EQ(Occurrences(log, "refused: host not among the content hosts"), refused.size() + 1) << log;
    EXPECT_EQ(log.find("开始加载md5list列表"), std::string::npos) << log;
}

TEST_F(HelperTrust, ConnectionsSilentBeforeTheirFirstRequestAreClosed) {
    WriteFileMakingFolders(cache_ / "a.txt", "a");
    Start(WithSwitches({{"test-silence-ms", "300"}}));
    const std::string handshake = UpgradeRequest();
    // Four ways to stall before a first request: nothing at all, two bytes of a frame, the start
    // of "GET", and a handshake without its final line break. The two-byte string needs its length
    // because it contains a NUL.
    for (const std::string& opening : {std::string(), std::string("\x05\x00", 2), std::string("GE"),
                                       handshake.substr(0, handshake.size() - 2)}) {
        WireClient c(helper_->ClientPort());
        c.SendRaw(opening);
        EXPECT_TRUE(c.ClosedByPeer(3s)) << opening.size();
    }
    // The line is written once the handler that closed the connection is through.
    for (int i = 0; i < 100 && Occurrences(helper_->Log(), "silent connection closed after 300 ms") < 4; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(Occurrences(helper_->Log(), "silent connection closed after 300 ms"), 4u) << helper_->Log();
    // Once a client has asked something, or upgraded, a pause is no reason to close it.
    WireClient asked(helper_->ClientPort());
    asked.SendFrame(Getfile("a.txt"));
    ASSERT_TRUE(asked.ReadReply());
    WireClient upgraded(helper_->ClientPort());
    upgraded.SendRaw(handshake);
    ASSERT_TRUE(upgraded.ReadExact(12)); // "HTTP/1.1 101"
    // 800 ms is well past the 300 ms limit. The upgraded connection is quiet for that time too,
    // plus the 500 ms of the next check.
    EXPECT_TRUE(asked.SilentFor(800ms));
    EXPECT_FALSE(upgraded.ClosedByPeer(500ms));
    asked.SendFrame(Getfile("a.txt"));
    ASSERT_TRUE(asked.ReadReply());
}

TEST_F(HelperTrust, WithoutItsLauncherAHelperWithoutClientsEndsAfterItsIdleTime) {
    // The child stands in for the launcher and only waits for a signal. It leaves by _exit so that
    // it never runs the test program's own exit handlers.
    pid_t launcher = fork();
    if (launcher == 0) {
        pause();
        _exit(0);
    }
    HelperOptions options = WithSwitches({{"test-idle-exit-ms", "400"}});
    options.extraArgs.push_back("--launcher-pid=" + std::to_string(launcher));
    Start(options);
    // Three idle times of 400 ms pass without a client, so only the living launcher can be what
    // keeps the helper running.
    std::this_thread::sleep_for(1200ms);
    EXPECT_TRUE(helper_->Running()) << "the launcher still runs: the player may not have logged in yet";
    ::kill(launcher, SIGKILL);
    // Until it is reaped, a killed child remains in the process table as a zombie and its pid
    // still looks taken.
    waitpid(launcher, nullptr, 0);
    auto code = helper_->WaitExit(5s);
    ASSERT_TRUE(code) << helper_->Log();
    EXPECT_EQ(*code, 0);
    EXPECT_NE(helper_->Log().find("launcher " + std::to_string(launcher) + " ended"), std::string::npos);
}

TEST_F(HelperTrust, AClientKeepsAHelperWhoseLauncherIsGoneUntilItLeaves) {
    pid_t launcher = fork();
    if (launcher == 0)
        _exit(0);
    waitpid(launcher, nullptr, 0); // gone before the helper starts
    HelperOptions options = WithSwitches({{"test-idle-exit-ms", "400"}});
    options.extraArgs.push_back("--launcher-pid=" + std::to_string(launcher));
    WriteFileMakingFolders(cache_ / "a.txt", "a");
    Start(options);
    WireClient c(helper_->ClientPort());
    c.SendFrame(Getfile("a.txt"));
    ASSERT_TRUE(c.ReadReply());
    // Two and a half idle times: the open connection alone must hold the helper, since its
    // launcher was gone from the start.
    std::this_thread::sleep_for(1000ms);
    EXPECT_TRUE(helper_->Running());
    c.Close();
    auto code = helper_->WaitExit(5s);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
}

TEST_F(HelperTrust, AnotherUsersHelperOfTheSameNameDoesNotStopOurs) {
    if (!RunningAsRoot())
        GTEST_SKIP() << "acting as another user needs root";
    // The pid's last digits keep runs side by side from normally sharing a name: pid 123456 gives
    // zhtrust3456.
    const std::string name = "zhtrust" + std::to_string(getpid() % 10000);
    // The other user's folder cannot sit in ours: the run's temporary root may be private.
    std::string pattern = "/tmp/zhtrust-theirs-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern holds the real path afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path theirs = pattern;
    // Cleans up on every way out, including a failed ASSERT, which returns early. It is declared
    // before foreign and so destroyed after it, when that helper object is already gone.
    struct Remove {
        fs::path path;
        ~Remove() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } removeTheirs{theirs};
    // mkdtemp creates the folder for its creator alone, so without the change of owner the helper
    // running as 65534 could not use it.
    ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    HelperOptions other = WithName(name);
    other.uid = 65534;
    HelperProcess foreign(theirs, other);
    // The foreign helper must be up first, or ours would have no namesake to run into and the test
    // would prove nothing.
    ASSERT_TRUE(foreign.WaitListening()) << foreign.Console() << foreign.StderrText();
    HelperOptions options = WithName(name);
    Start(options);
    EXPECT_EQ(helper_->Log().find("启动失败，重复进程"), std::string::npos) << helper_->Log();
    EXPECT_TRUE(foreign.Running());
}

} // namespace
} // namespace quorvane::test
