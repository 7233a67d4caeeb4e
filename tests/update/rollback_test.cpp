#include "update/rollback.h"
#include "update_test_support.h"

namespace quorvane::testing {
namespace {

class Rollback : public UpdateFixture {
protected:
    void SetUp() override {
        UpdateFixture::SetUp();
        program = root + "app/quorvane";
        std::filesystem::create_directories(root + "app");
        WriteFile(program, "new program");
        previousBytes = std::string("old\0program\n", 12);
        WriteFile(PreviousProgramPath(program), previousBytes);
    }
    std::string program, previousBytes;
};

TEST_F(Rollback, RestoresTheExactPreviousBytesOnce) {
    ASSERT_TRUE(RollBackProgram(program));
    EXPECT_EQ(ReadFile(program), previousBytes);
    EXPECT_FALSE(Exists(PreviousProgramPath(program)));
    EXPECT_NE(LogText().find("rollback: restored " + program + " from " + program + ".previous"),
              std::string::npos);
    EXPECT_FALSE(RollBackProgram(program)) << "nothing left to go back to";
    EXPECT_EQ(ReadFile(program), previousBytes);
    EXPECT_NE(LogText().find("rollback: nothing to go back to"), std::string::npos);
}

TEST_F(Rollback, LinkInPlaceOfThePreviousProgramIsRefused) {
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
    EXPECT_FALSE(RollBackFailedFirstRun(program)) << "the first run itself goes on";
    EXPECT_EQ(ReadFile(program), "new program");
    // ... and ends before the login page; the next start rolls back.
    EXPECT_TRUE(RollBackFailedFirstRun(program));
    EXPECT_EQ(ReadFile(program), previousBytes);
    EXPECT_NE(LogText().find("first run after an update never reached the login page: rolling back " + program),
              std::string::npos);
    EXPECT_FALSE(RollBackFailedFirstRun(program)) << "once";
}

TEST_F(Rollback, FirstRunThatReachesTheLoginPageIsKept) {
    MarkFirstRunPending();
    EXPECT_FALSE(RollBackFailedFirstRun(program));
    MarkFirstRunHealthy();
    EXPECT_FALSE(RollBackFailedFirstRun(program));
    EXPECT_EQ(ReadFile(program), "new program");
    EXPECT_TRUE(Exists(PreviousProgramPath(program)));
    EXPECT_NE(LogText().find("first run after an update reached the login page"), std::string::npos);
}

} // namespace
} // namespace quorvane::testing
