// Rules of the updater that need no network or window.
#include "client_updater/asset_package.h"
#include "client_updater/digest_text.h"
#include "client_updater/download_hosts.h"
#include "client_updater/download_queue.h"
#include "client_updater/invocation_args.h"
#include "client_updater/platform_params.h"
#include "client_updater/site_key_listings.h"
#include "client_updater/updater_texts.h"
#include "client_updater/version_check.h"
#include "support/temp_dir.h"
#include "tests/client_updater/updater_scene.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <zlib.h>

using namespace quorvane::updater;

namespace {

// Arguments count by position alone: index 0 is the platform address, index 2 turns the update
// check off, index 4 is the game name. What stands at index 1, at index 3 or past index 4 changes
// neither result.
TEST(UpdaterInvocationArgs, PositionsThatCount) {
    EXPECT_FALSE(ParseInvocationArgs({}));
    // An empty address refuses the whole call, however well the later positions are filled.
    EXPECT_FALSE(ParseInvocationArgs({"", "x", "nocheck"}));

    auto plain = ParseInvocationArgs({"http://p/a"});
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->platformAddress, "http://p/a");
    EXPECT_TRUE(plain->checkForUpdate);
    EXPECT_FALSE(plain->gameName);

    struct Case {
        std::vector<std::string> args;
        bool check;
        std::optional<std::string> game;
    };
    // The word must be exactly "nocheck" and at index 2: at index 1 or in capitals the check stays
    // on. The last case has six arguments, and the sixth does not disturb the game name "g".
    for (const Case& c :
         {Case{{"u", "x", "nocheck"}, false, {}}, Case{{"u", "nocheck"}, true, {}},
          Case{{"u", "x", "NOCHECK"}, true, {}}, Case{{"u", "x", "y", "z", "神话"}, true, "神话"},
          Case{{"u", "x", "nocheck", "z", "g", "extra"}, false, "g"}}) {
        auto parsed = ParseInvocationArgs(c.args);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->checkForUpdate, c.check) << c.args.size();
        EXPECT_EQ(parsed->gameName, c.game);
    }
}

TEST(UpdaterDigestText, DigestsAndCaseInsensitiveCompare) {
    EXPECT_EQ(Md5Hex(""), "d47674ac2c7e54972b55dccb0338e717");
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Only the length separates these two: SHA-256 gives 64 hex digits and MD5 gives 32, so an MD5
    // digest can't pass where a SHA-256 one is required.
    EXPECT_TRUE(IsSha256Text(Sha256Hex("")));
    EXPECT_FALSE(IsSha256Text(Md5Hex("")));
    EXPECT_EQ(Md5Hex("中"), "aed1dfbc31703955e64806b799b67645"); // over the UTF-8 bytes
    EXPECT_TRUE(DigestsEqual("D41D8CD98F00B204E9800998ECF8427E", "d47674ac2c7e54972b55dccb0338e717"));
    // An empty text matches no real digest, so a digest that could not be had never counts as a
    // match.
    EXPECT_FALSE(DigestsEqual("", "d47674ac2c7e54972b55dccb0338e717"));
    EXPECT_FALSE(DigestsEqual("d41d8cd98f00b204e9800998ecf8427f", "d47674ac2c7e54972b55dccb0338e717"));
}

// No interface list and an empty one give the same key, the MD5 of the four letters "null".
// Otherwise the first address alone is hashed, so the order of the list decides the key.
TEST(UpdaterMachineKey, FirstInterfaceOrNull) {
    const std::string nullKey = Md5Hex("null");
    EXPECT_EQ(PlatformKeyFor(std::nullopt), nullKey);
    EXPECT_EQ(PlatformKeyFor(std::vector<std::string>{}), nullKey);
    EXPECT_EQ(PlatformKeyFor(std::vector<std::string>{"52:54:00:12:34:56", "AA:BB:CC:DD:EE:FF"}),
              Md5Hex("52:54:00:12:34:56"));
}

TEST(UpdaterPlatformAddress, OnlyFirstMarkerReplacedAndStampAppendedUnchanged) {
    EXPECT_EQ(SubstituteMachineKey("http://p/a?cm={@cm}&b={@cm}", "K"), "http://p/a?cm=K&b={@cm}");
    EXPECT_EQ(SubstituteMachineKey("http://p/a", "K"), "http://p/a");
    // The stamp is joined with its own "?version=" without looking for an existing query, so an
    // address that already has "?x=1" ends up with two question marks.
    EXPECT_EQ(WithVersionStamp("http://p/a?x=1", 1700000000123), "http://p/a?x=1?version=1700000000123");
}

TEST(UpdaterPercentDecode, ComponentRules) {
    EXPECT_EQ(PercentDecode("%7B%22a%22%3A1%7D"), R"({"a":1})");
    // Unlike form decoding, a plus sign stays a plus; only %20 becomes a space.
    EXPECT_EQ(PercentDecode("a+b%20c"), "a+b c");
    EXPECT_EQ(PercentDecode("%E4%B8%AD%e6%96%87"), "中文");
    // A malformed escape gives no value at all rather than a partly decoded text: "%zz" has no hex
    // digits and "%4" ends one digit early.
    EXPECT_FALSE(PercentDecode("%zz"));
    EXPECT_FALSE(PercentDecode("abc%4"));
}

// Builds the platform's answer by pasting both parts in unescaped. `clientParam` therefore has to
// be percent-encoded, with no bare quote or backslash, and `extra` has to bring its own leading
// comma.
std::string Response(const std::string& clientParam,
                     const std::string& extra = R"(,"time":"99","sign":"S")") {
    return R"({"clientparam":")" + clientParam + "\"" + extra + "}";
}

TEST(UpdaterPlatformResponse, ClientParametersWithTimeAndSign) {
    auto result = ParsePlatformResponse(Response(
        "%7B%22agent%22%3A%22ag%22%2C%22wgver%22%3A12%2C%22cdn%22%3A%22http%3A%2F%2Fc%2Fx%22%2C%22k%22%3A%22"
        "%E4%B8%AD%22%7D"));
    ASSERT_TRUE(result.params) << result.error;
    const PlatformParams& p = *result.params;
    EXPECT_EQ(p.platformName, "ag");
    EXPECT_EQ(p.clientVersion, "12");
    EXPECT_EQ(p.clientUpdateUrl, "http://c/x/wd12");
    // Compared as text, so order and types count too: the decoded fields keep their places, wgver
    // stays a number, and the outer answer's time and sign are added at the end.
    EXPECT_EQ(p.clientParamJson,
              R"({"agent":"ag","wgver":12,"cdn":"http://c/x","k":"中","time":"99","sign":"S"})");
}

// `decoded` marks how far parsing came. The first three answers hold no clientparam to decode and
// "%zz" fails in decoding; "a=b" (not JSON), "[1]" (not an object) and an object with only the
// agent fail afterwards, so their decoded text is still handed back.
TEST(UpdaterPlatformResponse, BadParametersKeepWhatCanBeLogged) {
    struct Case {
        std::string text;
        bool decoded;
    };
    for (const Case& c :
         {Case{"not json", false}, Case{"[1,2]", false}, Case{R"({"time":"1"})", false},
          Case{Response("%zz"), false}, Case{Response("a%3Db"), true}, Case{Response("%5B1%5D"), true},
          Case{Response("%7B%22agent%22%3A%22ag%22%7D"), true}}) {
        auto result = ParsePlatformResponse(c.text);
        EXPECT_FALSE(result.params) << c.text;
        EXPECT_FALSE(result.error.empty());
        EXPECT_EQ(result.decodedClientParam.has_value(), c.decoded) << c.text;
    }
}

// The site's key listings lie beside the launcher's manifest, one folder above the client's.
TEST(UpdaterSiteKeyListings, OneFolderAboveTheClientsBesideTheLauncher) {
    // The last folder of the client's address gives way to "launcher/keys/", after a closing slash
    // and a query are dropped: "/game/client" becomes "/game/launcher/keys/". A bare host has no
    // folder to give up and gets the path at its root.
    const struct {
        const char* cdn;
        const char* folder;
    } cases[] = {
        {"https://cdn.example.org/client", "https://cdn.example.org/launcher/keys/"},
        {"https://cdn.example.org/client/", "https://cdn.example.org/launcher/keys/"},
        {"https://cdn.example.org/game/client", "https://cdn.example.org/game/launcher/keys/"},
        {"https://cdn.example.org", "https://cdn.example.org/launcher/keys/"},
        {"https://cdn.example.org/", "https://cdn.example.org/launcher/keys/"},
        {"http://127.0.0.1:8080/client?x=1", "http://127.0.0.1:8080/launcher/keys/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SiteKeyListingsFolder(c.cdn), c.folder) << c.cdn;
}

TEST(UpdaterRedaction, SignNeverReachesTheLog) {
    // The value holds an escaped quote. Stopping at it would leave "def" in the log, so the mask
    // has to run to the real closing quote; the spaces around the colon are kept.
    EXPECT_EQ(RedactSecrets(R"({"a":"1","sign" : "abc\"def","time":"2"})"),
              R"({"a":"1","sign" : "***","time":"2"})");
    EXPECT_EQ(RedactSecrets("http://p/a?x=1&sign=abc&y=2"), "http://p/a?x=1&sign=***&y=2");
    EXPECT_EQ(RedactSecrets("clientparam=%7B%22sign%22%3A%22abc%22%7D"),
              "clientparam=%7B%22sign%22%3A%22***%22%7D");
    // Only the whole name "sign" is masked; names that merely contain it keep their values.
    EXPECT_EQ(RedactSecrets(R"({"signature":"keep","design":"keep"})"),
              R"({"signature":"keep","design":"keep"})");
}

TEST(UpdaterVersionFile, ParseAndCompare) {
    const std::string a(64, 'a'), b(64, 'b'), upperA(64, 'A');
    auto remote = ParseVersionFile(R"({"version":"7.0.1","wgver":"7","exe_sha256":")" + upperA +
                                   R"(","swf_sha256":")" + b + R"("})");
    ASSERT_TRUE(remote);
    EXPECT_EQ(remote->version, "7.0.1");
    EXPECT_EQ(remote->wgver, "7");
    // The file gives the exe digest in capitals and the local one is in small letters, yet nothing
    // differs: a difference in case must not cause a download.
    auto same = CompareVersions(*remote, a, b);
    EXPECT_FALSE(same.Any());
    // Empty local digests count as different, so both files are reported as needing an update.
    auto missingExe = CompareVersions(*remote, "", "");
    EXPECT_TRUE(missingExe.exeDiffers);
    EXPECT_TRUE(missingExe.swfDiffers);
    auto swfOnly = CompareVersions(*remote, a, a);
    EXPECT_FALSE(swfOnly.exeDiffers);
    EXPECT_TRUE(swfOnly.swfDiffers);

    auto file = [&](const std::string& version, const std::string& exe) {
        return R"({"version":")" + version + R"(","wgver":"7","exe_sha256":")" + exe + R"(","swf_sha256":")" +
               b + R"("})";
    };
    // Each text breaks one rule: no JSON object, fields missing, a version that is not numeric or
    // is empty, an exe digest of 32 digits or with a "g" in it, and a version given as a number
    // instead of a string.
    for (const std::string& bad : {std::string(), std::string("exe=1"), std::string("[]"),
                                   std::string(R"({"exe":"a","swf":"b"})"), file("7.x", a), file("", a),
                                   file("7.0", std::string(32, 'a')), file("7.0", std::string(63, 'a') + "g"),
                                   std::string(R"({"version":7,"wgver":"7","exe_sha256":")" + a +
                                               R"(","swf_sha256":")" + b + R"("})")})
        EXPECT_FALSE(ParseVersionFile(bad)) << bad;
}

// Mirrors ride in the version file as a field older updaters read past; a damaged list refuses
// the file, as any damaged field does.
TEST(UpdaterVersionFile, MirrorsAreDownloadHostsInOrder) {
    const std::string digests = R"("exe_sha256":")" + std::string(64, 'a') + R"(","swf_sha256":")" +
                                std::string(64, 'b') + R"(")";
    // `mirrors` goes in right after the digests and brings its own comma, so an empty string gives
    // a file without the field, which is valid and means no mirrors.
    const auto parse = [&](const std::string& mirrors, std::string* error = nullptr) {
        return ParseVersionFile(R"({"version":"7.0","wgver":"7",)" + digests + mirrors + "}", error);
    };
    ASSERT_TRUE(parse(""));
    EXPECT_TRUE(parse("")->mirrors.empty());
    const auto named = parse(R"(,"mirrors":["https://m1.example.org","http://m2.example.org:8080/cdn"])");
    ASSERT_TRUE(named);
    EXPECT_EQ(named->mirrors, (std::vector<std::string>{"https://m1.example.org", "http://m2.example.org:8080/cdn"}));
    // In turn: not a list, an entry that is not a string, a scheme other than http or https, an
    // address with a query, and one without a scheme.
    for (const char* bad : {R"(,"mirrors":"https://m1.example.org")", R"(,"mirrors":[1])",
                            R"(,"mirrors":["ftp://m1.example.org"])", R"(,"mirrors":["https://m1.example.org/?a"])",
                            R"(,"mirrors":["m1.example.org"])"}) {
        std::string error;
        EXPECT_FALSE(parse(bad, &error)) << bad;
        EXPECT_NE(error.find("mirror"), std::string::npos) << error;
    }
}

TEST(UpdaterDownloadHosts, OwnHostFirstEachOnceAddressesOnEach) {
    // Four names come to three hosts: the version file's own host goes first, reduced to its
    // origin, and its repeat among the mirrors is dropped. The closing slash of "/copy/" goes too,
    // so joining a path gives no double slash.
    DownloadHosts hosts("https://cdn.example.org/client/wd7",
                        {"https://m1.example.org/copy/", "https://cdn.example.org", "http://m2.example.org:81"});
    ASSERT_EQ(hosts.Count(), 3u);
    EXPECT_EQ(hosts.Host(0), "https://cdn.example.org");
    EXPECT_EQ(hosts.Host(1), "https://m1.example.org/copy");
    EXPECT_TRUE(hosts.IsLast(2));
    EXPECT_FALSE(hosts.IsLast(1));
    const std::string url = "https://cdn.example.org/client/wd7/Rwp%20Client.exe?version=1";
    EXPECT_EQ(hosts.AddressOn(url, 0), url);
    // Only the origin is exchanged; path, escapes and query stay as they are, and a mirror's own
    // folder goes in front of the path.
    EXPECT_EQ(hosts.AddressOn(url, 1), "https://m1.example.org/copy/client/wd7/Rwp%20Client.exe?version=1");
    EXPECT_EQ(hosts.AddressOn(url, 2), "http://m2.example.org:81/client/wd7/Rwp%20Client.exe?version=1");
    hosts.CountFailure(0);
    hosts.CountFailure(2);
    hosts.CountFailure(2);
    EXPECT_EQ(hosts.Summary(), "download hosts: https://cdn.example.org 1 failed, https://m1.example.org/copy 0 "
                               "failed, http://m2.example.org:81 2 failed");
    // With a single host there is nothing to compare, so the summary is empty.
    EXPECT_EQ(DownloadHosts("https://cdn.example.org/client/wd7", {}).Summary(), "");
}

TEST(UpdaterDownloadQueue, WeightedRatioRetriesAndFailures) {
    DownloadQueue queue;
    auto a = queue.Add("http://c/a");
    // The weights are 1 by default and 3 here, so each ratio below is divided by 4. Half of `a`
    // alone gives 0.5 / 4 = 0.125; a quarter of `b` adds 0.75 / 4, making 0.3125.
    auto b = queue.Add("http://c/b", 3.0);
    ASSERT_TRUE(queue.BeginTry(a));
    ASSERT_TRUE(queue.BeginTry(b));
    EXPECT_DOUBLE_EQ(queue.WeightedRatio(), 0.0);
    queue.Progress(a, 50, 100);
    queue.Progress(b, 10, -1); // size unknown: counts as nothing yet
    EXPECT_DOUBLE_EQ(queue.WeightedRatio(), 0.5 / 4);
    queue.Progress(b, 25, 100);
    EXPECT_DOUBLE_EQ(queue.WeightedRatio(), (0.5 + 3 * 0.25) / 4);
    queue.Complete(a, "client/a.download", 100);
    EXPECT_DOUBLE_EQ(queue.WeightedRatio(), (1 + 3 * 0.25) / 4);
    EXPECT_FALSE(queue.Settled());

    // The first try of `b` began above, so this loop uses up the rest: each failure but the last
    // returns true and allows another BeginTry. The failure after the loop is number kMaxTries,
    // and from then on both calls return false.
    for (int attempt = 1; attempt < DownloadQueue::kMaxTries; ++attempt) {
        EXPECT_TRUE(queue.Fail(b)) << attempt;
        EXPECT_TRUE(queue.BeginTry(b));
    }
    EXPECT_FALSE(queue.Fail(b));
    EXPECT_FALSE(queue.BeginTry(b));
    // Settled means that no item has anything left to do, not that all succeeded: `a` is complete
    // and `b` has failed for good, which only FailedUrls tells.
    EXPECT_TRUE(queue.Settled());
    EXPECT_EQ(queue.FailedUrls(), std::vector<std::string>{"http://c/b"});
    EXPECT_EQ(queue.ItemAt(a).file, "client/a.download");
}

TEST(UpdaterDownloadQueue, BarMaskNeverWiderThanTheBar) {
    EXPECT_EQ(BarMaskWidth(0.0, 314), 0);
    EXPECT_EQ(BarMaskWidth(0.5, 314), 157);
    EXPECT_EQ(BarMaskWidth(1.0, 314), 314);
    EXPECT_EQ(BarMaskWidth(1.7, 314), 314);
    EXPECT_EQ(BarMaskWidth(-0.2, 314), 0);
    // NaN passes through ordinary comparisons as false, and converting it to an int is undefined,
    // so it needs its own answer: an empty bar.
    EXPECT_EQ(BarMaskWidth(std::nan(""), 314), 0);
}

TEST(UpdaterTexts, ComposedTexts) {
    EXPECT_EQ(texts::FoundNewVersionText(false, true), "发现服务器有新的版本 swf,启动下载");
    EXPECT_EQ(texts::FoundNewVersionText(true, true), "发现服务器有新的版本 exe swf,启动下载");
    EXPECT_EQ(texts::DownloadErrorText({"http://a?version=1", "http://b?version=1"}),
              "更新主程序过程中出现错误，请重新尝试！\r\n原因：http://a?version=1\r\nhttp://b?version=1\r\n");
    EXPECT_EQ(texts::SwfMismatchLog("aa", "bb"), "更新文件 SWF 验证不匹配 本地swfSHA256:aa 远程SwfSHA256:bb");
}

// Lays out a package: the four letters "QVUP", one version byte, the unpacked length in four bytes
// with the highest first, then the zlib stream. A payload of 11 bytes gives the length bytes 0, 0,
// 0, 11.
std::string PackageOf(const std::string& payload, unsigned char version = 1) {
    uLongf size = compressBound(payload.size());
    std::string compressed(size, '\0');
    compress(reinterpret_cast<Bytef*>(compressed.data()), &size,
             reinterpret_cast<const Bytef*>(payload.data()), payload.size());
    // compressBound gives only an upper limit; compress then sets `size` to the real length, and
    // without the cut the package would end in stray zero bytes.
    compressed.resize(size);
    std::string header = "QVUP";
    header += static_cast<char>(version);
    for (int shift : {24, 16, 8, 0})
        header += static_cast<char>((payload.size() >> shift) & 0xFF);
    return header + compressed;
}

TEST(UpdaterAssetPackage, CommittedPackageHoldsBothPictures) {
    auto bytes = quorvane::test::ReadFile(quorvane::test::SourceFile("client_updater/assets/update.swf"));
    auto entries = ParseAssetPackage(bytes);
    ASSERT_TRUE(entries);
    for (const char* name : {kAssetBackground, kAssetBar}) {
        ASSERT_TRUE(entries->count(name)) << name;
        // These eight bytes are the signature that opens every PNG file.
        EXPECT_EQ(entries->at(name).substr(0, 8), "\x89PNG\r\n\x1a\n");
    }
}

TEST(UpdaterAssetPackage, DamageIsDetected) {
    // One entry: a two-byte name length (3), "bar", a four-byte data length (2), "xy", 11 bytes in
    // all. The count is passed explicitly because the text starts with a zero byte, where a plain
    // C string would end.
    const std::string entry = std::string("\0\3bar\0\0\0\2xy", 11);
    auto good = PackageOf(entry);
    auto parsed = ParseAssetPackage(good);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->at("bar"), "xy");

    std::string flipped = good;
    // A zlib stream ends in a four-byte checksum, so the sixth byte from the end lies in the
    // compressed data itself.
    flipped[flipped.size() - 6] ^= 0x55;
    std::string wrongLength = good;
    // Index 8 is the lowest byte of the unpacked length, which now claims 12 bytes where 11 come
    // out.
    wrongLength[8] = static_cast<char>(wrongLength[8] + 1);
    // The cuts fall inside the nine-byte header and inside the closing checksum. The last two
    // packages unpack without error but hold broken entries: one promises two data bytes and has
    // none, the other ends within the name length.
    for (const std::string& bad :
         {std::string(), good.substr(0, 8), good.substr(0, good.size() - 3), "XVUP" + good.substr(4), flipped,
          wrongLength, PackageOf(entry, 2), PackageOf(entry.substr(0, 9)), PackageOf(std::string("\0", 1))}) {
        std::string why;
        EXPECT_FALSE(ParseAssetPackage(bad, &why)) << bad.size();
        EXPECT_FALSE(why.empty());
    }
}

} // namespace
