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

namespace quorvane::test {
namespace {

// The two values serve as opaque list entries. Tests pair them with arbitrary bodies such as "bee"
// and still expect those bytes back, so what matters is whether the server's entry and the local
// one agree, not whether either is the hash of the file.
const std::string kMd5A = "0cc175b9c0f1b6a831c399e269772661";
const std::string kMd5B = "92eb5ffee6ae2fec3ad71c777531578f";

class Helper : public HelperFixture {
protected:
    // Sends initmd5 and waits until the list load is over.
    void LoadLists(WireClient& c, const std::string& listPath = "list.dat") {
        c.SendFrame("initmd5," + content_.Base() + listPath);
        ASSERT_TRUE(helper_->WaitLog("加载md5list列表完成.")) << helper_->Log();
    }
};

TEST_F(Helper, PolicyOnBothPolicyListenersAndOnTheClientPortBeforeFrames) {
    Start();
    for (uint16_t port : {helper_->MasterPort(), helper_->PolicyPort()}) {
        WireClient c(port);
        c.SendRaw(std::string("<policy-file-request/>\0", 23));
        EXPECT_EQ(c.ReadExact(PolicyText().size()), PolicyText());
        EXPECT_TRUE(c.ClosedByPeer());
    }
    WriteFileMakingFolders(cache_ / "a.txt", "hello");
    // The policy request and a frame in one write, and in separate writes.
    for (bool coalesced : {true, false}) {
        WireClient c(helper_->ClientPort());
        std::string policy("<policy-file-request/>\0", 23);
        if (coalesced) {
            c.SendRaw(policy + Frame(Getfile("a.txt")));
        } else {
            c.SendRaw(policy);
            EXPECT_EQ(c.ReadExact(PolicyText().size()), PolicyText());
            c.SendFrame(Getfile("a.txt"));
        }
        if (coalesced) {
            EXPECT_EQ(c.ReadExact(PolicyText().size()), PolicyText());
        }
        auto r = c.ReadReply();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->key, "a.txt");
        EXPECT_EQ(r->data, "hello");
    }
    // The helper writes its log in batches: each line may come after the replies.
    EXPECT_TRUE(helper_->WaitLog("843发送安全文件"));
    EXPECT_TRUE(helper_->WaitLog("主socket发送安全策略文件"));
}

TEST_F(Helper, PolicyListenerAnswersAClientThatSendsNothing) {
    Start();
    WireClient c(helper_->PolicyPort());
    EXPECT_EQ(c.ReadExact(PolicyText().size(), 10s), PolicyText());
    EXPECT_TRUE(c.ClosedByPeer());
}

TEST_F(Helper, LatePolicyRequestClosesTheConnection) {
    Start();
    WriteFileMakingFolders(cache_ / "a.txt", "x");
    WireClient c(helper_->ClientPort());
    c.SendFrame(Getfile("a.txt"));
    ASSERT_TRUE(c.ReadReply());
    c.SendRaw(std::string("<policy-file-request/>\0", 23));
    EXPECT_TRUE(c.ClosedByPeer());
}

TEST_F(Helper, SplitHeaderAndBodyAreAssembledAndRunOnce) {
    Start();
    WriteFileMakingFolders(cache_ / "a.txt", "abc");
    WireClient c(helper_->ClientPort());
    std::string f = Frame(Getfile("a.txt"));
    for (std::size_t cut : {2ul, 4ul, 9ul, 20ul}) {
        std::size_t from = cut == 2 ? 0 : (cut == 4 ? 2 : (cut == 9 ? 4 : 9));
        c.SendRaw(f.substr(from, cut - from));
        std::this_thread::sleep_for(30ms);
    }
    c.SendRaw(f.substr(20));
    auto r = c.ReadReply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data, "abc");
    EXPECT_TRUE(c.SilentFor(300ms)); // run once: no second reply
}

TEST_F(Helper, RequestLengthLimits) {
    Start();
    WriteFileMakingFolders(cache_ / "a.txt", "abc");
    std::string exact = Getfile("a.txt") + std::string(1024 - Getfile("a.txt").size(), 'p');
    {
        WireClient c(helper_->ClientPort());
        c.SendFrame(exact);
        auto r = c.ReadReply();
        ASSERT_TRUE(r) << "1024 bytes must be accepted";
        EXPECT_EQ(r->data, "abc");
    }
    for (int32_t length : {1025, 0, -1, -100000}) {
        WireClient c(helper_->ClientPort());
        std::string header(4, '\0');
        std::memcpy(header.data(), &length, 4);
        c.SendRaw(header + std::string(10, 'x'));
        EXPECT_TRUE(c.ClosedByPeer()) << length;
    }
    EXPECT_TRUE(helper_->WaitLog("request length out of range"));
}

TEST_F(Helper, WrongFieldCountsAndUnknownCommandsAreIgnored) {
    Start();
    WriteFileMakingFolders(cache_ / "a.txt", "keep");
    WriteFileMakingFolders(cache_ / "d/x.txt", "keep");
    WireClient c(helper_->ClientPort());
    for (std::string text :
         {std::string("getfile,a.txt"), "getfile,a.txt," + content_.Base() + ",extra", std::string("delfile"),
          std::string("delfile,a.txt,x"), std::string("delpath,d,x"), std::string("GETFILE,a.txt,b"),
          std::string("nothing,a.txt"), std::string(","), std::string("initmd5")})
        c.SendFrame(text);
    c.SendFrame(Getfile("a.txt"));
    auto r = c.ReadReply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data, "keep"); // the first reply is the valid request's
    EXPECT_TRUE(c.SilentFor(200ms));
    EXPECT_TRUE(fs::exists(cache_ / "a.txt"));
    EXPECT_TRUE(fs::exists(cache_ / "d/x.txt"));
}

TEST_F(Helper, PathsLeavingTheCacheFolderAreRefused) {
    fs::path outside = temp_.Path() / "outside";
    PlantEscapes(cache_, outside);
    WriteFileMakingFolders(cache_ / "in.txt", "inside");
    content_.Put("secret.txt", "downloaded");
    content_.Put("linkout/secret.txt", "downloaded");
    Start();

    WireClient c(helper_->ClientPort());
    for (const auto& hostile : HostilePaths(cache_, outside)) {
        c.SendFrame(Getfile(hostile.path));
        auto r = c.ReadReply();
        ASSERT_TRUE(r) << hostile.path;
        EXPECT_EQ(r->key, hostile.path);
        EXPECT_TRUE(r->IsFailureMarker()) << hostile.path;
    }
    for (const auto& hostile : HostilePaths(cache_, outside)) {
        c.SendFrame("delfile," + hostile.path);
        c.SendFrame("delpath," + hostile.path);
    }
    // An absolute path inside the cache folder is served.
    c.SendFrame(Getfile((cache_ / "in.txt").string()));
    auto r = c.ReadReply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data, "inside");
    EXPECT_EQ(ReadFile(outside / "secret.txt"), "secret");
    EXPECT_TRUE(fs::exists(outside / "dir/f.txt"));
    EXPECT_TRUE(fs::is_symlink(cache_ / "fileout"));
    EXPECT_TRUE(fs::is_symlink(cache_ / "linkout"));
    EXPECT_TRUE(fs::is_symlink(cache_ / "deep/up"));
    EXPECT_EQ(content_.Hits("secret.txt"), 0); // refused before any download
    EXPECT_EQ(content_.Hits("linkout/secret.txt"), 0);
    EXPECT_TRUE(helper_->WaitLog("请求删除资源../../outside/secret.txt error ："));
}

TEST_F(Helper, DownloadKeyLeavingTheGameDirectoryIsNotStored) {
    content_.Put("files/one.txt", "one");
    content_.Put("evil.txt", "evil");
    Start();
    WireClient c(helper_->ClientPort());
    c.SendFrame("getfile,one.txt," + content_.Base() + "files/");
    ASSERT_TRUE(c.ReadReply()); // the connection's cdn is now <base>files/
    // base + path = <base>files/../evil.txt; the key is that URL without the cdn.
    c.SendFrame("getfile,evil.txt," + content_.Base() + "files/../");
    auto r = c.ReadReply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->key, "../evil.txt");
    EXPECT_EQ(r->data, "evil");
    EXPECT_TRUE(helper_->WaitLog("loader:"));
    EXPECT_FALSE(fs::exists(temp_.Path() / "evil.txt"));
    EXPECT_EQ(ReadFile(cache_ / "one.txt"), "one");
}

TEST_F(Helper, DeleteFileAndDirectoryTree) {
    WriteFileMakingFolders(cache_ / "a.txt", "a");
    WriteFileMakingFolders(cache_ / "tree/x/y/z.txt", "z");
    WriteFileMakingFolders(cache_ / "tree/w.txt", "w");
    Start();
    WireClient c(helper_->ClientPort());
    c.SendFrame("delfile,a.txt");
    c.SendFrame("delfile,missing.txt"); // no error
    c.SendFrame("delpath,tree");
    c.SendFrame("delpath,nothere"); // error logged, connection stays usable
    WriteFileMakingFolders(cache_ / "b.txt", "b");
    c.SendFrame(Getfile("b.txt"));
    auto r = c.ReadReply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data, "b");
    EXPECT_FALSE(fs::exists(cache_ / "a.txt"));
    EXPECT_FALSE(fs::exists(cache_ / "tree"));
    EXPECT_TRUE(helper_->WaitLog("请求删除目录nothere error ："));
    EXPECT_EQ(helper_->Log().find("请求删除资源missing.txt error"), std::string::npos);
}

TEST_F(Helper, CachedFilesOfEverySizeComeBackWhole) {
    std::mt19937 rng(11);
    std::map<std::string, std::string> files;
    for (std::size_t size : {1ul, 4096ul, 65536ul, 65537ul, 3ul << 20}) {
        std::string data(size, '\0');
        for (auto& ch : data)
            ch = static_cast<char>(rng());
        files["s" + std::to_string(size) + ".bin"] = data;
        WriteFileMakingFolders(cache_ / ("s" + std::to_string(size) + ".bin"), data);
    }
    fs::create_directories(cache_ / "adir"); // a directory is not a cached file: downloaded
    content_.Put("adir", "from server");
    Start();
    WireClient c(helper_->ClientPort());
    for (auto& [name, data] : files)
        c.SendFrame(Getfile(name)); // pipelined: replies come back in order, whole
    for (auto& [name, data] : files) {
        auto r = c.ReadReply();
        ASSERT_TRUE(r) << name;
        EXPECT_EQ(r->key, name);
        EXPECT_TRUE(r->data == data) << name;
    }
    c.SendFrame(Getfile("adir"));
    auto r = c.ReadReply();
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
        WriteFileMakingFolders(cache_ / files.back().first, data);
    }
    Start();
    WireClient c(helper_->ClientPort());
    constexpr int kRequests = 150; // about 9 MB: far more than the socket buffers hold
    std::string requests;
    for (int i = 0; i < kRequests; ++i)
        requests += Frame(Getfile(files[i % files.size()].first));
    c.SendRaw(requests);
    std::this_thread::sleep_for(300ms); // let the helper write until the buffers are full
    for (int i = 0; i < kRequests; ++i) {
        const auto& [name, data] = files[i % files.size()];
        auto r = c.ReadReply();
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
    content_.Put("big.bin", big);
    content_.Put("small.txt", "small");
    Start();
    WireClient c(helper_->ClientPort());
    c.SendFrame(Getfile("big.bin"));
    c.SendFrame(Getfile("drip/5/40/slow.txt"));
    c.SendFrame(Getfile("small.txt"));
    c.SendFrame(Getfile("nothere.txt"));
    std::map<std::string, std::string> got;
    for (int i = 0; i < 4; ++i) {
        auto r = c.ReadReply();
        ASSERT_TRUE(r) << i;
        got[r->key] = r->data;
    }
    EXPECT_EQ(got["big.bin"], big);
    EXPECT_EQ(got["small.txt"], "small");
    EXPECT_EQ(got["drip/5/40/slow.txt"], "abcde");
    EXPECT_EQ(got["nothere.txt"], std::string(1, '\xFF')); // 404
    ASSERT_TRUE(helper_->WaitLog("创建文件成功drip/5/40/slow.txt"));
    EXPECT_EQ(ReadFile(cache_ / "big.bin"), big);
    EXPECT_FALSE(fs::exists(cache_ / "nothere.txt"));
    // Cached now: served without asking the server again.
    c.SendFrame(Getfile("small.txt"));
    ASSERT_TRUE(c.ReadReply());
    EXPECT_EQ(content_.Hits("small.txt"), 1);
}

TEST_F(Helper, ConnectionClosedDuringItsDownloadStoresNothing) {
    Start();
    {
        WireClient c(helper_->ClientPort());
        c.SendFrame(Getfile("stall/late.txt"));
        ASSERT_TRUE(helper_->WaitLog("请求加载资源stall/late.txt"));
    }
    ASSERT_TRUE(helper_->WaitLog("客户端断开连接"));
    content_.ReleaseStalls();
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(fs::exists(cache_ / "stall/late.txt"));
    EXPECT_EQ(helper_->Log().find("DownloadDataCallback"), std::string::npos);
}

TEST_F(Helper, StalledDownloadIsCutByTheWatchdogButADripIsNot) {
    Start(WithSwitches({{"test-stall-ms", "1500"}}));
    WireClient c(helper_->ClientPort());
    auto begin = std::chrono::steady_clock::now();
    c.SendFrame(Getfile("stall/never.txt"));
    // 30 bytes at 100 ms each: 3 s in all, twice the watchdog, but always moving.
    c.SendFrame(Getfile("drip/30/100/moving.txt"));
    std::map<std::string, std::string> got;
    std::map<std::string, std::chrono::milliseconds> at;
    for (int i = 0; i < 2; ++i) {
        auto r = c.ReadReply(15s);
        ASSERT_TRUE(r);
        got[r->key] = r->data;
        at[r->key] =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
    }
    EXPECT_TRUE(got["stall/never.txt"] == std::string(1, '\xFF'));
    EXPECT_GE(at["stall/never.txt"], 1400ms);
    EXPECT_EQ(got["drip/30/100/moving.txt"].size(), 30u);
    EXPECT_TRUE(helper_->WaitLog("下载文件失败Callbackstall/never.txt"));
}

TEST_F(Helper, FirstRunSeedsTheLocalListWithTheDownloadedBytes) {
    std::string list = MakeList({{"a.txt", kMd5A}, {"res/b.txt", kMd5B}});
    content_.Put("list.dat", list);
    content_.Put("res/b.txt", "bee");
    Start();
    WireClient c(helper_->ClientPort());
    LoadLists(c);
    EXPECT_EQ(ReadFile(game_ / "updatelist.dat"), list);
    c.SendFrame(Getfile("res/b.txt"));
    auto r = c.ReadReply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data, "bee");
    EXPECT_EQ(content_.Hits("res/b.txt"), 1);
    std::string log = helper_->Log();
    for (const char* line :
         {"{开始加载md5list列表...", "下载MD5耗时:", "加载serverMD5耗时:", "加载localMD5耗时:"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

// A list unchanged since the last process costs one conditional request and a 304; a changed one,
// or a kept copy damaged on disk, comes whole.
TEST_F(Helper, UnchangedServerListCostsA304) {
    const std::string first = MakeList({{"a.txt", kMd5A}});
    const std::string second = MakeList({{"a.txt", kMd5B}});
    content_.Put("list.dat", first);
    content_.Put("a.txt", "new a");
    struct Step {
        const char* name;
        std::function<void()> before;
        int hits;
        int notModified;
    };
    const std::vector<Step> steps = {
        {"nothing kept", [] {}, 1, 0},
        {"unchanged", [] {}, 2, 1},
        {"changed on the server", [&] { content_.Put("list.dat", second); }, 3, 1},
        {"unchanged again", [] {}, 4, 2},
        {"kept copy damaged",
         [&] {
             std::string kept = ReadFile(game_ / "updatelist.dat.server");
             WriteFileMakingFolders(game_ / "updatelist.dat.server",
                                    kept.substr(0, kept.find("\n\n") + 2) + "damaged");
         },
         6, 3},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.before();
        helper_.reset();
        fs::remove(game_ / "debugLog.txt"); // each process's lines on their own
        Start();
        WireClient c(helper_->ClientPort());
        LoadLists(c);
        EXPECT_EQ(content_.Hits("list.dat"), step.hits);
        EXPECT_EQ(content_.NotModified("list.dat"), step.notModified);
        const std::string kept = ReadFile(game_ / "updatelist.dat.server");
        EXPECT_EQ(kept.substr(kept.find("\n\n") + 2), step.hits >= 3 ? second : first);
        EXPECT_EQ(helper_->Log().find("server list unchanged (304)") != std::string::npos,
                  step.notModified > 0 && step.hits != 3);
    }
}

TEST_F(Helper, ListDownloadIsRetriedOnceThenTheConnectionCloses) {
    content_.Put("list.dat", MakeList({{"a.txt", kMd5A}}));
    content_.FailFirst("list.dat", 1);
    Start();
    {
        WireClient c(helper_->ClientPort());
        LoadLists(c); // second attempt succeeds
    }
    EXPECT_EQ(content_.Hits("list.dat"), 2);

    fs::remove_all(game_);
    fs::create_directories(game_);
    content_.FailFirst("bad.dat", 2);
    Start();
    WireClient c(helper_->ClientPort());
    c.SendFrame("initmd5," + content_.Base() + "bad.dat");
    EXPECT_TRUE(c.ClosedByPeer());
    EXPECT_FALSE(fs::exists(game_ / "updatelist.dat"));
}

TEST_F(Helper, CachedCopiesAgainstTheLists) {
    // Server list in lower case; the local list written in upper case for one file.
    content_.Put("list.dat", MakeList({{"same.txt", kMd5A}, {"changed.txt", kMd5A}, {"nolocal.txt", kMd5A}}));
    WriteFileMakingFolders(game_ / "updatelist.dat",
                           MakeList({{"same.txt", "0CC175B9C0F1B6A831C399E269772661"},
                                     {"changed.txt", kMd5B},
                                     {"unlisted.txt", kMd5B}}));
    for (const char* f : {"same.txt", "changed.txt", "nolocal.txt", "unlisted.txt"}) {
        WriteFileMakingFolders(cache_ / f, std::string("old ") + f);
        content_.Put(f, std::string("new ") + f);
    }
    Start();
    WireClient c(helper_->ClientPort());
    LoadLists(c);
    struct Case {
        const char* file;
        bool downloaded;
    };
    for (Case k : {Case{"same.txt", false}, Case{"changed.txt", true}, Case{"nolocal.txt", true},
                   Case{"unlisted.txt", false}}) {
        c.SendFrame(Getfile(k.file));
        auto r = c.ReadReply();
        ASSERT_TRUE(r) << k.file;
        EXPECT_EQ(r->data, std::string(k.downloaded ? "new " : "old ") + k.file) << k.file;
        EXPECT_EQ(content_.Hits(k.file), k.downloaded ? 1 : 0) << k.file;
    }
}

TEST_F(Helper, SecondInitMd5IsIgnoredOnAnyConnection) {
    content_.Put("list.dat", MakeList({{"a.txt", kMd5A}}));
    content_.Put("other.dat", MakeList({{"b.txt", kMd5B}}));
    Start();
    WireClient c(helper_->ClientPort());
    LoadLists(c);
    c.SendFrame("initmd5," + content_.Base() + "other.dat");
    WireClient d(helper_->ClientPort());
    d.SendFrame("initmd5," + content_.Base() + "other.dat");
    WriteFileMakingFolders(cache_ / "x.txt", "x");
    d.SendFrame(Getfile("x.txt"));
    ASSERT_TRUE(d.ReadReply());
    EXPECT_EQ(content_.Hits("other.dat"), 0);
    EXPECT_EQ(content_.Hits("list.dat"), 1);
}

TEST_F(Helper, DamagedLocalListIsReplacedByTheServerList) {
    std::string list = MakeList({{"a.txt", kMd5A}});
    content_.Put("list.dat", list);
    WriteFileMakingFolders(game_ / "updatelist.dat",
                           MakeList({{"a.txt", kMd5A}, {"a.txt", kMd5B}})); // duplicate key
    Start();
    WireClient c(helper_->ClientPort());
    LoadLists(c);
    EXPECT_EQ(ReadFile(game_ / "updatelist.dat"), list);
    EXPECT_NE(helper_->Log().find("加载localMD5 异常:"), std::string::npos);
    EXPECT_NE(helper_->Log().find("加载localMD5 异常 删除再成功"), std::string::npos);
}

TEST_F(Helper, ChangesAreSavedPeriodicallyAndReadBackAfterARestart) {
    std::string longKey = "deep/" + std::string(195, 'k'); // 200 bytes
    std::string longValue(150, 'F');
    content_.Put("list.dat", MakeList({{"a.txt", kMd5A}, {longKey, longValue}}));
    content_.Put("a.txt", "fresh a");
    content_.Put(longKey, "long");
    WriteFileMakingFolders(game_ / "updatelist.dat", MakeList({{"a.txt", kMd5B}}));
    Start(WithSwitches({{"test-save-interval-ms", "300"}}));
    {
        WireClient c(helper_->ClientPort());
        LoadLists(c);
        for (const std::string& f : {std::string("a.txt"), longKey}) {
            c.SendFrame(Getfile(f));
            ASSERT_TRUE(c.ReadReply());
            ASSERT_TRUE(helper_->WaitLog("创建文件成功" + f));
        }
    }
    // Within a save interval or two the list on disk has both entries.
    quorvane::helper::Md5Map saved;
    std::string error;
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (saved.size() != 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
        quorvane::helper::ReadList(ReadFile(game_ / "updatelist.dat"), saved, error);
    }
    ASSERT_EQ(saved.size(), 2u) << error;
    EXPECT_EQ(saved["a.txt"], kMd5A);
    EXPECT_EQ(saved[longKey], longValue);
    EXPECT_TRUE(fs::exists(game_ / "updatelist.dat.tmp"));
    EXPECT_NE(ReadFile(game_ / "updatelist.dat.txt").find("a.txt" + kMd5A), std::string::npos);

    helper_->Kill();
    Start();
    EXPECT_EQ(helper_->Log().find("创建文件成功"), std::string::npos); // a fresh log
    WireClient c(helper_->ClientPort());
    LoadLists(c);
    for (const std::string& f : {std::string("a.txt"), longKey}) {
        c.SendFrame(Getfile(f));
        ASSERT_TRUE(c.ReadReply());
    }
    EXPECT_EQ(content_.Hits("a.txt"), 1);
    EXPECT_EQ(content_.Hits(longKey), 1);
}

TEST_F(Helper, AKillDuringSavesAlwaysLeavesAReadableList) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < 400; ++i) {
        std::string name = "f/" + std::to_string(i) + ".bin";
        entries.emplace_back(name, kMd5A);
        content_.Put(name, std::string(100, 'x'));
    }
    content_.Put("list.dat", MakeList(entries));
    std::mt19937 rng(3);
    for (int round = 0; round < 4; ++round) {
        Start(WithSwitches({{"test-save-interval-ms", "5"}}));
        {
            WireClient c(helper_->ClientPort());
            LoadLists(c);
            // Every download changes the local list (its files are not cached yet).
            fs::remove_all(cache_ / "f");
            for (int i = 0; i < 400; ++i)
                c.SendFrame(Getfile(entries[i].first));
            std::this_thread::sleep_for(std::chrono::milliseconds(50 + rng() % 250));
            helper_->Kill();
        }
        quorvane::helper::Md5Map map;
        std::string error;
        EXPECT_TRUE(quorvane::helper::ReadList(ReadFile(game_ / "updatelist.dat"), map, error))
            << round << error;
    }
}

// A wrong exit needs the idle time to show: each "still running" check comes once the helper has
// seen the change (its log line) and the idle time has passed twice since; each exit is waited
// for with room for a loaded machine.
TEST_F(Helper, IdleExitAfterTheLastClientOnly) {
    constexpr auto kIdle = 800ms;
    Start(WithSwitches({{"test-idle-exit-ms", "800"}}));
    ASSERT_TRUE(helper_->WaitLog("启动成功"));
    std::this_thread::sleep_for(2 * kIdle);
    EXPECT_TRUE(helper_->Running()) << "no client ever connected: keeps running";
    {
        WireClient a(helper_->ClientPort());
        WireClient b(helper_->ClientPort());
        ASSERT_TRUE(helper_->WaitLogCount("启动一个客户端", 2));
        a.Close();
        ASSERT_TRUE(helper_->WaitLogCount("客户端断开连接", 1));
        std::this_thread::sleep_for(2 * kIdle);
        EXPECT_TRUE(helper_->Running()) << "one client still connected";
        EXPECT_EQ(helper_->LogCount("客户端断开连接"), 1u);
    }
    auto code = helper_->WaitExit(20s);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
}

TEST_F(Helper, IdleTickWithAClientConnectedStopsTheTimer) {
    constexpr auto kIdle = 600ms;
    Start(WithSwitches({{"test-idle-exit-ms", "600"}}));
    {
        // Closed only once accepted: a peer gone before its check has no owner and is refused.
        WireClient a(helper_->ClientPort());
        ASSERT_TRUE(helper_->WaitLog("启动一个客户端"));
    }
    ASSERT_TRUE(helper_->WaitLog("客户端断开连接"));
    WireClient b(helper_->ClientPort()); // connected at the tick
    ASSERT_TRUE(helper_->WaitLogCount("启动一个客户端", 2));
    std::this_thread::sleep_for(2 * kIdle + 300ms);
    EXPECT_TRUE(helper_->Running());
    b.Close();
    auto code = helper_->WaitExit(20s);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
}

TEST_F(Helper, SecondInstanceOfTheSameNameIsRefused) {
    std::string name = "zhsingle" + std::to_string(getpid() % 10000);
    Start(WithName(name));
    fs::path other = temp_.Path() / "other";
    fs::create_directories(other);
    HelperProcess second(other, WithName(name));
    auto code = second.WaitExit(5s);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
    EXPECT_NE(second.Log().find("启动失败，重复进程"), std::string::npos);
    EXPECT_EQ(second.Log().find("启动监听成功"), std::string::npos);
    EXPECT_TRUE(helper_->Running());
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
    HelperProcess clientTaken(game_, WithArgs({taken, std::to_string(FreePortBelowEphemeral())}));
    auto code = clientTaken.WaitExit(5s);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
    EXPECT_NE(clientTaken.Log().find("启动监听失败"), std::string::npos);

    // Master policy port taken: logged, and the helper still serves.
    Start(WithSwitches({{"test-master-policy-port", taken}}));
    EXPECT_NE(helper_->Log().find("启动843安全策略监听失败"), std::string::npos);
    WriteFileMakingFolders(cache_ / "a.txt", "a");
    WireClient c(helper_->ClientPort());
    c.SendFrame(Getfile("a.txt"));
    EXPECT_TRUE(c.ReadReply());
    ::close(blocker);
}

// Clients reach only the cache folder: the helper makes it when missing, and never serves from
// the game directory itself when it cannot have it.
TEST_F(Helper, CacheFolderIsMadeAtStartAndAFileInItsPlaceEndsTheHelper) {
    fs::remove(cache_);
    {
        HelperProcess fresh(game_);
        ASSERT_TRUE(fresh.WaitListening());
        EXPECT_TRUE(fs::is_directory(cache_));
    }
    fs::remove(cache_);
    WriteFileMakingFolders(cache_, "a file");
    HelperProcess blocked(game_);
    auto code = blocked.WaitExit(5s);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
    EXPECT_NE(blocked.Log().find("cache folder cache unusable: not a folder"), std::string::npos)
        << blocked.Log();
    EXPECT_EQ(blocked.Log().find("启动监听成功"), std::string::npos);
}

TEST_F(Helper, BadPortArgumentIsAClearErrorWithExitCode2) {
    HelperProcess bad(game_, WithArgs({"84x5", "8586"}));
    auto code = bad.WaitExit(5s);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 2);
    EXPECT_NE(bad.StderrText().find("84x5"), std::string::npos);
}

} // namespace
} // namespace quorvane::test
