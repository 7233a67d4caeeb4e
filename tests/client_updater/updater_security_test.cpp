// The version file's signature and the size caps of every download, against local servers.
#include "base/ini_file.h"
#include "client_updater/updater_texts.h"
#include "tests/client_updater/updater_flow_fixture.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace quorvane::test;
namespace texts = quorvane::updater::texts;

namespace {

class UpdaterSecurityTest : public OutdatedClientTest {
protected:
    std::string SigPath() const { return scene_.ContentDir() + "update.ver.sig"; }
    void ExpectNothingChanged() {
        EXPECT_TRUE(scene_.ContentDownloads().size() <= 1u); // at most the signature itself
        for (const auto& path : scene_.ContentDownloads())
            EXPECT_EQ(path, SigPath());
        EXPECT_EQ(ReadFile(scene_.ExePath()), scene_.localExe);
        EXPECT_FALSE(scene_.ClientStarted());
    }
};

TEST_F(UpdaterSecurityTest, SignedVersionFileIsTakenAndTheNewClientStarts) {
    scene_.content.Serve(SigPath(), SignatureOf(versionFile_));
    ASSERT_EQ(Run(Args()), Stage::kClientStarted) << LastInfo();
    EXPECT_EQ(ReadFile(scene_.ExePath()), newExe_);
    // The signature is fetched beside the version file, with the same time stamp.
    std::string verStamp, sigStamp;
    for (const auto& seen : scene_.content.Requests()) {
        if (seen.path == scene_.ContentDir() + "update.ver")
            verStamp = seen.Param("version");
        if (seen.path == SigPath())
            sigStamp = seen.Param("version");
    }
    EXPECT_FALSE(sigStamp.empty());
    EXPECT_EQ(sigStamp, verStamp);
    EXPECT_EQ(scene_.Log().find(texts::kLogUnsigned), std::string::npos);
}

// One unacceptable signature answer and the reason expected in the log. The user sees the same
// text in each case, so only the log tells them apart.
struct SignatureCase {
    // Also becomes the suffix of the test's name, where googletest allows only letters, digits and
    // underscores.
    const char* name;
    // The .sig answer: nullopt for none (404).
    std::optional<std::string> signature;
    int status = 200;
    const char* logged;
};

// googletest finds this by argument lookup and prints the short name instead of the struct's
// contents.
void PrintTo(const SignatureCase& c, std::ostream* out) {
    *out << c.name;
}

class UpdaterSignatureRefusedTest : public UpdaterSecurityTest,
                                    public ::testing::WithParamInterface<SignatureCase> {};

TEST_P(UpdaterSignatureRefusedTest, RefusesWithItsTextAndChangesNothing) {
    const SignatureCase& c = GetParam();
    if (c.signature)
        scene_.content.Serve(SigPath(), *c.signature, "application/octet-stream", c.status);
    ASSERT_EQ(Run(Args()), Stage::kFailed);
    EXPECT_EQ(LastInfo(), "准备校验更新失败。原因：版本文件签名无效");
    EXPECT_NE(scene_.Log().find(std::string("版本文件签名校验失败:") + c.logged), std::string::npos)
        << scene_.Log();
    ExpectNothingChanged();
}

// Signed with the right key in the OverOtherBytes case, so the signature is genuine but belongs to
// a different file than the one served.
const std::string kOtherVersionFile = R"({"version":"7.0","wgver":"7","exe_sha256":"00","swf_sha256":"x"})";

INSTANTIATE_TEST_SUITE_P(
    UpdaterSignatures, UpdaterSignatureRefusedTest,
    ::testing::Values(
        SignatureCase{"Missing", std::nullopt, 200, "missing signature"},
        SignatureCase{"ServerError", "ignored", 500, "missing signature"},
        SignatureCase{"OtherKey",
                      SignatureOf(R"({"version":"7.0","wgver":"7","exe_sha256":")" + Digest(FakeClient("2")) +
                                      R"(","swf_sha256":")" + Digest("local movie 1") + R"("})",
                                  *quorvane::signing::PrivateKey::Generate()),
                      200, "signature does not match"},
        SignatureCase{"OverOtherBytes", SignatureOf(kOtherVersionFile), 200, "signature does not match"},
        SignatureCase{"Malformed", "not base64 at all\n", 200, "malformed signature"},
        SignatureCase{"Empty", "", 200, "malformed signature"}),
    [](const auto& info) { return info.param.name; });

// A version file once accepted sets a floor in the user's state folder: a signed but older one
// (an earlier client version, or the same one signed earlier) replayed later is refused, and so is
// one from another version folder than the platform data names, or one without a signed date.
TEST_F(UpdaterSecurityTest, OlderOrForeignVersionFilesAreRefusedAfterANewerOne) {
    const std::string accepted = scene_.VersionFileOf(Digest(newExe_), Digest(scene_.localSwf), "7.2");
    scene_.content.Serve(scene_.ContentDir() + "update.ver", accepted);
    scene_.content.Serve(SigPath(), SignatureOf(accepted, DemoSigningKey(), "2024-06-01T00:00:00Z"));
    ASSERT_EQ(Run(Args()), Stage::kClientStarted) << LastInfo();
    ASSERT_EQ(ReadFile(scene_.ExePath()), newExe_);
    ASSERT_TRUE(scene_.ClientArgs(std::chrono::seconds(10)));

    const std::string oldExe = FakeClient("old");
    struct Case {
        const char* name;
        std::string versionFile;
        std::string signature;
        const char* logged;
    };
    auto olderFile = scene_.VersionFileOf(Digest(oldExe), Digest(scene_.localSwf), "7.1");
    auto sameVersion = scene_.VersionFileOf(Digest(oldExe), Digest(scene_.localSwf), "7.2");
    std::string otherFolder = scene_.VersionFileOf(Digest(oldExe), Digest(scene_.localSwf), "7.3");
    otherFolder.replace(otherFolder.find(R"("wgver":"7")"), 11, R"("wgver":"6")");
    const Case cases[] = {
        {"older version, newer date", olderFile,
         SignatureOf(olderFile, DemoSigningKey(), "2024-07-01T00:00:00Z"), "version: 7.1 is older than 7.2"},
        {"same version, signed earlier", sameVersion,
         SignatureOf(sameVersion, DemoSigningKey(), "2024-05-01T00:00:00Z"),
         "release date: released 2024-05-01"},
        {"undated signature", sameVersion,
         quorvane::signing::SignatureText(*DemoSigningKey().Sign(sameVersion)),
         "release date: the signature carries no release date"},
        {"another version folder", otherFolder,
         SignatureOf(otherFolder, DemoSigningKey(), "2024-07-01T00:00:00Z"), "names wgver 6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene_.content.Serve(scene_.ContentDir() + "update.ver", c.versionFile);
        scene_.content.Serve(SigPath(), c.signature);
        std::filesystem::remove(scene_.AppDir() + "client-args");
        view_ = RecordingView{};
        ASSERT_EQ(Run(Args()), Stage::kFailed);
        EXPECT_EQ(LastInfo(), texts::kVersionFileOutdatedError);
        EXPECT_NE(scene_.Log().find(std::string(texts::kLogVersionFileRefused) + c.logged), std::string::npos)
            << scene_.Log();
        EXPECT_EQ(ReadFile(scene_.ExePath()), newExe_);
        EXPECT_FALSE(scene_.ClientStarted());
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
    const std::string ranOut =
        ListingSignatureFromNow(DemoSigningKey(), versionFile_, -40 * kDay, -10 * kDay);
    const std::vector<Case> cases = {
        {"past its valid-until", ranOut, "", true, Stage::kClientStarted, texts::kStartingClient, true},
        {"dated ahead of the clock",
         ListingSignatureFromNow(DemoSigningKey(), versionFile_, 3 * kDay, 30 * kDay), "", true,
         Stage::kClientStarted, texts::kStartingClient, true},
        {"made before listings ran out",
         FormOneListingSignature(DemoSigningKey(), versionFile_, kReleaseDate), "", true,
         Stage::kClientStarted, texts::kStartingClient, true},
        {"refused for three days: told", ranOut, quorvane::signing::ReleaseDateAt(now - 3 * kDay), true,
         Stage::kClientStarted, texts::kVersionFileStaleNotice, false},
        {"told once", ranOut, "", true, Stage::kClientStarted, texts::kStartingClient, true},
        {"no client installed", ranOut, "", false, Stage::kFailed, texts::kVersionFileStaleError, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene_.content.Serve(SigPath(), c.signature);
        if (!c.staleSince.empty()) {
            ASSERT_TRUE(quorvane::IniWriteString(scene_.TrustRecord(), scene_.TrustSection(), "stalesince",
                                                 c.staleSince));
        }
        if (!c.installed)
            std::filesystem::remove(scene_.ExePath());
        std::filesystem::remove(scene_.AppDir() + "client-args");
        view_ = RecordingView{};
        ASSERT_EQ(Run(Args()), c.stage) << LastInfo();
        EXPECT_EQ(LastInfo(), c.lastInfo);
        EXPECT_EQ(view_.quitCalls, c.quits ? 1 : 0);
        EXPECT_NE(scene_.Log().find(std::string(texts::kLogVersionFileRefused) + "validity: "),
                  std::string::npos)
            << scene_.Log();
        EXPECT_EQ(scene_.Log().find(texts::kLogStaleNoticeShown) != std::string::npos,
                  c.lastInfo == texts::kVersionFileStaleNotice);
        // Nothing of the refused listing was fetched or taken.
        for (const auto& path : scene_.ContentDownloads())
            EXPECT_EQ(path, SigPath());
        if (c.installed) {
            EXPECT_EQ(ReadFile(scene_.ExePath()), scene_.localExe);
            EXPECT_TRUE(scene_.ClientArgs(std::chrono::seconds(10)));
        } else {
            EXPECT_FALSE(scene_.ClientStarted());
        }
    }
    // Renewed (the same version file, a new valid-until): taken, the new client comes, the spell ends.
    scene_.InstallLocalClient();
    scene_.content.Serve(SigPath(),
                         ListingSignatureFromNow(DemoSigningKey(), versionFile_, -40 * kDay, 30 * kDay));
    view_ = RecordingView{};
    ASSERT_EQ(Run(Args()), Stage::kClientStarted) << LastInfo();
    EXPECT_EQ(ReadFile(scene_.ExePath()), newExe_);
    EXPECT_EQ(quorvane::IniReadString(scene_.TrustRecord(), scene_.TrustSection(), "stalesince", ""), "");
}

TEST_F(UpdaterSecurityTest, UnsignedBuildTakesTheVersionFileAndSaysSoOnce) {
    updateKey_.clear();
    ASSERT_EQ(Run(Args()), Stage::kClientStarted) << LastInfo();
    EXPECT_EQ(ReadFile(scene_.ExePath()), newExe_);
    const std::string log = scene_.Log();
    const auto first = log.find(texts::kLogUnsigned);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(texts::kLogUnsigned, first + 1), std::string::npos);
    for (const auto& path : scene_.content.RequestedPaths())
        EXPECT_NE(path, SigPath());
}

TEST_F(UpdaterSecurityTest, BuildKeyThatIsNoKeyRefusesRatherThanSkipsTheCheck) {
    updateKey_ = "not-a-key";
    scene_.content.Serve(SigPath(), SignatureOf(versionFile_));
    ASSERT_EQ(Run(Args()), Stage::kFailed);
    EXPECT_EQ(LastInfo(), "准备校验更新失败。原因：版本文件签名无效");
    ExpectNothingChanged();
}

struct OversizeCase {
    const char* name;
    // A chunked HTTP body announces no total length, so its size shows only while it arrives;
    // otherwise the length is known from the header. The limits have to hold both ways.
    bool chunked;
};

void PrintTo(const OversizeCase& c, std::ostream* out) {
    *out << c.name;
}

class UpdaterOversizeTest : public UpdaterSecurityTest, public ::testing::WithParamInterface<OversizeCase> {
protected:
    void Serve(const std::string& path, std::string body) {
        if (GetParam().chunked)
            scene_.content.Reply(path, ChunkedAnswer(std::move(body)));
        else
            scene_.content.Serve(path, std::move(body));
    }
};

TEST_P(UpdaterOversizeTest, TooLargePlatformDataFailsTheStart) {
    limits_.platformDataBytes = 64;
    if (GetParam().chunked)
        scene_.platform.Reply(scene_.PlatformPath(), ChunkedAnswer(scene_.PlatformResponse()));
    ASSERT_EQ(Run(Args()), Stage::kFailed);
    EXPECT_EQ(LastInfo(), "启动失败：加载平台数据错误");
    EXPECT_NE(scene_.Log().find("下载内容超过上限:"), std::string::npos) << scene_.Log();
    EXPECT_TRUE(scene_.content.Requests().empty());
}

TEST_P(UpdaterOversizeTest, TooLargeVersionFileOrSignatureFailsTheCheck) {
    for (bool signatureTooLarge : {false, true}) {
        SCOPED_TRACE(signatureTooLarge ? "signature" : "version file");
        view_ = {};
        limits_ = {};
        if (signatureTooLarge) {
            limits_.signatureBytes = 200;
            Serve(SigPath(), SignatureOf(versionFile_) + std::string(1000, '\n'));
        } else {
            limits_.versionFileBytes = 200;
            const std::string padded = versionFile_ + std::string(5000, ' ');
            Serve(scene_.ContentDir() + "update.ver", padded);
            scene_.content.Serve(SigPath(), SignatureOf(padded));
        }
        ASSERT_EQ(Run(Args()), Stage::kFailed);
        EXPECT_EQ(LastInfo(), signatureTooLarge ? "准备校验更新失败。原因：版本文件签名无效"
                                                : "准备校验更新失败。原因：版本文件下载错误");
        ExpectNothingChanged();
    }
}

TEST_P(UpdaterOversizeTest, TooLargeClientFileFailsWithoutRetryAndKeepsNothing) {
    limits_.clientFileBytes = 1000;
    const std::string bigExe = newExe_ + std::string(100000, '#');
    const std::string signedFile = scene_.VersionFileOf(Digest(bigExe), Digest(scene_.localSwf));
    scene_.content.Serve(scene_.ContentDir() + "update.ver", signedFile);
    scene_.content.Serve(SigPath(), SignatureOf(signedFile));
    Serve(scene_.ContentDir() + "Rwp Client.exe", bigExe);

    ASSERT_EQ(Run(Args()), Stage::kFailed);
    EXPECT_EQ(LastInfo().rfind("更新主程序过程中出现错误，请重新尝试！\r\n原因：" + scene_.content.Url("") +
                                   scene_.ContentDir() + "Rwp Client.exe?version=",
                               0),
              0u)
        << LastInfo();
    EXPECT_NE(scene_.Log().find("下载内容超过上限:"), std::string::npos);
    int exeRequests = 0;
    for (const auto& path : scene_.content.RequestedPaths())
        exeRequests += path == scene_.ContentDir() + "Rwp Client.exe";
    EXPECT_EQ(exeRequests, 1);
    EXPECT_EQ(ReadFile(scene_.ExePath()), scene_.localExe);
    EXPECT_FALSE(std::filesystem::exists(scene_.Trashed("Rwp Client.exe")));
    EXPECT_FALSE(scene_.ClientStarted());
}

INSTANTIATE_TEST_SUITE_P(UpdaterLimits, UpdaterOversizeTest,
                         ::testing::Values(OversizeCase{"AnnouncedLength", false},
                                           OversizeCase{"Chunked", true}),
                         [](const auto& info) { return info.param.name; });

} // namespace
