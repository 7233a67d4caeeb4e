// The helper's WebSocket side over real sockets: a small client that speaks RFC 6455
// (masked frames) against the real binary.
#include "resource_helper/websocket.h"
#include "tests/resource_helper/helper_harness.h"

#include <gtest/gtest.h>
#include <random>

namespace quorvane::test {
namespace {

// These 48 hex digits lie inside the accepted range of 32 to 128, which leaves room to cut the
// secret to 40, 32 or 31 digits for the refusal cases.
const std::string kSecret = "0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string kOrigin = "http://127.0.0.1:18080";

std::string UpgradeRequest(const std::string& path, const std::string& origin,
                           const std::string& extra = "") {
    std::string r = "GET " + path +
                    " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                    "Connection: keep-alive, Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                    "Sec-WebSocket-Version: 13\r\n";
    if (!origin.empty())
        r += "Origin: " + origin + "\r\n";
    return r + extra + "\r\n";
}

// A client frame: masked, with the given first byte (FIN and opcode).
std::string ClientFrame(uint8_t first, std::string_view payload, bool masked = true) {
    std::string f(1, static_cast<char>(first));
    std::size_t n = payload.size();
    uint8_t maskBit = masked ? 0x80 : 0;
    if (n < 126) {
        f += static_cast<char>(maskBit | n);
    } else if (n <= 0xFFFF) {
        f += static_cast<char>(maskBit | 126);
        f += static_cast<char>(n >> 8);
        f += static_cast<char>(n & 0xFF);
    } else {
        f += static_cast<char>(maskBit | 127);
        for (int i = 7; i >= 0; --i)
            f += static_cast<char>((uint64_t(n) >> (8 * i)) & 0xFF);
    }
    const char mask[4] = {0x12, 0x34, 0x56, 0x78};
    if (masked)
        f.append(mask, 4);
    for (std::size_t i = 0; i < n; ++i)
        f += static_cast<char>(payload[i] ^ (masked ? mask[i % 4] : 0));
    return f;
}

struct Message {
    uint8_t opcode;
    std::string payload;
};

// Reads the HTTP answer head (up to the blank line).
std::optional<std::string> ReadHead(WireClient& c) {
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos) {
        auto b = c.ReadExact(1, 5s);
        if (!b)
            return std::nullopt;
        head += *b;
    }
    return head;
}

std::optional<Message> ReadMessage(WireClient& c) {
    auto h = c.ReadExact(2);
    if (!h)
        return std::nullopt;
    uint8_t opcode = static_cast<uint8_t>((*h)[0]) & 0x0F;
    EXPECT_FALSE(static_cast<uint8_t>((*h)[1]) & 0x80) << "server frames are not masked";
    uint64_t n = static_cast<uint8_t>((*h)[1]) & 0x7F;
    if (n >= 126) {
        auto ext = c.ReadExact(n == 126 ? 2 : 8);
        if (!ext)
            return std::nullopt;
        n = 0;
        for (char ch : *ext)
            n = n << 8 | static_cast<uint8_t>(ch);
    }
    auto payload = n ? c.ReadExact(static_cast<std::size_t>(n)) : std::optional<std::string>("");
    if (!payload)
        return std::nullopt;
    return Message{opcode, *payload};
}

// Reads binary messages until `bytes` stream bytes arrived.
std::optional<std::string> ReadStream(WireClient& c, std::size_t bytes) {
    std::string stream;
    while (stream.size() < bytes) {
        auto m = ReadMessage(c);
        if (!m || m->opcode != 2)
            return std::nullopt;
        stream += m->payload;
    }
    return stream;
}

std::string ReplyFrame(const std::string& key, const std::string& data) {
    std::string f;
    f += static_cast<char>(key.size() & 0xFF);
    f += static_cast<char>(key.size() >> 8);
    f += key;
    uint32_t n = static_cast<uint32_t>(data.size());
    f.append(reinterpret_cast<const char*>(&n), 4);
    return f + data;
}

class HelperWebSocket : public ::testing::Test {
protected:
    HelperHome temp_;
    fs::path game_ = temp_.Path() / "game";
    fs::path cache_ = game_ / "cache"; // what clients name
    std::unique_ptr<HelperProcess> helper_;

    void SetUp() override { fs::create_directories(cache_); }

    void Start(std::optional<std::string> secret = kSecret + "\n") {
        HelperOptions options;
        options.wsSecretPipe = std::move(secret);
        options.extraArgs = {"--ws-origin=" + kOrigin, "--ws-origin=http://localhost:18080"};
        helper_ = std::make_unique<HelperProcess>(game_, std::move(options));
        ASSERT_TRUE(helper_->WaitListening()) << helper_->Console() << helper_->StderrText();
    }

    void Upgrade(WireClient& c) {
        c.SendRaw(UpgradeRequest("/ws/" + kSecret, kOrigin));
        auto head = ReadHead(c);
        ASSERT_TRUE(head);
        ASSERT_EQ(head->rfind("HTTP/1.1 101 Switching Protocols\r\n", 0), 0u) << *head;
        // The accept value of RFC 6455's own example key.
        EXPECT_NE(head->find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"), std::string::npos);
    }
};

TEST_F(HelperWebSocket, CarriesTheSameBytesAsTheTcpStreamBothWays) {
    std::string big(200000, 'x');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    WriteFileMakingFolders(cache_ / "a.swf", "alpha");
    WriteFileMakingFolders(cache_ / "big.swf", big);
    Start();
    WireClient c(helper_->ClientPort());
    Upgrade(c);
    // The policy request as the stream's first bytes, then frames, split across messages
    // and a fragmented one, with a ping in between.
    std::string stream = "<policy-file-request/>" + std::string(1, '\0') + Frame("getfile,a.swf,http://x/") +
                         Frame("getfile,big.swf,http://x/");
    std::string first = stream.substr(0, 10), second = stream.substr(10, 30), third = stream.substr(40);
    c.SendRaw(ClientFrame(0x02, first) + ClientFrame(0x00, second) + ClientFrame(0x89, "hi"));
    c.SendRaw(ClientFrame(0x80, third)); // continuation, FIN
    std::string policy = PolicyText();
    std::string want = policy + ReplyFrame("a.swf", "alpha") + ReplyFrame("big.swf", big);
    std::string got;
    bool pong = false;
    while (got.size() < want.size()) {
        auto m = ReadMessage(c);
        ASSERT_TRUE(m) << got.size();
        if (m->opcode == 10) {
            EXPECT_EQ(m->payload, "hi");
            pong = true;
            continue;
        }
        ASSERT_EQ(m->opcode, 2);
        got += m->payload;
    }
    EXPECT_TRUE(got == want);
    EXPECT_TRUE(pong);
    // A close is answered with a close, and the connection ends as a client's leaving does.
    c.SendRaw(ClientFrame(0x88, std::string("\x03\xe8", 2)));
    auto m = ReadMessage(c);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->opcode, 8);
    EXPECT_TRUE(c.ClosedByPeer());
    EXPECT_TRUE(helper_->WaitLog("客户端断开连接"));
}

TEST_F(HelperWebSocket, PolicyPortsAnswerThroughAnUpgradeToo) {
    Start();
    for (uint16_t port : {helper_->PolicyPort(), helper_->MasterPort()}) {
        WireClient c(port);
        Upgrade(c);
        auto policy = ReadStream(c, PolicyText().size());
        ASSERT_TRUE(policy) << port;
        EXPECT_EQ(*policy, PolicyText());
        auto close = ReadMessage(c);
        ASSERT_TRUE(close);
        EXPECT_EQ(close->opcode, 8);
        EXPECT_TRUE(c.ClosedByPeer());
    }
    // Raw policy requests are unchanged.
    WireClient raw(helper_->PolicyPort());
    raw.SendRaw("<policy-file-request/>");
    raw.SendRaw(std::string(1, '\0'));
    EXPECT_EQ(raw.ReadExact(PolicyText().size()), PolicyText());
}

TEST_F(HelperWebSocket, UpgradesWithoutTheSecretOrFromOtherOriginsAreRefused) {
    struct Case {
        std::string name, request;
    };
    std::string wrong = kSecret;
    wrong[5] = 'f';
    std::vector<Case> cases = {
        {"wrong secret", UpgradeRequest("/ws/" + wrong, kOrigin)},
        {"short secret", UpgradeRequest("/ws/" + kSecret.substr(0, 40), kOrigin)},
        {"longer secret", UpgradeRequest("/ws/" + kSecret + "0", kOrigin)},
        {"no secret", UpgradeRequest("/ws/", kOrigin)},
        {"other path", UpgradeRequest("/" + kSecret, kOrigin)},
        {"other origin", UpgradeRequest("/ws/" + kSecret, "http://evil.example")},
        {"origin with a suffix", UpgradeRequest("/ws/" + kSecret, kOrigin + ".evil")},
        {"no origin", UpgradeRequest("/ws/" + kSecret, "")},
        {"two origins", UpgradeRequest("/ws/" + kSecret, kOrigin, "Origin: http://evil.example\r\n")},
    };
    Start();
    for (const auto& k : cases) {
        for (uint16_t port : {helper_->ClientPort(), helper_->PolicyPort()}) {
            WireClient c(port);
            c.SendRaw(k.request);
            auto head = ReadHead(c);
            ASSERT_TRUE(head) << k.name;
            EXPECT_EQ(head->rfind("HTTP/1.1 403 Forbidden\r\n", 0), 0u) << k.name << "\n" << *head;
            EXPECT_TRUE(c.ClosedByPeer()) << k.name;
        }
    }
    // The helper writes its log in batches: wait until every refusal is there.
    EXPECT_TRUE(helper_->WaitLogCount("WebSocket upgrade refused", 2 * cases.size()));
    EXPECT_EQ(helper_->LogCount("WebSocket upgrade refused"), 2 * cases.size());
    std::string log = helper_->Log();
    EXPECT_EQ(log.find(kSecret.substr(0, 32)), std::string::npos) << "the secret is never logged";
    EXPECT_EQ(helper_->Console().find(kSecret.substr(0, 32)), std::string::npos);
}

TEST_F(HelperWebSocket, WithoutAUsableSecretEveryUpgradeIsRefused) {
    // Each upgrade asks with exactly the secret that was handed over, so only the secret's
    // own shape can refuse it; the usable one is the control that the road is open.
    struct Case {
        std::string name;
        std::optional<std::string> piped;
        std::string asked;
        bool usable;
    };
    const std::string notHex = kSecret.substr(0, 31) + "g";
    const std::vector<Case> cases = {
        {"none handed over", std::nullopt, kSecret, false},
        {"empty", "\n", "", false},
        {"too short", "abc\n", "abc", false},
        {"31 digits", kSecret.substr(0, 31) + "\n", kSecret.substr(0, 31), false},
        {"not hex", notHex + "\n", notHex, false},
        {"129 digits", std::string(129, 'a') + "\n", std::string(129, 'a'), false},
        {"32 digits", kSecret.substr(0, 32) + "\n", kSecret.substr(0, 32), true},
        {"128 digits", std::string(128, 'A') + "\n", std::string(128, 'A'), true},
    };
    for (const auto& k : cases) {
        Start(k.piped);
        WireClient c(helper_->ClientPort());
        c.SendRaw(UpgradeRequest("/ws/" + k.asked, kOrigin));
        auto head = ReadHead(c);
        ASSERT_TRUE(head) << k.name;
        const char* want = k.usable ? "HTTP/1.1 101 " : "HTTP/1.1 403 ";
        EXPECT_EQ(head->rfind(want, 0), 0u) << k.name << "\n" << *head;
        helper_->Kill();
    }
}

TEST_F(HelperWebSocket, MalformedHandshakesAndFramesCloseTheConnection) {
    WriteFileMakingFolders(cache_ / "a.swf", "alpha");
    Start();
    // Handshakes: each gets an error answer and a close.
    for (const std::string& request :
         {std::string("GET /ws/x HTTP/1.0\r\n\r\n"),
          std::string("GET /ws/") + kSecret + " HTTP/1.1\r\nHost: h\r\n\r\n",
          UpgradeRequest("/ws/" + kSecret, kOrigin, "bad line\r\n"),
          UpgradeRequest("/ws/" + kSecret, kOrigin)
              .replace(UpgradeRequest("/ws/" + kSecret, kOrigin).find("dGhl"), 4, "!!!!"),
          "GET " + std::string(9000, 'a')}) {
        WireClient c(helper_->ClientPort());
        c.SendRaw(request);
        auto head = ReadHead(c);
        ASSERT_TRUE(head) << request.substr(0, 60);
        EXPECT_EQ(head->rfind("HTTP/1.1 4", 0), 0u) << *head;
        EXPECT_TRUE(c.ClosedByPeer());
    }
    // Frames that break the rules: a close with the matching code, then the end.
    struct Bad {
        std::string name, bytes;
        uint16_t code;
    };
    std::vector<Bad> bad = {
        {"unmasked", ClientFrame(0x82, Frame("getfile,a.swf,http://x/"), false), 1002},
        {"text", ClientFrame(0x81, "getfile"), 1003},
        {"reserved bit", ClientFrame(0xC2, "x"), 1002},
        {"reserved opcode", ClientFrame(0x83, "x"), 1002},
        {"continuation first", ClientFrame(0x80, "x"), 1002},
        {"fragmented ping", ClientFrame(0x09, "x"), 1002},
        {"long ping", ClientFrame(0x89, std::string(126, 'p')), 1002},
        {"huge frame", std::string("\x82\xff\x00\x00\x00\x00\x10\x00\x00\x00\x01\x02\x03\x04", 14), 1009},
        {"length high bit", std::string("\x82\xff\x80\x00\x00\x00\x00\x00\x00\x01\x01\x02\x03\x04", 14),
         1002},
    };
    for (const auto& b : bad) {
        WireClient c(helper_->ClientPort());
        c.SendRaw(UpgradeRequest("/ws/" + kSecret, kOrigin));
        ASSERT_TRUE(ReadHead(c));
        c.SendRaw(b.bytes);
        auto m = ReadMessage(c);
        ASSERT_TRUE(m) << b.name;
        ASSERT_EQ(m->opcode, 8) << b.name;
        ASSERT_GE(m->payload.size(), 2u) << b.name;
        EXPECT_EQ((static_cast<uint8_t>(m->payload[0]) << 8 | static_cast<uint8_t>(m->payload[1])), b.code)
            << b.name;
        EXPECT_TRUE(c.ClosedByPeer()) << b.name;
    }
    // The helper still serves raw clients.
    WireClient raw(helper_->ClientPort());
    raw.SendFrame("getfile,a.swf,http://x/");
    auto r = raw.ReadReply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data, "alpha");
}

// Request lengths whose first byte is 'G' (71) still work on raw connections.
TEST_F(HelperWebSocket, RawFramesStartingWithTheLetterGAreNoUpgrade) {
    std::string path(71 - std::string("getfile,,http://x/").size(), 'p');
    WriteFileMakingFolders(cache_ / path, "pp");
    Start();
    WireClient c(helper_->ClientPort());
    std::string f = Frame("getfile," + path + ",http://x/");
    ASSERT_EQ(f[0], 'G');
    c.SendRaw(f.substr(0, 1));
    std::this_thread::sleep_for(50ms);
    c.SendRaw(f.substr(1));
    auto r = c.ReadReply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data, "pp");
}

} // namespace
} // namespace quorvane::test
