/*
 * Checks the timing rules that decide when a loading login page is shown, kept waiting or
 * refreshed. Time goes in as plain millisecond numbers, so no test sleeps and a limit can be met
 * to the millisecond. A test calls Start, feeds page events that change LoadState, then calls Tick
 * with the time and the state of the update check, and looks at the returned action and the logged
 * lines. Here check state 2 is finished, 0 and 1 are running, and a negative one has failed.
 */
#include "login/load_watch.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace quorvane {
namespace {

// log is declared before w, so it exists before the callback can run and is destroyed after it.
// The callback holds this, so a Watch has to stay where it was built.
struct Watch {
    std::vector<std::string> log;
    LoadWatch w{[this](const std::string& line) { log.push_back(line); }};
    bool Logged(const std::string& line) const {
        for (const auto& l : log)
            if (l == line)
                return true;
        return false;
    }
};

TEST(LoadWatch, ShowsAtOnceWhenTheCheckIsDone) {
    Watch t;
    t.w.Start(1000);
    EXPECT_TRUE(t.Logged("timer check start"));
    t.w.OnDocumentComplete(4);
    EXPECT_EQ(t.w.LoadState(), 1);
    EXPECT_EQ(t.w.Tick(1200, 2), LoadWatch::TickAction::kShowWeb);
    EXPECT_TRUE(t.Logged("timer check stop"));
    EXPECT_TRUE(t.Logged("timer check login DownloadOk(show_web):state===============2"));
    EXPECT_FALSE(t.w.TimerEnabled());
}

TEST(LoadWatch, WaitsAtMostAbout200MsForARunningCheck) {
    for (int running : {0, 1}) {
        Watch t;
        t.w.Start(0);
        t.w.OnDocumentComplete(4);
        EXPECT_EQ(t.w.Tick(200, running), LoadWatch::TickAction::kWait);
        EXPECT_EQ(t.w.Tick(400, running), LoadWatch::TickAction::kWait);
        EXPECT_EQ(t.w.Tick(600, running), LoadWatch::TickAction::kShowWeb);
        // Two ticks waited, yet the line is logged once; the fresh Watch in each pass keeps the
        // counts apart.
        EXPECT_EQ(
            std::count(t.log.begin(), t.log.end(), "timer check login DownloadOk,wait update ver info!"), 1);
    }
    // A failed check (negative state) does not hold the page back.
    Watch t;
    t.w.Start(0);
    t.w.OnDocumentComplete(4);
    EXPECT_EQ(t.w.Tick(200, -2), LoadWatch::TickAction::kShowWeb);
}

TEST(LoadWatch, The500MsRuleNeedsADownloadAndNoError) {
    Watch t;
    t.w.Start(0);
    t.w.OnDownloadComplete(100); // start moves to 1100
    EXPECT_TRUE(t.Logged("login DownloadComplete==1"));
    // 1400 is 300 ms past the moved start, under the limit. 1700 is 600 ms past it and sets
    // LoadState to 1, but still returns kWait, so showing takes one more tick.
    EXPECT_EQ(t.w.Tick(1400, 2), LoadWatch::TickAction::kWait);
    EXPECT_EQ(t.w.LoadState(), 0);
    EXPECT_EQ(t.w.Tick(1700, 2), LoadWatch::TickAction::kWait);
    EXPECT_EQ(t.w.LoadState(), 1);
    EXPECT_TRUE(t.Logged("timer check login DownloadComplete set load ok(500)!!!****"));
    EXPECT_EQ(t.w.Tick(1900, 2), LoadWatch::TickAction::kShowWeb);

    Watch e;
    e.w.Start(0);
    e.w.OnDownloadComplete(0);
    e.w.OnNavigateError();
    e.w.OnDownloadComplete(0);
    for (std::int64_t now = 200; now <= 3800; now += 200)
        EXPECT_EQ(e.w.Tick(now, 2), LoadWatch::TickAction::kWait);
    EXPECT_EQ(e.w.LoadState(), -1) << "an error page never counts as loaded";
    e.w.OnDocumentComplete(4);
    EXPECT_EQ(e.w.LoadState(), -1);
}

TEST(LoadWatch, ReloadRuleNeverFiresEarly) {
    Watch t;
    t.w.Start(0); // ReloadCount 1: not before 4000 ms
    for (std::int64_t now = 200; now <= 4000; now += 200)
        EXPECT_EQ(t.w.Tick(now, 2), LoadWatch::TickAction::kWait) << now;
    EXPECT_EQ(t.w.Tick(4200, 2), LoadWatch::TickAction::kRefresh);
    EXPECT_TRUE(t.Logged("timer check login do:Refresh"));
    EXPECT_EQ(t.w.ReloadCount(), 2);
    // The wait now runs from the refresh at 4200 and grows with the count: 3000 + 1000 * 2 = 5000
    // ms. It must be exceeded, not just reached.
    EXPECT_EQ(t.w.Tick(4200 + 5000, 2), LoadWatch::TickAction::kWait);
    EXPECT_EQ(t.w.Tick(4200 + 5001, 2), LoadWatch::TickAction::kRefresh);

    // A page that delivered something but never completed counts as loaded instead.
    Watch s;
    s.w.Start(0);
    s.w.OnStatusText("", "", 0);
    s.w.OnDownloadComplete(0);
    s.w.OnNavigateError(); // clears DownloadCount
    s.w.Start(10000);
    s.w.OnDownloadComplete(10000);
    s.w.OnStatusText("loading", "", 10000); // start 11000
    EXPECT_EQ(s.w.Tick(11400, 2), LoadWatch::TickAction::kWait);
}

TEST(LoadWatch, ReloadCountIsCapped) {
    Watch t;
    t.w.Start(0);
    std::int64_t now = 0;
    for (int i = 0; i < 40; ++i) {
        // Steps one millisecond past the current wait, 4001 ms at count 1 and 5001 at count 2, so
        // that the count keeps rising until the cap holds it.
        now += 3000 + 1000 * t.w.ReloadCount() + 1;
        t.w.Tick(now, 2);
    }
    EXPECT_EQ(t.w.ReloadCount(), LoadWatch::kMaxReloadCount);
}

TEST(LoadWatch, StatusTextErrorMarker) {
    Watch t;
    t.w.Start(0);
    t.w.OnStatusText("页面无法显示", "", 0);
    EXPECT_EQ(t.w.LoadState(), 0) << "an empty marker never matches";
    EXPECT_TRUE(t.Logged("login url StatusText:页面无法显示"));
    t.w.OnStatusText("xx 无法显示 yy", "无法显示", 0);
    EXPECT_EQ(t.w.LoadState(), -2);
    EXPECT_TRUE(t.Logged("login url error_StatusText:xx 无法显示 yy"));
    t.w.Start(100);
    EXPECT_EQ(t.w.LoadState(), 0) << "LoginWeb starts over";
}

} // namespace
} // namespace quorvane

namespace quorvane {
namespace {

TEST(LoadWatch, AStoppedWatchNeverRefreshesBehindTheGame) {
    std::vector<std::string> log;
    LoadWatch w([&](const std::string& l) { log.push_back(l); });
    w.Start(0);
    w.Stop();
    // Runs far past the 4000 ms after which a started watch would refresh.
    for (std::int64_t now = 200; now <= 60000; now += 200)
        EXPECT_EQ(w.Tick(now, 2), LoadWatch::TickAction::kWait);
    EXPECT_EQ(std::count(log.begin(), log.end(), "timer check login do:Refresh"), 0);
}

} // namespace
} // namespace quorvane
