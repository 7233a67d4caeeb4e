// The release controls as the update worker meets them on a real HTTP server: a signed manifest
// with its signed release listing, the launcher's place in the share kept in its state folder.
#include "base/build_profile.h"
#include "base/ini_file.h"
#include "signing/base64_text.h"
#include "signing/detached_signature.h"
#include "signing/sha256_hex.h"
#include "support/listing_signatures.h"
#include "support/random_bytes.h"
#include "update/crc32.h"
#include "update/release_listing.h"
#include "update/replace_script.h"
#include "update/trust_record.h"
#include "update/update_state.h"
#include "update/update_worker.h"
#include "update_test_support.h"

namespace quorvane::test {
namespace {

using namespace std::chrono_literals;

// A program's bytes: releases built from different seeds differ throughout.
std::string Program(unsigned seed) {
    return RandomBytes(150000, seed);
}

class Rollout : public UpdateFixture {
protected:
    void SetUp() override {
        UpdateFixture::SetUp();
        key_ = signing::PrivateKey::Generate();
        ASSERT_TRUE(key_);
        UseLoopbackTimeouts(settings_);
        settings_.updatePublicKey = key_->Public().Text();
        tempFile_ = tmp_ + "aa_4242.zor_test.fennic.tmp";
    }

    std::string Signed(const std::string& bytes, const std::string& released = "2024-01-01T00:00:00Z") {
        return LongValidListingSignature(*key_, bytes, released);
    }

    // A release in `dir` on the server: manifest, program and listing, each with its signature.
    // `change` sets the listing's controls; without it no listing is served.
    template <typename Change>
    std::string Publish(const std::string& dir, const std::string& version, const std::string& program,
                        Change change, const std::string& listingDate = "2024-01-01T00:00:00Z") {
        const std::string manifest =
            version + "|" + CrcText(program) + "|0|" + server_.Url(dir + "/quorvane-" + version);
        server_.Serve(dir + "/loginver.html", manifest, "text/html");
        server_.Serve(dir + "/loginver.html.sig", Signed(manifest));
        server_.Serve(dir + "/quorvane-" + version, program);
        server_.Serve(dir + "/quorvane-" + version + ".sig", signing::SignatureText(*key_->Sign(program)));
        ReleaseListing listing;
        listing.version = version;
        listing.manifestSha256 = signing::Sha256Hex(manifest);
        if (change(listing)) {
            const std::string text = *ComposeReleaseListing(listing, nullptr);
            server_.Serve(dir + "/release.ini", text, "text/plain");
            server_.Serve(dir + "/release.ini.sig", Signed(text, listingDate));
        }
        return manifest;
    }

    std::string RolloutFile() const { return UpdateStateFolder() + "update-rollout.ini"; }
    std::string Section() const { return "launcher " + Profile().agentName + Profile().gameCode; }
    void SetPlace(int place) {
        IniWriteStrings(RolloutFile(), Section(), {{"place", std::to_string(place)}});
    }

    UpdateSnapshot Run(const std::string& dir) {
        ResetSessionValues();
        std::filesystem::remove(tempFile_);
        std::filesystem::remove(ParamPath());
        UpdateWorker worker(server_.Url(dir + "/loginver.html?cldver=1_2"), 1, tempFile_, LoadUpdateState(),
                            settings_);
        worker.Start();
        EXPECT_TRUE(worker.WaitFinished(20s));
        left_ = worker.TakePendingUpdate();
        return worker.Snapshot();
    }

    std::optional<signing::PrivateKey> key_;
    LocalHttpServer server_;
    UpdateSettings settings_;
    std::string tempFile_;
    std::optional<PendingUpdate> left_;
};

TEST_F(Rollout, TheShareTheHaltAndTheReleasesThatMustBeTaken) {
    // The running program is the reference profile's 1.0.8.0.
    struct Case {
        const char* name;
        int place;
        std::string share;
        bool critical;
        std::string minimum;
        bool taken;
        bool must;
        std::string log;
    } cases[] = {
        {"last place inside a quarter", 2499, "25", false, "", true, false,
         "offered here: place inside the share of 25%"},
        {"first place beyond it", 2500, "25", false, "", false, false,
         "not offered here yet: place beyond the share of 25%"},
        {"half a percent", 49, "0.5", false, "", true, false, "share of 0.5%"},
        {"halted", 0, "0", false, "", false, false, "is halted (share 0): this version is kept"},
        {"critical while halted", 9999, "0", true, "", true, true, "is critical: it must be taken"},
        {"below the minimum while halted", 9999, "0", false, "1.0.9.0", true, true,
         "must be taken: this version is below 1.0.9.0"},
        {"at the minimum the stages hold", 9999, "10", false, "1.0.8.0", false, false,
         "not offered here yet"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = "/s" + std::to_string(++n);
        const std::string program = Program(n);
        Publish(dir, "2.0.0", program, [&](ReleaseListing& l) {
            l.shareSteps = *ParseSharePercent(c.share);
            l.critical = c.critical;
            l.minimumVersion = c.minimum;
            return true;
        });
        SetPlace(c.place);
        const UpdateSnapshot s = Run(dir);
        EXPECT_NE(LogText().find(c.log), std::string::npos) << LogText();
        EXPECT_EQ(s.mustUpdate, c.must);
        if (c.taken) {
            // A release that must be taken asks to be applied now, whatever the manifest's mode.
            EXPECT_EQ(s.state, c.must ? kUpdateAskApplyNow : kUpdateAskRunNew) << s.statusText;
            EXPECT_EQ(ReadFile(tempFile_), program);
            EXPECT_EQ(CurrentLauncherVersion(), "2.0.0");
            EXPECT_EQ(s.mustUpdateBelow, c.minimum == "1.0.9.0" ? "1.0.9.0" : "");
        } else {
            EXPECT_EQ(s.state, kUpdateCurrent) << s.statusText;
            EXPECT_EQ(server_.Hits(dir + "/quorvane-2.0.0"), 0);
            EXPECT_FALSE(left_);
            // The version shown stays this program's: the release is not here.
            EXPECT_NE(CurrentLauncherVersion(), "2.0.0");
        }
    }
}

TEST_F(Rollout, ThePlaceIsMadeOnceAndKept) {
    Publish("/p", "2.0.0", Program(1), [](ReleaseListing& l) { return l.shareSteps = 5000, true; });
    ASSERT_FALSE(Exists(RolloutFile()));
    Run("/p");
    const std::string place = IniReadString(RolloutFile(), Section(), "place", "");
    ASSERT_FALSE(place.empty());
    EXPECT_GE(std::stoi(place), 0);
    EXPECT_LT(std::stoi(place), kShareSteps);
    Run("/p");
    Run("/p");
    EXPECT_EQ(IniReadString(RolloutFile(), Section(), "place", ""), place);
    // Never sent: no request carries it.
    for (const std::string& target : server_.RequestedTargets())
        EXPECT_EQ(target.find(place), std::string::npos) << target;
}

TEST_F(Rollout, ListingsThatAreNotTaken) {
    SetPlace(0);
    struct Case {
        const char* name;
        std::string listing;     // served as is beside the manifest
        std::string signatureOf; // what its signature signs ("" the listing)
        int state;
        std::string log;
    } cases[] = {
        {"another release's listing", "", "", kUpdateFailedFinished,
         "update refused: release listing: it names another manifest"},
        {"a later format", "format=2\nshare=100\n", "", kUpdateCurrent,
         "release listing of format 2, later than this launcher reads (1): this version is kept"},
        {"signed for other bytes", "", "changed", kUpdateFailedFinished,
         "update refused: release listing signature: "},
        {"unreadable", "format=1\nshare=lots\n", "", kUpdateFailedFinished,
         "update refused: release listing: share is no percentage"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = "/n" + std::to_string(++n);
        Publish(dir, "2.0.0", Program(n), [](ReleaseListing&) { return false; });
        std::string text = c.listing;
        if (text.empty()) {
            ReleaseListing other;
            other.version = "2.0.0";
            other.manifestSha256 = signing::Sha256Hex("1.9.0|00000000|0|http://elsewhere/q");
            text = *ComposeReleaseListing(other, nullptr);
        }
        server_.Serve(dir + "/release.ini", text, "text/plain");
        server_.Serve(dir + "/release.ini.sig", Signed(c.signatureOf.empty() ? text : text + c.signatureOf));
        const UpdateSnapshot s = Run(dir);
        EXPECT_EQ(s.state, c.state) << s.statusText;
        EXPECT_NE(LogText().find(c.log), std::string::npos) << LogText();
        EXPECT_EQ(server_.Hits(dir + "/quorvane-2.0.0"), 0);
        EXPECT_FALSE(Exists(tempFile_));
    }
}

TEST_F(Rollout, AnOlderListingThanOneTakenIsRefused) {
    SetPlace(0);
    Publish(
        "/r1", "2.0.0", Program(1), [](ReleaseListing& l) { return l.shareSteps = 10000, true; },
        "2024-02-01T00:00:00Z");
    EXPECT_EQ(Run("/r1").state, kUpdateAskRunNew);
    // The same release's listing from before: a halt replayed away, or a share replayed higher.
    Publish(
        "/r2", "2.0.0", Program(1), [](ReleaseListing& l) { return l.shareSteps = 10000, true; },
        "2024-01-15T00:00:00Z");
    const UpdateSnapshot s = Run("/r2");
    EXPECT_EQ(s.state, kUpdateFailedFinished);
    EXPECT_NE(s.statusText.find("release listing release date"), std::string::npos) << s.statusText;
}

// The listing's mirrors after the manifest's own host: a host that cannot be reached, answers
// with an error, serves other bytes or a signature that does not match is left for the next.
TEST_F(Rollout, MirrorsAreTriedInOrderAfterTheManifestsHost) {
    SetPlace(0);
    LocalHttpServer mirror;
    const std::string good = Program(7);
    const std::string goodSig = signing::SignatureText(*key_->Sign(good));
    const std::string unreachable = "http://127.0.0.1:1";
    struct Case {
        const char* name;
        // What the manifest's host serves for the program: "good", "other bytes", "foreign signature",
        // "missing"; and whether the listed mirror has the good program.
        std::string primary;
        bool mirrorGood;
        int state;
        std::string hostsLine; // the counts the log gives, "" for none
    } cases[] = {
        {"the manifest's host serves it", "good", true, kUpdateAskRunNew, ""},
        {"other bytes there", "other bytes", true, kUpdateAskRunNew,
         "1 failed, U 1 failed, M 0 failed (taken)"},
        {"a foreign signature there", "foreign signature", true, kUpdateAskRunNew,
         "1 failed, U 1 failed, M 0 failed (taken)"},
        {"nothing there", "missing", true, kUpdateAskRunNew, "1 failed, U 1 failed, M 0 failed (taken)"},
        {"every host fails", "other bytes", false, kUpdateFailedFinished, "1 failed, U 1 failed, M 1 failed"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = "/m" + std::to_string(++n);
        const std::string name = dir + "/quorvane-2.0.0";
        const std::string manifest = "2.0.0|" + CrcText(good) + "|0|" + server_.Url(name);
        server_.Serve(dir + "/loginver.html", manifest, "text/html");
        server_.Serve(dir + "/loginver.html.sig", Signed(manifest));
        if (c.primary == "good" || c.primary == "foreign signature")
            server_.Serve(name, good);
        else if (c.primary == "other bytes")
            server_.Serve(name, Program(99));
        if (c.primary == "foreign signature")
            server_.Serve(name + ".sig",
                          signing::SignatureText(*signing::PrivateKey::Generate()->Sign(good)));
        else if (c.primary != "missing")
            server_.Serve(name + ".sig", goodSig);
        mirror.Serve(name, c.mirrorGood ? good : Program(98));
        mirror.Serve(name + ".sig", goodSig);
        ReleaseListing listing;
        listing.version = "2.0.0";
        listing.manifestSha256 = signing::Sha256Hex(manifest);
        listing.mirrors = {unreachable, mirror.Url("")};
        const std::string text = *ComposeReleaseListing(listing, nullptr);
        server_.Serve(dir + "/release.ini", text);
        server_.Serve(dir + "/release.ini.sig", Signed(text));
        std::filesystem::remove(Profile().updateLogPath);

        const UpdateSnapshot s = Run(dir);
        EXPECT_EQ(s.state, c.state) << s.statusText;
        const std::string log = LogText();
        if (c.hostsLine.empty()) {
            EXPECT_EQ(mirror.Hits(name), 0);
            EXPECT_EQ(log.find("download host failed"), std::string::npos) << log;
        } else {
            std::string line = c.hostsLine;
            line.replace(line.find('U'), 1, unreachable);
            line.replace(line.find('M'), 1, mirror.Url(""));
            EXPECT_NE(log.find("download hosts: " + server_.Url("") + " " + line), std::string::npos) << log;
        }
        if (c.state == kUpdateAskRunNew) {
            EXPECT_EQ(ReadFile(tempFile_), good);
        } else {
            // The last host's failure ends the check as a single host's does; nothing is kept.
            EXPECT_EQ(s.statusText, "版本更新异常:下载后文件校验失败");
            EXPECT_FALSE(Exists(tempFile_));
            EXPECT_FALSE(left_);
        }
    }
}

// The beta channel's release lies in "beta/" beside the stable one. Leaving beta takes no stable
// release older than the beta one taken: the launcher waits, quietly, for one at least as new.
TEST_F(Rollout, ChannelsAndTheWayBackFromBeta) {
    SetPlace(0);
    const auto everyone = [](const std::string& channel) {
        return [channel](ReleaseListing& l) { return l.channel = channel, true; };
    };
    Publish("/c/beta", "2.2.0", Program(1), everyone("beta"));
    Publish("/c", "2.1.0", Program(2), everyone("stable"));

    StartUpProfile().updateChannel = "beta"; // as the operator configuration names it
    UpdateSnapshot s = Run("/c");
    EXPECT_EQ(s.state, kUpdateAskRunNew) << s.statusText;
    EXPECT_EQ(ReadFile(tempFile_), Program(1));
    EXPECT_EQ(server_.Hits("/c/loginver.html"), 0);
    EXPECT_EQ(IniReadString(RolloutFile(), Section(), "channel", ""), "beta");

    // The person's choice wins over the operator configuration's.
    IniWriteStrings(RolloutFile(), Section(), {{"chosen", "stable"}});
    StartUpProfile().updateChannel = "beta";
    s = Run("/c");
    EXPECT_EQ(s.state, kUpdateCurrent) << s.statusText;
    EXPECT_NE(
        LogText().find("left the beta channel: waiting for a stable release at least as new as this one: "
                       "2.1.0 is older than 2.2.0"),
        std::string::npos)
        << LogText();
    EXPECT_EQ(server_.Hits("/c/quorvane-2.1.0"), 0);
    EXPECT_FALSE(left_);

    // The next stable release at least as new is taken, and the launcher is on stable again.
    Publish("/d", "2.3.0", Program(3), everyone("stable"));
    s = Run("/d");
    EXPECT_EQ(s.state, kUpdateAskRunNew) << s.statusText;
    EXPECT_EQ(ReadFile(tempFile_), Program(3));
    EXPECT_EQ(IniReadString(RolloutFile(), Section(), "channel", ""), "stable");
}

// The kept manifest answer is the last channel's: two manifests written in one second with one size
// share a static server's validator, so the first check on another channel asks without it.
TEST_F(Rollout, AnotherChannelsKeptManifestIsNoValidator) {
    SetPlace(0);
    const auto everyone = [](const std::string& channel) {
        return [channel](ReleaseListing& l) { return l.channel = channel, true; };
    };
    const auto manifestOf = [&](const std::string& dir, const std::string& version,
                                const std::string& program) {
        return version + "|" + CrcText(program) + "|0|" + server_.Url(dir + "/quorvane-" + version);
    };
    Publish("/e", "2.1.0", Program(1), everyone("stable"));
    Publish("/e/beta", "2.2.0", Program(2), everyone("beta"));
    // Both manifests carry one validator, as nginx's can for such twins (a second and a size).
    for (const auto& [path, body] :
         {std::pair{std::string("/e/loginver.html"), manifestOf("/e", "2.1.0", Program(1))},
          std::pair{std::string("/e/beta/loginver.html"), manifestOf("/e/beta", "2.2.0", Program(2))}}) {
        HttpReply twin = HttpReply::File(body, "\"twin\"", "");
        twin.contentType = "text/html";
        server_.Reply(path, twin);
    }
    StartUpProfile().updateChannel = "stable";
    std::filesystem::remove(tempFile_);
    UpdateWorker first(server_.Url("/e/loginver.html?cldver=1_2"), 1, tempFile_, LoadUpdateState(),
                       settings_);
    first.Start();
    ASSERT_TRUE(first.WaitFinished(20s));
    EXPECT_EQ(first.Snapshot().state, kUpdateAskRunNew);

    StartUpProfile().updateChannel = "beta";
    // The state file (with the kept manifest answer) stays from the first check.
    UpdateWorker second(server_.Url("/e/loginver.html?cldver=1_2"), 1, tempFile_, LoadUpdateState(),
                        settings_);
    second.Start();
    ASSERT_TRUE(second.WaitFinished(20s));
    const UpdateSnapshot s = second.Snapshot();
    EXPECT_EQ(s.state, kUpdateAskRunNew) << s.statusText;
    // The other channel's manifest is asked whole: the twin's validator would take the stable one's
    // answer for it.
    for (const HttpRequest& request : server_.Requests())
        if (request.path == "/e/beta/loginver.html")
            EXPECT_EQ(request.Header("If-None-Match"), "");
    EXPECT_TRUE(server_.WasRequested("/e/beta/loginver.html"));
    EXPECT_EQ(ReadFile(tempFile_), Program(2));
}

// A launcher kept back asks for the listing "changed since?" and takes a 304 with the kept answer,
// which the trust rule judges again: a kept answer changed in the state folder is refused and the
// whole listing fetched.
TEST_F(Rollout, AnUnchangedListingCostsA304AndIsJudgedAgain) {
    SetPlace(9999);
    const std::string manifest = "2.0.0|" + CrcText(Program(1)) + "|0|" + server_.Url("/k/quorvane-2.0.0");
    server_.Serve("/k/loginver.html", manifest, "text/html");
    server_.Serve("/k/loginver.html.sig", Signed(manifest));
    ReleaseListing listing;
    listing.version = "2.0.0";
    listing.manifestSha256 = signing::Sha256Hex(manifest);
    listing.shareSteps = 1000;
    const std::string text = *ComposeReleaseListing(listing, nullptr);
    HttpReply listingReply;
    listingReply.body = text;
    listingReply.contentType = "text/plain";
    listingReply.validator = HttpValidator::kEntityTag;
    server_.Reply("/k/release.ini", listingReply);
    server_.Serve("/k/release.ini.sig", Signed(text));

    EXPECT_EQ(Run("/k").state, kUpdateCurrent);
    EXPECT_EQ(server_.Answered("/k/release.ini", 304), 0);
    EXPECT_EQ(Run("/k").state, kUpdateCurrent);
    EXPECT_EQ(server_.Answered("/k/release.ini", 304), 1);
    EXPECT_EQ(server_.Hits("/k/release.ini.sig"), 1) << "no signature for an unchanged listing";
    EXPECT_NE(LogText().find("not offered here yet: place beyond the share of 10%"), std::string::npos);

    // Someone raises the kept share to everyone in the state folder: refused, fetched whole.
    listing.shareSteps = kShareSteps;
    IniWriteStrings(RolloutFile(), Section(),
                    {{"listingbody", signing::EncodeBase64(*ComposeReleaseListing(listing, nullptr))}});
    const UpdateSnapshot s = Run("/k");
    EXPECT_EQ(s.state, kUpdateCurrent) << s.statusText;
    EXPECT_NE(LogText().find("kept release listing refused: signature"), std::string::npos) << LogText();
    EXPECT_EQ(server_.Hits("/k/release.ini.sig"), 2);
    EXPECT_EQ(server_.Hits("/k/quorvane-2.0.0"), 0);
}

} // namespace
} // namespace quorvane::test
