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

} // namespace
