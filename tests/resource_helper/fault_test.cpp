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

namespace quorvane::test {
namespace {

class HelperFaults : public ::testing::Test {
protected:
    HelperHome temp_;
    fs::path game_ = temp_.Path() / "game";
    fs::path cache_ = game_ / "cache"; // what clients name
    fs::path outside_ = temp_.Path() / "outside";
    ContentServer content_;
    std::unique_ptr<HelperProcess> helper_;

    void SetUp() override {
        fs::create_directories(cache_);
        fs::create_directories(outside_);
    }

    void Start(HelperOptions options = {}) {
        options.contentHosts.push_back(content_.Host());
        helper_ = std::make_unique<HelperProcess>(game_, std::move(options));
        ASSERT_TRUE(helper_->WaitListening()) << helper_->Console() << helper_->StderrText();
    }

    std::string Getfile(const std::string& path) { return "getfile," + path + "," + content_.Base(); }

    // Every file below `outside`, with its content.
    std::map<std::string, std::string> OutsideFiles() const {
        std::map<std::string, std::string> files;
        for (auto& e : fs::recursive_directory_iterator(outside_))
            if (e.is_regular_file())
                files[e.path().lexically_relative(outside_).string()] = ReadFile(e.path());
        return files;
    }
};

TEST_F(HelperFaults, ClientGoneDuringALargeReplyEndsItsConnectionAndTheHelperIdlesOut) {
    WriteFileMakingFolders(cache_ / "big.swf", std::string(8 << 20, 'b'));
    Start(WithSwitches({{"test-idle-exit-ms", "600"}}));
    {
        WireClient c(helper_->ClientPort());
        int small = 4096;
        setsockopt(c.Fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        c.SendFrame(Getfile("big.swf"));
        ASSERT_TRUE(helper_->WaitLog("读取文件完毕big.swf"));
        std::this_thread::sleep_for(100ms); // the helper's socket is full, reading paused
    }                                       // closed with unread data: the helper's next send fails
    EXPECT_TRUE(helper_->WaitLog("客户端断开连接")) << helper_->Log();
    auto code = helper_->WaitExit(5s);
    ASSERT_TRUE(code) << helper_->Log();
    EXPECT_EQ(*code, 0);
}

TEST_F(HelperFaults, DownloadsAreLimitedPerConnectionAndInMemory) {
    content_.Put("small.txt", std::string(500, 's'));
    content_.Put("large.txt", std::string(3000, 'l'));
    Start(WithSwitches({{"test-download-memory-bytes", "2000"}}));
    WireClient c(helper_->ClientPort());
    // A body that does not fit the download memory fails; one that fits is served.
    c.SendFrame(Getfile("large.txt"));
    auto r = c.ReadReply();
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->IsFailureMarker());
    c.SendFrame(Getfile("small.txt"));
    r = c.ReadReply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data, std::string(500, 's'));

    // 16 downloads per connection run; the ones beyond get the failure marker at once.
    for (int i = 0; i < 20; ++i)
        c.SendFrame(Getfile("stall/" + std::to_string(i)));
    std::set<std::string> refused;
    for (int i = 0; i < 4; ++i) {
        r = c.ReadReply(5s);
        ASSERT_TRUE(r) << i;
        EXPECT_TRUE(r->IsFailureMarker());
        refused.insert(r->key);
    }
    EXPECT_EQ(refused, (std::set<std::string>{"stall/16", "stall/17", "stall/18", "stall/19"}));
    content_.ReleaseStalls();
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(c.ReadReply(10s)) << i;
}

TEST_F(HelperFaults, EmptyCachedFileIsFetchedAgain) {
    WriteFileMakingFolders(cache_ / "empty.txt", "");
    content_.Put("empty.txt", "fresh");
    Start();
    WireClient c(helper_->ClientPort());
    c.SendFrame(Getfile("empty.txt"));
    auto r = c.ReadReply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data, "fresh");
    ASSERT_TRUE(helper_->WaitLog("创建文件成功empty.txt"));
    EXPECT_EQ(ReadFile(cache_ / "empty.txt"), "fresh");
}

// Every command against a table of escapes; nothing outside the game directory changes.
TEST_F(HelperFaults, HostilePathsTouchNothingOutside) {
    PlantEscapes(cache_, outside_);
    WriteFileMakingFolders(outside_ / "x.txt", "x");
    content_.Put("x.txt", "downloaded");
    content_.Put("secret.txt", "downloaded");
    content_.Put("linkout/x.txt", "downloaded");
    content_.Put("new/x.txt", "downloaded");
    auto before = OutsideFiles();
    Start();

    std::vector<std::string> paths = {std::string(900, 'n'),
                                      std::string(200, 'a') + "/" + std::string(300, 'b')};
    for (const auto& hostile : HostilePaths(cache_, outside_))
        paths.push_back(hostile.path);
    WireClient c(helper_->ClientPort());
    for (const auto& path : paths) {
        for (const char* command : {"delfile,", "delpath,"})
            c.SendFrame(command + path);
        c.SendFrame(Getfile(path));
        auto r = c.ReadReply();
        ASSERT_TRUE(r) << path;
    }
    // Download keys that lead out through a link are not stored either.
    c.SendFrame("getfile,x.txt," + content_.Base() + "linkout/");
    ASSERT_TRUE(c.ReadReply());
    c.SendFrame("getfile,../outside/x.txt," + content_.Base());
    ASSERT_TRUE(c.ReadReply());
    ASSERT_TRUE(helper_->WaitLog("loader:"));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(OutsideFiles(), before);
    EXPECT_TRUE(fs::is_symlink(cache_ / "linkout"));
}

// A directory swapped for a link to outside while commands run on paths below it: the
// commands act on what they opened, so nothing outside is deleted or written.
TEST_F(HelperFaults, DirectorySwappedForALinkDuringCommandsTouchesNothingOutside) {
    for (int i = 0; i < 20; ++i) {
        WriteFileMakingFolders(outside_ / ("f" + std::to_string(i)), "keep");
        WriteFileMakingFolders(outside_ / ("t" + std::to_string(i) + "/k"), "keep");
    }
    for (int i = 0; i < 20; ++i)
        content_.Put("sub/n" + std::to_string(i), "new");
    auto before = OutsideFiles();
    Start();
    std::atomic<bool> stop{false};
    // "sub" is a real directory one moment and a link to outside the next, each swap one
    // rename.
    fs::path dir = cache_ / "sub", real = cache_ / "sub.real", link = cache_ / "sub.link";
    fs::create_directory_symlink(outside_, link);
    auto refill = [&] {
        std::error_code ec;
        fs::create_directories(real, ec);
        for (int i = 0; i < 20; ++i) {
            WriteFileMakingFolders(real / ("f" + std::to_string(i)), "inside");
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
    WireClient c(helper_->ClientPort());
    int round = 0;
    while (std::chrono::steady_clock::now() < end) {
        std::string i = std::to_string(round++ % 20);
        c.SendFrame("delfile,sub/f" + i);
        c.SendFrame("delpath,sub/t" + i);
        c.SendFrame(Getfile("sub/n" + i));
        ASSERT_TRUE(c.ReadReply());
    }
    stop = true;
    swapper.join();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(OutsideFiles(), before);
}

TEST_F(HelperFaults, ControlCharactersInPathsCannotForgeLogLines) {
    Start();
    WireClient c(helper_->ClientPort());
    c.SendFrame(Getfile("a\n12:00:00  forged\r.txt"));
    ASSERT_TRUE(c.ReadReply());
    ASSERT_TRUE(helper_->WaitLog("请求加载资源a\\x0a12:00:00  forged\\x0d.txt")) << helper_->Log();
    EXPECT_EQ(helper_->Log().find("\n12:00:00  forged"), std::string::npos);
}

TEST_F(HelperFaults, DescriptorExhaustionLogsOnceAndServesAgainAfterwards) {
    WriteFileMakingFolders(cache_ / "a.txt", "a");
    HelperOptions options;
    options.fdLimit = 40;
    Start(options);
    std::vector<std::unique_ptr<WireClient>> clients;
    for (int i = 0; i < 60; ++i)
        clients.push_back(std::make_unique<WireClient>(helper_->ClientPort()));
    ASSERT_TRUE(helper_->WaitLog("异常ListenClientConnect")) << helper_->Log();
    std::this_thread::sleep_for(600ms); // a dozen retries
    std::string log = helper_->Log();
    std::size_t count = 0;
    for (std::size_t at = 0; (at = log.find("异常ListenClientConnect", at)) != std::string::npos; ++at)
        ++count;
    EXPECT_EQ(count, 1u) << log;
    clients.clear();
    WireClient c(helper_->ClientPort());
    c.SendFrame(Getfile("a.txt"));
    auto r = c.ReadReply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data, "a");
}

TEST_F(HelperFaults, ConnectionsBeyondTheLimitWaitWithOneLogLine) {
    WriteFileMakingFolders(cache_ / "a.txt", "a");
    Start(WithSwitches({{"test-max-connections", "3"}}));
    std::vector<std::unique_ptr<WireClient>> served;
    for (int i = 0; i < 3; ++i) {
        served.push_back(std::make_unique<WireClient>(helper_->ClientPort()));
        served.back()->SendFrame(Getfile("a.txt"));
        ASSERT_TRUE(served.back()->ReadReply()) << i;
    }
    WireClient fourth(helper_->ClientPort()), fifth(helper_->ClientPort());
    fourth.SendFrame(Getfile("a.txt"));
    fifth.SendFrame(Getfile("a.txt"));
    EXPECT_TRUE(fourth.SilentFor(300ms));
    served.pop_back(); // one leaves: one waiting connection is taken in
    auto r = fourth.ReadReply(5s);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data, "a");
    EXPECT_TRUE(fifth.SilentFor(300ms));
    served.pop_back();
    ASSERT_TRUE(fifth.ReadReply(5s));
    std::string log = helper_->Log();
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = log.find("客户端连接数已达上限3", at)) != std::string::npos; ++at)
        ++lines;
    EXPECT_EQ(lines, 1u) << "one line per stretch at the limit, not per waiting client";
}

} // namespace
} // namespace quorvane::test
