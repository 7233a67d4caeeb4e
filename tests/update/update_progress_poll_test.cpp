#include "base/message_texts.h"
#include "update/update_progress_poll.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

UpdateProgressView ViewAt(int state, bool started = true) {
    UpdateProgressView v;
    v.worker.started = started;
    v.worker.state = state;
    v.worker.statusText = "status";
    v.worker.workMax = 1000;
    v.worker.workPos = 250;
    v.loginExists = true;
    v.login = {100, 50, 800, 601};
    v.ownWidth = 347;
    v.ownHeight = 90;
    v.barMaximum = 1000;
    v.launcherVersion = "2.0.0";
    v.titleFormat = "苇舟星砂录";
    return v;
}

TEST(UpdateProgressPoll, StateTable) {
    const MessageTexts& t = Texts();
    struct Row {
        int state;
        std::string label;
        bool show, close, stop;
    };
    const std::vector<Row> rows = {
        {0, t.msgUpdateStarting, false, false, false},
        {1, t.msgFetchingVersion, false, false, false},
        {2, t.msgAlreadyLatest, false, true, true},
        {3, t.msgDownloading, true, false, false},
        {4, t.msgDownloaded, true, false, false},
        {5, t.msgUpdated, true, false, false},
        {6, t.msgUpdatedRunNew, true, true, true},
        {7, t.msgUpdatedRunNew2, true, true, true},
        {-1, "status", false, true, true},
        {-2, "status:-2", false, true, true},
        {9, "status:9", false, true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.state);
        UpdateProgressActions a = PollUpdateProgress(ViewAt(r.state));
        ASSERT_TRUE(a.label);
        EXPECT_EQ(*a.label, r.label);
        EXPECT_EQ(a.showAndDisableLogin, r.show);
        EXPECT_EQ(a.close, r.close);
        EXPECT_EQ(a.stopTimer, r.stop);
    }
    UpdateProgressActions restarting = PollUpdateProgress(ViewAt(8));
    EXPECT_FALSE(restarting.label);
    EXPECT_EQ(restarting.barPosition, 1000);
    EXPECT_TRUE(restarting.stopTimer);
}

TEST(UpdateProgressPoll, NotStartedOnlyShowsChecking) {
    UpdateProgressActions a = PollUpdateProgress(ViewAt(2, false));
    EXPECT_EQ(a.label, Texts().msgChecking);
    EXPECT_FALSE(a.close);
    EXPECT_FALSE(a.stopTimer);
    EXPECT_FALSE(a.loginVersionLabel);
}

TEST(UpdateProgressPoll, CurrentWritesTheVersionIntoTheLoginWindow) {
    EXPECT_EQ(PollUpdateProgress(ViewAt(2)).loginVersionLabel, "ver:2.0.0");
    UpdateProgressView noLogin = ViewAt(2);
    // Without a login window there is nowhere to write the version, so the action stays unset.
    noLogin.loginExists = false;
    EXPECT_FALSE(PollUpdateProgress(noLogin).loginVersionLabel);
}

TEST(UpdateProgressPoll, DownloadFillsTheBarAndCentresOverTheLogin) {
    UpdateProgressActions a = PollUpdateProgress(ViewAt(3));
    EXPECT_EQ(a.barMaximum, 1000);
    EXPECT_EQ(a.barPosition, 250);
    ASSERT_TRUE(a.moveTo);
    // (800-347)/2 = 226.5 -> 226 and (601-90)/2 = 255.5 -> 256: halves go to the even side.
    EXPECT_EQ(a.moveTo->x, 100 + 226);
    EXPECT_EQ(a.moveTo->y, 50 + 256);

    UpdateProgressView past = ViewAt(3);
    past.worker.workPos = 5000;
    EXPECT_EQ(PollUpdateProgress(past).barPosition, 1000);

    UpdateProgressView visible = ViewAt(4);
    visible.windowVisible = true;
    UpdateProgressActions again = PollUpdateProgress(visible);
    EXPECT_FALSE(again.showAndDisableLogin);
    EXPECT_TRUE(again.moveTo) << "placed again every tick";
}

TEST(UpdateProgressPoll, UnknownSizeSkipsTheRestOfTheTick) {
    UpdateProgressView v = ViewAt(3);
    v.worker.workMax = -1;
    UpdateProgressActions a = PollUpdateProgress(v);
    EXPECT_EQ(a.label, Texts().msgDownloading);
    EXPECT_FALSE(a.barMaximum);
    EXPECT_FALSE(a.showAndDisableLogin);
    EXPECT_FALSE(a.moveTo);
}

// A check that refused a stale listing for days tells the person once, with the failure's closing
// tick; a failure without it, and any other state, tells nothing.
TEST(UpdateProgressPoll, StaleListingNoticeWithTheFailure) {
    for (int state : {-1, -2, 2}) {
        SCOPED_TRACE(state);
        UpdateProgressView v = ViewAt(state);
        v.worker.staleListingNotice = true;
        UpdateProgressActions a = PollUpdateProgress(v);
        EXPECT_TRUE(a.close);
        EXPECT_EQ(a.notice.has_value(), state < 0);
        if (a.notice) {
            EXPECT_EQ(*a.notice, Texts().msgUpdateListingStale);
            EXPECT_EQ(a.noticeCaption, Texts().msgUpdateListingStaleCaption);
        }
        EXPECT_FALSE(PollUpdateProgress(ViewAt(state)).notice);
    }
}

TEST(UpdateProgressPoll, Questions) {
    UpdateProgressActions runNew = PollUpdateProgress(ViewAt(6));
    EXPECT_EQ(runNew.question, UpdateProgressQuestion::kRunNewVersion);
    EXPECT_EQ(runNew.questionText, "《苇舟星砂录》极速登录器更新完成，是否运行新版登陆器？");
    EXPECT_EQ(runNew.questionCaption, Texts().msgUpdatedRunNewCaption);
    UpdateProgressActions apply = PollUpdateProgress(ViewAt(7));
    EXPECT_EQ(apply.question, UpdateProgressQuestion::kApplyDownloadNow);
    EXPECT_EQ(apply.questionText,
              "新版《苇舟星砂录》极速登录器已经下载完成，还没更新，是否要现在更新成新版登录器？");
    UpdateProgressView visible = ViewAt(6);
    visible.windowVisible = true;
    EXPECT_FALSE(PollUpdateProgress(visible).showAndDisableLogin);
}

} // namespace
} // namespace quorvane
