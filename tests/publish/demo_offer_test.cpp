// The demo server's update offer, as a launcher built with the default settings fetches it: manifest
// and program from the update check's addresses, each with a signature the build's key accepts.
#include "../demo/demo_process.h"
#include "base/ascii_case.h"
#include "base/build_profile.h"
#include "signing/detached_signature.h"
#include "signing/release_version.h"
#include "signing/update_public_key.h"
#include "support/temp_dir.h"
#include "update/crc32.h"
#include "update/manifest.h"

#include <gtest/gtest.h>

using namespace quorvane;
using namespace quorvane::test;

namespace {

std::string DemoPublicKey() {
    return "AA0fDanoHWLl46+cv68aYI2TdybhWOHGqZ8rE6McvKs=";
}

TEST(DemoUpdateOffer, LauncherWithDefaultsSeesASignedNewerVersion) {
    TempDir dir;
    const std::string running = dir.File("quorvane");
    const std::string offered = dir.File("quorvane-1.0.9.0");
    WriteFile(running, "launcher build 1.0.8.0");
    WriteFile(offered, "launcher build 1.0.9.0");
    quorvane::test::DemoProcess demo(
        {"--launcher", running, "--offer-update", offered, "--version", "1.0.9.0"});
    ASSERT_GT(demo.Port(), 0);

    // The default build trusts the demo key; a build with its own key is checked with the demo key here.
    const std::string buildKey = signing::kUpdatePublicKey;
    auto key = signing::PublicKey::FromText(buildKey.empty() ? DemoPublicKey() : buildKey);
    ASSERT_TRUE(key);
    if (key->Text() != DemoPublicKey())
        GTEST_SKIP() << "this build does not take the demo server's updates";

    auto manifestReply = demo.Get("/zorloginexeweb/%E8%8B%87%E8%88%9F/loginver.html?cldver=123_456");
    auto manifestSig = demo.Get("/zorloginexeweb/%E8%8B%87%E8%88%9F/loginver.html.sig");
    ASSERT_TRUE(manifestReply && manifestSig);
    ASSERT_EQ(manifestReply->status, 200);
    std::string error;
    EXPECT_TRUE(signing::VerifySignatureText(*key, manifestReply->body, manifestSig->body, &error)) << error;

    Manifest manifest = ParseManifest(manifestReply->body);
    ASSERT_TRUE(manifest.WellFormed()) << manifestReply->body;
    EXPECT_EQ(manifest.pieces[0], "1.0.9.0");
    EXPECT_GT(signing::CompareReleaseVersions(manifest.pieces[0], BuildProfile{}.launcherVersion).value_or(0),
              0);
    std::uint32_t runningCrc = 0;
    ASSERT_TRUE(Crc32OfFile(running, runningCrc));
    EXPECT_NE(LowerAscii(manifest.pieces[1]), ChecksumText(runningCrc)); // the check asks for the update

    const std::string origin = "http://127.0.0.1:" + std::to_string(demo.Port());
    ASSERT_EQ(manifest.pieces[3].rfind(origin, 0), 0u) << manifest.pieces[3];
    const std::string path = manifest.pieces[3].substr(origin.size());
    auto program = demo.Get(path);
    auto programSig = demo.Get(signing::SignatureFileName(path));
    ASSERT_TRUE(program && programSig);
    EXPECT_EQ(program->body, "launcher build 1.0.9.0");
    std::uint32_t offeredCrc = 0;
    ASSERT_TRUE(Crc32OfBuffer(program->body.data(), program->body.size(), offeredCrc));
    EXPECT_EQ(LowerAscii(manifest.pieces[1]), ChecksumText(offeredCrc));
    EXPECT_TRUE(signing::VerifySignatureText(*key, program->body, programSig->body, &error)) << error;
    EXPECT_EQ(demo.Get("/zorloginexeweb/download/quorvane")->status, 404);
}

TEST(DemoUpdateOffer, CurrentManifestIsSignedToo) {
    TempDir dir;
    WriteFile(dir.File("quorvane"), "launcher build 1.0.8.0");
    quorvane::test::DemoProcess demo({"--launcher", dir.File("quorvane")});
    ASSERT_GT(demo.Port(), 0);
    auto manifest = demo.Get("/zorloginexeweb/a/loginver.html");
    auto signature = demo.Get("/zorloginexeweb/a/loginver.html.sig");
    ASSERT_TRUE(manifest && signature);
    std::string error;
    EXPECT_TRUE(signing::VerifySignatureText(*signing::PublicKey::FromText(DemoPublicKey()), manifest->body,
                                             signature->body, &error))
        << error;
}

} // namespace
