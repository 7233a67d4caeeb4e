// The first run after an update judged by the program itself, with a real event loop and the real
// state file: no portal takes part, so one that never answers cannot decide it.
#include "app/first_run_health_watch.h"
#include "support/qt_wait.h"
#include "update/crc32.h"
#include "update/rollback.h"
#include "update_test_support.h"

#include <QCoreApplication>

namespace quorvane::test {
namespace {

using namespace std::chrono_literals;

class FirstRunHealth : public UpdateFixture {
protected:
    void SetUp() override {
        UpdateFixture::SetUp();
        program_ = root_ + "app/quorvane";
        std::filesystem::create_directories(root_ + "app");
    }
    std::string FirstRunState() const { return IniReadString(ParamPath(), "setup", "firstrunpending", ""); }
    std::string program_;
};

// A first run whose loop keeps running is kept at the next start; one that ends first (a crash, a
// kill, a person closing it) is rolled back there, and its release is not refused.
TEST_F(FirstRunHealth, TheNextStartKeepsARunThatKeptRunningAndRollsBackOneThatEndedFirst) {
    struct Case {
        std::string name;
        std::chrono::milliseconds watch;
        bool keptRunning;
    };
    const std::vector<Case> cases = {
        {"its loop ran on", 50ms, true},
        {"it ended first", kFirstRunWorkingAfter, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(program_, "new program");
        WriteFile(PreviousProgramPath(program_), "old program");
        // The row names the new program, as the update that installed it left it.
        WriteFile(ParamPath(), "[setup]\nlastver=1.0.9.0\nlastmd5=" + CrcText("new program") + "\n");
        MarkFirstRunPending();
        BeginPendingFirstRun();
        {
            FirstRunHealthWatch watch(c.watch);
            if (c.keptRunning) {
                EXPECT_TRUE(test::WaitUntil([&] { return FirstRunState() == "0"; }, 10000));
            } else {
                test::Spin(100);
            }
        }
        EXPECT_EQ(FirstRunState(), c.keptRunning ? "0" : "2");

        EXPECT_EQ(RollBackFailedFirstRun(program_), !c.keptRunning);
        EXPECT_EQ(ReadFile(program_), c.keptRunning ? "new program" : "old program");
        EXPECT_TRUE(ReadRolledBackRelease().version.empty()) << "the release is not refused";
        EXPECT_EQ(LogText().find("is not taken again"), std::string::npos);
        if (c.keptRunning) {
            EXPECT_NE(LogText().find("first run after an update ran 50 ms with its login window up: "
                                     "the new program is kept"),
                      std::string::npos);
        }
        std::filesystem::remove(Profile().updateLogPath);
    }
}

} // namespace
} // namespace quorvane::test
