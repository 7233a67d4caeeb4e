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

namespace quorvane::helper {
namespace {

using quorvane::test::Frame;

// What one stream produced. `end` stays `kNone` when the stream runs out without a frame that ends
// the connection, so a test can tell "all consumed" from "refused".
struct Collected {
    std::vector<std::string> requests;
    int policies = 0;
    FrameEventKind end = FrameEventKind::kNone;
};

// Feeds `stream` cut at the given sizes (the rest in one piece) and collects the events.
Collected Assemble(const std::string& stream, const std::vector<std::size_t>& cuts) {
    // A new assembler for every call, so each call stands for a new connection, where the first
    // header may still be a policy request.
    FrameAssembler assembler;
    Collected c;
    std::size_t pos = 0, cut = 0;
    while (pos < stream.size()) {
        // Each cut is used once and clamped to what is left; after the last one the remainder goes
        // in whole. With 10 bytes and cuts {3, 25} the chunks are 3 and 7.
        std::size_t chunk =
            cut < cuts.size() ? std::min(cuts[cut++], stream.size() - pos) : stream.size() - pos;
        std::size_t used = 0;
        // `Feed` may take less than it is offered and reports at most one event a call, so a chunk
        // holding several frames needs several calls, each starting where the last one stopped.
        while (used < chunk) {
            FrameEvent e;
            std::size_t n =
                assembler.Feed(reinterpret_cast<const uint8_t*>(stream.data() + pos + used), chunk - used, e);
            used += n;
            if (e.kind == FrameEventKind::kRequest)
                c.requests.emplace_back(e.body);
            else if (e.kind == FrameEventKind::kPolicyRequest)
                ++c.policies;
            else if (e.kind == FrameEventKind::kZeroLength || e.kind == FrameEventKind::kBadLength) {
                // A bad or zero length ends the connection: nothing behind it is fed, and what was
                // collected before it is still returned.
                c.end = e.kind;
                return c;
            }
            // An assembler that takes nothing would keep this loop running for good. Leaving it
            // lets the test fail on its counts instead of hanging.
            if (n == 0)
                break;
        }
        pos += chunk;
    }
    return c;
}

TEST(FrameAssembler, AnySplitGivesTheSameRequests) {
    // Each frame is a 4-byte length and its text, so these are 27, 13 and 5 bytes. The split {3,
    // 25, 1} therefore cuts inside the first header, then after 28 bytes, one byte into the second
    // header, then one byte further on.
    std::string stream = Frame("getfile,a.txt,http://h/") + Frame("delfile,b") + Frame("x");
    std::vector<std::vector<std::size_t>> splits = {
        {}, {1, 1, 1, 1, 1}, {2, 2}, {3, 25, 1}, {4}, {5, 3, 3, 3, 3, 3, 3, 3, 3, 3}};
    // Every single cut as well, inside each header, inside each text and on each frame boundary.
    // Cuts at 0 and at the full size are left out because they cut nothing.
    for (std::size_t i = 1; i < stream.size(); ++i)
        splits.push_back({i});
    for (const auto& split : splits) {
        Collected c = Assemble(stream, split);
        ASSERT_EQ(c.requests.size(), 3u);
        EXPECT_EQ(c.requests[0], "getfile,a.txt,http://h/");
        EXPECT_EQ(c.requests[1], "delfile,b");
        EXPECT_EQ(c.requests[2], "x");
    }
    // One size per byte of the stream, so no call to `Feed` is ever offered more than one byte.
    std::vector<std::size_t> bytewise(stream.size(), 1);
    EXPECT_EQ(Assemble(stream, bytewise).requests.size(), 3u);
}

TEST(FrameAssembler, LengthLimits) {
    struct Case {
        // Signed, so that negative lengths can be put into the header. `requests` counts only the
        // frame with this length, not the one that follows it.
        int32_t length;
        FrameEventKind end;
        std::size_t requests;
    };
    for (Case c : {Case{1024, FrameEventKind::kNone, 1}, Case{1025, FrameEventKind::kBadLength, 0},
                   Case{0, FrameEventKind::kZeroLength, 0}, Case{-1, FrameEventKind::kBadLength, 0},
                   Case{INT32_MIN, FrameEventKind::kBadLength, 0}}) {
        std::string stream(4, '\0');
        std::memcpy(stream.data(), &c.length, 4);
        // A negative length has no text to send, and the cast would turn it into a huge size.
        // Length 1025 does get all its bytes, so it is refused for its length and not for missing
        // data.
        if (c.length > 0)
            stream += std::string(static_cast<std::size_t>(c.length), 'z');
        // A second, valid frame shows whether reading went on: length 1024 must give two requests,
        // while any length that ends the connection must give none, although this frame is intact.
        stream += Frame("after");
        Collected got = Assemble(stream, {});
        EXPECT_EQ(got.end, c.end) << c.length;
        EXPECT_EQ(got.requests.size(), c.requests + (c.end == FrameEventKind::kNone ? 1 : 0)) << c.length;
    }
}

TEST(FrameAssembler, PolicyRequestOnlyAsFirstHeader) {
    // The size is given because the NUL belongs to the request: 22 characters and the NUL make 23.
    // Without it the string would stop before the NUL.
    const std::string policy("<policy-file-request/>\0", 23);
    // Coalesced with the first frame, or sent in its own write: the policy tail is
    // dropped through its NUL and the frame that follows is intact.
    for (std::vector<std::size_t> split : {std::vector<std::size_t>{}, {23}, {4, 19}, {2, 2, 19}}) {
        // The cuts put everything in one piece, the policy request in its own write, a break right
        // after the four bytes "<pol" that take the place of a length, and a break in the middle
        // of those four.
        Collected c = Assemble(policy + Frame("getfile,a,b"), split);
        EXPECT_EQ(c.policies, 1);
        ASSERT_EQ(c.requests.size(), 1u);
        EXPECT_EQ(c.requests[0], "getfile,a,b");
    }
    // Later on a connection "<pol" is just a (too large) length.
    Collected late = Assemble(Frame("x") + policy, {});
    // Read as a little-endian length, "<pol" is 0x6C6F703C, about 1.8 thousand million and far
    // above the limit of 1024.
    EXPECT_EQ(late.policies, 0);
    EXPECT_EQ(late.end, FrameEventKind::kBadLength);
}

TEST(FrameAssembler, EndedAssemblerConsumesNothing) {
    FrameAssembler a;
    std::string zero(4, '\0');
    FrameEvent e;
    // The header that ends the connection still counts as consumed: all 4 bytes are taken in the
    // call that reports it.
    EXPECT_EQ(a.Feed(reinterpret_cast<const uint8_t*>(zero.data()), 4, e), 4u);
    EXPECT_EQ(e.kind, FrameEventKind::kZeroLength);
    EXPECT_TRUE(a.Ended());
    std::string more = Frame("x");
    // `Assemble` stops at the first ending event and never gets this far, so `Feed` is called
    // directly. The same `e` is passed again to show that it is reset and does not keep the
    // earlier `kZeroLength`.
    EXPECT_EQ(a.Feed(reinterpret_cast<const uint8_t*>(more.data()), more.size(), e), 0u);
    EXPECT_EQ(e.kind, FrameEventKind::kNone);
}

TEST(ReplyFrame, MatchesTheDocumentedBytes) {
    // Two bytes of key length, the key, four bytes of data length, low byte first: 2 + 5 + 4 = 11.
    // The literal is split because a hex escape takes every hex digit after it, and "\x00a" would
    // be a single character; the size is given because of the NULs.
    std::string expected("\x05\x00"
                         "a.txt"
                         "\x03\x00\x00\x00",
                         11);
    EXPECT_EQ(ReplyHead("a.txt", 3), expected);
    // A failure has the form of an ordinary reply whose data is the single byte 0xFF, so a client
    // needs no second parser: 11 bytes of head and one of data.
    EXPECT_EQ(FailureReply("a.txt"), std::string("\x05\x00"
                                                 "a.txt"
                                                 "\x01\x00\x00\x00\xFF",
                                                 12));
    // The closing NUL is part of the text and counts among the 162 bytes.
    EXPECT_EQ(PolicyText().size(), 162u);
    EXPECT_EQ(PolicyText().back(), '\0');
}

TEST(RequestText, FieldsAndUtf8) {
    // Empty fields are kept, so there is one field more than there are commas: "a,,b" has three,
    // "x," has two, and the empty text has one empty field.
    EXPECT_EQ(SplitFields("getfile,a,b").size(), 3u);
    EXPECT_EQ(SplitFields("a,,b").size(), 3u);
    EXPECT_EQ(SplitFields("").size(), 1u);
    EXPECT_EQ(SplitFields("x,").size(), 2u);
    EXPECT_EQ(DecodeUtf8Lossy("资源/a.txt"), "资源/a.txt");
    // A byte that cannot be UTF-8 becomes U+FFFD (EF BF BD) and its neighbours stay. The literal
    // is split because "b" is a hex digit and would join the escape.
    EXPECT_EQ(DecodeUtf8Lossy(std::string("a\xFF"
                                          "b",
                                          3)),
              "a\xEF\xBF\xBD"
              "b");
    // The first two bytes of a three-byte character: each stray byte gets its own replacement, not
    // one for the cut character.
    EXPECT_EQ(DecodeUtf8Lossy(std::string("\xE8\xB5", 2)), "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(AsciiLower("Res/A.TXT"), "res/a.txt");
}

class PathRule : public ::testing::Test {
protected:
    // Declared first because the two paths below are built from it, and members are initialised in
    // the order of declaration.
    quorvane::test::HelperHome temp_;
    std::filesystem::path game_ = temp_.Path() / "game";
    std::filesystem::path outside_ = temp_.Path() / "outside";
    void SetUp() override {
        std::filesystem::create_directories(game_ / "sub");
        quorvane::test::PlantEscapes(game_, outside_);
        quorvane::test::WriteFileMakingFolders(game_ / "sub" / "in.txt", "i");
        // A link that stays inside the root. It shows that links are judged by where they lead and
        // not refused for being links.
        std::filesystem::create_directory_symlink(game_ / "sub", game_ / "linkin");
    }
};

TEST_F(PathRule, InsideIsAcceptedEscapesAreRefused) {
    CacheRoot dir(game_);
    // `Relative` judges the name alone; `Resolve` also follows the links on disk, so a path can
    // pass the first and fail the second.
    struct Case {
        std::string path;
        bool lexicalOk;
        bool resolvedOk;
    };
    // "new/dir/file.bin" does not exist and must still pass, since a path may name a file yet to
    // be made. The name with a NUL fails although its first part is valid: system calls stop at
    // the NUL and would open something other than the name that was checked.
    std::vector<Case> cases = {
        {"sub/in.txt", true, true},
        {"./sub/../sub/in.txt", true, true},
        {"new/dir/file.bin", true, true},
        {(game_ / "sub/in.txt").string(), true, true},
        {"linkin/in.txt", true, true},
        {"", false, false},
        {std::string("sub/in.txt\0/x", 13), false, false},
    };
    // None of these may resolve. "../qt.conf" already fails by its name, while
    // "linkout/secret.txt" looks fine to `Relative` and is only caught by `Resolve`.
    for (const auto& hostile : quorvane::test::HostilePaths(game_, outside_))
        cases.push_back({hostile.path, hostile.lexicallyInside, false});
    for (const auto& c : cases) {
        EXPECT_EQ(dir.Relative(c.path).has_value(), c.lexicalOk) << c.path;
        EXPECT_EQ(dir.Resolve(c.path).has_value(), c.resolvedOk) << c.path;
    }
    // The expected path starts from the canonical root, because the temporary directory may itself
    // be reached through a link.
    EXPECT_EQ(*dir.Resolve("sub/./in.txt"), std::filesystem::canonical(game_) / "sub/in.txt");
    // The relative form is what gets opened: plain names as they are, anything else normalised.
    std::vector<std::pair<std::string, std::string>> forms = {
        {"sub/in.txt", "sub/in.txt"},          {"a/.../b..", "a/.../b.."},
        {"./sub/../sub/in.txt", "sub/in.txt"}, {"sub//in.txt", "sub/in.txt"},
        {"sub/./in.txt", "sub/in.txt"},        {(game_ / "sub/in.txt").string(), "sub/in.txt"},
    };
    // Only a component that is exactly "." or ".." has a meaning; "..." and "b.." are ordinary
    // names and come through unchanged.
    for (const auto& [in, out] : forms)
        EXPECT_EQ(dir.Relative(in)->string(), out) << in;
}

TEST(ContentHosts, OnlyTheNamedHostsAndPortsOverHttpOrHttps) {
    ContentHosts hosts;
    ASSERT_TRUE(hosts.Add("res.example.com"));
    ASSERT_TRUE(hosts.Add("127.0.0.1:18080"));
    for (const char* bad : {"", ":80", "a b", "user@host", "host:", "host:0", "host:65536", "[::1]", "host/x",
                            ".host", "host:8x"})
        EXPECT_FALSE(ContentHosts().Add(bad)) << bad;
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
        EXPECT_EQ(hosts.Allows(c.url), c.allowed) << c.url;
    EXPECT_FALSE(ContentHosts().Allows("http://res.example.com/a")) << "no host named: nothing allowed";
}

TEST(CachePolicy, VersionsCompareWithoutCase) {
    std::string server = "0cc175b9c0f1b6a831c399e269772661";
    std::string upper = "0CC175B9C0F1B6A831C399E269772661";
    std::string other = "900150983cd24fb0d6963f7d28e17f72";
    EXPECT_TRUE(SameVersion(server, upper));
    EXPECT_FALSE(SameVersion(server, other));
    // The lengths must agree too: a common beginning is not a match.
    EXPECT_FALSE(SameVersion("abc", "abcd"));
    // The arguments are whether the lists are loaded, the server's version and the local one; a
    // null pointer means the list has no entry for the file.
    EXPECT_FALSE(NeedsDownload(false, &server, nullptr)); // lists not loaded
    EXPECT_FALSE(NeedsDownload(true, nullptr, &other));   // not listed by the server
    EXPECT_TRUE(NeedsDownload(true, &server, nullptr));   // listed, not cached locally
    EXPECT_FALSE(NeedsDownload(true, &server, &upper));
    EXPECT_TRUE(NeedsDownload(true, &server, &other));
}

TEST(CachePolicy, WhatBecomesOfACachedCopy) {
    struct Case {
        bool readOk;
        uint64_t firstRead;
        CopyUse use;
    };
    // A failed read decides first, whatever number of bytes came with it. The limit itself is
    // still sent inline, and one byte beyond it is enough to choose streaming.
    const Case cases[] = {
        {false, 0, CopyUse::kFail},
        {false, 100, CopyUse::kFail},
        {true, 0, CopyUse::kRefetch}, // an empty copy is a damaged one
        {true, 1, CopyUse::kInline},
        {true, kInlineFileLimit, CopyUse::kInline},
        {true, kInlineFileLimit + 1, CopyUse::kStream},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UseOfCachedCopy(c.readOk, c.firstRead), c.use) << c.readOk << " " << c.firstRead;
    EXPECT_TRUE(Streamable(true, INT32_MAX));
    EXPECT_FALSE(Streamable(true, uint64_t(INT32_MAX) + 1)); // the reply's length field is 31 bits
    EXPECT_FALSE(Streamable(false, 100));
}

TEST(CachePolicy, DownloadKeyLeavesOutTheContentBase) {
    struct Case {
        std::string url, base, key;
    };
    // An empty base must remove nothing. In the last case both occurrences go, which leaves "x/"
    // and "y".
    const Case cases[] = {
        {"http://cdn/v1/res/a.swf", "http://cdn/v1/", "res/a.swf"},
        {"http://cdn/v1/res/a.swf", "", "http://cdn/v1/res/a.swf"}, // no base known yet
        {"http://other/res/a.swf", "http://cdn/v1/", "http://other/res/a.swf"},
        {"http://cdn/v1/x/http://cdn/v1/y", "http://cdn/v1/", "x/y"}, // every occurrence
    };
    for (const auto& c : cases)
        EXPECT_EQ(StoreKeyFor(c.url, c.base), c.key) << c.url;
}

// Builds the uncompressed list by hand, so that the tests can hold what a map cannot, such as the
// same key twice. {"a", "1"} becomes 01 'a' 01 '1'. Lengths are cut to one byte, so keys and
// values must stay below 256 bytes.
std::string PlainEntries(const std::vector<std::pair<std::string, std::string>>& entries) {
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
    // Starts at a value that cannot be right, so the 0 below proves that the count was written.
    std::size_t skipped = 99;
    std::string compressed = DeflateList(SerializeListEntries(entries, &skipped));
    EXPECT_EQ(skipped, 0u);
    Md5Map back;
    std::string error;
    ASSERT_TRUE(ReadList(compressed, back, error)) << error;
    // Checked before the lookups, because `back[k]` adds an empty entry for a missing key and
    // would hide the loss of the entry {"", ""}.
    EXPECT_EQ(back.size(), entries.size());
    for (auto& [k, v] : entries)
        EXPECT_EQ(back[k], v);

    // 256 bytes and more cannot be written with one length byte: left out, the rest
    // still reads back.
    entries[std::string(256, 'x')] = "v";
    // Here the value is too long, above it was the key; either way the whole entry is dropped. Six
    // entries go in, two are skipped and the first four come back.
    entries["y"] = std::string(300, 'w');
    ASSERT_TRUE(ReadList(DeflateList(SerializeListEntries(entries, &skipped)), back, error)) << error;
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
    // Cutting the last 3 bytes from this stream leaves the compressed data whole but breaks the
    // 4-byte checksum that ends a zlib stream.
    std::string good = DeflateList(PlainEntries({{"a", "1"}, {"b", "2"}}));
    // The cut-off value announces 5 bytes and has 2; the cut-off key announces 9 and has 2. A
    // whole entry stands before the cut-off value, so the empty map expected below shows that
    // nothing read before the error is kept.
    std::vector<Case> cases = {
        {"duplicate key", DeflateList(PlainEntries({{"a", "1"}, {"a", "2"}}))},
        {"cut-off value", DeflateList(PlainEntries({{"a", "1"}}) + std::string("\x01"
                                                                               "b\x05"
                                                                               "12",
                                                                               5))},
        {"cut-off key", DeflateList(std::string("\x09"
                                                "ab",
                                                3))},
        {"truncated stream", good.substr(0, good.size() - 3)},
        {"not zlib", "plain text, not a zlib stream"},
        {"empty input", ""},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(ReadList(c.compressed, map, error)) << c.what;
        EXPECT_TRUE(map.empty()) << c.what;
    }
    // Compressing nothing still gives a real zlib stream, unlike the "empty input" case, which has
    // no bytes at all.
    EXPECT_TRUE(ReadList(DeflateList(""), map, error)); // no entries is a valid list
    EXPECT_TRUE(map.empty());
}

TEST(ListFormat, InflationIsBounded) {
    // 70 MiB of zeros compress to well under 1 MiB: refused without inflating it all.
    std::string zeros(1 << 20, '\0');
    // Zeroed because `deflateInit` reads the allocator fields, and null there selects zlib's own
    // allocator.
    z_stream zs{};
    deflateInit(&zs, 1);
    std::string bomb(1 << 20, '\0');
    zs.next_out = reinterpret_cast<Bytef*>(bomb.data());
    zs.avail_out = static_cast<uInt>(bomb.size());
    for (int i = 0; i < 70; ++i) {
        // `deflate` moves `next_in` forward and counts `avail_in` down, so both are set again to
        // send the same block of zeros. Only the last of the 70 rounds finishes the stream.
        zs.next_in = reinterpret_cast<Bytef*>(zeros.data());
        zs.avail_in = static_cast<uInt>(zeros.size());
        deflate(&zs, i == 69 ? Z_FINISH : Z_NO_FLUSH);
    }
    // `avail_out` is the space left over, so the rest of the buffer is the stream.
    bomb.resize(bomb.size() - zs.avail_out);
    deflateEnd(&zs);
    std::string plain, error;
    EXPECT_FALSE(InflateList(bomb, plain, error));
    // The message tells the size limit from a damaged stream, which would fail as well. `plain`
    // must be empty even though part of the data may have been inflated by then.
    EXPECT_NE(error.find("larger"), std::string::npos);
    EXPECT_TRUE(plain.empty());
}

TEST(CommandLine, Ports) {
    struct Case {
        std::vector<const char*> args;
        bool ok;
        uint16_t client, policy;
    };
    // The ports only count as a pair: a single one is ignored and both defaults stay, and
    // arguments after the second are ignored too. Once there are two, each must be a plain number
    // from 1 to 65535; a sign, a leading space, a trailing letter or an overflow is an error and
    // does not fall back to the defaults.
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
        PortArguments p = ParsePortArguments(static_cast<int>(c.args.size()), c.args.data());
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
    // The ports stand between switches on purpose: they are found by their order among the
    // arguments without dashes. Switches that may be repeated keep all their values in the order
    // given.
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
    HelperArguments a = ParseHelperArguments(static_cast<int>(args.size()), args.data());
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
    EXPECT_EQ(a.tuning.largeFileSend, LargeFileSend::kFromPageCache);

    // Switches alone leave the default ports.
    std::vector<const char*> only = {"zorhelper", "--ws-secret-fd=3"};
    a = ParseHelperArguments(2, only.data());
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.ports.clientPort, 8485);

    // Covers missing and empty values, zero where a time or process id is needed, descriptor 1
    // (standard output) for the secret, a host that `ContentHosts` refuses, and unknown switches,
    // which are errors and not skipped.
    for (const char* bad :
         {"--ws-secret-fd=", "--ws-secret-fd=1", "--ws-secret-fd=x", "--ws-origin=", "--test-idle-exit-ms=0",
          "--unknown=1", "--ws-origin", "--content-host=a@b", "--content-host=", "--owned-name=zorhelper.exe",
          "--launcher-pid=0", "--launcher-pid=x", "--test-silence-ms=0", "--test-large-file-send=fast"}) {
        std::vector<const char*> b = {"zorhelper", bad};
        a = ParseHelperArguments(2, b.data());
        EXPECT_FALSE(a.ok) << bad;
        EXPECT_FALSE(a.error.empty()) << bad;
    }
}

TEST(ListFormat, EntryCountIsLimited) {
    std::string plain;
    // The `<=` makes one entry more than the limit. The keys all differ, so the list cannot be
    // refused as a duplicate instead; entry 10 is 02 '1' '0' 00, with an empty value.
    for (std::size_t i = 0; i <= kMaxListEntries; ++i) {
        std::string key = std::to_string(i);
        plain += static_cast<char>(key.size());
        plain += key;
        plain += '\0';
    }
    Md5Map map;
    std::string error;
    // Parsed directly from the plain form, so the limit on inflated size plays no part and only
    // the entry count can be the cause.
    EXPECT_FALSE(ParseListEntries(plain, map, error));
    EXPECT_NE(error.find("more than"), std::string::npos) << error;
}

} // namespace
} // namespace quorvane::helper
