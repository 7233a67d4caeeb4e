// The helper's pure logic: request framing, the path rule, the list format, the cache
// policy and the command line.
#include "resource_helper/cache_policy.h"
#include "resource_helper/command_line.h"
#include "resource_helper/content_hosts.h"
#include "resource_helper/frame_assembler.h"
#include "resource_helper/md5_list_format.h"
#include "resource_helper/path_rule.h"
#include "resource_helper/reply_frame.h"
#include "resource_helper/request_text.h"
#include "tests/resource_helper/helper_harness.h"
#include "tests/resource_helper/hostile_paths.h"

#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

namespace zorhelper {
namespace {

using zhtest::frame;

struct Collected {
    std::vector<std::string> requests;
    int policies = 0;
    FrameEventKind end = FrameEventKind::None;
};

// Feeds `stream` cut at the given sizes (the rest in one piece) and collects the events.
Collected assemble(const std::string& stream, const std::vector<std::size_t>& cuts) {
    FrameAssembler assembler;
    Collected c;
    std::size_t pos = 0, cut = 0;
    while (pos < stream.size()) {
        std::size_t chunk =
            cut < cuts.size() ? std::min(cuts[cut++], stream.size() - pos) : stream.size() - pos;
        std::size_t used = 0;
        while (used < chunk) {
            FrameEvent e;
            std::size_t n =
                assembler.feed(reinterpret_cast<const uint8_t*>(stream.data() + pos + used), chunk - used, e);
            used += n;
            if (e.kind == FrameEventKind::Request)
                c.requests.emplace_back(e.body);
            else if (e.kind == FrameEventKind::PolicyRequest)
                ++c.policies;
            else if (e.kind == FrameEventKind::ZeroLength || e.kind == FrameEventKind::BadLength) {
                c.end = e.kind;
                return c;
            }
            if (n == 0)
                break;
        }
        pos += chunk;
    }
    return c;
}

TEST(FrameAssembler, AnySplitGivesTheSameRequests) {
    std::string stream = frame("getfile,a.txt,http://h/") + frame("delfile,b") + frame("x");
    std::vector<std::vector<std::size_t>> splits = {
        {}, {1, 1, 1, 1, 1}, {2, 2}, {3, 25, 1}, {4}, {5, 3, 3, 3, 3, 3, 3, 3, 3, 3}};
    for (std::size_t i = 1; i < stream.size(); ++i)
        splits.push_back({i});
    for (const auto& split : splits) {
        Collected c = assemble(stream, split);
        ASSERT_EQ(c.requests.size(), 3u);
        EXPECT_EQ(c.requests[0], "getfile,a.txt,http://h/");
        EXPECT_EQ(c.requests[1], "delfile,b");
        EXPECT_EQ(c.requests[2], "x");
    }
    std::vector<std::size_t> bytewise(stream.size(), 1);
    EXPECT_EQ(assemble(stream, bytewise).requests.size(), 3u);
}

TEST(FrameAssembler, LengthLimits) {
    struct Case {
        int32_t length;
        FrameEventKind end;
        std::size_t requests;
    };
    for (Case c : {Case{1024, FrameEventKind::None, 1}, Case{1025, FrameEventKind::BadLength, 0},
                   Case{0, FrameEventKind::ZeroLength, 0}, Case{-1, FrameEventKind::BadLength, 0},
                   Case{INT32_MIN, FrameEventKind::BadLength, 0}}) {
        std::string stream(4, '\0');
        std::memcpy(stream.data(), &c.length, 4);
        if (c.length > 0)
            stream += std::string(static_cast<std::size_t>(c.length), 'z');
        stream += frame("after");
        Collected got = assemble(stream, {});
        EXPECT_EQ(got.end, c.end) << c.length;
        EXPECT_EQ(got.requests.size(), c.requests + (c.end == FrameEventKind::None ? 1 : 0)) << c.length;
    }
}

TEST(FrameAssembler, PolicyRequestOnlyAsFirstHeader) {
    const std::string policy("<policy-file-request/>\0", 23);
    // Coalesced with the first frame, or sent in its own write: the policy tail is
    // dropped through its NUL and the frame that follows is intact.
    for (std::vector<std::size_t> split : {std::vector<std::size_t>{}, {23}, {4, 19}, {2, 2, 19}}) {
        Collected c = assemble(policy + frame("getfile,a,b"), split);
        EXPECT_EQ(c.policies, 1);
        ASSERT_EQ(c.requests.size(), 1u);
        EXPECT_EQ(c.requests[0], "getfile,a,b");
    }
    // Later on a connection "<pol" is just a (too large) length.
    Collected late = assemble(frame("x") + policy, {});
    EXPECT_EQ(late.policies, 0);
    EXPECT_EQ(late.end, FrameEventKind::BadLength);
}

TEST(FrameAssembler, EndedAssemblerConsumesNothing) {
    FrameAssembler a;
    std::string zero(4, '\0');
    FrameEvent e;
    EXPECT_EQ(a.feed(reinterpret_cast<const uint8_t*>(zero.data()), 4, e), 4u);
    EXPECT_EQ(e.kind, FrameEventKind::ZeroLength);
    EXPECT_TRUE(a.ended());
    std::string more = frame("x");
    EXPECT_EQ(a.feed(reinterpret_cast<const uint8_t*>(more.data()), more.size(), e), 0u);
    EXPECT_EQ(e.kind, FrameEventKind::None);
}

TEST(ReplyFrame, MatchesTheDocumentedBytes) {
    std::string expected("\x05\x00"
                         "a.txt"
                         "\x03\x00\x00\x00",
                         11);
    EXPECT_EQ(replyHead("a.txt", 3), expected);
    EXPECT_EQ(failureReply("a.txt"), std::string("\x05\x00"
                                                 "a.txt"
                                                 "\x01\x00\x00\x00\xFF",
                                                 12));
    EXPECT_EQ(policyText().size(), 162u);
    EXPECT_EQ(policyText().back(), '\0');
}

TEST(RequestText, FieldsAndUtf8) {
    EXPECT_EQ(splitFields("getfile,a,b").size(), 3u);
    EXPECT_EQ(splitFields("a,,b").size(), 3u);
    EXPECT_EQ(splitFields("").size(), 1u);
    EXPECT_EQ(splitFields("x,").size(), 2u);
    EXPECT_EQ(decodeUtf8Lossy("资源/a.txt"), "资源/a.txt");
    EXPECT_EQ(decodeUtf8Lossy(std::string("a\xFF"
                                          "b",
                                          3)),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(decodeUtf8Lossy(std::string("\xE8\xB5", 2)), "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(asciiLower("Res/A.TXT"), "res/a.txt");
}

class PathRule : public ::testing::Test {
protected:
    zhtest::TempDir temp;
    std::filesystem::path game = temp.path() / "game";
    std::filesystem::path outside = temp.path() / "outside";
    void SetUp() override {
        std::filesystem::create_directories(game / "sub");
        zhtest::plantEscapes(game, outside);
        zhtest::writeFile(game / "sub" / "in.txt", "i");
        std::filesystem::create_directory_symlink(game / "sub", game / "linkin");
    }
};

TEST_F(PathRule, InsideIsAcceptedEscapesAreRefused) {
    CacheRoot dir(game);
    struct Case {
        std::string path;
        bool lexicalOk;
        bool resolvedOk;
    };
    std::vector<Case> cases = {
        {"sub/in.txt", true, true},
        {"./sub/../sub/in.txt", true, true},
        {"new/dir/file.bin", true, true},
        {(game / "sub/in.txt").string(), true, true},
        {"linkin/in.txt", true, true},
        {"", false, false},
        {std::string("sub/in.txt\0/x", 13), false, false},
    };
    for (const auto& hostile : zhtest::hostilePaths(game, outside))
        cases.push_back({hostile.path, hostile.lexicallyInside, false});
    for (const auto& c : cases) {
        EXPECT_EQ(dir.relative(c.path).has_value(), c.lexicalOk) << c.path;
        EXPECT_EQ(dir.resolve(c.path).has_value(), c.resolvedOk) << c.path;
    }
    EXPECT_EQ(*dir.resolve("sub/./in.txt"), std::filesystem::canonical(game) / "sub/in.txt");
    // The relative form is what gets opened: plain names as they are, anything else normalised.
    std::vector<std::pair<std::string, std::string>> forms = {
        {"sub/in.txt", "sub/in.txt"},          {"a/.../b..", "a/.../b.."},
        {"./sub/../sub/in.txt", "sub/in.txt"}, {"sub//in.txt", "sub/in.txt"},
        {"sub/./in.txt", "sub/in.txt"},        {(game / "sub/in.txt").string(), "sub/in.txt"},
    };
    for (const auto& [in, out] : forms)
        EXPECT_EQ(dir.relative(in)->string(), out) << in;
}

TEST(ContentHosts, OnlyTheNamedHostsAndPortsOverHttpOrHttps) {
    ContentHosts hosts;
    ASSERT_TRUE(hosts.add("res.example.com"));
    ASSERT_TRUE(hosts.add("127.0.0.1:18080"));
    for (const char* bad : {"", ":80", "a b", "user@host", "host:", "host:0", "host:65536", "[::1]", "host/x",
                            ".host", "host:8x"})
        EXPECT_FALSE(ContentHosts().add(bad)) << bad;
    struct Case {
        std::string url;
        bool allowed;
    };
    std::vector<Case> cases = {
        {"http://res.example.com/zor/a.swf", true},
        {"HTTPS://RES.example.COM/a", true},
        {"http://res.example.com:80/a", true},
        {"https://res.example.com:443/a", true},
        {"http://res.example.com", true},
        {"http://res.example.com?x", true},
        {"http://127.0.0.1:18080/list.dat", true},
        {"http://res.example.com:8080/a", false},
        {"http://127.0.0.1/a", false},
        {"http://127.0.0.1:18081/a", false},
        {"http://res.example.com.evil.test/a", false},
        {"http://evil.test/res.example.com/a", false},
        {"http://res.example.com@evil.test/a", false},
        {"http://res.example.com:80@evil.test/a", false},
        {"http://res.example.com\\@evil.test/a", false},
        {"http://res.example.com%40evil.test/a", false},
        {"http://res.example.com /a", false},
        {"ftp://res.example.com/a", false},
        {"file:///etc/passwd", false},
        {"http:/res.example.com/a", false},
        {"res.example.com/a", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hosts.allows(c.url), c.allowed) << c.url;
    EXPECT_FALSE(ContentHosts().allows("http://res.example.com/a")) << "no host named: nothing allowed";
}

TEST(CachePolicy, VersionsCompareWithoutCase) {
    std::string server = "0cc175b9c0f1b6a831c399e269772661";
    std::string upper = "0CC175B9C0F1B6A831C399E269772661";
    std::string other = "900150983cd24fb0d6963f7d28e17f72";
    EXPECT_TRUE(sameVersion(server, upper));
    EXPECT_FALSE(sameVersion(server, other));
    EXPECT_FALSE(sameVersion("abc", "abcd"));
    EXPECT_FALSE(needsDownload(false, &server, nullptr)); // lists not loaded
    EXPECT_FALSE(needsDownload(true, nullptr, &other));   // not listed by the server
    EXPECT_TRUE(needsDownload(true, &server, nullptr));   // listed, not cached locally
    EXPECT_FALSE(needsDownload(true, &server, &upper));
    EXPECT_TRUE(needsDownload(true, &server, &other));
}

TEST(CachePolicy, WhatBecomesOfACachedCopy) {
    struct Case {
        bool readOk;
        uint64_t firstRead;
        CopyUse use;
    };
    const Case cases[] = {
        {false, 0, CopyUse::Fail},
        {false, 100, CopyUse::Fail},
        {true, 0, CopyUse::Refetch}, // an empty copy is a damaged one
        {true, 1, CopyUse::Inline},
        {true, kInlineFileLimit, CopyUse::Inline},
        {true, kInlineFileLimit + 1, CopyUse::Stream},
    };
    for (const auto& c : cases)
        EXPECT_EQ(useOfCachedCopy(c.readOk, c.firstRead), c.use) << c.readOk << " " << c.firstRead;
    EXPECT_TRUE(streamable(true, INT32_MAX));
    EXPECT_FALSE(streamable(true, uint64_t(INT32_MAX) + 1)); // the reply's length field is 31 bits
    EXPECT_FALSE(streamable(false, 100));
}

TEST(CachePolicy, DownloadKeyLeavesOutTheContentBase) {
    struct Case {
        std::string url, base, key;
    };
    const Case cases[] = {
        {"http://cdn/v1/res/a.swf", "http://cdn/v1/", "res/a.swf"},
        {"http://cdn/v1/res/a.swf", "", "http://cdn/v1/res/a.swf"}, // no base known yet
        {"http://other/res/a.swf", "http://cdn/v1/", "http://other/res/a.swf"},
        {"http://cdn/v1/x/http://cdn/v1/y", "http://cdn/v1/", "x/y"}, // every occurrence
    };
    for (const auto& c : cases)
        EXPECT_EQ(storeKeyFor(c.url, c.base), c.key) << c.url;
}

std::string plainEntries(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string plain;
    for (auto& [k, v] : entries) {
        plain.push_back(static_cast<char>(k.size()));
        plain += k;
        plain.push_back(static_cast<char>(v.size()));
        plain += v;
    }
    return plain;
}

TEST(ListFormat, ReadsWhatItWritesIncludingLongEntries) {
    std::map<std::string, std::string> entries = {
        {"a.swf", "0cc175b9c0f1b6a831c399e269772661"},
        {std::string(200, 'k'), std::string(130, 'v')}, // lengths 128..255 keep one byte
        {std::string(255, 'm'), std::string(255, 'n')},
        {"", ""},
    };
    std::size_t skipped = 99;
    std::string compressed = deflateList(serializeListEntries(entries, &skipped));
    EXPECT_EQ(skipped, 0u);
    Md5Map back;
    std::string error;
    ASSERT_TRUE(readList(compressed, back, error)) << error;
    EXPECT_EQ(back.size(), entries.size());
    for (auto& [k, v] : entries)
        EXPECT_EQ(back[k], v);

    // 256 bytes and more cannot be written with one length byte: left out, the rest
    // still reads back.
    entries[std::string(256, 'x')] = "v";
    entries["y"] = std::string(300, 'w');
    ASSERT_TRUE(readList(deflateList(serializeListEntries(entries, &skipped)), back, error)) << error;
    EXPECT_EQ(skipped, 2u);
    EXPECT_EQ(back.size(), 4u);
}

TEST(ListFormat, UnreadableLists) {
    std::string error;
    Md5Map map;
    struct Case {
        const char* what;
        std::string compressed;
    };
    std::string good = deflateList(plainEntries({{"a", "1"}, {"b", "2"}}));
    std::vector<Case> cases = {
        {"duplicate key", deflateList(plainEntries({{"a", "1"}, {"a", "2"}}))},
        {"cut-off value", deflateList(plainEntries({{"a", "1"}}) + std::string("\x01"
                                                                               "b\x05"
                                                                               "12",
                                                                               5))},
        {"cut-off key", deflateList(std::string("\x09"
                                                "ab",
                                                3))},
        {"truncated stream", good.substr(0, good.size() - 3)},
        {"not zlib", "plain text, not a zlib stream"},
        {"empty input", ""},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(readList(c.compressed, map, error)) << c.what;
        EXPECT_TRUE(map.empty()) << c.what;
    }
    EXPECT_TRUE(readList(deflateList(""), map, error)); // no entries is a valid list
    EXPECT_TRUE(map.empty());
}

TEST(ListFormat, InflationIsBounded) {
    // 70 MiB of zeros compress to well under 1 MiB: refused without inflating it all.
    std::string zeros(1 << 20, '\0');
    z_stream zs{};
    deflateInit(&zs, 1);
    std::string bomb(1 << 20, '\0');
    zs.next_out = reinterpret_cast<Bytef*>(bomb.data());
    zs.avail_out = static_cast<uInt>(bomb.size());
    for (int i = 0; i < 70; ++i) {
        zs.next_in = reinterpret_cast<Bytef*>(zeros.data());
        zs.avail_in = static_cast<uInt>(zeros.size());
        deflate(&zs, i == 69 ? Z_FINISH : Z_NO_FLUSH);
    }
    bomb.resize(bomb.size() - zs.avail_out);
    deflateEnd(&zs);
    std::string plain, error;
    EXPECT_FALSE(inflateList(bomb, plain, error));
    EXPECT_NE(error.find("larger"), std::string::npos);
    EXPECT_TRUE(plain.empty());
}

TEST(CommandLine, Ports) {
    struct Case {
        std::vector<const char*> args;
        bool ok;
        uint16_t client, policy;
    };
    std::vector<Case> cases = {
        {{"zorhelper"}, true, 8485, 8586},
        {{"zorhelper", "9000"}, true, 8485, 8586},
        {{"zorhelper", "9000", "9001"}, true, 9000, 9001},
        {{"zorhelper", "9000", "9001", "junk"}, true, 9000, 9001},
        {{"zorhelper", "1", "65535"}, true, 1, 65535},
        {{"zorhelper", "0", "9001"}, false, 0, 0},
        {{"zorhelper", "9000", "65536"}, false, 0, 0},
        {{"zorhelper", "-1", "9001"}, false, 0, 0},
        {{"zorhelper", "90a", "9001"}, false, 0, 0},
        {{"zorhelper", "", "9001"}, false, 0, 0},
        {{"zorhelper", " 9000", "9001"}, false, 0, 0},
        {{"zorhelper", "99999999999999999999", "9001"}, false, 0, 0},
    };
    for (const auto& c : cases) {
        PortArguments p = parsePortArguments(static_cast<int>(c.args.size()), c.args.data());
        EXPECT_EQ(p.ok, c.ok) << c.args.size();
        if (c.ok) {
            EXPECT_EQ(p.clientPort, c.client);
            EXPECT_EQ(p.policyPort, c.policy);
        } else {
            EXPECT_FALSE(p.error.empty());
        }
    }
}

TEST(CommandLine, Switches) {
    std::vector<const char*> args = {"zorhelper",
                                     "--ws-origin=http://127.0.0.1:18080",
                                     "9000",
                                     "--ws-secret-fd=5",
                                     "9001",
                                     "--ws-origin=http://localhost:18080",
                                     "--test-idle-exit-ms=600",
                                     "--test-master-policy-port=9002",
                                     "--content-host=res.example.com",
                                     "--content-host=127.0.0.1:18080",
                                     "--launcher-pid=4242",
                                     "--test-silence-ms=250",
                                     "--test-large-file-send=page-cache"};
    HelperArguments a = parseHelperArguments(static_cast<int>(args.size()), args.data());
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_EQ(a.ports.clientPort, 9000);
    EXPECT_EQ(a.ports.policyPort, 9001);
    EXPECT_EQ(a.wsSecretFd, 5);
    EXPECT_EQ(a.wsOrigins, (std::vector<std::string>{"http://127.0.0.1:18080", "http://localhost:18080"}));
    EXPECT_EQ(a.tuning.idleExit, std::chrono::milliseconds(600));
    EXPECT_EQ(a.tuning.masterPolicyPort, 9002);
    EXPECT_EQ(a.tuning.downloadStall, std::chrono::milliseconds(45000)); // untouched
    EXPECT_EQ(a.contentHosts, (std::vector<std::string>{"res.example.com", "127.0.0.1:18080"}));
    EXPECT_EQ(a.launcherPid, 4242);
    EXPECT_EQ(a.tuning.silentConnection, std::chrono::milliseconds(250));
    EXPECT_EQ(a.tuning.largeFileSend, LargeFileSend::FromPageCache);

    // Switches alone leave the default ports.
    std::vector<const char*> only = {"zorhelper", "--ws-secret-fd=3"};
    a = parseHelperArguments(2, only.data());
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.ports.clientPort, 8485);

    for (const char* bad :
         {"--ws-secret-fd=", "--ws-secret-fd=1", "--ws-secret-fd=x", "--ws-origin=", "--test-idle-exit-ms=0",
          "--unknown=1", "--ws-origin", "--content-host=a@b", "--content-host=", "--owned-name=zorhelper.exe",
          "--launcher-pid=0", "--launcher-pid=x", "--test-silence-ms=0", "--test-large-file-send=fast"}) {
        std::vector<const char*> b = {"zorhelper", bad};
        a = parseHelperArguments(2, b.data());
        EXPECT_FALSE(a.ok) << bad;
        EXPECT_FALSE(a.error.empty()) << bad;
    }
}

TEST(ListFormat, EntryCountIsLimited) {
    std::string plain;
    for (std::size_t i = 0; i <= kMaxListEntries; ++i) {
        std::string key = std::to_string(i);
        plain += static_cast<char>(key.size());
        plain += key;
        plain += '\0';
    }
    Md5Map map;
    std::string error;
    EXPECT_FALSE(parseListEntries(plain, map, error));
    EXPECT_NE(error.find("more than"), std::string::npos) << error;
}

} // namespace
} // namespace zorhelper
