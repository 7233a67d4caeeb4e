// What quorvane-publish writes, read back by the real readers: the launcher's manifest parser and
// CRC-32, the resource helper's list reader, the client updater's platform and version readers.
#include "base/ascii_case.h"
#include "client_updater/digest_text.h"
#include "client_updater/platform_params.h"
#include "client_updater/version_check.h"
#include "publish/run_program.h"
#include "resource_helper/md5_list_format.h"
#include "signing/detached_signature.h"
#include "signing/key_files.h"
#include "support/listing_signatures.h"
#include "support/temp_dir.h"
#include "update/crc32.h"
#include "update/manifest.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace quorvane;
using namespace quorvane::test;

namespace {

class PublishRoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = RunPublish({"keygen", "--private", keyFile()}, dir.path());
        ASSERT_EQ(made.exitCode, 0) << made.err;
        auto key = signing::PublicKey::FromText(made.out);
        ASSERT_TRUE(key) << made.out;
        publicKey = key->Text();
        ASSERT_EQ(signing::ReadPrivateKeyFile(keyFile())->Public().Text(), publicKey);
    }
    std::string keyFile() const { return dir.file("release.pem"); }
    ProgramRun publish(std::vector<std::string> args) { return RunPublish(std::move(args), dir.path()); }
    std::string out(const std::string& name) const { return dir.file("out/" + name); }

    TempDir dir;
    std::string publicKey;
};

TEST_F(PublishRoundTrip, LauncherManifestReadsBackThroughTheLaunchersParser) {
    std::string program = "\x7f"
                          "ELF launcher build 1.0.9";
    program += std::string(5000, '\x90');
    WriteFile(dir.file("quorvane-new"), program);
    auto run = publish({"launcher", "--program", dir.file("quorvane-new"), "--version", "1.0.9.0", "--url",
                        "http://127.0.0.1:18080/zorloginexeweb/download/quorvane", "--mode", "2",
                        "--server-info", "http://127.0.0.1:18080/serverinfo.php?zoneid=%s", "--released",
                        "2024-03-04T05:06:07Z", "--key", keyFile(), "--out", dir.file("out")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;

    const std::string body = ReadFile(out("loginver.html"));
    Manifest manifest = ParseManifest(body);
    ASSERT_TRUE(manifest.wellFormed()) << body;
    ASSERT_EQ(manifest.pieces.size(), 6u) << body;
    EXPECT_EQ(manifest.pieces[0], "1.0.9.0");
    std::uint32_t crc = 0;
    ASSERT_TRUE(Crc32OfFile(dir.file("quorvane-new"), crc));
    EXPECT_EQ(LowerAscii(manifest.pieces[1]), ChecksumText(crc));
    EXPECT_EQ(ParseRestartMode(manifest.pieces[2]), 2);
    EXPECT_EQ(manifest.pieces[3], "http://127.0.0.1:18080/zorloginexeweb/download/quorvane");
    EXPECT_EQ(manifest.pieces[5], "http://127.0.0.1:18080/serverinfo.php?zoneid=%s");

    // The program lies beside the manifest under its download name; both carry signatures.
    EXPECT_EQ(ReadFile(out("quorvane")), program);
    auto key = signing::PublicKey::FromText(publicKey);
    std::string error;
    auto manifestSignature = signing::VerifyFileSignature(*key, out("loginver.html"), &error);
    ASSERT_TRUE(manifestSignature) << error;
    EXPECT_EQ(manifestSignature->releaseDate, "2024-03-04T05:06:07Z");
    EXPECT_TRUE(signing::VerifyFile(*key, out("quorvane"), &error)) << error;
    EXPECT_TRUE(signing::VerifySignatureText(*key, program, ReadFile(out("quorvane.sig"))));

    auto verified = publish({"verify", "launcher", "--dir", dir.file("out"), "--public-key", publicKey,
                             "--not-older-than", "1.0.8.0"});
    EXPECT_EQ(verified.exitCode, 0) << verified.err;
    EXPECT_NE(verified.out.find("1.0.9.0"), std::string::npos) << verified.out;
    EXPECT_NE(verified.out.find("released 2024-03-04T05:06:07Z"), std::string::npos) << verified.out;
}

TEST_F(PublishRoundTrip, LauncherWithoutServerInfoHasFourFieldsAndModeOne) {
    WriteFile(dir.file("q"), "program");
    auto run = publish({"launcher", "--program", dir.file("q"), "--version", "2.0", "--url",
                        "https://cdn.example/d/q", "--key", keyFile(), "--out", dir.file("out")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    Manifest manifest = ParseManifest(ReadFile(out("loginver.html")));
    ASSERT_EQ(manifest.pieces.size(), 4u);
    EXPECT_EQ(ParseRestartMode(manifest.pieces[2]), 1);
    EXPECT_TRUE(std::filesystem::exists(out("q.sig")));
}

// Each change after publishing is caught by `verify launcher`.
TEST_F(PublishRoundTrip, VerifyLauncherCatchesEveryTampering) {
    WriteFile(dir.file("q"), "program build 7");
    ASSERT_EQ(publish({"launcher", "--program", dir.file("q"), "--version", "1.0.9.0", "--url",
                       "http://h/d/q", "--key", keyFile(), "--out", dir.file("out")})
                  .exitCode,
              0);
    const std::string other = signing::PrivateKey::Generate()->Public().Text();
    struct Case {
        const char* name;
        std::function<void()> tamper;
        std::vector<std::string> extra;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"other key", [] {}, {"--public-key", other}, "signature does not match"},
        {"program changed",
         [&] { WriteFile(out("q"), "program build 8"); },
         {},
         "q.sig: signature does not match"},
        {"manifest changed",
         [&] { WriteFile(out("loginver.html"), ReadFile(out("loginver.html")) + "\n"); },
         {},
         "loginver.html.sig: signature does not match"},
        {"manifest signature missing",
         [&] { std::filesystem::remove(out("loginver.html.sig")); },
         {},
         "missing signature"},
        {"program signature missing",
         [&] { std::filesystem::remove(out("q.sig")); },
         {},
         "q.sig: missing signature"},
        {"older than running", [] {}, {"--not-older-than", "1.0.10"}, "older than 1.0.10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir.file("out"));
        ASSERT_EQ(publish({"launcher", "--program", dir.file("q"), "--version", "1.0.9.0", "--url",
                           "http://h/d/q", "--key", keyFile(), "--out", dir.file("out")})
                      .exitCode,
                  0);
        c.tamper();
        std::vector<std::string> args = {"verify", "launcher", "--dir", dir.file("out")};
        if (std::find(c.extra.begin(), c.extra.end(), "--public-key") == c.extra.end())
            args.insert(args.end(), {"--public-key", publicKey});
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        auto run = publish(args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

TEST_F(PublishRoundTrip, HelperListReadsBackThroughTheHelpersReader) {
    std::filesystem::create_directories(dir.file("content/Assets/UI"));
    WriteFile(dir.file("content/gameroot.swf"), "movie");
    WriteFile(dir.file("content/Assets/UI/Button.PNG"), "png bytes");
    WriteFile(dir.file("content/Assets/empty.bin"), "");
    auto run =
        publish({"helper-list", "--dir", dir.file("content"), "--out", dir.file("lists/updatelist.dat")});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    zorhelper::Md5Map list;
    std::string error;
    ASSERT_TRUE(zorhelper::readList(ReadFile(dir.file("lists/updatelist.dat")), list, error)) << error;
    const zorhelper::Md5Map expected = {{"gameroot.swf", updater::md5Hex("movie")},
                                        {"assets/ui/button.png", updater::md5Hex("png bytes")},
                                        {"assets/empty.bin", updater::md5Hex("")}};
    EXPECT_EQ(list, expected);

    auto verified = publish(
        {"verify", "helper-list", "--list", dir.file("lists/updatelist.dat"), "--dir", dir.file("content")});
    EXPECT_EQ(verified.exitCode, 0) << verified.err;
    WriteFile(dir.file("content/gameroot.swf"), "movie 2");
    verified = publish(
        {"verify", "helper-list", "--list", dir.file("lists/updatelist.dat"), "--dir", dir.file("content")});
    EXPECT_EQ(verified.exitCode, 1);
    EXPECT_NE(verified.err.find("gameroot.swf has changed"), std::string::npos) << verified.err;
}

TEST_F(PublishRoundTrip, HelperListWrittenIntoItsOwnFolderLeavesItselfOut) {
    std::filesystem::create_directories(dir.file("content"));
    WriteFile(dir.file("content/a.txt"), "a");
    for (int round = 0; round < 2; ++round) {
        auto run = publish(
            {"helper-list", "--dir", dir.file("content"), "--out", dir.file("content/updatelist.dat")});
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    zorhelper::Md5Map list;
    std::string error;
    ASSERT_TRUE(zorhelper::readList(ReadFile(dir.file("content/updatelist.dat")), list, error)) << error;
    EXPECT_EQ(list, (zorhelper::Md5Map{{"a.txt", updater::md5Hex("a")}}));
}

TEST_F(PublishRoundTrip, ClientReleaseReadsBackThroughTheUpdatersReaders) {
    std::filesystem::create_directories(dir.file("client"));
    WriteFile(dir.file("client/Rwp Client.exe"), "client program 3");
    WriteFile(dir.file("client/gameroot.swf"), "client movie 3");
    auto run = publish({"client", "--dir", dir.file("client"), "--agent", "苇舟", "--wgver", "3.1", "--cdn",
                        "http://127.0.0.1:18080/cdn/", "--version", "3.1.4", "--released",
                        "2024-03-04T05:06:07Z", "--key", keyFile(), "--out", dir.file("out")});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    auto platform = updater::parsePlatformResponse(ReadFile(out("platform.json")));
    ASSERT_TRUE(platform.params) << platform.error;
    EXPECT_EQ(platform.params->platformName, "苇舟");
    EXPECT_EQ(platform.params->clientVersion, "3.1");
    EXPECT_EQ(platform.params->clientUpdateUrl, "http://127.0.0.1:18080/cdn/wd3.1");

    const std::string versionText = ReadFile(out("wd3.1/update.ver"));
    auto version = updater::parseVersionFile(versionText);
    ASSERT_TRUE(version) << versionText;
    EXPECT_EQ(version->version, "3.1.4");
    EXPECT_EQ(version->wgver, "3.1");
    EXPECT_EQ(version->exeSha256, updater::sha256Hex("client program 3"));
    EXPECT_EQ(version->swfSha256, updater::sha256Hex("client movie 3"));
    EXPECT_EQ(ReadFile(out("wd3.1/Rwp Client.exe")), "client program 3");
    EXPECT_EQ(ReadFile(out("wd3.1/gameroot.swf.bin")), "client movie 3");
    auto signature = signing::VerifySignatureFile(*signing::PublicKey::FromText(publicKey), versionText,
                                                  ReadFile(out("wd3.1/update.ver.sig")));
    ASSERT_TRUE(signature);
    EXPECT_EQ(signature->releaseDate, "2024-03-04T05:06:07Z");

    auto verified = publish({"verify", "client", "--dir", dir.file("out"), "--public-key", publicKey});
    EXPECT_EQ(verified.exitCode, 0) << verified.err;
    EXPECT_NE(verified.out.find("client 3.1.4"), std::string::npos) << verified.out;
    WriteFile(out("wd3.1/gameroot.swf.bin"), "other movie");
    verified = publish({"verify", "client", "--dir", dir.file("out"), "--public-key", publicKey});
    EXPECT_EQ(verified.exitCode, 1);
    EXPECT_NE(verified.err.find("SHA-256 differs"), std::string::npos) << verified.err;
}

// A listing's signature runs out `--valid-days` after publishing; `verify` refuses it then, and
// `renew` re-signs the same listing (its bytes and release date kept) with a later valid-until,
// for the launcher's manifest and the client's version file alike.
TEST_F(PublishRoundTrip, ListingsRunOutAndRenewWithoutANewRelease) {
    WriteFile(dir.file("q"), "program build 8");
    std::filesystem::create_directories(dir.file("client"));
    WriteFile(dir.file("client/Rwp Client.exe"), "client program 8");
    WriteFile(dir.file("client/gameroot.swf"), "client movie 8");
    const std::string released = "2024-03-04T05:06:07Z";
    ASSERT_EQ(
        publish({"launcher", "--program", dir.file("q"), "--version", "1.0.9.0", "--url", "http://h/d/q",
                 "--released", released, "--valid-days", "2", "--key", keyFile(), "--out", dir.file("out")})
            .exitCode,
        0);
    ASSERT_EQ(publish({"client", "--dir", dir.file("client"), "--agent", "a", "--wgver", "8", "--cdn",
                       "http://h/cdn", "--released", released, "--key", keyFile(), "--out", dir.file("out")})
                  .exitCode,
              0);
    const auto key = signing::PublicKey::FromText(publicKey);
    const auto privateKey = signing::ReadPrivateKeyFile(keyFile());
    // Valid until so many days from now, give or take the test's own seconds.
    auto expectValidFor = [&](const std::string& listing, int days) {
        auto verified = signing::VerifySignatureFile(*key, ReadFile(listing), ReadFile(listing + ".sig"));
        ASSERT_TRUE(verified);
        EXPECT_EQ(verified->releaseDate, released);
        ASSERT_TRUE(verified->validUntil);
        const std::int64_t left =
            *signing::ReleaseDateSeconds(*verified->validUntil) - signing::CurrentSeconds();
        EXPECT_LE(left, days * kDay);
        EXPECT_GT(left, days * kDay - 600);
    };
    struct Listing {
        const char* kind;
        std::string path;
        int publishedDays;
    };
    for (const Listing& l :
         {Listing{"launcher", out("loginver.html"), 2}, Listing{"client", out("wd8/update.ver"), 30}}) {
        SCOPED_TRACE(l.kind);
        const std::string body = ReadFile(l.path);
        expectValidFor(l.path, l.publishedDays);
        auto verify = [&] {
            return publish({"verify", l.kind, "--dir", dir.file("out"), "--public-key", publicKey});
        };
        auto verified = verify();
        EXPECT_EQ(verified.exitCode, 0) << verified.err;
        EXPECT_NE(verified.out.find("valid until "), std::string::npos) << verified.out;

        struct Stale {
            const char* name;
            std::string signature;
            const char* refused;
        };
        for (const Stale& stale :
             {Stale{"run out", ListingSignatureFromNow(*privateKey, body, -40 * kDay, -kDay),
                    "validity: valid until"},
              Stale{"made before listings ran out", FormOneListingSignature(*privateKey, body, released),
                    "validity: the signature carries no valid-until"}}) {
            SCOPED_TRACE(stale.name);
            WriteFile(l.path + ".sig", stale.signature);
            verified = verify();
            EXPECT_EQ(verified.exitCode, 1);
            EXPECT_NE(verified.err.find(stale.refused), std::string::npos) << verified.err;
            // `renew` keeps the release date it finds; a run-out listing's is a day in the past.
            const std::string keptDate =
                *signing::VerifySignatureFile(*key, body, stale.signature)->releaseDate;
            auto renewed = publish({"renew", "--listing", l.path, "--valid-days", "10", "--key", keyFile()});
            ASSERT_EQ(renewed.exitCode, 0) << renewed.err;
            EXPECT_NE(renewed.out.find("released " + keptDate + ", valid until "), std::string::npos)
                << renewed.out;
            EXPECT_EQ(ReadFile(l.path), body);
            auto again = signing::VerifySignatureFile(*key, body, ReadFile(l.path + ".sig"));
            ASSERT_TRUE(again);
            EXPECT_EQ(again->releaseDate, keptDate);
            verified = verify();
            EXPECT_EQ(verified.exitCode, 0) << verified.err;
        }
        WriteFile(l.path + ".sig", ListingSignature(*privateKey, body, released, "2099-01-01T00:00:00Z"));
        ASSERT_EQ(publish({"renew", "--listing", l.path, "--key", keyFile()}).exitCode, 0);
        expectValidFor(l.path, 30); // the default
    }
}

// `renew` vouches only for what the key signed: a changed listing, another key's signature or one
// without a release date is refused, and so is a validity it cannot give; the signature file stays.
TEST_F(PublishRoundTrip, RenewRefusesWhatTheKeyDidNotSign) {
    WriteFile(dir.file("q"), "program build 9");
    ASSERT_EQ(publish({"launcher", "--program", dir.file("q"), "--version", "1.0.9.0", "--url",
                       "http://h/d/q", "--key", keyFile(), "--out", dir.file("out")})
                  .exitCode,
              0);
    const std::string listing = out("loginver.html");
    const std::string body = ReadFile(listing);
    const std::string signature = ReadFile(listing + ".sig");
    const auto privateKey = signing::ReadPrivateKeyFile(keyFile());
    const auto other = signing::PrivateKey::Generate();
    struct Case {
        const char* name;
        std::string listingBytes;
        std::string signatureText;
        std::vector<std::string> extra;
        int exitCode;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"listing changed after signing", body + "|x", signature, {}, 1, "not this key's signature"},
        {"another key's signature",
         body,
         LongValidListingSignature(*other, body, "2024-01-01T00:00:00Z"),
         {},
         1,
         "not this key's signature"},
        {"no release date",
         body,
         signing::SignatureText(*privateKey->Sign(body)),
         {},
         1,
         "carries no release date"},
        {"no days", body, signature, {"--valid-days", "0"}, 1, "--valid-days must be"},
        {"more than a year", body, signature, {"--valid-days", "367"}, 1, "--valid-days must be"},
        {"not a number", body, signature, {"--valid-days", "1w"}, 1, "--valid-days must be"},
        {"released beyond the validity",
         body,
         ListingSignature(*privateKey, body, "2099-01-01T00:00:00Z", "2099-02-01T00:00:00Z"),
         {},
         1,
         "after the valid-until"},
        {"no listing", "", "", {}, 1, "loginver.html"},
        {"no listing option", body, signature, {"--listing-file", listing}, 2, "unknown option"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(listing);
        std::filesystem::remove(listing + ".sig");
        if (!c.listingBytes.empty()) {
            WriteFile(listing, c.listingBytes);
            WriteFile(listing + ".sig", c.signatureText);
        }
        std::vector<std::string> args = {"renew", "--key", keyFile()};
        if (c.exitCode != 2)
            args.insert(args.end(), {"--listing", listing});
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        auto run = publish(args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        if (!c.listingBytes.empty()) {
            EXPECT_EQ(ReadFile(listing + ".sig"), c.signatureText);
        }
        for (const auto& entry : std::filesystem::directory_iterator(dir.file("out")))
            EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path(); // no staged file left
    }
}

} // namespace
