// The release keys of the client's version file: the key chain the launcher keeps, brought up to
// date from the site's key listings, against local servers.
#include "client_updater/updater_texts.h"
#include "signing/key_listing.h"
#include "tests/client_updater/updater_flow_fixture.h"
#include "update/key_chain.h"
#include "update/key_chain_record.h"

#include <gtest/gtest.h>

using namespace quorvane::test;
namespace texts = quorvane::updater::texts;
namespace signing = quorvane::signing;

namespace {

signing::PrivateKey NewKey() {
    return *signing::PrivateKey::Generate();
}

// Release-key listing `version` under the build's root naming `key` alone, signed by the build's key.
std::string ReleaseKeyListing(std::uint64_t version, const signing::PrivateKey& key) {
    return *signing::SignKeyListing(
        KeyListingFromNow(signing::KeyRole::kRelease, version, 1, 1, {key.Public()}), {DemoSigningKey()});
}

enum class Signer { kBuild, kFirst, kSecond };

struct RotationCase {
    const char* name;
    int keptListing;   // the release-key listing the launcher kept (0 none)
    int servedListing; // the one the site serves (0 none: 404)
    Signer signer;     // who signed the version file
    bool taken;
    int keptAfter; // the listing kept once the updater is done (0 none)
};

void PrintTo(const RotationCase& c, std::ostream* out) {
    *out << c.name;
}

class UpdaterKeyRotationTest : public OutdatedClientTest, public ::testing::WithParamInterface<RotationCase> {
protected:
    void SetUp() override {
        OutdatedClientTest::SetUp();
        listings_ = {"", ReleaseKeyListing(1, first_), ReleaseKeyListing(2, second_)};
    }
    const signing::PrivateKey& KeyOf(Signer signer) const {
        return signer == Signer::kFirst ? first_ : signer == Signer::kSecond ? second_ : DemoSigningKey();
    }
    // The chain a launcher took from listing `version` (0: none).
    void KeepAsTheLauncherDid(int version) const {
        if (version == 0)
            return;
        const std::string buildKey = scene_.PublicKeyText();
        const quorvane::KeyChain chain =
            quorvane::KeyChainFromTexts(*signing::PublicKey::FromText(buildKey), "", listings_[version]);
        ASSERT_TRUE(chain.release);
        ASSERT_TRUE(quorvane::KeyChainRecord(buildKey).Keep(chain, {}));
    }
    std::uint64_t KeptListingVersion() const {
        const quorvane::KeyChain kept = quorvane::KeyChainRecord(scene_.PublicKeyText()).Read();
        return kept.release ? kept.release->version : 0;
    }

    const signing::PrivateKey first_ = NewKey();
    const signing::PrivateKey second_ = NewKey();
    std::vector<std::string> listings_;
};

// Whichever way the updater learns the release keys (the site's listing, the chain the launcher
// kept, or both), a version file signed by a current one is taken and one signed by a retired key
// (the build's once a listing names others, or a release key rotated out) is refused; an older
// listing served again sets nothing back, and a newer one is kept for the launcher too.
TEST_P(UpdaterKeyRotationTest, VersionFileIsJudgedByTheCurrentReleaseKeys) {
    const RotationCase& c = GetParam();
    KeepAsTheLauncherDid(c.keptListing);
    if (c.servedListing)
        scene_.content.Serve(std::string(UpdaterScene::kKeyListingsPath) + "release.txt",
                             listings_[c.servedListing]);
    scene_.content.Serve(scene_.ContentDir() + "update.ver.sig", SignatureOf(versionFile_, KeyOf(c.signer)));

    if (c.taken) {
        ASSERT_EQ(Run(Args()), Stage::kClientStarted) << LastInfo() << "\n" << scene_.Log();
        EXPECT_EQ(ReadFile(scene_.ExePath()), newExe_);
    } else {
        ASSERT_EQ(Run(Args()), Stage::kFailed) << scene_.Log();
        EXPECT_EQ(LastInfo(), texts::kVersionFileSignatureError);
        EXPECT_NE(scene_.Log().find(texts::kLogSignatureRefused), std::string::npos) << scene_.Log();
        EXPECT_EQ(ReadFile(scene_.ExePath()), scene_.localExe);
        EXPECT_TRUE(scene_.ContentDownloads().empty());
    }
    EXPECT_EQ(KeptListingVersion(), static_cast<std::uint64_t>(c.keptAfter));
    if (c.servedListing > c.keptListing)
        EXPECT_NE(
            scene_.Log().find("release keys taken: release-key listing " + std::to_string(c.servedListing)),
            std::string::npos)
            << scene_.Log();
}

INSTANTIATE_TEST_SUITE_P(
    UpdaterKeys, UpdaterKeyRotationTest,
    ::testing::Values(RotationCase{"SiteListsANewKey", 0, 1, Signer::kFirst, true, 1},
                      RotationCase{"SiteListingRetiresTheBuildKey", 0, 1, Signer::kBuild, false, 1},
                      RotationCase{"LauncherChainWithoutSiteListing", 1, 0, Signer::kFirst, true, 1},
                      RotationCase{"LauncherChainRetiresTheBuildKey", 1, 0, Signer::kBuild, false, 1},
                      RotationCase{"NewerSiteListingRetiresTheLauncherKey", 1, 2, Signer::kFirst, false, 2},
                      RotationCase{"NewerSiteListingsKeyTaken", 1, 2, Signer::kSecond, true, 2},
                      RotationCase{"OlderSiteListingSetsNothingBack", 2, 1, Signer::kFirst, false, 2},
                      RotationCase{"NoListingsAnywhereTheBuildKeySigns", 0, 0, Signer::kBuild, true, 0}),
    [](const auto& info) { return info.param.name; });

// An unchanged listing costs a 304: the second run asks for it with the validator of the first.
TEST_F(UpdaterKeyRotationTest, UnchangedListingIsAskedForConditionally) {
    const std::string path = std::string(UpdaterScene::kKeyListingsPath) + "release.txt";
    scene_.content.Serve(path, listings_[1]);
    scene_.content.Serve(scene_.ContentDir() + "update.ver.sig", SignatureOf(versionFile_, first_));
    ASSERT_EQ(Run(Args()), Stage::kClientStarted) << LastInfo();
    ASSERT_TRUE(scene_.ClientArgs(std::chrono::seconds(10)));
    std::filesystem::remove(scene_.AppDir() + "client-args");
    view_ = RecordingView{};
    ASSERT_EQ(Run(Args()), Stage::kClientStarted) << LastInfo();
    std::vector<std::string> conditions;
    for (const auto& seen : scene_.content.Requests())
        if (seen.path == path)
            conditions.push_back(seen.Header("If-None-Match"));
    ASSERT_EQ(conditions.size(), 2u);
    EXPECT_TRUE(conditions[0].empty());
    EXPECT_FALSE(conditions[1].empty());
}

} // namespace
