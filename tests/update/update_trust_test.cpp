/*
 * Checks the rule that judges signed listings and payloads, the counting that decides when a
 * person hears of stale listings, and the record file that carries both from one run to the next.
 * The rule and the counting are table tests: a row's inputs go to JudgeSignedOffer or
 * NoteStaleListing with times counted from one fixed moment, and the result is compared field by
 * field. The record tests use real files under a temporary XDG_STATE_HOME, where Keep stores a
 * decision and Read returns it as the floor. Two of them end early unless run as root, because
 * they need files of another owner.
 */
#include "base/ini_file.h"
#include "signing/detached_signature.h"
#include "support/listing_signatures.h"
#include "support/temp_dir.h"
#include "update/stale_listing.h"
#include "update/trust_record.h"
#include "update/update_trust.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace quorvane {
namespace {

using test::TempDir;
using test::WriteFile;

// The moment the rule's checks are made at.
const std::int64_t kCheckTime = *signing::ReleaseDateSeconds("2024-02-10T00:00:00Z");

// The pair is generated on the first call and kept for the life of the process, so a signature
// made in one place matches the public text taken in another.
const signing::PrivateKey& Key() {
    static const signing::PrivateKey kKey = *signing::PrivateKey::Generate();
    return kKey;
}

// One table over every way a listing or a payload can fail the rule, in the order the rule
// looks: key, signature, release date, version, floor.
TEST(UpdateTrust, OneRuleForListingsAndPayloads) {
    const std::string key = Key().Public().Text();
    // A second real key, so the row that uses it fails for the mismatch and not for malformed key
    // text.
    const std::string other = signing::PrivateKey::Generate()->Public().Text();
    const std::string bytes = "2.0.0|0badf00d|1|http://h/q";
    // Released nine days before kCheckTime, so the date passes unless a row stores a later one.
    // The undated signature below covers the same bytes.
    const std::string dated = test::LongValidListingSignature(Key(), bytes, "2024-02-01T00:00:00Z");
    const std::string undated = signing::SignatureText(*Key().Sign(bytes));
    using Kind = SignedOffer::Kind;
    // A row holds the inputs of one judgement first, then the verdict, the refused part and the
    // floor expected back.
    struct Case {
        const char* name;
        std::string keyText;
        Kind kind;
        std::optional<std::string> signature;
        // No value means that no version is known for the offer, as for a payload or a listing too
        // damaged to read.
        std::optional<std::string> version;
        TrustFloor floor;
        TrustVerdict verdict;
        std::string what;
        std::string newFloor = {}; // empty: the floor stays as it was
    };
    const TrustFloor none;
    // The fields are the built-in version, the stored version and the stored release date, in that
    // order.
    const TrustFloor builtIn{"1.0.8.0", "", ""};
    const std::vector<Case> cases = {
        {"unsigned build takes anything", "", Kind::kListing, std::nullopt, "0.1", builtIn,
         TrustVerdict::kUnsigned, ""},
        {"key that is no key", "not-a-key", Kind::kListing, dated, "2.0.0", none, TrustVerdict::kRefused,
         "signature"},
        {"missing signature", key, Kind::kListing, std::nullopt, "2.0.0", none, TrustVerdict::kRefused,
         "signature"},
        {"other key", other, Kind::kListing, dated, "2.0.0", none, TrustVerdict::kRefused, "signature"},
        {"malformed signature", key, Kind::kListing, "x\n", "2.0.0", none, TrustVerdict::kRefused,
         "signature"},
        {"payload needs no date", key, Kind::kPayload, undated, std::nullopt, none, TrustVerdict::kTrusted,
         ""},
        {"listing needs a date", key, Kind::kListing, undated, "2.0.0", none, TrustVerdict::kRefused,
         "release date"},
        {"newer than built-in", key, Kind::kListing, dated, "2.0.0", builtIn, TrustVerdict::kTrusted, "",
         "2.0.0"},
        {"equal to the floor",
         key,
         Kind::kListing,
         dated,
         "2.0",
         {"2.0.0", "", ""},
         TrustVerdict::kTrusted,
         "",
         "2.0.0"},
        {"the running release offered again", key, Kind::kListing, dated, "1.0.8", builtIn,
         TrustVerdict::kTrusted, "", "1.0.8.0"},
        {"older than built-in", key, Kind::kListing, dated, "1.0.7.9", builtIn, TrustVerdict::kRefused,
         "version"},
        {"older than stored",
         key,
         Kind::kListing,
         dated,
         "2.0.0",
         {"1.0.8.0", "2.1", ""},
         TrustVerdict::kRefused,
         "version"},
        {"stored higher than built-in is kept",
         key,
         Kind::kListing,
         dated,
         "2.0.0",
         {"1.0.8.0", "1.9", ""},
         TrustVerdict::kTrusted,
         "",
         "2.0.0"},
        {"damaged stored floor leaves the built-in one",
         key,
         Kind::kListing,
         dated,
         "1.0.7.9",
         {"1.0.8.0", "abc", ""},
         TrustVerdict::kRefused,
         "version"},
        {"version that cannot be compared", key, Kind::kListing, dated, "2.0.0-rc1", none,
         TrustVerdict::kRefused, "version"},
        {"signed before the last accepted",
         key,
         Kind::kListing,
         dated,
         "2.0.0",
         {"", "", "2024-02-01T00:00:01Z"},
         TrustVerdict::kRefused,
         "release date"},
        {"signed at the last accepted date",
         key,
         Kind::kListing,
         dated,
         "2.0.0",
         {"", "", "2024-02-01T00:00:00Z"},
         TrustVerdict::kTrusted,
         "",
         "2.0.0"},
        {"damaged listing: only the signature counts", key, Kind::kListing, dated, std::nullopt, builtIn,
         TrustVerdict::kTrusted, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TrustDecision d =
            JudgeSignedOffer(c.keyText, {c.kind, bytes, c.signature, c.version}, c.floor, kCheckTime);
        EXPECT_EQ(d.verdict, c.verdict) << d.reason;
        EXPECT_EQ(d.what, c.what) << d.reason;
        // An unsigned verdict counts as usable too, since a build without a key takes what it is
        // offered.
        EXPECT_EQ(d.Usable(), c.verdict != TrustVerdict::kRefused);
        // Rows without an expected floor, such as the payload and the damaged listing, must return
        // an empty one, or a later Keep could store a version nobody vouched for.
        EXPECT_EQ(d.newFloorVersion, c.newFloor);
        // The rows that raise the floor share the `dated` signature, so one date fits them.
        if (!c.newFloor.empty()) {
            EXPECT_EQ(d.newReleaseDate, "2024-02-01T00:00:00Z");
        }
        if (c.verdict == TrustVerdict::kRefused) {
            EXPECT_FALSE(d.reason.empty());
        }
    }
    // A signature over other bytes fails even with the right key.
    EXPECT_EQ(JudgeSignedOffer(key, {Kind::kPayload, bytes + "x", undated, {}}, none, kCheckTime).refusal,
              TrustRefusal::kSignature);
}

// A listing holds only from its release (give or take a wrong clock) to its valid-until, judged
// at the check's one moment; one from before listings ran out holds no longer.
TEST(UpdateTrust, ListingsRunOutAndMayNotBeDatedAhead) {
    const std::string key = Key().Public().Text();
    const std::string bytes = "2.0.0|0badf00d|1|http://h/q";
    // Turns an offset in seconds from kCheckTime into date text, so at(-1) is the last second of 9
    // February 2024.
    auto at = [](std::int64_t seconds) { return signing::ReleaseDateAt(kCheckTime + seconds); };
    const std::int64_t hour = 3600;
    struct Case {
        const char* name;
        std::string signature;
        std::string storedDate;
        TrustRefusal refusal; // None: trusted
    };
    // The rows close in on the limits from both sides. A valid-until equal to the check's second
    // still holds and one second earlier does not; a release 23 hours ahead passes and one 25
    // hours ahead fails. The same tolerance applies to the kept date: 20 hours ahead it still
    // refuses an older listing, 300 days ahead it is ignored.
    const std::vector<Case> cases = {
        {"valid", test::ListingSignature(Key(), bytes, at(-test::kDay), at(29 * test::kDay)), "",
         TrustRefusal::kNone},
        {"valid up to the check's second", test::ListingSignature(Key(), bytes, at(-test::kDay), at(0)), "",
         TrustRefusal::kNone},
        {"ran out a second before the check", test::ListingSignature(Key(), bytes, at(-test::kDay), at(-1)),
         "", TrustRefusal::kValidity},
        {"replayed long after",
         test::ListingSignature(Key(), bytes, at(-90 * test::kDay), at(-60 * test::kDay)), "",
         TrustRefusal::kValidity},
        {"released within a wrong clock's hours",
         test::ListingSignature(Key(), bytes, at(23 * hour), at(test::kDay * 30)), "", TrustRefusal::kNone},
        {"released further ahead than clocks are wrong",
         test::ListingSignature(Key(), bytes, at(25 * hour), at(test::kDay * 30)), "",
         TrustRefusal::kValidity},
        {"dated years ahead",
         test::ListingSignature(Key(), bytes, at(3650 * test::kDay), at(3660 * test::kDay)), "",
         TrustRefusal::kValidity},
        {"made before listings ran out", test::FormOneListingSignature(Key(), bytes, at(-test::kDay)), "",
         TrustRefusal::kValidity},
        {"older than the date kept", test::ListingSignature(Key(), bytes, at(-test::kDay), at(test::kDay)),
         at(-hour), TrustRefusal::kReleaseDate},
        {"kept date within the clock's hours still counts",
         test::ListingSignature(Key(), bytes, at(-test::kDay), at(test::kDay)), at(20 * hour),
         TrustRefusal::kReleaseDate},
        // Taken before such listings were refused, a far-ahead date would hide everything until then.
        {"kept date far ahead no longer counts",
         test::ListingSignature(Key(), bytes, at(-test::kDay), at(test::kDay)), at(300 * test::kDay),
         TrustRefusal::kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The offered 2.0.0 lies above the floor of 1.0, so the version cannot decide a row and a
        // refusal must come from the dates.
        const TrustDecision d =
            JudgeSignedOffer(key, {SignedOffer::Kind::kListing, bytes, c.signature, "2.0.0"},
                             {"1.0", "", c.storedDate}, kCheckTime);
        EXPECT_EQ(d.refusal, c.refusal) << d.reason;
        EXPECT_EQ(d.Usable(), c.refusal == TrustRefusal::kNone) << d.reason;
        if (c.refusal == TrustRefusal::kValidity) {
            EXPECT_EQ(d.what, "validity");
        }
        // The date to keep is the one inside the signature, not the moment of the check. In the
        // row with a kept date 300 days ahead this brings the stored date back to a real one.
        if (d.Usable()) {
            EXPECT_EQ(d.newReleaseDate,
                      *signing::VerifySignatureFile(Key().Public(), bytes, c.signature)->releaseDate);
        }
    }
    // A program file carries no dates: its signature alone counts, whenever it is checked.
    EXPECT_TRUE(JudgeSignedOffer(
                    key, {SignedOffer::Kind::kPayload, bytes, signing::SignatureText(*Key().Sign(bytes)), {}},
                    {}, kCheckTime)
                    .Usable());
}

// The person hears of stale listings once they have been refused for two days, once per spell.
TEST(StaleListing, ToldOnceAfterTwoDays) {
    const std::int64_t t0 = kCheckTime;
    struct Case {
        const char* name;
        // The record is the second the spell began and whether the person was told in it.
        StaleListingRecord before;
        std::int64_t checkTime;
        StaleListingRecord after;
        bool reportNow;
    };
    // Exactly two days is enough: since t0, a check at t0 + 2 days reports and sets the flag, and
    // the same record at 9 days stays quiet. A check earlier than the start moves the start back
    // to it and clears the flag, as the old start would otherwise lie in the future.
    const std::vector<Case> cases = {
        {"first refusal starts the spell", {}, t0, {t0, false}, false},
        {"a day on: quiet", {t0, false}, t0 + test::kDay, {t0, false}, false},
        {"two days on: told", {t0, false}, t0 + 2 * test::kDay, {t0, true}, true},
        {"told already", {t0, true}, t0 + 9 * test::kDay, {t0, true}, false},
        {"clock put back: the spell starts again",
         {t0, true},
         t0 - test::kDay,
         {t0 - test::kDay, false},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The step returns the next record beside the answer, so what would be stored and what
        // would be shown are checked apart.
        const StaleListingStep step = NoteStaleListing(c.before, c.checkTime);
        EXPECT_EQ(step.record.since, c.after.since);
        EXPECT_EQ(step.record.reported, c.after.reported);
        EXPECT_EQ(step.reportNow, c.reportNow);
    }
}

// Gives the record a state folder of its own, so that a test neither reads nor changes the floor
// of the person running it.
class TrustRecordFile : public ::testing::Test {
protected:
    // Set before the test body builds a record, since the record's path is derived from this
    // variable.
    void SetUp() override { ::setenv("XDG_STATE_HOME", dir_.File("state").c_str(), 1); }
    void TearDown() override { ::unsetenv("XDG_STATE_HOME"); }
    TempDir dir_;
};

TEST_F(TrustRecordFile, KeepsTheFloorInTheUsersStateFolder) {
    TrustRecord record("launcher", "KEY");
    EXPECT_EQ(record.Path(), dir_.File("state/quorvane/update-trust.ini"));
    // The folder exists with mode 0700 before anything was kept, so making the record has already
    // created it.
    EXPECT_EQ(std::filesystem::status(dir_.File("state/quorvane")).permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    // Filled by hand, to test the storing apart from the judging.
    TrustDecision trusted;
    trusted.verdict = TrustVerdict::kTrusted;
    trusted.newFloorVersion = "2.0.0";
    trusted.newReleaseDate = "2024-02-01T00:00:00Z";
    ASSERT_TRUE(record.Keep(trusted));
    // The built-in version is handed in by the caller and comes back unchanged; the other two
    // fields come from the file.
    TrustFloor floor = record.Read("1.0.8.0");
    EXPECT_EQ(floor.builtInVersion, "1.0.8.0");
    EXPECT_EQ(floor.storedVersion, "2.0.0");
    EXPECT_EQ(floor.storedReleaseDate, "2024-02-01T00:00:00Z");
    // Another subject or key starts from nothing.
    EXPECT_EQ(TrustRecord("client", "KEY").Read("").storedVersion, "");
    // Subject and key text together name the INI section, so a changed key does not inherit the
    // floor accepted under the old one.
    EXPECT_EQ(TrustRecord("launcher", "OTHER").Read("").storedVersion, "");

    // A stale spell is counted across runs, told once, and ended by the next listing taken.
    EXPECT_FALSE(record.NoteStale(kCheckTime));
    // The start of the spell is stored as date text, in the same section as the floor.
    EXPECT_EQ(IniReadString(record.Path(), "launcher KEY", "stalesince", ""), "2024-02-10T00:00:00Z");
    // A new object for each call stands for a new run, so the count has to come from the file and
    // not from memory.
    EXPECT_FALSE(TrustRecord("launcher", "KEY").NoteStale(kCheckTime + test::kDay));
    EXPECT_TRUE(TrustRecord("launcher", "KEY").NoteStale(kCheckTime + 3 * test::kDay));
    EXPECT_FALSE(TrustRecord("launcher", "KEY").NoteStale(kCheckTime + 4 * test::kDay));
    // The other subject has no spell yet, so this call starts one instead of reporting.
    EXPECT_FALSE(TrustRecord("client", "KEY").NoteStale(kCheckTime + 4 * test::kDay));
    // Taking a good listing clears the spell. The next refusal, at five days, starts a new one,
    // and seven days is again two days later, so it is told once more.
    ASSERT_TRUE(record.Keep(trusted));
    EXPECT_EQ(IniReadString(record.Path(), "launcher KEY", "stalesince", ""), "");
    EXPECT_FALSE(record.NoteStale(kCheckTime + 5 * test::kDay));
    EXPECT_TRUE(record.NoteStale(kCheckTime + 7 * test::kDay));
}

// The floor is only read from a plain file of the user's own: a link or another user's file could
// lower it to anything.
TEST_F(TrustRecordFile, LinkedOrForeignFileIsNotRead) {
    // Built first because this makes the folder that the link is then placed in.
    TrustRecord record("launcher", "KEY");
    const std::string elsewhere = dir_.File("elsewhere.ini");
    // The section is the one the record would read, so a floor of 0.1 would show up below if the
    // link were followed.
    WriteFile(elsewhere, "[launcher KEY]\nfloor=0.1\nreleased=2000-01-01T00:00:00Z\n");
    std::filesystem::create_symlink(elsewhere, record.Path());
    EXPECT_EQ(record.Read("1.0").storedVersion, "");
    // Removes the link itself; the file it leads to stays and is copied further down.
    std::filesystem::remove(record.Path());
    // The link half has been checked by now, so a run without root still covers it.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a file of another user needs root to make (chown)";
    }
    std::filesystem::copy_file(elsewhere, record.Path());
    // Now a plain file in the right place with readable contents: the owner is the one thing left
    // to refuse it for.
    ASSERT_EQ(::chown(record.Path().c_str(), 65534, 65534), 0);
    EXPECT_EQ(record.Read("1.0").storedVersion, "");
    EXPECT_EQ(record.Read("1.0").storedReleaseDate, "");
}

TEST_F(TrustRecordFile, StateFolderOfAnotherUserOrALinkIsRefused) {
    std::filesystem::create_directories(dir_.File("state"));
    std::filesystem::create_directories(dir_.File("real"));
    // The target belongs to the same user, so being a link is the reason for the refusal.
    std::filesystem::create_symlink(dir_.File("real"), dir_.File("state/quorvane"));
    // An empty path is the answer for a folder that may not be used, and the record passes it on
    // as its own path.
    EXPECT_EQ(UpdateStateFolder(), "");
    EXPECT_EQ(TrustRecord("launcher", "KEY").Path(), "");
    std::filesystem::remove(dir_.File("state/quorvane"));
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a folder of another user needs root to make (chown)";
    }
    std::filesystem::create_directories(dir_.File("state/quorvane"));
    // Changes the owner of a real folder, the second reason for the empty answer.
    ASSERT_EQ(::chown(dir_.File("state/quorvane").c_str(), 65534, 65534), 0);
    EXPECT_EQ(UpdateStateFolder(), "");
}

} // namespace
} // namespace quorvane
