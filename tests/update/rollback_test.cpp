/*
 * Drives the rollback code against real files in a temporary folder: a program, its previous
 * version beside it, and a state file whose [setup] section tells how far an update got. The
 * fixture lays down both programs; each test then calls the rollback functions and judges them by
 * the bytes on disk, the state file and the log. In the first-run tests the order of calls
 * matters, since each RollBackFailedFirstRun acts as one launcher start after MarkFirstRunPending.
 * The last two tests check which release is recorded as rolled back.
 */
#include "update/crc32.h"
#include "update/rollback.h"
#include "update/update_state.h"
#include "update_test_support.h"

#include <sys/stat.h>

namespace quorvane::testing {
namespace {

// Gives the checksum in the text form used for lastmd5, so that a test can write a row that
// matches given bytes.
std::string CrcText(const std::string& bytes) {
    std::uint32_t value = 0;
    Crc32OfBuffer(bytes.data(), bytes.size(), value);
    return ChecksumText(value);
}

class Rollback : public UpdateFixture {
protected:
    void SetUp() override {
        UpdateFixture::SetUp();
        program = root + "app/quorvane";
        std::filesystem::create_directories(root + "app");
        WriteFile(program, "new program");
        // The length is given because the text holds a zero byte: 3 + 1 + 7 + 1 = 12 bytes.
        // Without it the string would end at "old", and a restore that stops at a zero byte would
        // go unnoticed.
        previousBytes = std::string("old\0program\n", 12);
        WriteFile(PreviousProgramPath(program), previousBytes);
    }
    std::string program, previousBytes;
};

TEST_F(Rollback, RestoresTheExactPreviousBytesOnce) {
    ASSERT_TRUE(RollBackProgram(program));
    EXPECT_EQ(ReadFile(program), previousBytes);
    // The restore uses up the previous program, which is why the second call below fails and must
    // leave the restored bytes alone.
    EXPECT_FALSE(Exists(PreviousProgramPath(program)));
    EXPECT_NE(LogText().find("rollback: restored " + program + " from " + program + ".previous"),
              std::string::npos);
    EXPECT_FALSE(RollBackProgram(program)) << "nothing left to go back to";
    EXPECT_EQ(ReadFile(program), previousBytes);
    EXPECT_NE(LogText().find("rollback: nothing to go back to"), std::string::npos);
}

TEST_F(Rollback, LinkInPlaceOfThePreviousProgramIsRefused) {
    // The fixture's regular file has to go first, because create_symlink fails when the name is
    // taken.
    std::filesystem::remove(PreviousProgramPath(program));
    WriteFile(root + "theirs", "someone else's");
    std::filesystem::create_symlink(root + "theirs", PreviousProgramPath(program));
    EXPECT_FALSE(RollBackProgram(program));
    EXPECT_EQ(ReadFile(program), "new program");
    EXPECT_NE(LogText().find("rollback: refused"), std::string::npos);
}

// The replace step marks the first run pending; a run that never reaches the login page
// is undone at the start after it, a run that does is kept.
TEST_F(Rollback, FirstRunThatNeverReachesTheLoginPageIsRolledBack) {
    MarkFirstRunPending();
    const std::string mark = FirstRunMarkPath(tmp, "zor_test");
    // Marking the run as pending creates no mark file; the first RollBackFailedFirstRun call does,
    // and its presence makes the second call roll back.
    EXPECT_FALSE(Exists(mark));
    EXPECT_FALSE(RollBackFailedFirstRun(program)) << "the first run itself goes on";
    EXPECT_EQ(ReadFile(program), "new program");
    struct stat st {};
    ASSERT_EQ(::stat(mark.c_str(), &st), 0) << "the first run leaves its mark for the replace script";
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // ... and ends before the login page; the next start rolls back.
    EXPECT_TRUE(RollBackFailedFirstRun(program));
    EXPECT_EQ(ReadFile(program), previousBytes);
    EXPECT_NE(
        LogText().find("first run after an update never reached the login page: rolling back " + program),
        std::string::npos);
    EXPECT_FALSE(RollBackFailedFirstRun(program)) << "once";
}

TEST_F(Rollback, FirstRunThatReachesTheLoginPageIsKept) {
    MarkFirstRunPending();
    EXPECT_FALSE(RollBackFailedFirstRun(program));
    // Stands between the two starts: with the run reported healthy, the second start keeps the new
    // program, and the previous one stays on disk.
    MarkFirstRunHealthy();
    EXPECT_FALSE(RollBackFailedFirstRun(program));
    EXPECT_EQ(ReadFile(program), "new program");
    EXPECT_TRUE(Exists(PreviousProgramPath(program)));
    EXPECT_NE(LogText().find("first run after an update reached the login page"), std::string::npos);
}

// A rollback records the release it put aside, so that the update check does not take it again;
// only when the state file's row names the very program put aside.
TEST_F(Rollback, RecordsTheReleasePutAsideWhenTheRowNamesIt) {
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
        // The case before restored the old bytes and used up the previous program, so both files
        // and the whole state file are written afresh.
        WriteFile(program, "new program");
        WriteFile(PreviousProgramPath(program), previousBytes);
        WriteFile(ParamPath(), "[setup]\nfirstrunpending=2\n" + c.row + "\n");
        ASSERT_TRUE(RollBackProgram(program));
        const RolledBackRelease kept = ReadRolledBackRelease();
        EXPECT_EQ(kept.Names("1.0.9.0", newSum), c.recorded);
        EXPECT_EQ(kept.version.empty(), !c.recorded);
        // The pending flag is cleared in all three cases, whether or not a release gets recorded.
        EXPECT_EQ(IniReadString(ParamPath(), "setup", "firstrunpending", ""), "0");
        EXPECT_EQ(LogText().find("is not recorded") != std::string::npos, !c.recorded);
        // Empties the log for the next case. Otherwise the third case could pass on the "is not
        // recorded" line left by the second.
        std::filesystem::remove(Profile().UpdateLogPath);
    }
}

// The replace script's own rollback is told at the next start; the row it left names the release.
TEST_F(Rollback, ScriptRollbackIsRecordedAtTheNextStart) {
    for (const std::string& result : {"update result: replaced " + program,
                                     std::string(kRolledBackResult) + program + ": the new program ended"}) {
        SCOPED_TRACE(result);
        // rfind with position 0 matches only at the start, so this asks whether the result begins
        // with the rollback text.
        const bool rolledBack = result.rfind(kRolledBackResult, 0) == 0;
        WriteFile(ParamPath(),
                  "[setup]\nforcecopy=1\nlastver=1.0.9.0\nlastmd5=0badc0de\nfirstrunpending=1\n");
        WriteFile(ReplaceResultPath(tmp, "zor_test"), result + "\n");
        const StoredUpdateState stored = LoadUpdateState();
        EXPECT_EQ(stored.rolledBack.Names("1.0.9.0", "0badc0de"), rolledBack);
        // A plain replacement leaves the first run pending at 1, while a rollback by the script
        // ends it.
        EXPECT_EQ(IniReadString(ParamPath(), "setup", "firstrunpending", ""), rolledBack ? "0" : "1");
        EXPECT_NE(LogText().find(result), std::string::npos);
    }
}

} // namespace
} // namespace quorvane::testing
