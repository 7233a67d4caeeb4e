// The release listing beside the client's version file: the staged share, a halt, a critical
// release, a refused listing and none, as the gate judges them and as the whole update runs
// against real local servers.
#include "base/ini_file.h"
#include "client_updater/release_gate.h"
#include "client_updater/updater_texts.h"
#include "signing/ed25519_keys.h"
#include "signing/sha256_hex.h"
#include "tests/client_updater/updater_flow_fixture.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace quorvane;
using namespace quorvane::test;
namespace texts = quorvane::updater::texts;

namespace {

constexpr const char* kVersionFile = R"({"version":"7.1","wgver":"7"})";

std::string ListingText(int shareSteps, bool critical = false, const std::string& sha = "",
                        const std::string& version = "7.1", const std::string& channel = "stable") {
    ReleaseListing listing;
    listing.version = version;
    listing.manifestSha256 = sha.empty() ? signing::Sha256Hex(kVersionFile) : sha;
    listing.shareSteps = shareSteps;
    listing.critical = critical;
    listing.channel = channel;
    return ComposeReleaseListing(listing, nullptr).value();
}

TEST(ReleaseGateTest, ShareHaltCriticalAndBindingDecide) {
    TrustDecision trusted;
    trusted.verdict = TrustVerdict::kTrusted;
    TrustDecision refused;
    refused.what = "signature";
    refused.reason = "missing";
    struct Case {
        const char* name;
        std::optional<std::string> listing;
        TrustDecision trust;
        int place;
        bool take;
        bool outsideShare;
        const char* logged;
    };
    const Case cases[] = {
        {"none", std::nullopt, refused, 0, true, false, "release listing: none"},
        {"inside the share", ListingText(2500), trusted, 2499, true, false, "place inside the share of 25%"},
        {"outside the share", ListingText(2500), trusted, 2500, false, true, "place beyond the share of 25%"},
        {"everyone", ListingText(kShareSteps), trusted, kShareSteps - 1, true, false, "inside the share"},
        {"halted", ListingText(0), trusted, 0, false, false, "is halted (share 0)"},
        {"critical skips the share", ListingText(0, true), trusted, 9999, true, false, "is critical"},
        {"refused signature", ListingText(kShareSteps), refused, 0, false, false, "refused: signature"},
        {"another version file", ListingText(kShareSteps, false, std::string(64, 'a')), trusted, 0, false,
         false, "names another version file"},
        {"another version", ListingText(kShareSteps, false, "", "7.0"), trusted, 0, false, false,
         "names another version file"},
        {"beta channel", ListingText(kShareSteps, false, "", "7.1", "beta"), trusted, 0, false, false,
         "beta channel"},
        {"later format", std::string("format=2\nversion=7.1\n"), trusted, 0, false, false, "format 2"},
        {"unreadable", std::string("format=1\nshare=lots\n"), trusted, 0, false, false, "refused"},
    };
    updater::RemoteVersion remote;
    remote.version = "7.1";
    remote.wgver = "7";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const updater::ReleaseGate gate =
            updater::JudgeReleaseGate(c.listing, c.trust, kVersionFile, remote, c.place);
        EXPECT_EQ(gate.take, c.take);
        EXPECT_EQ(gate.outsideShare, c.outsideShare);
        EXPECT_NE(gate.logLine.find(c.logged), std::string::npos) << gate.logLine;
    }
}

// The whole update with a listing served beside the version file.
enum class Listing { kNone, kSigned, kForeignKey, kUnsigned };

struct FlowCase {
    const char* name;
    Listing listing;
    int shareSteps;
    bool critical;
    bool installed; // a client is installed before the run
    bool taken;     // the new client is downloaded and started
    const char* logged;
};

void PrintTo(const FlowCase& c, std::ostream* out) {
    *out << c.name;
}

class UpdaterReleaseGateTest : public UpdaterFlowTest, public ::testing::WithParamInterface<FlowCase> {};

// This updater's place: the middle of the share.
constexpr int kPlace = 5000;

TEST_P(UpdaterReleaseGateTest, TheListingDecidesWhetherTheReleaseIsTaken) {
    const FlowCase& c = GetParam();
    if (c.installed)
        scene_.InstallLocalClient();
    const std::string stateDir = scene_.dir.Path() + ".local/state/quorvane/";
    std::filesystem::create_directories(stateDir);
    ASSERT_TRUE(
        IniWriteStrings(stateDir + "update-rollout.ini", "client", {{"place", std::to_string(kPlace)}}));
    const std::string newExe = FakeClient("2");
    scene_.Publish(Digest(newExe), Digest(scene_.localSwf));
    scene_.ServeFiles(newExe, scene_.localSwf);
    if (c.listing != Listing::kNone) {
        const std::string versionFile = scene_.VersionFileOf(Digest(newExe), Digest(scene_.localSwf));
        ReleaseListing listing;
        listing.version = "7.0";
        listing.manifestSha256 = signing::Sha256Hex(versionFile);
        listing.shareSteps = c.shareSteps;
        listing.critical = c.critical;
        const std::string text = ComposeReleaseListing(listing, nullptr).value();
        scene_.content.Serve(scene_.ContentDir() + "release.ini", text);
        if (c.listing == Listing::kSigned)
            scene_.content.Serve(scene_.ContentDir() + "release.ini.sig", SignatureOf(text));
        else if (c.listing == Listing::kForeignKey)
            scene_.content.Serve(scene_.ContentDir() + "release.ini.sig",
                                 SignatureOf(text, signing::PrivateKey::Generate().value()));
    }

    ASSERT_EQ(Run(Args()), c.taken || c.installed ? Stage::kClientStarted : Stage::kFailed) << LastInfo();
    if (c.taken || c.installed)
        EXPECT_TRUE(scene_.ClientArgs(std::chrono::seconds(10))); // the started client has ended
    EXPECT_NE(scene_.Log().find(c.logged), std::string::npos) << scene_.Log();
    const bool downloaded = std::filesystem::exists(scene_.ExePath()) && ReadFile(scene_.ExePath()) == newExe;
    EXPECT_EQ(downloaded, c.taken);
    if (!c.taken)
        EXPECT_TRUE(view_.Showed(c.installed ? texts::kSkipUpdate : texts::kReleaseHeldBackError));
    // The place was kept, never made anew.
    EXPECT_EQ(IniReadString(stateDir + "update-rollout.ini", "client", "place", ""), std::to_string(kPlace));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdaterReleaseGateTest,
    ::testing::Values(
        FlowCase{"none", Listing::kNone, 0, false, true, true, "release listing: none"},
        FlowCase{"inside", Listing::kSigned, kPlace + 1, false, true, true, "place inside the share"},
        FlowCase{"outside", Listing::kSigned, kPlace, false, true, false, "place beyond the share"},
        FlowCase{"outsideWithoutClient", Listing::kSigned, kPlace, false, false, true,
                 "no installed client to keep"},
        FlowCase{"halt", Listing::kSigned, 0, false, true, false, "is halted (share 0)"},
        FlowCase{"haltWithoutClient", Listing::kSigned, 0, false, false, false, "is halted (share 0)"},
        FlowCase{"critical", Listing::kSigned, 0, true, true, true, "is critical"},
        FlowCase{"foreignKey", Listing::kForeignKey, kShareSteps, false, true, false,
                 "release listing refused: signature"},
        FlowCase{"unsigned", Listing::kUnsigned, kShareSteps, false, true, false,
                 "release listing refused: signature"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdaterFlowTest, ListingBoundToAnotherVersionFileKeepsTheInstalledClient) {
    scene_.InstallLocalClient();
    const std::string newExe = FakeClient("2");
    scene_.Publish(Digest(newExe), Digest(scene_.localSwf));
    scene_.ServeFiles(newExe, scene_.localSwf);
    // The listing of the release before, left beside a new version file.
    ReleaseListing listing;
    listing.version = "7.0";
    listing.manifestSha256 =
        signing::Sha256Hex(scene_.VersionFileOf(Digest(scene_.localExe), Digest(scene_.localSwf)));
    const std::string text = ComposeReleaseListing(listing, nullptr).value();
    scene_.content.Serve(scene_.ContentDir() + "release.ini", text);
    scene_.content.Serve(scene_.ContentDir() + "release.ini.sig", SignatureOf(text));

    ASSERT_EQ(Run(Args()), Stage::kClientStarted) << LastInfo();
    EXPECT_TRUE(scene_.ClientArgs(std::chrono::seconds(10)));
    EXPECT_NE(scene_.Log().find("names another version file"), std::string::npos) << scene_.Log();
    EXPECT_EQ(ReadFile(scene_.ExePath()), scene_.localExe);
    EXPECT_TRUE(view_.Showed(texts::kSkipUpdate));
}

} // namespace
