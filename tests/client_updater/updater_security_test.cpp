// The version file's signature and the size caps of every download, against local servers.
#include "base/ini_file.h"
#include "client_updater/updater_texts.h"
#include "tests/client_updater/updater_flow_fixture.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace quorvane::test;
namespace texts = quorvane::updater::texts;

namespace {

class UpdaterSecurityTest : public UpdaterFlowTest {
protected:
    // The local client is outdated: a check that goes on would download and start the new one.
    void SetUp() override {
        UpdaterFlowTest::SetUp();
        scene.installLocalClient();
        newExe = fakeClient("2");
        versionFile = scene.versionFileOf(digest(newExe), digest(scene.localSwf));
        scene.content.Serve(scene.contentDir() + "update.ver", versionFile);
        scene.serveFiles(newExe, scene.localSwf);
    }
    std::string sigPath() const { return scene.contentDir() + "update.ver.sig"; }
    void expectNothingChanged() {
        EXPECT_TRUE(scene.contentDownloads().size() <= 1u); // at most the signature itself
        for (const auto& path : scene.contentDownloads())
            EXPECT_EQ(path, sigPath());
        EXPECT_EQ(ReadFile(scene.exePath()), scene.localExe);
        EXPECT_FALSE(scene.clientStarted());
    }

    std::string newExe;
    std::string versionFile;
};

TEST_F(UpdaterSecurityTest, SignedVersionFileIsTakenAndTheNewClientStarts) {
    scene.content.Serve(sigPath(), signatureOf(versionFile));
    ASSERT_EQ(run(args()), Stage::ClientStarted) << lastInfo();
    EXPECT_EQ(ReadFile(scene.exePath()), newExe);
    // The signature is fetched beside the version file, with the same time stamp.
    std::string verStamp, sigStamp;
    for (const auto& seen : scene.content.Requests()) {
        if (seen.path == scene.contentDir() + "update.ver")
            verStamp = seen.Param("version");
        if (seen.path == sigPath())
            sigStamp = seen.Param("version");
    }
    EXPECT_FALSE(sigStamp.empty());
    EXPECT_EQ(sigStamp, verStamp);
    EXPECT_EQ(scene.log().find(texts::kLogUnsigned), std::string::npos);
}

struct SignatureCase {
    const char* name;
    // The .sig answer: nullopt for none (404).
    std::optional<std::string> signature;
    int status = 200;
    const char* logged;
};

void PrintTo(const SignatureCase& c, std::ostream* out) {
    *out << c.name;
}

class UpdaterSignatureRefusedTest : public UpdaterSecurityTest,
                                    public ::testing::WithParamInterface<SignatureCase> {};

TEST_P(UpdaterSignatureRefusedTest, RefusesWithItsTextAndChangesNothing) {
    const SignatureCase& c = GetParam();
    if (c.signature)
        scene.content.Serve(sigPath(), *c.signature, "application/octet-stream", c.status);
    ASSERT_EQ(run(args()), Stage::Failed);
    EXPECT_EQ(lastInfo(), "准备校验更新失败。原因：版本文件签名无效");
    EXPECT_NE(scene.log().find(std::string("版本文件签名校验失败:") + c.logged), std::string::npos)
        << scene.log();
    expectNothingChanged();
}

const std::string kOtherVersionFile = R"({"version":"7.0","wgver":"7","exe_sha256":"00","swf_sha256":"x"})";

INSTANTIATE_TEST_SUITE_P(
    UpdaterSignatures, UpdaterSignatureRefusedTest,
    ::testing::Values(
        SignatureCase{"Missing", std::nullopt, 200, "missing signature"},
        SignatureCase{"ServerError", "ignored", 500, "missing signature"},
        SignatureCase{"OtherKey",
                      signatureOf(R"({"version":"7.0","wgver":"7","exe_sha256":")" + digest(fakeClient("2")) +
                                      R"(","swf_sha256":")" + digest("local movie 1") + R"("})",
                                  *quorvane::signing::PrivateKey::Generate()),
                      200, "signature does not match"},
        SignatureCase{"OverOtherBytes", signatureOf(kOtherVersionFile), 200, "signature does not match"},
        SignatureCase{"Malformed", "not base64 at all\n", 200, "malformed signature"},
        SignatureCase{"Empty", "", 200, "malformed signature"}),
    [](const auto& info) { return info.param.name; });

// A version file once accepted sets a floor in the user's state folder: a signed but older one
// (an earlier client version, or the same one signed earlier) replayed later is refused, and so is
// one from another version folder than the platform data names, or one without a signed date.
TEST_F(UpdaterSecurityTest, OlderOrForeignVersionFilesAreRefusedAfterANewerOne) {
    const std::string accepted = scene.versionFileOf(digest(newExe), digest(scene.localSwf), "7.2");
    scene.content.Serve(scene.contentDir() + "update.ver", accepted);
    scene.content.Serve(sigPath(), signatureOf(accepted, demoSigningKey(), "2024-06-01T00:00:00Z"));
    ASSERT_EQ(run(args()), Stage::ClientStarted) << lastInfo();
    ASSERT_EQ(ReadFile(scene.exePath()), newExe);
    ASSERT_TRUE(scene.clientArgs(std::chrono::seconds(10)));

    const std::string oldExe = fakeClient("old");
    struct Case {
        const char* name;
        std::string versionFile;
        std::string signature;
        const char* logged;
    };
    auto olderFile = scene.versionFileOf(digest(oldExe), digest(scene.localSwf), "7.1");
    auto sameVersion = scene.versionFileOf(digest(oldExe), digest(scene.localSwf), "7.2");
    std::string otherFolder = scene.versionFileOf(digest(oldExe), digest(scene.localSwf), "7.3");
    otherFolder.replace(otherFolder.find(R"("wgver":"7")"), 11, R"("wgver":"6")");
    const Case cases[] = {
        {"older version, newer date", olderFile,
         signatureOf(olderFile, demoSigningKey(), "2024-07-01T00:00:00Z"), "version: 7.1 is older than 7.2"},
        {"same version, signed earlier", sameVersion,
         signatureOf(sameVersion, demoSigningKey(), "2024-05-01T00:00:00Z"),
         "release date: released 2024-05-01"},
        {"undated signature", sameVersion,
         quorvane::signing::SignatureText(*demoSigningKey().Sign(sameVersion)),
         "release date: the signature carries no release date"},
        {"another version folder", otherFolder,
         signatureOf(otherFolder, demoSigningKey(), "2024-07-01T00:00:00Z"), "names wgver 6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene.content.Serve(scene.contentDir() + "update.ver", c.versionFile);
        scene.content.Serve(sigPath(), c.signature);
        std::filesystem::remove(scene.appDir() + "client-args");
        view = RecordingView{};
        ASSERT_EQ(run(args()), Stage::Failed);
        EXPECT_EQ(lastInfo(), texts::kVersionFileOutdatedError);
        EXPECT_NE(scene.log().find(std::string(texts::kLogVersionFileRefused) + c.logged), std::string::npos)
            << scene.log();
        EXPECT_EQ(ReadFile(scene.exePath()), newExe);
        EXPECT_FALSE(scene.clientStarted());
    }
}

// A version file refused for its validity (run out, dated ahead of the clock, signed before
// listings ran out) stops no one: the installed client starts without the update. Refused for two
// days, the window says so once, beside the started client, and stays open; with no client
// installed there is nothing to go on with. A renewed one is taken as usual.
TEST_F(UpdaterSecurityTest, StaleVersionFilesStartTheInstalledClient) {
    const std::int64_t now = quorvane::signing::CurrentSeconds();
    struct Case {
        const char* name;
        std::string signature;
        std::string staleSince; // written into the trust record first ("" leaves it)
        bool installed;
        Stage stage;
        std::string lastInfo;
        bool quits;
    };
    const std::string ranOut = ListingSignatureFromNow(demoSigningKey(), versionFile, -40 * kDay, -10 * kDay);
    const std::vector<Case> cases = {
        {"past its valid-until", ranOut, "", true, Stage::ClientStarted, texts::kStartingClient, true},
        {"dated ahead of the clock",
         ListingSignatureFromNow(demoSigningKey(), versionFile, 3 * kDay, 30 * kDay), "", true,
         Stage::ClientStarted, texts::kStartingClient, true},
        {"made before listings ran out", FormOneListingSignature(demoSigningKey(), versionFile, kReleaseDate),
         "", true, Stage::ClientStarted, texts::kStartingClient, true},
        {"refused for three days: told", ranOut, quorvane::signing::ReleaseDateAt(now - 3 * kDay), true,
         Stage::ClientStarted, texts::kVersionFileStaleNotice, false},
        {"told once", ranOut, "", true, Stage::ClientStarted, texts::kStartingClient, true},
        {"no client installed", ranOut, "", false, Stage::Failed, texts::kVersionFileStaleError, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene.content.Serve(sigPath(), c.signature);
        if (!c.staleSince.empty()) {
            ASSERT_TRUE(quorvane::IniWriteString(scene.trustRecord(), scene.trustSection(), "stalesince",
                                                 c.staleSince));
        }
        if (!c.installed)
            std::filesystem::remove(scene.exePath());
        std::filesystem::remove(scene.appDir() + "client-args");
        view = RecordingView{};
        ASSERT_EQ(run(args()), c.stage) << lastInfo();
        EXPECT_EQ(lastInfo(), c.lastInfo);
        EXPECT_EQ(view.quitCalls, c.quits ? 1 : 0);
        EXPECT_NE(scene.log().find(std::string(texts::kLogVersionFileRefused) + "validity: "),
                  std::string::npos)
            << scene.log();
        EXPECT_EQ(scene.log().find(texts::kLogStaleNoticeShown) != std::string::npos,
                  c.lastInfo == texts::kVersionFileStaleNotice);
        // Nothing of the refused listing was fetched or taken.
        for (const auto& path : scene.contentDownloads())
            EXPECT_EQ(path, sigPath());
        if (c.installed) {
            EXPECT_EQ(ReadFile(scene.exePath()), scene.localExe);
            EXPECT_TRUE(scene.clientArgs(std::chrono::seconds(10)));
        } else {
            EXPECT_FALSE(scene.clientStarted());
        }
    }
    // Renewed (the same version file, a new valid-until): taken, the new client comes, the spell ends.
    scene.installLocalClient();
    scene.content.Serve(sigPath(),
                        ListingSignatureFromNow(demoSigningKey(), versionFile, -40 * kDay, 30 * kDay));
    view = RecordingView{};
    ASSERT_EQ(run(args()), Stage::ClientStarted) << lastInfo();
    EXPECT_EQ(ReadFile(scene.exePath()), newExe);
    EXPECT_EQ(quorvane::IniReadString(scene.trustRecord(), scene.trustSection(), "stalesince", ""), "");
}

TEST_F(UpdaterSecurityTest, UnsignedBuildTakesTheVersionFileAndSaysSoOnce) {
    updateKey.clear();
    ASSERT_EQ(run(args()), Stage::ClientStarted) << lastInfo();
    EXPECT_EQ(ReadFile(scene.exePath()), newExe);
    const std::string log = scene.log();
    const auto first = log.find(texts::kLogUnsigned);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(texts::kLogUnsigned, first + 1), std::string::npos);
    for (const auto& path : scene.content.RequestedPaths())
        EXPECT_NE(path, sigPath());
}

TEST_F(UpdaterSecurityTest, BuildKeyThatIsNoKeyRefusesRatherThanSkipsTheCheck) {
    updateKey = "not-a-key";
    scene.content.Serve(sigPath(), signatureOf(versionFile));
    ASSERT_EQ(run(args()), Stage::Failed);
    EXPECT_EQ(lastInfo(), "准备校验更新失败。原因：版本文件签名无效");
    expectNothingChanged();
}

struct OversizeCase {
    const char* name;
    bool chunked;
};

void PrintTo(const OversizeCase& c, std::ostream* out) {
    *out << c.name;
}

class UpdaterOversizeTest : public UpdaterSecurityTest, public ::testing::WithParamInterface<OversizeCase> {
protected:
    void serve(const std::string& path, std::string body) {
        if (GetParam().chunked)
            scene.content.Reply(path, ChunkedAnswer(std::move(body)));
        else
            scene.content.Serve(path, std::move(body));
    }
};

TEST_P(UpdaterOversizeTest, TooLargePlatformDataFailsTheStart) {
    limits.platformDataBytes = 64;
    if (GetParam().chunked)
        scene.platform.Reply(scene.platformPath(), ChunkedAnswer(scene.platformResponse()));
    ASSERT_EQ(run(args()), Stage::Failed);
    EXPECT_EQ(lastInfo(), "启动失败：加载平台数据错误");
    EXPECT_NE(scene.log().find("下载内容超过上限:"), std::string::npos) << scene.log();
    EXPECT_TRUE(scene.content.Requests().empty());
}

TEST_P(UpdaterOversizeTest, TooLargeVersionFileOrSignatureFailsTheCheck) {
    for (bool signatureTooLarge : {false, true}) {
        SCOPED_TRACE(signatureTooLarge ? "signature" : "version file");
        view = {};
        limits = {};
        if (signatureTooLarge) {
            limits.signatureBytes = 200;
            serve(sigPath(), signatureOf(versionFile) + std::string(1000, '\n'));
        } else {
            limits.versionFileBytes = 200;
            const std::string padded = versionFile + std::string(5000, ' ');
            serve(scene.contentDir() + "update.ver", padded);
            scene.content.Serve(sigPath(), signatureOf(padded));
        }
        ASSERT_EQ(run(args()), Stage::Failed);
        EXPECT_EQ(lastInfo(), signatureTooLarge ? "准备校验更新失败。原因：版本文件签名无效"
                                                : "准备校验更新失败。原因：版本文件下载错误");
        expectNothingChanged();
    }
}

TEST_P(UpdaterOversizeTest, TooLargeClientFileFailsWithoutRetryAndKeepsNothing) {
    limits.clientFileBytes = 1000;
    const std::string bigExe = newExe + std::string(100000, '#');
    const std::string signedFile = scene.versionFileOf(digest(bigExe), digest(scene.localSwf));
    scene.content.Serve(scene.contentDir() + "update.ver", signedFile);
    scene.content.Serve(sigPath(), signatureOf(signedFile));
    serve(scene.contentDir() + "Rwp Client.exe", bigExe);

    ASSERT_EQ(run(args()), Stage::Failed);
    EXPECT_EQ(lastInfo().rfind("更新主程序过程中出现错误，请重新尝试！\r\n原因：" + scene.content.Url("") +
                                   scene.contentDir() + "Rwp Client.exe?version=",
                               0),
              0u)
        << lastInfo();
    EXPECT_NE(scene.log().find("下载内容超过上限:"), std::string::npos);
    int exeRequests = 0;
    for (const auto& path : scene.content.RequestedPaths())
        exeRequests += path == scene.contentDir() + "Rwp Client.exe";
    EXPECT_EQ(exeRequests, 1);
    EXPECT_EQ(ReadFile(scene.exePath()), scene.localExe);
    EXPECT_FALSE(std::filesystem::exists(scene.trashed("Rwp Client.exe")));
    EXPECT_FALSE(scene.clientStarted());
}

INSTANTIATE_TEST_SUITE_P(UpdaterLimits, UpdaterOversizeTest,
                         ::testing::Values(OversizeCase{"AnnouncedLength", false},
                                           OversizeCase{"Chunked", true}),
                         [](const auto& info) { return info.param.name; });

} // namespace
