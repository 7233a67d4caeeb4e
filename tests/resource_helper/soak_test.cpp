// Long runs against the real binary, not part of the ctest suite (their tests are
// disabled there). Run them with
//   build/bin/test_resource_helper_soak --gtest_also_run_disabled_tests
// 1. Full load: 500 well-behaved clients (cached and uncached files), 200 that open and
//    close at once, 100 that send half a frame and go silent, 50 that ask for a large file
//    and never read; then the figures must be back at idle and the helper must end by
//    itself 15 s after the last client.
// 2. kill -9 at random moments while lists are saved and downloads stored, 200 times: the
//    list always reads back and every file it records as current holds the new bytes.
#include "resource_helper/md5_list_format.h"
#include "tests/resource_helper/helper_harness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <random>
#include <set>
#include <sys/socket.h>
#include <unistd.h>

namespace quorvane::test {
namespace {

using Clock = std::chrono::steady_clock;

// Sends every request on each of `clients` connections at once and reads all replies.
// Returns how many connections got every reply right.
int WellBehavedRound(uint16_t port, const std::string& base, const std::map<std::string, std::string>& files,
                     int clients) {
    struct Conn {
        std::unique_ptr<WireClient> client;
        std::string inbox;
        std::map<std::string, std::string> replies;
    };
    std::vector<Conn> conns(static_cast<std::size_t>(clients));
    for (auto& c : conns) {
        c.client = std::make_unique<WireClient>(port);
        std::string requests;
        for (auto& [path, data] : files)
            requests += Frame("getfile," + path + "," + base);
        c.client->SendRaw(requests);
        fcntl(c.client->Fd(), F_SETFL, O_NONBLOCK);
    }
    auto deadline = Clock::now() + 60s;
    std::size_t done = 0;
    while (done < conns.size() && Clock::now() < deadline) {
        std::vector<pollfd> fds;
        std::vector<Conn*> who;
        for (auto& c : conns)
            if (c.replies.size() < files.size() && c.client->Fd() >= 0) {
                fds.push_back({c.client->Fd(), POLLIN, 0});
                who.push_back(&c);
            }
        if (poll(fds.data(), fds.size(), 1000) <= 0)
            continue;
        char buffer[65536];
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            Conn& c = *who[i];
            for (;;) {
                ssize_t n = recv(c.client->Fd(), buffer, sizeof buffer, 0);
                if (n > 0) {
                    c.inbox.append(buffer, static_cast<std::size_t>(n));
                    continue;
                }
                if (n == 0 || (errno != EAGAIN && errno != EINTR))
                    c.client->Close();
                break;
            }
            while (c.inbox.size() >= 6) {
                std::size_t k =
                    static_cast<unsigned char>(c.inbox[0]) | static_cast<unsigned char>(c.inbox[1]) << 8;
                if (c.inbox.size() < 2 + k + 4)
                    break;
                uint32_t n = 0;
                for (int b = 0; b < 4; ++b)
                    n |= uint32_t(static_cast<unsigned char>(c.inbox[2 + k + b])) << (8 * b);
                if (c.inbox.size() < 2 + k + 4 + n)
                    break;
                c.replies[c.inbox.substr(2, k)] = c.inbox.substr(2 + k + 4, n);
                c.inbox.erase(0, 2 + k + 4 + n);
            }
            if (c.replies.size() >= files.size() || c.client->Fd() < 0)
                ++done;
        }
    }
    int perfect = 0;
    for (auto& c : conns)
        perfect += c.replies == files ? 1 : 0;
    return perfect;
}

ProcessFigures Settled(const HelperProcess& helper) {
    std::this_thread::sleep_for(1s);
    return ProcessFiguresOf(helper.Pid());
}

// What the helper's descriptors point at ("socket:[inode]", files), for a report.
std::multiset<std::string> DescriptorTargets(pid_t pid) {
    std::multiset<std::string> out;
    std::error_code ec;
    for (auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        auto target = fs::read_symlink(e.path(), ec);
        out.insert(target.string().rfind("socket:", 0) == 0 ? std::string("socket") : target.string());
    }
    return out;
}

TEST(HelperSoak, DISABLED_FullLoadThenIdleExitAfterFifteenSeconds) {
    HelperHome temp;
    fs::path game = temp.Path() / "game";
    fs::path cache = game / "cache";
    ContentServer content;
    std::map<std::string, std::string> files;
    for (int i = 0; i < 6; ++i) {
        std::string data(static_cast<std::size_t>(4096 << (i % 3)), static_cast<char>('a' + i));
        std::string path = "cache/f" + std::to_string(i) + ".bin";
        WriteFileMakingFolders(cache / path, data);
        files[path] = data;
    }
    WriteFileMakingFolders(cache / "big.swf", std::string(8 << 20, 'B'));
    int remoteRound = 0;
    auto addRemote = [&] { // uncached files, new ones for every round
        for (int i = 0; i < 2; ++i) {
            std::string path = "remote/" + std::to_string(remoteRound) + "_" + std::to_string(i) + ".bin";
            std::string data(20000 + i, static_cast<char>('A' + i));
            content.Put(path, data);
            files[path] = data;
        }
        ++remoteRound;
    };

    HelperOptions options;
    options.contentHosts = {content.Host()};
    HelperProcess helper(game, options);
    ASSERT_TRUE(helper.WaitListening());
    ProcessFigures start = ProcessFiguresOf(helper.Pid());
    // One round of the whole mix; returns the well-behaved clients that got everything right.
    auto round = [&](ProcessFigures& busy, long long& roundMs) {
        for (auto it = files.begin(); it != files.end();)
            it = it->first.rfind("remote/", 0) == 0 ? files.erase(it) : std::next(it);
        addRemote();
        std::vector<std::unique_ptr<WireClient>> silent, nonReaders;
        for (int i = 0; i < 50; ++i) {
            auto c = std::make_unique<WireClient>(helper.ClientPort());
            int small = 4096;
            setsockopt(c->Fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
            c->SendFrame("getfile,big.swf," + content.Base());
            nonReaders.push_back(std::move(c));
        }
        for (int i = 0; i < 100; ++i) {
            auto c = std::make_unique<WireClient>(helper.ClientPort());
            c->SendRaw(Frame("getfile,a,b").substr(0, 6));
            silent.push_back(std::move(c));
        }
        std::thread openClose([&] {
            for (int i = 0; i < 200; ++i)
                WireClient quick(helper.ClientPort());
        });
        auto began = Clock::now();
        int perfect = WellBehavedRound(helper.ClientPort(), content.Base(), files, 500);
        openClose.join();
        roundMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began).count();
        busy = ProcessFiguresOf(helper.Pid());
        return perfect;
    };
    // The warm-up round has the measured round's shape, so allocator arenas and buffers
    // sized by the peak are in place and only a leak can grow memory afterwards.
    ProcessFigures busy;
    long long roundMs = 0;
    ASSERT_EQ(round(busy, roundMs), 500);
    ProcessFigures idle = Settled(helper);
    auto idleTargets = DescriptorTargets(helper.Pid());

    int perfect = round(busy, roundMs);
    EXPECT_EQ(perfect, 500);
    auto lastClient = Clock::now();
    ProcessFigures after = Settled(helper);
    EXPECT_EQ(after.threads, idle.threads);
    // The downloader keeps up to 16 connections to the content server alive, and the server
    // closes idle ones when it likes: those sockets come and go; everything else must match.
    EXPECT_LE(std::abs(after.fds - idle.fds), 16);
    if (after.fds != idle.fds) {
        auto nowTargets = DescriptorTargets(helper.Pid());
        std::set<std::string> now(nowTargets.begin(), nowTargets.end());
        now.insert(idleTargets.begin(), idleTargets.end());
        for (auto& t : now)
            if (nowTargets.count(t) != idleTargets.count(t))
                std::cout << "descriptors to " << t << ": " << idleTargets.count(t) << " -> "
                          << nowTargets.count(t) << "\n";
    }
    EXPECT_LE(after.rssKiB, idle.rssKiB + 4096);
    auto code = helper.WaitExit(25s);
    auto exitMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastClient).count();
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
    // The idle timer ticks every 15 s from the first moment no client was left (the
    // warm-up's end here); the first tick without a client ends the helper.
    EXPECT_LE(exitMs, 16000);
    std::cout << "start: threads " << start.threads << " fds " << start.fds << " rss " << start.rssKiB
              << " KiB\nidle after warm-up: threads " << idle.threads << " fds " << idle.fds << " rss "
              << idle.rssKiB << " KiB\nbusy: threads " << busy.threads << " fds " << busy.fds << " rss "
              << busy.rssKiB << " KiB\nafter: threads " << after.threads << " fds " << after.fds << " rss "
              << after.rssKiB << " KiB\nround " << roundMs << " ms, " << perfect
              << "/500 clients perfect; exit " << exitMs << " ms after the last client" << std::endl;
}

TEST(HelperSoak, DISABLED_KillDuringSavesAndStoresTwoHundredTimes) {
    HelperHome temp;
    fs::path game = temp.Path() / "game";
    fs::path cache = game / "cache";
    fs::create_directories(cache);
    ContentServer content;
    const int kFiles = 150;
    std::vector<std::pair<std::string, std::string>> oldList, newList;
    std::map<std::string, std::string> newData;
    for (int i = 0; i < kFiles; ++i) {
        std::string name = "f/" + std::to_string(i) + ".bin";
        std::string data(16384 + i * 97, static_cast<char>('a' + i % 26));
        content.Put(name, data);
        newData[name] = data;
        oldList.emplace_back(name, "old" + std::to_string(i));
        newList.emplace_back(name, "new" + std::to_string(i));
    }
    content.Put("list.dat", MakeList(newList));
    std::mt19937 rng(11);
    int checkedFiles = 0, recorded = 0;
    for (int round = 0; round < 200; ++round) {
        // Old copies on disk, recorded as old; each download records the new version.
        fs::remove_all(cache / "f");
        for (auto& [name, value] : oldList)
            WriteFileMakingFolders(cache / name, "old copy");
        WriteFileMakingFolders(game / "updatelist.dat", MakeList(oldList));
        fs::remove(game / "debugLog.txt");
        {
            HelperOptions options = WithSwitches({{"test-save-interval-ms", "3"}});
            options.contentHosts = {content.Host()};
            HelperProcess helper(game, options);
            ASSERT_TRUE(helper.WaitListening());
            WireClient c(helper.ClientPort());
            c.SendFrame("initmd5," + content.Base() + "list.dat");
            ASSERT_TRUE(helper.WaitLog("加载md5list列表完成."));
            for (auto& [name, value] : oldList)
                c.SendFrame("getfile," + name + "," + content.Base());
            std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 400));
            ::kill(helper.Pid(), SIGKILL);
            helper.WaitExit(5s);
        }
        quorvane::helper::Md5Map saved;
        std::string error;
        ASSERT_TRUE(quorvane::helper::ReadList(ReadFile(game / "updatelist.dat"), saved, error))
            << "round " << round << ": " << error;
        for (auto& [name, value] : saved) {
            if (value.rfind("new", 0) != 0)
                continue;
            ++recorded;
            ASSERT_EQ(ReadFile(cache / name), newData[name]) << "round " << round << " " << name;
        }
        checkedFiles += static_cast<int>(saved.size());
    }
    std::cout << "200 kills: " << checkedFiles << " list entries read back, " << recorded
              << " recorded as new, all matching their bytes" << std::endl;
}

} // namespace
} // namespace quorvane::test
