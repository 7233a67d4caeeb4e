// Many clients at once against the real binary: well-behaved clients all get whole,
// correct replies while others open and close at once or send half a frame and go
// silent; after round upon round the helper's threads, descriptors and memory are where they
// were after the second.
#include "tests/resource_helper/helper_harness.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quorvane::test {
namespace {

struct LoadConnection {
    std::unique_ptr<WireClient> client;
    std::string inbox;
    std::map<std::string, std::string> replies;
    std::size_t expected = 0;
};

// Parses whole reply frames out of `inbox`.
void TakeReplies(LoadConnection& c) {
    for (;;) {
        if (c.inbox.size() < 2)
            return;
        std::size_t k = static_cast<unsigned char>(c.inbox[0]) | static_cast<unsigned char>(c.inbox[1]) << 8;
        if (c.inbox.size() < 2 + k + 4)
            return;
        uint32_t n = 0;
        for (int i = 0; i < 4; ++i)
            n |= uint32_t(static_cast<unsigned char>(c.inbox[2 + k + i])) << (8 * i);
        if (c.inbox.size() < 2 + k + 4 + n)
            return;
        c.replies[c.inbox.substr(2, k)] = c.inbox.substr(2 + k + 4, n);
        c.inbox.erase(0, 2 + k + 4 + n);
    }
}

// Runs one round: every well-behaved connection asks for all `files` at once (pipelined)
// and is read until all replies are in. Returns how many connections got every reply right.
int RunRound(const HelperProcess& helper, const std::string& base,
             const std::map<std::string, std::string>& files, int clients, int openClose, int halfFrames,
             std::vector<std::unique_ptr<WireClient>>& silent) {
    std::vector<LoadConnection> conns(static_cast<std::size_t>(clients));
    for (auto& c : conns) {
        c.client = std::make_unique<WireClient>(helper.ClientPort());
        std::string requests;
        for (auto& [path, data] : files)
            requests += Frame("getfile," + path + "," + base);
        c.expected = files.size();
        c.client->SendRaw(requests);
        fcntl(c.client->Fd(), F_SETFL, O_NONBLOCK);
    }
    for (int i = 0; i < openClose; ++i)
        WireClient quick(helper.ClientPort());
    for (int i = 0; i < halfFrames; ++i) {
        auto c = std::make_unique<WireClient>(helper.ClientPort());
        c->SendRaw(Frame("getfile,a,b").substr(0, 6));
        silent.push_back(std::move(c));
    }
    auto started = std::chrono::steady_clock::now();
    auto deadline = std::chrono::steady_clock::now() + 40s;
    std::size_t done = 0;
    std::vector<pollfd> fds;
    while (done < conns.size() && std::chrono::steady_clock::now() < deadline) {
        fds.clear();
        std::vector<LoadConnection*> who;
        for (auto& c : conns)
            if (c.replies.size() < c.expected && c.client->Fd() >= 0) {
                fds.push_back({c.client->Fd(), POLLIN, 0});
                who.push_back(&c);
            }
        if (poll(fds.data(), fds.size(), 1000) <= 0)
            continue;
        char buffer[65536];
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            LoadConnection& c = *who[i];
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
            TakeReplies(c);
            if (c.replies.size() >= c.expected || c.client->Fd() < 0)
                ++done;
        }
    }
    std::cout << "round "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                       started)
                     .count()
              << " ms" << std::endl;
    int perfect = 0;
    for (auto& c : conns) {
        if (c.replies == files && c.inbox.empty()) {
            ++perfect;
            continue;
        }
        for (auto& [path, data] : files)
            if (c.replies[path] != data)
                std::cout << "wrong or missing reply for " << path << " (" << c.replies[path].size()
                          << " bytes)\n";
    }
    return perfect;
}

// The helper's figures once it has finished closing what the clients closed: the same
// threads and descriptors on several reads in a row (a busy machine may take seconds).
ProcessFigures SettledFigures(const HelperProcess& helper) {
    ProcessFigures last = ProcessFiguresOf(helper.Pid());
    int same = 0;
    for (auto deadline = std::chrono::steady_clock::now() + 30s;
         same < 5 && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(100ms);
        ProcessFigures now = ProcessFiguresOf(helper.Pid());
        same = now.threads == last.threads && now.fds == last.fds ? same + 1 : 0;
        last = now;
    }
    return last;
}

// Waits until the helper is back to `baseline` threads and descriptors (or fewer); a leak never
// gets there, and the figures at the deadline say by how much.
ProcessFigures FiguresBackTo(const HelperProcess& helper, const ProcessFigures& baseline) {
    ProcessFigures now = ProcessFiguresOf(helper.Pid());
    for (auto deadline = std::chrono::steady_clock::now() + 30s;
         (now.threads > baseline.threads || now.fds > baseline.fds) &&
         std::chrono::steady_clock::now() < deadline;
         now = ProcessFiguresOf(helper.Pid()))
        std::this_thread::sleep_for(50ms);
    return now;
}

TEST(HelperLoad, FiveHundredClientsWithMisbehavingOnesAndNoLeaks) {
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
    for (int i = 0; i < 2; ++i) {
        std::string path = "remote/r" + std::to_string(i) + ".bin";
        std::string data(20000 + i, static_cast<char>('A' + i));
        content.Put(path, data);
        files[path] = data;
    }
    // One file large enough to be streamed rather than sent from one buffer.
    std::string large(256 << 10, 'L');
    WriteFileMakingFolders(cache / "cache/large.bin", large);
    files["cache/large.bin"] = large;

    HelperOptions options;
    options.contentHosts = {content.Host()};
    // Between rounds no client is connected; the helper must not end for that while it is measured.
    options.switches = {{"test-idle-exit-ms", "600000"}};
    HelperProcess helper(game, options);
    ASSERT_TRUE(helper.WaitListening());
    std::vector<std::unique_ptr<WireClient>> silent;
    // Each round: 500 clients served, 200 that open and close, 100 that send half a frame.
    constexpr int kClients = 500, kOpenClose = 200, kHalfFrames = 100;
    // `resting`: the descriptors the helper holds between rounds (0 before that is known).
    auto round = [&](long resting) {
        EXPECT_EQ(RunRound(helper, content.Base(), files, kClients, kOpenClose, kHalfFrames, silent),
                  kClients);
        ProcessFigures busy = ProcessFiguresOf(helper.Pid());
        EXPECT_GE(busy.fds, resting + kHalfFrames) << "the silent clients are still connected";
        silent.clear();
    };

    // Two rounds first: allocator arenas, buffers sized by the peak and the download connections
    // to the content server are in place, so what the helper holds afterwards is its resting state.
    round(0);
    round(0);
    ProcessFigures early = SettledFigures(helper);
    // Enough connections after that for a slow leak (one descriptor in a hundred connections) to
    // stand far above what settling may leave open for a while. The clients that close at once
    // may be gone before the helper takes them, so only the others are counted.
    constexpr int kMeasuredRounds = 4;
    constexpr long kSettlingDescriptors = 8;
    static_assert(kMeasuredRounds * (kClients + kHalfFrames) / 100 >= 3 * kSettlingDescriptors);
    for (int i = 0; i < kMeasuredRounds && !::testing::Test::HasFailure(); ++i)
        round(early.fds);
    ProcessFigures late = FiguresBackTo(helper, {early.threads, early.fds + kSettlingDescriptors, 0});

    EXPECT_LE(late.threads, early.threads);
    EXPECT_LE(late.fds, early.fds + kSettlingDescriptors)
        << (late.fds - early.fds) << " descriptors more after " << kMeasuredRounds << " more rounds";
    // Freed memory stays with the allocator at the highest concurrency seen, and on a loaded
    // machine a later round can meet more clients at once than the first two (4.5 MiB more was
    // seen after one round). The margin still catches a leak of a request's buffer: 7 KiB a
    // connection over the measured rounds' 2400 is above it.
    constexpr long kAllocatorPeakKiB = 16 * 1024;
    EXPECT_LE(late.rssKiB, early.rssKiB + kAllocatorPeakKiB) << "early " << early.rssKiB << " KiB";
    EXPECT_TRUE(helper.Running());
    RecordProperty("fds_early", std::to_string(early.fds));
    RecordProperty("fds_late", std::to_string(late.fds));
    RecordProperty("rss_early_kib", std::to_string(early.rssKiB));
    RecordProperty("rss_late_kib", std::to_string(late.rssKiB));
    std::cout << "threads " << early.threads << "->" << late.threads << ", fds " << early.fds << "->"
              << late.fds << ", rss " << early.rssKiB << "->" << late.rssKiB << " KiB\n";
}

} // namespace
} // namespace quorvane::test
