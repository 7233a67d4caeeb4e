// The helper's WebSocket side over real sockets: a small client that speaks RFC 6455
// (masked frames) against the real binary.
#include "resource_helper/websocket.h"
#include "tests/resource_helper/helper_harness.h"

#include <gtest/gtest.h>
#include <random>

namespace zhtest {
namespace {

const std::string kSecret = "0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string kOrigin = "http://127.0.0.1:18080";

std::string upgradeRequest(const std::string& path, const std::string& origin,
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
std::string clientFrame(uint8_t first, std::string_view payload, bool masked = true) {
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
std::optional<std::string> readHead(WireClient& c) {
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos) {
        auto b = c.readExact(1, 5s);
        if (!b)
            return std::nullopt;
        head += *b;
    }
    return head;
}

std::optional<Message> readMessage(WireClient& c) {
    auto h = c.readExact(2);
    if (!h)
        return std::nullopt;
    uint8_t opcode = static_cast<uint8_t>((*h)[0]) & 0x0F;
    EXPECT_FALSE(static_cast<uint8_t>((*h)[1]) & 0x80) << "server frames are not masked";
    uint64_t n = static_cast<uint8_t>((*h)[1]) & 0x7F;
    if (n >= 126) {
        auto ext = c.readExact(n == 126 ? 2 : 8);
        if (!ext)
            return std::nullopt;
        n = 0;
        for (char ch : *ext)
            n = n << 8 | static_cast<uint8_t>(ch);
    }
    auto payload = n ? c.readExact(static_cast<std::size_t>(n)) : std::optional<std::string>("");
    if (!payload)
        return std::nullopt;
    return Message{opcode, *payload};
}

// Reads binary messages until `bytes` stream bytes arrived.
std::optional<std::string> readStream(WireClient& c, std::size_t bytes) {
    std::string stream;
    while (stream.size() < bytes) {
        auto m = readMessage(c);
        if (!m || m->opcode != 2)
            return std::nullopt;
        stream += m->payload;
    }
    return stream;
}

std::string replyFrame(const std::string& key, const std::string& data) {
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
    TempDir temp;
    fs::path game = temp.path() / "game";
    fs::path cache = game / "cache"; // what clients name
    std::unique_ptr<HelperProcess> helper;

    void SetUp() override { fs::create_directories(cache); }

    void start(std::optional<std::string> secret = kSecret + "\n") {
        HelperOptions options;
        options.wsSecretPipe = std::move(secret);
        options.extraArgs = {"--ws-origin=" + kOrigin, "--ws-origin=http://localhost:18080"};
        helper = std::make_unique<HelperProcess>(game, std::move(options));
        ASSERT_TRUE(helper->waitListening()) << helper->console() << helper->stderrText();
    }

    void upgrade(WireClient& c) {
        c.sendRaw(upgradeRequest("/ws/" + kSecret, kOrigin));
        auto head = readHead(c);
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
    writeFile(cache / "a.swf", "alpha");
    writeFile(cache / "big.swf", big);
    start();
    WireClient c(helper->clientPort());
    upgrade(c);
    // The policy request as the stream's first bytes, then frames, split across messages
    // and a fragmented one, with a ping in between.
    std::string stream = "<policy-file-request/>" + std::string(1, '\0') + frame("getfile,a.swf,http://x/") +
                         frame("getfile,big.swf,http://x/");
    std::string first = stream.substr(0, 10), second = stream.substr(10, 30), third = stream.substr(40);
    c.sendRaw(clientFrame(0x02, first) + clientFrame(0x00, second) + clientFrame(0x89, "hi"));
    c.sendRaw(clientFrame(0x80, third)); // continuation, FIN
    std::string policy = policyText();
    std::string want = policy + replyFrame("a.swf", "alpha") + replyFrame("big.swf", big);
    std::string got;
    bool pong = false;
    while (got.size() < want.size()) {
        auto m = readMessage(c);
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
    c.sendRaw(clientFrame(0x88, std::string("\x03\xe8", 2)));
    auto m = readMessage(c);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->opcode, 8);
    EXPECT_TRUE(c.closedByPeer());
    EXPECT_TRUE(helper->waitLog("客户端断开连接"));
}

TEST_F(HelperWebSocket, PolicyPortsAnswerThroughAnUpgradeToo) {
    start();
    for (uint16_t port : {helper->policyPort(), helper->masterPort()}) {
        WireClient c(port);
        upgrade(c);
        auto policy = readStream(c, policyText().size());
        ASSERT_TRUE(policy) << port;
        EXPECT_EQ(*policy, policyText());
        auto close = readMessage(c);
        ASSERT_TRUE(close);
        EXPECT_EQ(close->opcode, 8);
        EXPECT_TRUE(c.closedByPeer());
    }
    // Raw policy requests are unchanged.
    WireClient raw(helper->policyPort());
    raw.sendRaw("<policy-file-request/>");
    raw.sendRaw(std::string(1, '\0'));
    EXPECT_EQ(raw.readExact(policyText().size()), policyText());
}

TEST_F(HelperWebSocket, UpgradesWithoutTheSecretOrFromOtherOriginsAreRefused) {
    struct Case {
        std::string name, request;
    };
    std::string wrong = kSecret;
    wrong[5] = 'f';
    std::vector<Case> cases = {
        {"wrong secret", upgradeRequest("/ws/" + wrong, kOrigin)},
        {"short secret", upgradeRequest("/ws/" + kSecret.substr(0, 40), kOrigin)},
        {"longer secret", upgradeRequest("/ws/" + kSecret + "0", kOrigin)},
        {"no secret", upgradeRequest("/ws/", kOrigin)},
        {"other path", upgradeRequest("/" + kSecret, kOrigin)},
        {"other origin", upgradeRequest("/ws/" + kSecret, "http://evil.example")},
        {"origin with a suffix", upgradeRequest("/ws/" + kSecret, kOrigin + ".evil")},
        {"no origin", upgradeRequest("/ws/" + kSecret, "")},
        {"two origins", upgradeRequest("/ws/" + kSecret, kOrigin, "Origin: http://evil.example\r\n")},
    };
    start();
    for (const auto& k : cases) {
        for (uint16_t port : {helper->clientPort(), helper->policyPort()}) {
            WireClient c(port);
            c.sendRaw(k.request);
            auto head = readHead(c);
            ASSERT_TRUE(head) << k.name;
            EXPECT_EQ(head->rfind("HTTP/1.1 403 Forbidden\r\n", 0), 0u) << k.name << "\n" << *head;
            EXPECT_TRUE(c.closedByPeer()) << k.name;
        }
    }
    // The helper writes its log in batches: wait until every refusal is there.
    EXPECT_TRUE(helper->waitLogCount("WebSocket upgrade refused", 2 * cases.size()));
    EXPECT_EQ(helper->logCount("WebSocket upgrade refused"), 2 * cases.size());
    std::string log = helper->log();
    EXPECT_EQ(log.find(kSecret.substr(0, 32)), std::string::npos) << "the secret is never logged";
    EXPECT_EQ(helper->console().find(kSecret.substr(0, 32)), std::string::npos);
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
        start(k.piped);
        WireClient c(helper->clientPort());
        c.sendRaw(upgradeRequest("/ws/" + k.asked, kOrigin));
        auto head = readHead(c);
        ASSERT_TRUE(head) << k.name;
        const char* want = k.usable ? "HTTP/1.1 101 " : "HTTP/1.1 403 ";
        EXPECT_EQ(head->rfind(want, 0), 0u) << k.name << "\n" << *head;
        helper->kill();
    }
}

TEST_F(HelperWebSocket, MalformedHandshakesAndFramesCloseTheConnection) {
    writeFile(cache / "a.swf", "alpha");
    start();
    // Handshakes: each gets an error answer and a close.
    for (const std::string& request :
         {std::string("GET /ws/x HTTP/1.0\r\n\r\n"),
          std::string("GET /ws/") + kSecret + " HTTP/1.1\r\nHost: h\r\n\r\n",
          upgradeRequest("/ws/" + kSecret, kOrigin, "bad line\r\n"),
          upgradeRequest("/ws/" + kSecret, kOrigin)
              .replace(upgradeRequest("/ws/" + kSecret, kOrigin).find("dGhl"), 4, "!!!!"),
          "GET " + std::string(9000, 'a')}) {
        WireClient c(helper->clientPort());
        c.sendRaw(request);
        auto head = readHead(c);
        ASSERT_TRUE(head) << request.substr(0, 60);
        EXPECT_EQ(head->rfind("HTTP/1.1 4", 0), 0u) << *head;
        EXPECT_TRUE(c.closedByPeer());
    }
    // Frames that break the rules: a close with the matching code, then the end.
    struct Bad {
        std::string name, bytes;
        uint16_t code;
    };
    std::vector<Bad> bad = {
        {"unmasked", clientFrame(0x82, frame("getfile,a.swf,http://x/"), false), 1002},
        {"text", clientFrame(0x81, "getfile"), 1003},
        {"reserved bit", clientFrame(0xC2, "x"), 1002},
        {"reserved opcode", clientFrame(0x83, "x"), 1002},
        {"continuation first", clientFrame(0x80, "x"), 1002},
        {"fragmented ping", clientFrame(0x09, "x"), 1002},
        {"long ping", clientFrame(0x89, std::string(126, 'p')), 1002},
        {"huge frame", std::string("\x82\xff\x00\x00\x00\x00\x10\x00\x00\x00\x01\x02\x03\x04", 14), 1009},
        {"length high bit", std::string("\x82\xff\x80\x00\x00\x00\x00\x00\x00\x01\x01\x02\x03\x04", 14),
         1002},
    };
    for (const auto& b : bad) {
        WireClient c(helper->clientPort());
        c.sendRaw(upgradeRequest("/ws/" + kSecret, kOrigin));
        ASSERT_TRUE(readHead(c));
        c.sendRaw(b.bytes);
        auto m = readMessage(c);
        ASSERT_TRUE(m) << b.name;
        ASSERT_EQ(m->opcode, 8) << b.name;
        ASSERT_GE(m->payload.size(), 2u) << b.name;
        EXPECT_EQ((static_cast<uint8_t>(m->payload[0]) << 8 | static_cast<uint8_t>(m->payload[1])), b.code)
            << b.name;
        EXPECT_TRUE(c.closedByPeer()) << b.name;
    }
    // The helper still serves raw clients.
    WireClient raw(helper->clientPort());
    raw.sendFrame("getfile,a.swf,http://x/");
    auto r = raw.readReply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data, "alpha");
}

// Request lengths whose first byte is 'G' (71) still work on raw connections.
TEST_F(HelperWebSocket, RawFramesStartingWithTheLetterGAreNoUpgrade) {
    std::string path(71 - std::string("getfile,,http://x/").size(), 'p');
    writeFile(cache / path, "pp");
    start();
    WireClient c(helper->clientPort());
    std::string f = frame("getfile," + path + ",http://x/");
    ASSERT_EQ(f[0], 'G');
    c.sendRaw(f.substr(0, 1));
    std::this_thread::sleep_for(50ms);
    c.sendRaw(f.substr(1));
    auto r = c.readReply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data, "pp");
}

} // namespace
} // namespace zhtest
