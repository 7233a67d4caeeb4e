/*
 * Drives the rollback code against real files in a per-test folder: a program, its put-aside
 * predecessor, the state file, the first-run mark and the update log. Each test lays down those
 * files, calls the rollback or state functions, then checks the bytes on disk, the stored
 * first-run value and the log text together. The state file links the steps, since beginning,
 * judging and undoing a first run each read or change firstrunpending, so the calls must come in
 * that order.
 */
#include "update/crc32.h"
#include "update/rollback.h"
#include "update/update_state.h"
#include "update_test_support.h"

#include <optional>
#include <sys/stat.h>

namespace quorvane::test {
namespace {

// Every test starts with a new program in place and its predecessor beside it, so a rollback is
// possible unless the test takes that away.
class Rollback : public UpdateFixture {
protected:
    void SetUp() override {
        UpdateFixture::SetUp();
        program_ = root_ + "app/quorvane";
        std::filesystem::create_directories(root_ + "app");
        WriteFile(program_, "new program");
        // The explicit length keeps the embedded zero byte: 3 + 1 + 7 + 1 = 12. Without it the
        // string would end at "old", and a restore that cut a program at its first zero byte would
        // still pass.
        previousBytes_ = std::string("old\0program\n", 12);
        WriteFile(PreviousProgramPath(program_), previousBytes_);
    }
    std::string program_, previousBytes_;
};

TEST_F(Rollback, RestoresTheExactPreviousBytesOnce) {
    ASSERT_TRUE(RollBackProgram(program_, PutAsideRelease::kRefusedFromNowOn));
    EXPECT_EQ(ReadFile(program_), previousBytes_);
    EXPECT_FALSE(Exists(PreviousProgramPath(program_)));
    EXPECT_NE(LogText().find("rollback: restored " + program_ + " from " + program_ + ".previous"),
              std::string::npos);
    // The first call used up the put-aside file, so a repeat must fail and leave the restored
    // program as it is.
    EXPECT_FALSE(RollBackProgram(program_, PutAsideRelease::kRefusedFromNowOn))
        << "nothing left to go back to";
    EXPECT_EQ(ReadFile(program_), previousBytes_);
    EXPECT_NE(LogText().find("rollback: nothing to go back to"), std::string::npos);
}

TEST_F(Rollback, LinkInPlaceOfThePreviousProgramIsRefused) {
    // The regular file from the set-up has to go first, as create_symlink fails on a name that
    // exists.
    std::filesystem::remove(PreviousProgramPath(program_));
    WriteFile(root_ + "theirs", "someone else's");
    // The link's target exists and has content, so the refusal can't be put down to a missing
    // file; following the link would put those foreign bytes in the program's place.
    std::filesystem::create_symlink(root_ + "theirs", PreviousProgramPath(program_));
    EXPECT_FALSE(RollBackProgram(program_, PutAsideRelease::kRefusedFromNowOn));
    EXPECT_EQ(ReadFile(program_), "new program");
    EXPECT_NE(LogText().find("rollback: refused"), std::string::npos);
}

// The replace step marks the first run pending and the next start begins it. The start after
// that judges it: a first run seen working (its login window ran for a while, or the login page
// showed) is kept whatever the portal did; one that ended before is rolled back, and as its end
// may have come from outside, the release is not refused.
TEST_F(Rollback, FirstRunIsJudgedByWhetherItWasSeenWorking) {
    const std::string newSum = CrcText("new program");
    const std::string mark = FirstRunMarkPath(tmp_, "zor_test");
    struct Case {
        std::string name;
        std::optional<std::string> seenWorking; // how, or none when it ended before
    };
    const std::vector<Case> cases = {
        {"its login window ran, the portal never answered", "ran 15 s with its login window up"},
        {"it reached the login page", "reached the login page"},
        {"it ended before it was seen working", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A rollback consumes the put-aside file and changes the program, so each case lays out
        // everything again. The log goes too, or a line from an earlier case could satisfy or
        // break this one's checks.
        WriteFile(program_, "new program");
        WriteFile(PreviousProgramPath(program_), previousBytes_);
        WriteFile(ParamPath(), "[setup]\nlastver=1.0.9.0\nlastmd5=" + newSum + "\n");
        std::filesystem::remove(mark);
        std::filesystem::remove(Profile().updateLogPath);
        MarkFirstRunPending();
        // Refusing to judge must also leave the pending state alone, because the begin call below
        // still has to succeed.
        EXPECT_FALSE(RollBackFailedFirstRun(program_)) << "a pending first run is not judged";

        EXPECT_TRUE(BeginPendingFirstRun());
        EXPECT_FALSE(BeginPendingFirstRun()) << "begun once";
        struct stat st {};
        ASSERT_EQ(::stat(mark.c_str(), &st), 0) << "the first run leaves its mark for the replace script";
        // The mask drops the file type bits; what remains must be read and write for the owner
        // alone.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(IniReadString(ParamPath(), "setup", "firstrunpending", ""), "2");
        if (c.seenWorking)
            MarkFirstRunHealthy(*c.seenWorking);

        const bool rolledBack = RollBackFailedFirstRun(program_);
        EXPECT_EQ(rolledBack, !c.seenWorking);
        EXPECT_EQ(ReadFile(program_), c.seenWorking ? "new program" : previousBytes_);
        // A kept program leaves its predecessor on disk, while a rollback moves it out of the
        // put-aside place.
        EXPECT_EQ(Exists(PreviousProgramPath(program_)), c.seenWorking.has_value());
        EXPECT_EQ(IniReadString(ParamPath(), "setup", "firstrunpending", ""), "0");
        const RolledBackRelease kept = ReadRolledBackRelease();
        EXPECT_TRUE(kept.version.empty() && kept.checksum.empty()) << "refused: " << kept.version;
        const std::string log = LogText();
        if (c.seenWorking) {
            EXPECT_NE(log.find("first run after an update " + *c.seenWorking + ": the new program is kept"),
                      std::string::npos);
        } else {
            EXPECT_NE(log.find("first run after an update ended before it was seen working: rolling back " +
                               program_),
                      std::string::npos);
            EXPECT_NE(log.find("rollback: the release put aside (" + newSum + ") is not refused"),
                      std::string::npos);
        }
        EXPECT_EQ(log.find("is not taken again"), std::string::npos);
        EXPECT_FALSE(RollBackFailedFirstRun(program_)) << "judged once";
    }
}

// A rollback a person asked for records the release it put aside, so that the update check does
// not take it again; only when the state file's row names the very program put aside.
TEST_F(Rollback, RecordsTheReleasePutAsideWhenTheRowNamesIt) {
    // Taken from the bytes about to be put aside, so the first row matches them and the row with
    // 0badc0de does not.
    const std::string newSum = CrcText("new program");
    struct Case {
        std::string name;
        std::string row;
        bool recorded;
    };
    const std::vector<Case> cases = {
        {"the row names the program put aside", "lastver=1.0.9.0\nlastmd5=" + newSum, true},
        {"the row names a download not yet applied", "forcecopy=1\nlastver=1.1.0.0\nlastmd5=0badc0de", false},
        {"no row", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(program_, "new program");
        WriteFile(PreviousProgramPath(program_), previousBytes_);
        // The value 2 stands for a first run already begun; the rollback must settle it to 0 even
        // when the row names no release.
        WriteFile(ParamPath(), "[setup]\nfirstrunpending=2\n" + c.row + "\n");
        ASSERT_TRUE(RollBackProgram(program_, PutAsideRelease::kRefusedFromNowOn));
        const RolledBackRelease kept = ReadRolledBackRelease();
        EXPECT_EQ(kept.Names("1.0.9.0", newSum), c.recorded);
        EXPECT_EQ(kept.version.empty(), !c.recorded);
        EXPECT_EQ(IniReadString(ParamPath(), "setup", "firstrunpending", ""), "0");
        EXPECT_EQ(LogText().find("is not recorded") != std::string::npos, !c.recorded);
        // The second and third cases expect the same log text, so a log left over from the second
        // would let the third pass without writing it.
        std::filesystem::remove(Profile().updateLogPath);
    }
}

// The replace script's own rollback is told at the next start; the row it left names the release.
TEST_F(Rollback, ScriptRollbackIsRecordedAtTheNextStart) {
    for (const std::string& result :
         {"update result: replaced " + program_,
          std::string(kRolledBackResult) + program_ + ": the new program ended"}) {
        SCOPED_TRACE(result);
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        const bool rolledBack = result.rfind(kRolledBackResult, 0) == 0;
        // The checksum here is not that of the program on disk, so the record expected below rests
        // on the row alone, unlike a rollback made through RollBackProgram.
        WriteFile(ParamPath(),
                  "[setup]\nforcecopy=1\nlastver=1.0.9.0\nlastmd5=0badc0de\nfirstrunpending=1\n");
        WriteFile(ReplaceResultPath(tmp_, "zor_test"), result + "\n");
        // Loading is what takes in the script's result, so the state file and the log are checked
        // only after it.
        const StoredUpdateState stored = LoadUpdateState();
        EXPECT_EQ(stored.rolledBack.Names("1.0.9.0", "0badc0de"), rolledBack);
        // After a plain replacement the first run is still to come and 1 must stay; after a script
        // rollback there is none left to judge.
        EXPECT_EQ(IniReadString(ParamPath(), "setup", "firstrunpending", ""), rolledBack ? "0" : "1");
        EXPECT_NE(LogText().find(result), std::string::npos);
    }
}

} // namespace
} // namespace quorvane::test
