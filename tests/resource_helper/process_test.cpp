// The real zorhelper binary over real TCP on 127.0.0.1, with a local content server.
#include "resource_helper/md5_list_format.h"
#include "tests/resource_helper/helper_harness.h"
#include "tests/resource_helper/hostile_paths.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>

namespace zhtest {
namespace {

const std::string kMd5A = "0cc175b9c0f1b6a831c399e269772661";
const std::string kMd5B = "92eb5ffee6ae2fec3ad71c777531578f";

class Helper : public HelperFixture {
protected:
    // Sends initmd5 and waits until the list load is over.
    void loadLists(WireClient& c, const std::string& listPath = "list.dat") {
        c.sendFrame("initmd5," + content.base() + listPath);
        ASSERT_TRUE(helper->waitLog("加载md5list列表完成.")) << helper->log();
    }
};

TEST_F(Helper, PolicyOnBothPolicyListenersAndOnTheClientPortBeforeFrames) {
    start();
    for (uint16_t port : {helper->masterPort(), helper->policyPort()}) {
        WireClient c(port);
        c.sendRaw(std::string("<policy-file-request/>\0", 23));
        EXPECT_EQ(c.readExact(policyText().size()), policyText());
        EXPECT_TRUE(c.closedByPeer());
    }
    writeFile(cache / "a.txt", "hello");
    // The policy request and a frame in one write, and in separate writes.
    for (bool coalesced : {true, false}) {
        WireClient c(helper->clientPort());
        std::string policy("<policy-file-request/>\0", 23);
        if (coalesced) {
            c.sendRaw(policy + frame(getfile("a.txt")));
        } else {
            c.sendRaw(policy);
            EXPECT_EQ(c.readExact(policyText().size()), policyText());
            c.sendFrame(getfile("a.txt"));
        }
        if (coalesced) {
            EXPECT_EQ(c.readExact(policyText().size()), policyText());
        }
        auto r = c.readReply();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->key, "a.txt");
        EXPECT_EQ(r->data, "hello");
    }
    // The helper writes its log in batches: each line may come after the replies.
    EXPECT_TRUE(helper->waitLog("843发送安全文件"));
    EXPECT_TRUE(helper->waitLog("主socket发送安全策略文件"));
}

TEST_F(Helper, PolicyListenerAnswersAClientThatSendsNothing) {
    start();
    WireClient c(helper->policyPort());
    EXPECT_EQ(c.readExact(policyText().size(), 10s), policyText());
    EXPECT_TRUE(c.closedByPeer());
}

TEST_F(Helper, LatePolicyRequestClosesTheConnection) {
    start();
    writeFile(cache / "a.txt", "x");
    WireClient c(helper->clientPort());
    c.sendFrame(getfile("a.txt"));
    ASSERT_TRUE(c.readReply());
    c.sendRaw(std::string("<policy-file-request/>\0", 23));
    EXPECT_TRUE(c.closedByPeer());
}

TEST_F(Helper, SplitHeaderAndBodyAreAssembledAndRunOnce) {
    start();
    writeFile(cache / "a.txt", "abc");
    WireClient c(helper->clientPort());
    std::string f = frame(getfile("a.txt"));
    for (std::size_t cut : {2ul, 4ul, 9ul, 20ul}) {
        std::size_t from = cut == 2 ? 0 : (cut == 4 ? 2 : (cut == 9 ? 4 : 9));
        c.sendRaw(f.substr(from, cut - from));
        std::this_thread::sleep_for(30ms);
    }
    c.sendRaw(f.substr(20));
    auto r = c.readReply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data, "abc");
    EXPECT_TRUE(c.silentFor(300ms)); // run once: no second reply
}

TEST_F(Helper, RequestLengthLimits) {
    start();
    writeFile(cache / "a.txt", "abc");
    std::string exact = getfile("a.txt") + std::string(1024 - getfile("a.txt").size(), 'p');
    {
        WireClient c(helper->clientPort());
        c.sendFrame(exact);
        auto r = c.readReply();
        ASSERT_TRUE(r) << "1024 bytes must be accepted";
        EXPECT_EQ(r->data, "abc");
    }
    for (int32_t length : {1025, 0, -1, -100000}) {
        WireClient c(helper->clientPort());
        std::string header(4, '\0');
        std::memcpy(header.data(), &length, 4);
        c.sendRaw(header + std::string(10, 'x'));
        EXPECT_TRUE(c.closedByPeer()) << length;
    }
    EXPECT_TRUE(helper->waitLog("request length out of range"));
}

TEST_F(Helper, WrongFieldCountsAndUnknownCommandsAreIgnored) {
    start();
    writeFile(cache / "a.txt", "keep");
    writeFile(cache / "d/x.txt", "keep");
    WireClient c(helper->clientPort());
    for (std::string text :
         {std::string("getfile,a.txt"), "getfile,a.txt," + content.base() + ",extra", std::string("delfile"),
          std::string("delfile,a.txt,x"), std::string("delpath,d,x"), std::string("GETFILE,a.txt,b"),
          std::string("nothing,a.txt"), std::string(","), std::string("initmd5")})
        c.sendFrame(text);
    c.sendFrame(getfile("a.txt"));
    auto r = c.readReply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data, "keep"); // the first reply is the valid request's
    EXPECT_TRUE(c.silentFor(200ms));
    EXPECT_TRUE(fs::exists(cache / "a.txt"));
    EXPECT_TRUE(fs::exists(cache / "d/x.txt"));
}

TEST_F(Helper, PathsLeavingTheCacheFolderAreRefused) {
    fs::path outside = temp.path() / "outside";
    plantEscapes(cache, outside);
    writeFile(cache / "in.txt", "inside");
    content.put("secret.txt", "downloaded");
    content.put("linkout/secret.txt", "downloaded");
    start();

    WireClient c(helper->clientPort());
    for (const auto& hostile : hostilePaths(cache, outside)) {
        c.sendFrame(getfile(hostile.path));
        auto r = c.readReply();
        ASSERT_TRUE(r) << hostile.path;
        EXPECT_EQ(r->key, hostile.path);
        EXPECT_TRUE(r->isFailureMarker()) << hostile.path;
    }
    for (const auto& hostile : hostilePaths(cache, outside)) {
        c.sendFrame("delfile," + hostile.path);
        c.sendFrame("delpath," + hostile.path);
    }
    // An absolute path inside the cache folder is served.
    c.sendFrame(getfile((cache / "in.txt").string()));
    auto r = c.readReply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data, "inside");
    EXPECT_EQ(readFile(outside / "secret.txt"), "secret");
    EXPECT_TRUE(fs::exists(outside / "dir/f.txt"));
    EXPECT_TRUE(fs::is_symlink(cache / "fileout"));
    EXPECT_TRUE(fs::is_symlink(cache / "linkout"));
    EXPECT_TRUE(fs::is_symlink(cache / "deep/up"));
    EXPECT_EQ(content.hits("secret.txt"), 0); // refused before any download
    EXPECT_EQ(content.hits("linkout/secret.txt"), 0);
    EXPECT_TRUE(helper->waitLog("请求删除资源../../outside/secret.txt error ："));
}

TEST_F(Helper, DownloadKeyLeavingTheGameDirectoryIsNotStored) {
    content.put("files/one.txt", "one");
    content.put("evil.txt", "evil");
    start();
    WireClient c(helper->clientPort());
    c.sendFrame("getfile,one.txt," + content.base() + "files/");
    ASSERT_TRUE(c.readReply()); // the connection's cdn is now <base>files/
    // base + path = <base>files/../evil.txt; the key is that URL without the cdn.
    c.sendFrame("getfile,evil.txt," + content.base() + "files/../");
    auto r = c.readReply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->key, "../evil.txt");
    EXPECT_EQ(r->data, "evil");
    EXPECT_TRUE(helper->waitLog("loader:"));
    EXPECT_FALSE(fs::exists(temp.path() / "evil.txt"));
    EXPECT_EQ(readFile(cache / "one.txt"), "one");
}

TEST_F(Helper, DeleteFileAndDirectoryTree) {
    writeFile(cache / "a.txt", "a");
    writeFile(cache / "tree/x/y/z.txt", "z");
    writeFile(cache / "tree/w.txt", "w");
    start();
    WireClient c(helper->clientPort());
    c.sendFrame("delfile,a.txt");
    c.sendFrame("delfile,missing.txt"); // no error
    c.sendFrame("delpath,tree");
    c.sendFrame("delpath,nothere"); // error logged, connection stays usable
    writeFile(cache / "b.txt", "b");
    c.sendFrame(getfile("b.txt"));
    auto r = c.readReply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data, "b");
    EXPECT_FALSE(fs::exists(cache / "a.txt"));
    EXPECT_FALSE(fs::exists(cache / "tree"));
    EXPECT_TRUE(helper->waitLog("请求删除目录nothere error ："));
    EXPECT_EQ(helper->log().find("请求删除资源missing.txt error"), std::string::npos);
}

TEST_F(Helper, CachedFilesOfEverySizeComeBackWhole) {
    std::mt19937 rng(11);
    std::map<std::string, std::string> files;
    for (std::size_t size : {1ul, 4096ul, 65536ul, 65537ul, 3ul << 20}) {
        std::string data(size, '\0');
        for (auto& ch : data)
            ch = static_cast<char>(rng());
        files["s" + std::to_string(size) + ".bin"] = data;
        writeFile(cache / ("s" + std::to_string(size) + ".bin"), data);
    }
    fs::create_directories(cache / "adir"); // a directory is not a cached file: downloaded
    content.put("adir", "from server");
    start();
    WireClient c(helper->clientPort());
    for (auto& [name, data] : files)
        c.sendFrame(getfile(name)); // pipelined: replies come back in order, whole
    for (auto& [name, data] : files) {
        auto r = c.readReply();
        ASSERT_TRUE(r) << name;
        EXPECT_EQ(r->key, name);
        EXPECT_TRUE(r->data == data) << name;
    }
    c.sendFrame(getfile("adir"));
    auto r = c.readReply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data, "from server");
}

TEST_F(Helper, SmallRepliesStayWholeAndInOrderWhenTheSocketFills) {
    // A client that asks for many small cached files at once and reads nothing at first:
    // the socket fills in the middle of a reply, and the rest of that reply must go out
    // before any later one.
    std::mt19937 rng(5);
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < 7; ++i) {
        std::string data(50000 + 977 * i, '\0');
        for (auto& ch : data)
            ch = static_cast<char>(rng());
        files.emplace_back("m" + std::to_string(i) + ".bin", data);
        writeFile(cache / files.back().first, data);
    }
    start();
    WireClient c(helper->clientPort());
    constexpr int kRequests = 150; // about 9 MB: far more than the socket buffers hold
    std::string requests;
    for (int i = 0; i < kRequests; ++i)
        requests += frame(getfile(files[i % files.size()].first));
    c.sendRaw(requests);
    std::this_thread::sleep_for(300ms); // let the helper write until the buffers are full
    for (int i = 0; i < kRequests; ++i) {
        const auto& [name, data] = files[i % files.size()];
        auto r = c.readReply();
        ASSERT_TRUE(r) << i;
        ASSERT_EQ(r->key, name) << i;
        ASSERT_TRUE(r->data == data) << i;
    }
}

TEST_F(Helper, DownloadsReplyWholeInEitherOrderAndAreCached) {
    std::string big(3 << 20, '\0');
    std::mt19937 rng(7);
    for (auto& ch : big)
        ch = static_cast<char>(rng());
    content.put("big.bin", big);
    content.put("small.txt", "small");
    start();
    WireClient c(helper->clientPort());
    c.sendFrame(getfile("big.bin"));
    c.sendFrame(getfile("drip/5/40/slow.txt"));
    c.sendFrame(getfile("small.txt"));
    c.sendFrame(getfile("nothere.txt"));
    std::map<std::string, std::string> got;
    for (int i = 0; i < 4; ++i) {
        auto r = c.readReply();
        ASSERT_TRUE(r) << i;
        got[r->key] = r->data;
    }
    EXPECT_EQ(got["big.bin"], big);
    EXPECT_EQ(got["small.txt"], "small");
    EXPECT_EQ(got["drip/5/40/slow.txt"], "abcde");
    EXPECT_EQ(got["nothere.txt"], std::string(1, '\xFF')); // 404
    ASSERT_TRUE(helper->waitLog("创建文件成功drip/5/40/slow.txt"));
    EXPECT_EQ(readFile(cache / "big.bin"), big);
    EXPECT_FALSE(fs::exists(cache / "nothere.txt"));
    // Cached now: served without asking the server again.
    c.sendFrame(getfile("small.txt"));
    ASSERT_TRUE(c.readReply());
    EXPECT_EQ(content.hits("small.txt"), 1);
}

TEST_F(Helper, ConnectionClosedDuringItsDownloadStoresNothing) {
    start();
    {
        WireClient c(helper->clientPort());
        c.sendFrame(getfile("stall/late.txt"));
        ASSERT_TRUE(helper->waitLog("请求加载资源stall/late.txt"));
    }
    ASSERT_TRUE(helper->waitLog("客户端断开连接"));
    content.releaseStalls();
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(fs::exists(cache / "stall/late.txt"));
    EXPECT_EQ(helper->log().find("DownloadDataCallback"), std::string::npos);
}

TEST_F(Helper, StalledDownloadIsCutByTheWatchdogButADripIsNot) {
    start(withSwitches({{"test-stall-ms", "1500"}}));
    WireClient c(helper->clientPort());
    auto begin = std::chrono::steady_clock::now();
    c.sendFrame(getfile("stall/never.txt"));
    // 30 bytes at 100 ms each: 3 s in all, twice the watchdog, but always moving.
    c.sendFrame(getfile("drip/30/100/moving.txt"));
    std::map<std::string, std::string> got;
    std::map<std::string, std::chrono::milliseconds> at;
    for (int i = 0; i < 2; ++i) {
        auto r = c.readReply(15s);
        ASSERT_TRUE(r);
        got[r->key] = r->data;
        at[r->key] =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
    }
    EXPECT_TRUE(got["stall/never.txt"] == std::string(1, '\xFF'));
    EXPECT_GE(at["stall/never.txt"], 1400ms);
    EXPECT_EQ(got["drip/30/100/moving.txt"].size(), 30u);
    EXPECT_TRUE(helper->waitLog("下载文件失败Callbackstall/never.txt"));
}

TEST_F(Helper, FirstRunSeedsTheLocalListWithTheDownloadedBytes) {
    std::string list = makeList({{"a.txt", kMd5A}, {"res/b.txt", kMd5B}});
    content.put("list.dat", list);
    content.put("res/b.txt", "bee");
    start();
    WireClient c(helper->clientPort());
    loadLists(c);
    EXPECT_EQ(readFile(game / "updatelist.dat"), list);
    c.sendFrame(getfile("res/b.txt"));
    auto r = c.readReply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data, "bee");
    EXPECT_EQ(content.hits("res/b.txt"), 1);
    std::string log = helper->log();
    for (const char* line :
         {"{开始加载md5list列表...", "下载MD5耗时:", "加载serverMD5耗时:", "加载localMD5耗时:"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

// A list unchanged since the last process costs one conditional request and a 304; a changed one,
// or a kept copy damaged on disk, comes whole.
TEST_F(Helper, UnchangedServerListCostsA304) {
    const std::string first = makeList({{"a.txt", kMd5A}});
    const std::string second = makeList({{"a.txt", kMd5B}});
    content.put("list.dat", first);
    content.put("a.txt", "new a");
    struct Step {
        const char* name;
        std::function<void()> before;
        int hits;
        int notModified;
    };
    const std::vector<Step> steps = {
        {"nothing kept", [] {}, 1, 0},
        {"unchanged", [] {}, 2, 1},
        {"changed on the server", [&] { content.put("list.dat", second); }, 3, 1},
        {"unchanged again", [] {}, 4, 2},
        {"kept copy damaged",
         [&] {
             std::string kept = readFile(game / "updatelist.dat.server");
             writeFile(game / "updatelist.dat.server", kept.substr(0, kept.find("\n\n") + 2) + "damaged");
         },
         6, 3},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.before();
        helper.reset();
        fs::remove(game / "debugLog.txt"); // each process's lines on their own
        start();
        WireClient c(helper->clientPort());
        loadLists(c);
        EXPECT_EQ(content.hits("list.dat"), step.hits);
        EXPECT_EQ(content.notModified("list.dat"), step.notModified);
        const std::string kept = readFile(game / "updatelist.dat.server");
        EXPECT_EQ(kept.substr(kept.find("\n\n") + 2), step.hits >= 3 ? second : first);
        EXPECT_EQ(helper->log().find("server list unchanged (304)") != std::string::npos,
                  step.notModified > 0 && step.hits != 3);
    }
}

TEST_F(Helper, ListDownloadIsRetriedOnceThenTheConnectionCloses) {
    content.put("list.dat", makeList({{"a.txt", kMd5A}}));
    content.failFirst("list.dat", 1);
    start();
    {
        WireClient c(helper->clientPort());
        loadLists(c); // second attempt succeeds
    }
    EXPECT_EQ(content.hits("list.dat"), 2);

    fs::remove_all(game);
    fs::create_directories(game);
    content.failFirst("bad.dat", 2);
    start();
    WireClient c(helper->clientPort());
    c.sendFrame("initmd5," + content.base() + "bad.dat");
    EXPECT_TRUE(c.closedByPeer());
    EXPECT_FALSE(fs::exists(game / "updatelist.dat"));
}

TEST_F(Helper, CachedCopiesAgainstTheLists) {
    // Server list in lower case; the local list written in upper case for one file.
    content.put("list.dat", makeList({{"same.txt", kMd5A}, {"changed.txt", kMd5A}, {"nolocal.txt", kMd5A}}));
    writeFile(game / "updatelist.dat", makeList({{"same.txt", "0CC175B9C0F1B6A831C399E269772661"},
                                                 {"changed.txt", kMd5B},
                                                 {"unlisted.txt", kMd5B}}));
    for (const char* f : {"same.txt", "changed.txt", "nolocal.txt", "unlisted.txt"}) {
        writeFile(cache / f, std::string("old ") + f);
        content.put(f, std::string("new ") + f);
    }
    start();
    WireClient c(helper->clientPort());
    loadLists(c);
    struct Case {
        const char* file;
        bool downloaded;
    };
    for (Case k : {Case{"same.txt", false}, Case{"changed.txt", true}, Case{"nolocal.txt", true},
                   Case{"unlisted.txt", false}}) {
        c.sendFrame(getfile(k.file));
        auto r = c.readReply();
        ASSERT_TRUE(r) << k.file;
        EXPECT_EQ(r->data, std::string(k.downloaded ? "new " : "old ") + k.file) << k.file;
        EXPECT_EQ(content.hits(k.file), k.downloaded ? 1 : 0) << k.file;
    }
}

TEST_F(Helper, SecondInitMd5IsIgnoredOnAnyConnection) {
    content.put("list.dat", makeList({{"a.txt", kMd5A}}));
    content.put("other.dat", makeList({{"b.txt", kMd5B}}));
    start();
    WireClient c(helper->clientPort());
    loadLists(c);
    c.sendFrame("initmd5," + content.base() + "other.dat");
    WireClient d(helper->clientPort());
    d.sendFrame("initmd5," + content.base() + "other.dat");
    writeFile(cache / "x.txt", "x");
    d.sendFrame(getfile("x.txt"));
    ASSERT_TRUE(d.readReply());
    EXPECT_EQ(content.hits("other.dat"), 0);
    EXPECT_EQ(content.hits("list.dat"), 1);
}

TEST_F(Helper, DamagedLocalListIsReplacedByTheServerList) {
    std::string list = makeList({{"a.txt", kMd5A}});
    content.put("list.dat", list);
    writeFile(game / "updatelist.dat", makeList({{"a.txt", kMd5A}, {"a.txt", kMd5B}})); // duplicate key
    start();
    WireClient c(helper->clientPort());
    loadLists(c);
    EXPECT_EQ(readFile(game / "updatelist.dat"), list);
    EXPECT_NE(helper->log().find("加载localMD5 异常:"), std::string::npos);
    EXPECT_NE(helper->log().find("加载localMD5 异常 删除再成功"), std::string::npos);
}

TEST_F(Helper, ChangesAreSavedPeriodicallyAndReadBackAfterARestart) {
    std::string longKey = "deep/" + std::string(195, 'k'); // 200 bytes
    std::string longValue(150, 'F');
    content.put("list.dat", makeList({{"a.txt", kMd5A}, {longKey, longValue}}));
    content.put("a.txt", "fresh a");
    content.put(longKey, "long");
    writeFile(game / "updatelist.dat", makeList({{"a.txt", kMd5B}}));
    start(withSwitches({{"test-save-interval-ms", "300"}}));
    {
        WireClient c(helper->clientPort());
        loadLists(c);
        for (const std::string& f : {std::string("a.txt"), longKey}) {
            c.sendFrame(getfile(f));
            ASSERT_TRUE(c.readReply());
            ASSERT_TRUE(helper->waitLog("创建文件成功" + f));
        }
    }
    // Within a save interval or two the list on disk has both entries.
    zorhelper::Md5Map saved;
    std::string error;
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (saved.size() != 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
        zorhelper::readList(readFile(game / "updatelist.dat"), saved, error);
    }
    ASSERT_EQ(saved.size(), 2u) << error;
    EXPECT_EQ(saved["a.txt"], kMd5A);
    EXPECT_EQ(saved[longKey], longValue);
    EXPECT_TRUE(fs::exists(game / "updatelist.dat.tmp"));
    EXPECT_NE(readFile(game / "updatelist.dat.txt").find("a.txt" + kMd5A), std::string::npos);

    helper->kill();
    start();
    EXPECT_EQ(helper->log().find("创建文件成功"), std::string::npos); // a fresh log
    WireClient c(helper->clientPort());
    loadLists(c);
    for (const std::string& f : {std::string("a.txt"), longKey}) {
        c.sendFrame(getfile(f));
        ASSERT_TRUE(c.readReply());
    }
    EXPECT_EQ(content.hits("a.txt"), 1);
    EXPECT_EQ(content.hits(longKey), 1);
}

TEST_F(Helper, AKillDuringSavesAlwaysLeavesAReadableList) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < 400; ++i) {
        std::string name = "f/" + std::to_string(i) + ".bin";
        entries.emplace_back(name, kMd5A);
        content.put(name, std::string(100, 'x'));
    }
    content.put("list.dat", makeList(entries));
    std::mt19937 rng(3);
    for (int round = 0; round < 4; ++round) {
        start(withSwitches({{"test-save-interval-ms", "5"}}));
        {
            WireClient c(helper->clientPort());
            loadLists(c);
            // Every download changes the local list (its files are not cached yet).
            fs::remove_all(cache / "f");
            for (int i = 0; i < 400; ++i)
                c.sendFrame(getfile(entries[i].first));
            std::this_thread::sleep_for(std::chrono::milliseconds(50 + rng() % 250));
            helper->kill();
        }
        zorhelper::Md5Map map;
        std::string error;
        EXPECT_TRUE(zorhelper::readList(readFile(game / "updatelist.dat"), map, error)) << round << error;
    }
}

// A wrong exit needs the idle time to show: each "still running" check comes once the helper has
// seen the change (its log line) and the idle time has passed twice since; each exit is waited
// for with room for a loaded machine.
TEST_F(Helper, IdleExitAfterTheLastClientOnly) {
    constexpr auto idle = 800ms;
    start(withSwitches({{"test-idle-exit-ms", "800"}}));
    ASSERT_TRUE(helper->waitLog("启动成功"));
    std::this_thread::sleep_for(2 * idle);
    EXPECT_TRUE(helper->running()) << "no client ever connected: keeps running";
    {
        WireClient a(helper->clientPort());
        WireClient b(helper->clientPort());
        ASSERT_TRUE(helper->waitLogCount("启动一个客户端", 2));
        a.close();
        ASSERT_TRUE(helper->waitLogCount("客户端断开连接", 1));
        std::this_thread::sleep_for(2 * idle);
        EXPECT_TRUE(helper->running()) << "one client still connected";
        EXPECT_EQ(helper->logCount("客户端断开连接"), 1u);
    }
    auto code = helper->waitExit(20s);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
}

TEST_F(Helper, IdleTickWithAClientConnectedStopsTheTimer) {
    constexpr auto idle = 600ms;
    start(withSwitches({{"test-idle-exit-ms", "600"}}));
    {
        // Closed only once accepted: a peer gone before its check has no owner and is refused.
        WireClient a(helper->clientPort());
        ASSERT_TRUE(helper->waitLog("启动一个客户端"));
    }
    ASSERT_TRUE(helper->waitLog("客户端断开连接"));
    WireClient b(helper->clientPort()); // connected at the tick
    ASSERT_TRUE(helper->waitLogCount("启动一个客户端", 2));
    std::this_thread::sleep_for(2 * idle + 300ms);
    EXPECT_TRUE(helper->running());
    b.close();
    auto code = helper->waitExit(20s);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
}

TEST_F(Helper, SecondInstanceOfTheSameNameIsRefused) {
    std::string name = "zhsingle" + std::to_string(getpid() % 10000);
    start(withName(name));
    fs::path other = temp.path() / "other";
    fs::create_directories(other);
    HelperProcess second(other, withName(name));
    auto code = second.waitExit(5s);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
    EXPECT_NE(second.log().find("启动失败，重复进程"), std::string::npos);
    EXPECT_EQ(second.log().find("启动监听成功"), std::string::npos);
    EXPECT_TRUE(helper->running());
}

TEST_F(Helper, TakenPorts) {
    int blocker = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(blocker, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(blocker, 1);
    socklen_t len = sizeof a;
    getsockname(blocker, reinterpret_cast<sockaddr*>(&a), &len);
    std::string taken = std::to_string(ntohs(a.sin_port));

    // Client port taken: the helper ends at once with code 0.
    HelperProcess clientTaken(game, withArgs({taken, std::to_string(freePort())}));
    auto code = clientTaken.waitExit(5s);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
    EXPECT_NE(clientTaken.log().find("启动监听失败"), std::string::npos);

    // Master policy port taken: logged, and the helper still serves.
    start(withSwitches({{"test-master-policy-port", taken}}));
    EXPECT_NE(helper->log().find("启动843安全策略监听失败"), std::string::npos);
    writeFile(cache / "a.txt", "a");
    WireClient c(helper->clientPort());
    c.sendFrame(getfile("a.txt"));
    EXPECT_TRUE(c.readReply());
    ::close(blocker);
}

// Clients reach only the cache folder: the helper makes it when missing, and never serves from
// the game directory itself when it cannot have it.
TEST_F(Helper, CacheFolderIsMadeAtStartAndAFileInItsPlaceEndsTheHelper) {
    fs::remove(cache);
    {
        HelperProcess fresh(game);
        ASSERT_TRUE(fresh.waitListening());
        EXPECT_TRUE(fs::is_directory(cache));
    }
    fs::remove(cache);
    writeFile(cache, "a file");
    HelperProcess blocked(game);
    auto code = blocked.waitExit(5s);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
    EXPECT_NE(blocked.log().find("cache folder cache unusable: not a folder"), std::string::npos)
        << blocked.log();
    EXPECT_EQ(blocked.log().find("启动监听成功"), std::string::npos);
}

TEST_F(Helper, BadPortArgumentIsAClearErrorWithExitCode2) {
    HelperProcess bad(game, withArgs({"84x5", "8586"}));
    auto code = bad.waitExit(5s);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 2);
    EXPECT_NE(bad.stderrText().find("84x5"), std::string::npos);
}

} // namespace
} // namespace zhtest
