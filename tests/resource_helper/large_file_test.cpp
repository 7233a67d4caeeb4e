// Large cached files on both ways they can leave the helper (through the I/O thread's
// buffer, or with sendfile straight from the page cache): a file that shrinks under the
// send, and a client that stops reading in the middle of one.
#include "tests/resource_helper/helper_harness.h"

#include <cstring>
#include <gtest/gtest.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>

namespace quorvane::test {
namespace {

std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::string data(size, '\0');
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        uint64_t v = rng();
        std::memcpy(data.data() + i, &v, 8);
    }
    return data;
}

// Reads a reply head for `key` and returns its data length.
std::optional<uint32_t> ReadReplyHead(WireClient& c, const std::string& key) {
    auto head = c.ReadExact(2 + key.size() + 4);
    if (!head || head->substr(2, key.size()) != key)
        return std::nullopt;
    uint32_t n = 0;
    std::memcpy(&n, head->data() + 2 + key.size(), 4);
    return n;
}

// A fixed receive buffer (no autotuning up to tens of MiB), so what the helper has put on
// the wire is bounded by the two socket buffers, well below the files' sizes. Not smaller
// than a loopback segment, or the sender waits for its persist timer.
void ShrinkReceiveBuffer(WireClient& c) {
    int small = 256 << 10;
    setsockopt(c.Fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
}

class HelperLargeFiles : public HelperFixture, public ::testing::WithParamInterface<const char*> {
protected:
    void StartWithRoad() { Start(WithSwitches({{"test-large-file-send", GetParam()}})); }
};

TEST_P(HelperLargeFiles, AFileThatShrinksUnderTheSendEndsItsConnectionAfterTheCutFrame) {
    const std::string big = RandomBytes(32 << 20, 3);
    WriteFileMakingFolders(cache_ / "big.bin", big);
    WriteFileMakingFolders(cache_ / "after.txt", "after");
    StartWithRoad();
    {
        WireClient c(helper_->ClientPort());
        ShrinkReceiveBuffer(c);
        c.SendFrame(Getfile("big.bin"));
        c.SendFrame(Getfile("after.txt"));
        ASSERT_EQ(ReadReplyHead(c, "big.bin"), big.size());
        auto start = c.ReadExact(1 << 20);
        ASSERT_TRUE(start);
        // Far more than the socket buffers hold is still to come.
        fs::resize_file(cache_ / "big.bin", 0);

        // What follows is the rest of the cut frame as far as it had gone out, then the end
        // of the connection: no byte of the next reply.
        std::string rest;
        bool ended = false;
        char buffer[65536];
        auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!ended && std::chrono::steady_clock::now() < deadline) {
            pollfd p{c.Fd(), POLLIN, 0};
            if (poll(&p, 1, 1000) <= 0)
                continue;
            ssize_t n = recv(c.Fd(), buffer, sizeof buffer, 0);
            if (n > 0)
                rest.append(buffer, static_cast<std::size_t>(n));
            else
                ended = true;
        }
        ASSERT_TRUE(ended) << "the connection did not end after " << rest.size() << " more bytes";
        std::string got = *start + rest;
        ASSERT_LT(got.size(), big.size());
        EXPECT_TRUE(got == big.substr(0, got.size())) << "bytes other than the file's followed the cut";
    }
    EXPECT_TRUE(helper_->WaitLog("客户端断开连接")) << helper_->Log();
    // The helper serves on.
    WireClient next(helper_->ClientPort());
    next.SendFrame(Getfile("after.txt"));
    auto r = next.ReadReply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data, "after");
}

TEST_P(HelperLargeFiles, AClientThatStopsReadingHoldsUpNoOtherConnection) {
    const std::string stalled = RandomBytes(16 << 20, 5);
    const std::string other = RandomBytes(3 << 20, 7);
    WriteFileMakingFolders(cache_ / "stalled.bin", stalled);
    WriteFileMakingFolders(cache_ / "other.bin", other);
    WriteFileMakingFolders(cache_ / "small.txt", "small");
    StartWithRoad();
    WireClient slow(helper_->ClientPort());
    ShrinkReceiveBuffer(slow);
    slow.SendFrame(Getfile("stalled.bin"));
    ASSERT_EQ(ReadReplyHead(slow, "stalled.bin"), stalled.size());
    auto start = slow.ReadExact(64 << 10);
    ASSERT_TRUE(start);

    // Connections are dealt out in turn over at most four I/O threads: of four more, one
    // shares the stalled connection's thread (and, on the buffer road, its buffer).
    for (int i = 0; i < 4; ++i) {
        WireClient c(helper_->ClientPort());
        c.SendFrame(Getfile("other.bin"));
        c.SendFrame(Getfile("small.txt"));
        auto a = c.ReadReply();
        auto b = c.ReadReply();
        ASSERT_TRUE(a && b) << i;
        EXPECT_TRUE(a->data == other) << i;
        EXPECT_EQ(b->data, "small") << i;
    }

    // The stalled reply then goes on where it stopped, whole.
    auto rest = slow.ReadExact(stalled.size() - start->size());
    ASSERT_TRUE(rest);
    EXPECT_TRUE(*start + *rest == stalled);
    slow.SendFrame(Getfile("small.txt"));
    auto r = slow.ReadReply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data, "small");
}

INSTANTIATE_TEST_SUITE_P(BothRoads, HelperLargeFiles, ::testing::Values("buffer", "page-cache"),
                         [](const auto& info) {
                             return std::string(info.param) == "buffer" ? "Buffer" : "PageCache";
                         });

} // namespace
} // namespace quorvane::test
