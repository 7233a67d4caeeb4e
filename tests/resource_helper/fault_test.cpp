// The helper under faults and hostile input: clients that vanish mid-reply, too many
// downloads, paths that try to leave the game directory (also by swapping a directory for
// a link while a command runs), descriptor exhaustion and forged log lines.
#include "tests/resource_helper/helper_harness.h"
#include "tests/resource_helper/hostile_paths.h"

#include <atomic>
#include <gtest/gtest.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace zhtest {
namespace {

class HelperFaults : public ::testing::Test {
protected:
    TempDir temp;
    fs::path game = temp.path() / "game";
    fs::path cache = game / "cache"; // what clients name
    fs::path outside = temp.path() / "outside";
    ContentServer content;
    std::unique_ptr<HelperProcess> helper;

    void SetUp() override {
        fs::create_directories(cache);
        fs::create_directories(outside);
    }

    void start(HelperOptions options = {}) {
        options.contentHosts.push_back(content.host());
        helper = std::make_unique<HelperProcess>(game, std::move(options));
        ASSERT_TRUE(helper->waitListening()) << helper->console() << helper->stderrText();
    }

    std::string getfile(const std::string& path) { return "getfile," + path + "," + content.base(); }

    // Every file below `outside`, with its content.
    std::map<std::string, std::string> outsideFiles() const {
        std::map<std::string, std::string> files;
        for (auto& e : fs::recursive_directory_iterator(outside))
            if (e.is_regular_file())
                files[e.path().lexically_relative(outside).string()] = readFile(e.path());
        return files;
    }
};

TEST_F(HelperFaults, ClientGoneDuringALargeReplyEndsItsConnectionAndTheHelperIdlesOut) {
    writeFile(cache / "big.swf", std::string(8 << 20, 'b'));
    start(withSwitches({{"test-idle-exit-ms", "600"}}));
    {
        WireClient c(helper->clientPort());
        int small = 4096;
        setsockopt(c.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        c.sendFrame(getfile("big.swf"));
        ASSERT_TRUE(helper->waitLog("读取文件完毕big.swf"));
        std::this_thread::sleep_for(100ms); // the helper's socket is full, reading paused
    }                                       // closed with unread data: the helper's next send fails
    EXPECT_TRUE(helper->waitLog("客户端断开连接")) << helper->log();
    auto code = helper->waitExit(5s);
    ASSERT_TRUE(code) << helper->log();
    EXPECT_EQ(*code, 0);
}

TEST_F(HelperFaults, DownloadsAreLimitedPerConnectionAndInMemory) {
    content.put("small.txt", std::string(500, 's'));
    content.put("large.txt", std::string(3000, 'l'));
    start(withSwitches({{"test-download-memory-bytes", "2000"}}));
    WireClient c(helper->clientPort());
    // A body that does not fit the download memory fails; one that fits is served.
    c.sendFrame(getfile("large.txt"));
    auto r = c.readReply();
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->isFailureMarker());
    c.sendFrame(getfile("small.txt"));
    r = c.readReply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data, std::string(500, 's'));

    // 16 downloads per connection run; the ones beyond get the failure marker at once.
    for (int i = 0; i < 20; ++i)
        c.sendFrame(getfile("stall/" + std::to_string(i)));
    std::set<std::string> refused;
    for (int i = 0; i < 4; ++i) {
        r = c.readReply(5s);
        ASSERT_TRUE(r) << i;
        EXPECT_TRUE(r->isFailureMarker());
        refused.insert(r->key);
    }
    EXPECT_EQ(refused, (std::set<std::string>{"stall/16", "stall/17", "stall/18", "stall/19"}));
    content.releaseStalls();
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(c.readReply(10s)) << i;
}

TEST_F(HelperFaults, EmptyCachedFileIsFetchedAgain) {
    writeFile(cache / "empty.txt", "");
    content.put("empty.txt", "fresh");
    start();
    WireClient c(helper->clientPort());
    c.sendFrame(getfile("empty.txt"));
    auto r = c.readReply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data, "fresh");
    ASSERT_TRUE(helper->waitLog("创建文件成功empty.txt"));
    EXPECT_EQ(readFile(cache / "empty.txt"), "fresh");
}

// Every command against a table of escapes; nothing outside the game directory changes.
TEST_F(HelperFaults, HostilePathsTouchNothingOutside) {
    plantEscapes(cache, outside);
    writeFile(outside / "x.txt", "x");
    content.put("x.txt", "downloaded");
    content.put("secret.txt", "downloaded");
    content.put("linkout/x.txt", "downloaded");
    content.put("new/x.txt", "downloaded");
    auto before = outsideFiles();
    start();

    std::vector<std::string> paths = {std::string(900, 'n'),
                                      std::string(200, 'a') + "/" + std::string(300, 'b')};
    for (const auto& hostile : hostilePaths(cache, outside))
        paths.push_back(hostile.path);
    WireClient c(helper->clientPort());
    for (const auto& path : paths) {
        for (const char* command : {"delfile,", "delpath,"})
            c.sendFrame(command + path);
        c.sendFrame(getfile(path));
        auto r = c.readReply();
        ASSERT_TRUE(r) << path;
    }
    // Download keys that lead out through a link are not stored either.
    c.sendFrame("getfile,x.txt," + content.base() + "linkout/");
    ASSERT_TRUE(c.readReply());
    c.sendFrame("getfile,../outside/x.txt," + content.base());
    ASSERT_TRUE(c.readReply());
    ASSERT_TRUE(helper->waitLog("loader:"));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(outsideFiles(), before);
    EXPECT_TRUE(fs::is_symlink(cache / "linkout"));
}

// A directory swapped for a link to outside while commands run on paths below it: the
// commands act on what they opened, so nothing outside is deleted or written.
TEST_F(HelperFaults, DirectorySwappedForALinkDuringCommandsTouchesNothingOutside) {
    for (int i = 0; i < 20; ++i) {
        writeFile(outside / ("f" + std::to_string(i)), "keep");
        writeFile(outside / ("t" + std::to_string(i) + "/k"), "keep");
    }
    for (int i = 0; i < 20; ++i)
        content.put("sub/n" + std::to_string(i), "new");
    auto before = outsideFiles();
    start();
    std::atomic<bool> stop{false};
    // "sub" is a real directory one moment and a link to outside the next, each swap one
    // rename.
    fs::path dir = cache / "sub", real = cache / "sub.real", link = cache / "sub.link";
    fs::create_directory_symlink(outside, link);
    auto refill = [&] {
        std::error_code ec;
        fs::create_directories(real, ec);
        for (int i = 0; i < 20; ++i) {
            writeFile(real / ("f" + std::to_string(i)), "inside");
            fs::create_directories(real / ("t" + std::to_string(i)), ec);
        }
    };
    refill();
    std::thread swapper([&] {
        std::error_code ec;
        // The helper may create "sub" itself (storing a download) while neither is in place.
        auto put = [&](const fs::path& from) {
            fs::rename(from, dir, ec);
            if (ec && !fs::is_symlink(dir)) {
                fs::remove_all(dir, ec);
                fs::rename(from, dir, ec);
            }
        };
        for (int n = 0; !stop; ++n) {
            if (n % 200 == 0)
                refill();
            put(real);
            std::this_thread::sleep_for(std::chrono::microseconds(30));
            fs::rename(dir, real, ec);
            put(link);
            std::this_thread::sleep_for(std::chrono::microseconds(30));
            fs::rename(dir, link, ec);
        }
    });
    auto end = std::chrono::steady_clock::now() + 2s;
    WireClient c(helper->clientPort());
    int round = 0;
    while (std::chrono::steady_clock::now() < end) {
        std::string i = std::to_string(round++ % 20);
        c.sendFrame("delfile,sub/f" + i);
        c.sendFrame("delpath,sub/t" + i);
        c.sendFrame(getfile("sub/n" + i));
        ASSERT_TRUE(c.readReply());
    }
    stop = true;
    swapper.join();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(outsideFiles(), before);
}

TEST_F(HelperFaults, ControlCharactersInPathsCannotForgeLogLines) {
    start();
    WireClient c(helper->clientPort());
    c.sendFrame(getfile("a\n12:00:00  forged\r.txt"));
    ASSERT_TRUE(c.readReply());
    ASSERT_TRUE(helper->waitLog("请求加载资源a\\x0a12:00:00  forged\\x0d.txt")) << helper->log();
    EXPECT_EQ(helper->log().find("\n12:00:00  forged"), std::string::npos);
}

TEST_F(HelperFaults, DescriptorExhaustionLogsOnceAndServesAgainAfterwards) {
    writeFile(cache / "a.txt", "a");
    HelperOptions options;
    options.fdLimit = 40;
    start(options);
    std::vector<std::unique_ptr<WireClient>> clients;
    for (int i = 0; i < 60; ++i)
        clients.push_back(std::make_unique<WireClient>(helper->clientPort()));
    ASSERT_TRUE(helper->waitLog("异常ListenClientConnect")) << helper->log();
    std::this_thread::sleep_for(600ms); // a dozen retries
    std::string log = helper->log();
    std::size_t count = 0;
    for (std::size_t at = 0; (at = log.find("异常ListenClientConnect", at)) != std::string::npos; ++at)
        ++count;
    EXPECT_EQ(count, 1u) << log;
    clients.clear();
    WireClient c(helper->clientPort());
    c.sendFrame(getfile("a.txt"));
    auto r = c.readReply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data, "a");
}

TEST_F(HelperFaults, ConnectionsBeyondTheLimitWaitWithOneLogLine) {
    writeFile(cache / "a.txt", "a");
    start(withSwitches({{"test-max-connections", "3"}}));
    std::vector<std::unique_ptr<WireClient>> served;
    for (int i = 0; i < 3; ++i) {
        served.push_back(std::make_unique<WireClient>(helper->clientPort()));
        served.back()->sendFrame(getfile("a.txt"));
        ASSERT_TRUE(served.back()->readReply()) << i;
    }
    WireClient fourth(helper->clientPort()), fifth(helper->clientPort());
    fourth.sendFrame(getfile("a.txt"));
    fifth.sendFrame(getfile("a.txt"));
    EXPECT_TRUE(fourth.silentFor(300ms));
    served.pop_back(); // one leaves: one waiting connection is taken in
    auto r = fourth.readReply(5s);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data, "a");
    EXPECT_TRUE(fifth.silentFor(300ms));
    served.pop_back();
    ASSERT_TRUE(fifth.readReply(5s));
    std::string log = helper->log();
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = log.find("客户端连接数已达上限3", at)) != std::string::npos; ++at)
        ++lines;
    EXPECT_EQ(lines, 1u) << "one line per stretch at the limit, not per waiting client";
}

} // namespace
} // namespace zhtest
