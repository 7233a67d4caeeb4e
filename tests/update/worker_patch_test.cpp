// The small update on the road: a release published by the real tool (program, manifest, patch list
// and patches), served from a local HTTP server, taken by the real worker. A patch that cannot be
// had or does not make the signed program falls back to the whole program in the same check.
#include "publish/launcher_patches.h"
#include "publish/launcher_release.h"
#include "signing/detached_signature.h"
#include "signing/key_listing.h"
#include "signing/release_date.h"
#include "signing/sha256_hex.h"
#include "support/listing_signatures.h"
#include "support/random_bytes.h"
#include "update/patch_list.h"
#include "update/update_state.h"
#include "update/update_worker.h"
#include "update_test_support.h"

#include <functional>

namespace quorvane::test {
namespace {

using namespace std::chrono_literals;

// Two releases of a program that differ the way two builds do: a few bytes changed here and there,
// a stretch inserted, so everything after it moves.
struct TwoReleases {
    // Declared before `fresh`, whose initialiser reads it: members are initialised in the order of
    // their declaration.
    std::string old = RandomBytes(600000, 3);
    std::string fresh = [this] {
        std::string s = old;
        // Changes the bytes at 1000, 51000 and so on up to 551000, twelve in all. XOR with a
        // nonzero value makes sure that each one really differs.
        for (std::size_t at = 1000; at < s.size(); at += 50000)
            s[at] = static_cast<char>(s[at] ^ 0x5a);
        // Inserted after the changes, so the result has 603000 bytes and the byte changed at
        // 301000 ends up at 304000. A patch that compared equal offsets would find nothing to
        // reuse from there on.
        s.insert(300000, RandomBytes(3000, 4));
        return s;
    }();
};

// What one case does to the release before it is served.
struct Served {
    std::map<std::string, std::string> files; // path below the release folder: bytes
    // The parsed form of the list among the files. Relist changes both together.
    PatchList list;
};

// One way to spoil a published release, and the start of the reason the worker must log for it.
struct FallbackCase {
    std::string name;
    // Runs after the release is published and before it is served, with the key that signed it for
    // cases that need a list with a good signature.
    std::function<void(Served&, const signing::PrivateKey& key, const TwoReleases& programs)> change;
    std::string reason; // in "small update not taken: <reason>"
    // Lets the worker run against a program that the listed patch was not made from.
    bool otherRunningProgram = false;
};

class WorkerPatch : public UpdateFixture {
protected:
    void SetUp() override {
        // The base comes first, as root_ and tmp_ are empty until it has run.
        UpdateFixture::SetUp();
        key_ = signing::PrivateKey::Generate();
        ASSERT_TRUE(key_);
        UseLoopbackTimeouts(settings_);
        settings_.lowestPriority = false;
        settings_.updatePublicKey = key_->Public().Text();
        oldPath_ = root_ + "running-program";
        WriteFile(oldPath_, programs_.old);
        // The old program is a file of the test's own. The worker patches from this path instead
        // of from the test binary.
        settings_.patchBasePath = oldPath_;
        tempFile_ = tmp_ + "aa_4242.zor_test.fennic.tmp";
    }

    // The release published by the tool into a folder of its own, read back as files to serve.
    Served Publish(const std::string& folder) {
        const std::string out = root_ + "release" + folder;
        WriteFile(root_ + "quorvane-2.1.0", programs_.fresh);
        publish::LauncherRelease release;
        release.programPath = root_ + "quorvane-2.1.0";
        release.version = "2.1.0";
        // The address must match the folder that Serve later uses, because the manifest carries it
        // in full.
        release.downloadUrl = server_.Url(folder + "/quorvane-2.1.0");
        // With this mode a finished update ends in kUpdateAskRunNew, the state the tests below
        // expect.
        release.restartMode = 0;
        std::string error;
        EXPECT_TRUE(publish::PublishLauncher(release, *key_, out, &error)) << error;
        publish::PatchRelease patches;
        patches.releaseDir = out;
        // The one earlier program to make a patch from, hence the single outcome expected below.
        patches.previous = {oldPath_};
        // Works on the folder that PublishLauncher has just filled, so it has to come second.
        auto outcomes = publish::PublishPatches(patches, *key_, &error);
        EXPECT_TRUE(outcomes && outcomes->size() == 1 && (*outcomes)[0].listed) << error;
        Served served;
        // Walks subfolders too and keys each file by its path below the release folder, which
        // Serve turns into the web path.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(out))
            if (entry.is_regular_file())
                served.files[std::filesystem::relative(entry.path(), out).string()] = ReadFile(entry.path());
        served.list = *ParsePatchList(served.files.at(kPatchListFileName), &error);
        return served;
    }
    // Replaces the list with `list`, signed anew by `signer`.
    static void Relist(Served& served, const PatchList& list, const signing::PrivateKey& signer) {
        // `list` may be served.list itself, which makes this an assignment to itself.
        served.list = list;
        // The text goes in before the signature is made, since the signature covers exactly these
        // bytes.
        served.files[kPatchListFileName] = ComposePatchList(list);
        // Valid from a minute ago for a day, so a refusal comes from the signer or the contents
        // and not from the dates.
        served.files[std::string(kPatchListFileName) + ".sig"] =
            ListingSignatureFromNow(signer, served.files[kPatchListFileName], -60, kDay);
    }
    // Call it after the last change to `served`: the server is given the bytes as they are now.
    void Serve(const std::string& folder, const Served& served) {
        for (const auto& [path, bytes] : served.files)
            server_.Serve(folder + "/" + path, bytes);
    }
    // One check from a clean start. The trust record under HOME is not removed, so the accepted
    // floor carries over between runs; the releases here share version 2.1.0, which passes as
    // equal to it.
    UpdateSnapshot Run(const std::string& folder) {
        ResetSessionValues();
        std::filesystem::remove(tempFile_);
        std::filesystem::remove(ParamPath());
        // Without this the log searches could match lines of the run before.
        std::filesystem::remove(Profile().updateLogPath);
        UpdateWorker worker(server_.Url(folder + "/loginver.html"), 1, tempFile_, LoadUpdateState(),
                            settings_);
        worker.Start();
        EXPECT_TRUE(worker.WaitFinished(20s));
        return worker.Snapshot();
    }

    TwoReleases programs_;
    std::optional<signing::PrivateKey> key_;
    LocalHttpServer server_;
    UpdateSettings settings_;
    std::string oldPath_;
    std::string tempFile_;
};

TEST_F(WorkerPatch, MatchingOldProgramTakesThePatchInsteadOfTheProgram) {
    const Served served = Publish("/ok");
    Serve("/ok", served);

    const UpdateSnapshot s = Run("/ok");
    EXPECT_EQ(s.state, kUpdateAskRunNew) << s.statusText;
    // The saved file is the complete new program, not the patch.
    EXPECT_EQ(ReadFile(tempFile_), programs_.fresh);
    EXPECT_EQ(IniReadString(ParamPath(), "setup", "forcecopy", ""), "1");
    // The program was never requested, while its signature was: the patched result has to pass the
    // same signature check as a download.
    EXPECT_EQ(server_.Hits("/ok/quorvane-2.1.0"), 0);
    EXPECT_EQ(server_.Hits("/ok/quorvane-2.1.0.sig"), 1); // the patched program's signature
    EXPECT_EQ(server_.Hits("/ok/patches.ini"), 1);
    EXPECT_EQ(server_.Hits("/ok/patches.ini.sig"), 1);
    EXPECT_EQ(server_.Hits("/ok/" + served.list.patches[0].file), 1);
    const std::string log = LogText();
    EXPECT_NE(log.find("small update applied: the patched program is verified"), std::string::npos) << log;
    EXPECT_NE(log.find("program signature verified"), std::string::npos);
    // The patch must stay under a tenth of the program, here below 60300 of 603000 bytes, or it
    // saves too little to be worth the extra requests.
    EXPECT_LT(served.list.patches[0].size * 10, programs_.fresh.size());
}

TEST_F(WorkerPatch, EveryFailureOfThePatchFallsBackToTheWholeProgramInTheSameCheck) {
    const auto other = signing::PrivateKey::Generate();
    ASSERT_TRUE(other);
    // The rows follow a patch along its way: list, list signature, list contents, matching base,
    // fetch, hash of the patch, decoding, hash of the result, and last the manifest's checksum.
    // Each row spoils one step and leaves the earlier ones intact.
    const std::vector<FallbackCase> cases = {
        {"no patch list", [](Served& s, auto&, auto&) { s.files.erase(kPatchListFileName); },
         "no patch list: "},
        {"list signed by another key", [&](Served& s, auto&, auto&) { Relist(s, s.list, *other); },
         "patch list signature: "},
        {"list with no signature",
         [](Served& s, auto&, auto&) { s.files.erase(std::string(kPatchListFileName) + ".sig"); },
         "patch list signature: "},
        {"list for another release",
         [](Served& s, const signing::PrivateKey& k, auto&) {
             PatchList list = s.list;
             list.version = "2.0.9";
             Relist(s, list, k);
         },
         "the patch list leads to 2.0.9, not 2.1.0"},
        {"list of a later format",
         [](Served& s, const signing::PrivateKey& k, auto&) {
             PatchList list = s.list;
             // The expected text shows the values: the constant is 1, so this list has format 2.
             list.format = kPatchListFormat + 1;
             Relist(s, list, k);
         },
         "the patch list has format 2, later than 1"},
        {"running program not the one patched", [](Served&, auto&, auto&) {}, "no patch from this program",
         true},
        {"patch missing", [](Served& s, auto&, auto&) { s.files.erase(s.list.patches[0].file); },
         "patch not fetched: "},
        {"patch damaged on the way",
         [](Served& s, auto&, auto&) {
             std::string& patch = s.files[s.list.patches[0].file];
             // One flipped bit leaves the length as it was, so the listed hash is what catches it.
             patch[patch.size() / 2] ^= 1;
         },
         "the patch is not the one listed"},
        {"listed patch that does not decode",
         [](Served& s, const signing::PrivateKey& k, auto&) {
             std::string& patch = s.files[s.list.patches[0].file];
             patch[patch.size() / 2] ^= 1;
             PatchList list = s.list;
             // The same damage, but with the hash of the damaged bytes listed and signed, so the
             // patch gets past that check and fails in decoding.
             list.patches[0].sha256 = signing::Sha256Hex(patch);
             Relist(s, list, k);
         },
         "the patch does not apply: "},
        {"listed patch that makes another program",
         [](Served& s, const signing::PrivateKey& k, const TwoReleases& p) {
             std::string wrong = p.fresh;
             wrong[10] ^= 1;
             // A well-formed patch that applies without error and yields a program with one bit
             // changed. The list still carries the hash of the right program.
             std::string patch = *publish::MakeProgramPatch(p.old, wrong, nullptr);
             PatchList list = s.list;
             list.patches[0].size = patch.size();
             list.patches[0].sha256 = signing::Sha256Hex(patch);
             s.files[list.patches[0].file] = patch;
             Relist(s, list, k);
         },
         "the patched program is not the one listed"},
        {"listed release that is not the signed program",
         [](Served& s, const signing::PrivateKey& k, const TwoReleases& p) {
             // The list and its patch agree with each other, but not with the manifest's program.
             std::string wrong = p.fresh;
             wrong[10] ^= 1;
             std::string patch = *publish::MakeProgramPatch(p.old, wrong, nullptr);
             PatchList list = s.list;
             // Here the list names the wrong program's hash as well, so it agrees with its patch
             // throughout and the checksum in the manifest is the check that stops it.
             list.sha256 = signing::Sha256Hex(wrong);
             list.patches[0].size = patch.size();
             list.patches[0].sha256 = signing::Sha256Hex(patch);
             s.files[list.patches[0].file] = patch;
             Relist(s, list, k);
         },
         "the patched program's checksum differs"},
    };
    int n = 0;
    for (const FallbackCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case starts the hit counts at zero.
        const std::string folder = "/f" + std::to_string(++n);
        Served served = Publish(folder);
        c.change(served, *key_, programs_);
        Serve(folder, served);
        // Set in every round, because settings_ outlives the case and would keep the other
        // program.
        settings_.patchBasePath = c.otherRunningProgram ? root_ + "other-program" : oldPath_;
        if (c.otherRunningProgram)
            WriteFile(settings_.patchBasePath, programs_.old + "x");

        const UpdateSnapshot s = Run(folder);
        // A failed patch is not a failed update: the run ends as if no patch had been offered.
        EXPECT_EQ(s.state, kUpdateAskRunNew) << s.statusText;
        EXPECT_EQ(ReadFile(tempFile_), programs_.fresh);
        const std::string log = LogText();
        EXPECT_NE(log.find("small update not taken: " + c.reason), std::string::npos) << log;
        EXPECT_NE(log.find("; the whole program is fetched"), std::string::npos);
        EXPECT_EQ(log.find("small update applied"), std::string::npos);
        // Once each, never again: no loop between the two.
        EXPECT_EQ(server_.Hits(folder + "/quorvane-2.1.0"), 1);
        // Requests answered with 404 count as well, so this holds even where the list was removed.
        EXPECT_EQ(server_.Hits(folder + "/patches.ini"), 1);
        // At most once, not exactly: the cases that fail on the list never get as far as the
        // patch.
        EXPECT_LE(server_.Hits(folder + "/" + served.list.patches[0].file), 1);
        EXPECT_NE(log.find("program signature verified"), std::string::npos);
    }
}

// Once the operator has rotated to a release key, the patch list is judged like the manifest: a list
// the new key signs is taken, one the retired build's key signs is not.
TEST_F(WorkerPatch, ThePatchListFollowsTheRotatedReleaseKeys) {
    const auto build = signing::PrivateKey::Generate();
    ASSERT_TRUE(build);
    // The build now trusts a new key, while key_, which signs what Publish makes, is trusted only
    // through the listing below.
    settings_.updatePublicKey = build->Public().Text();
    const std::string releaseKeys = *signing::SignKeyListing(
        KeyListingFromNow(signing::KeyRole::kRelease, 1, 1, 1, {key_->Public()}), {*build});

    const Served rotated = Publish("/rotated");
    // The listing is served under keys/ beside the manifest, where the worker asks for it.
    server_.Serve("/rotated/keys/release.txt", releaseKeys, "text/plain");
    Serve("/rotated", rotated);
    UpdateSnapshot s = Run("/rotated");
    EXPECT_EQ(s.state, kUpdateAskRunNew) << s.statusText;
    EXPECT_EQ(ReadFile(tempFile_), programs_.fresh);
    EXPECT_EQ(server_.Hits("/rotated/quorvane-2.1.0"), 0);
    EXPECT_NE(LogText().find("small update applied"), std::string::npos) << LogText();

    Served retired = Publish("/retired");
    // Re-signs the patch list alone. The manifest and the program keep key_'s signatures, so the
    // whole download still succeeds and the list is the one thing refused.
    Relist(retired, retired.list, *build);
    server_.Serve("/retired/keys/release.txt", releaseKeys, "text/plain");
    Serve("/retired", retired);
    s = Run("/retired");
    EXPECT_EQ(s.state, kUpdateAskRunNew) << s.statusText;
    EXPECT_EQ(ReadFile(tempFile_), programs_.fresh);
    EXPECT_EQ(server_.Hits("/retired/quorvane-2.1.0"), 1);
    EXPECT_NE(LogText().find("small update not taken: patch list signature: "), std::string::npos)
        << LogText();
}

} // namespace
} // namespace quorvane::test
