/*
 * Pins down the arithmetic behind the game window: its default and saved place, the layout of
 * title bar, buttons and browser, the resize zones at its border and the reply to a double-click
 * on the title. Saved places go through a real state file in a temporary directory, new for each
 * test; the rest works on plain numbers. The title rectangle made by the layout is the one the
 * double-click test uses.
 */
#include "base/ini_file.h"
#include "game/game_geometry.h"
#include "game/hit_test.h"
#include "game/message_filter_rules.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

void ExpectRect(const Rect& r, int left, int top, int width, int height) {
    EXPECT_EQ(r.left, left);
    EXPECT_EQ(r.top, top);
    EXPECT_EQ(r.width, width);
    EXPECT_EQ(r.height, height);
}

TEST(DefaultGeometry, ScreensOfEveryClass) {
    struct Case {
        int sw, sh, left, top, w, h;
    } cases[] = {
        {1920, 1080, 128, 50, 1664, 880}, {1280, 800, 50, 20, 1180, 720}, {1366, 960, 128, 50, 1110, 760},
        {1365, 959, 50, 20, 1265, 879},   {800, 600, 50, 20, 700, 520},
    };
    // The margins explain the numbers: 1366 by 960 gets 128 at each side and 50 above, so 1366 -
    // 256 = 1110 and 960 - 200 = 760. One pixel less each way gives the small margins, 1365 - 100
    // = 1265 and 959 - 80 = 879.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh));
        ExpectRect(DefaultGameGeometry(c.sw, c.sh), c.left, c.top, c.w, c.h);
    }
}

class SavedGeometry : public testing::Test {
protected:
    test::TempDir dir_;
    std::string path_ = dir_.File("aa_updateself_param.ini");
    ScreenMetrics screen_{1920, 1080, 1040};

    void Save(int x, int y, int w, int h) { SaveGameGeometry(path_, {x, y, w, h}); }
};

TEST_F(SavedGeometry, MissingFileOrKeysGiveTheDefaults) {
    ExpectRect(ChooseGameGeometry(true, path_, screen_), 128, 50, 1664, 880);
    // Each key falls back by itself: with gw alone in the file the width is 900 and the other
    // three are defaults. A gx that is no number counts as missing.
    IniWriteString(path_, "param", "gw", "900");
    ExpectRect(ChooseGameGeometry(true, path_, screen_), 128, 50, 900, 880);
    IniWriteString(path_, "param", "gx", "abc");
    ExpectRect(ChooseGameGeometry(true, path_, screen_), 128, 50, 900, 880);
}

TEST_F(SavedGeometry, NormalRecordIsUsedAndDefaultsWithoutRestore) {
    Save(300, 200, 1000, 700);
    ExpectRect(ChooseGameGeometry(true, path_, screen_), 300, 200, 1000, 700);
    ExpectRect(ChooseGameGeometry(false, path_, screen_), 128, 50, 1664, 880);
}

TEST_F(SavedGeometry, MaximisedRecordGivesTheDefaults) {
    struct Case {
        int x, y, w, h;
        bool maximised;
    } cases[] = {
        {0, 0, 1920, 1040, true},  {0, 0, 1915, 1035, true},   {0, 0, 1914, 1040, false},
        {0, 0, 1920, 1034, false}, {0, 10, 1920, 1040, false}, {1, 0, 1920, 1080, false},
    };
    // A record at 0,0 counts as maximised when it is at most 5 short of 1920 by 1040 in each
    // direction, so 1915 by 1035 does and 1914 by 1040 does not. A record that starts elsewhere is
    // used as it is.
    for (const Case& c : cases) {
        Save(c.x, c.y, c.w, c.h);
        Rect r = ChooseGameGeometry(true, path_, screen_);
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " " + std::to_string(c.w));
        if (c.maximised)
            ExpectRect(r, 128, 50, 1664, 880);
        else
            ExpectRect(r, c.x, c.y, c.w, c.h);
    }
}

TEST_F(SavedGeometry, WritingKeepsTheRestOfTheStateFile) {
    test::WriteFile(path_, "[ver]\r\nv=1.0.8\r\n");
    Save(10, 20, 640, 480);
    IniDocument doc(test::ReadFile(path_));
    EXPECT_EQ(doc.ReadString("ver", "v", ""), "1.0.8");
    EXPECT_EQ(doc.ReadInteger("param", "gx", -1), 10);
    EXPECT_EQ(doc.ReadInteger("param", "gh", -1), 480);
}

TEST(Layout, ButtonsFromTheRightAndTheTitleRect) {
    // Buttons stand 18 apart, from 1004 down to 932, with maximise and restore sharing 986. The
    // browser leaves 3 at left, right and bottom: 1024 - 6 = 1018 and 600 - 24 - 3 = 573.
    GameLayout l = LayoutGameWindow(1024, 600, 24);
    ExpectRect(l.browser, 3, 24, 1018, 573);
    EXPECT_EQ(l.closeLeft, 1004);
    EXPECT_EQ(l.maximiseLeft, 986);
    EXPECT_EQ(l.restoreLeft, 986);
    EXPECT_EQ(l.minimiseLeft, 968);
    EXPECT_EQ(l.trayLeft, 950);
    EXPECT_EQ(l.menuLeft, 932);
    ExpectRect(l.titleRect, 32, 1, 898, 22); // right = menu left - 2, bottom = 23
}

TEST(KeepInside, MovesOnlyWhatRunsPastTheArea) {
    const Rect area{0, 0, 1920, 1040};
    ExpectRect(KeepInside({128, 50, 1024, 768}, area), 128, 50, 1024, 768);
    ExpectRect(KeepInside({128, 50, 1920, 1040}, area), 0, 0, 1920, 1040);
    // 1500 + 800 runs past 1920, so left becomes 1920 - 800 = 1120; top becomes 1040 - 600 = 440
    // in the same way. The size stays.
    ExpectRect(KeepInside({1500, 900, 800, 600}, area), 1120, 440, 800, 600);
    ExpectRect(KeepInside({-300, -20, 800, 600}, area), 0, 0, 800, 600);
    ExpectRect(KeepInside({500, 300, 800, 600}, {100, 30, 1920, 1040}), 500, 300, 800, 600);
}

// Corners reach 10 pixels in from both sides, edges 3. So 9,9 is a corner and 10,0 the top edge,
// and 400,2 is an edge where 400,3 is already client area.
TEST(HitTest, FirstMatchWins) {
    const int w = 800, h = 600;
    struct Case {
        int x, y;
        HitZone zone;
    } cases[] = {
        {5, 2, HitZone::kTopLeft}, // a corner before the top edge
        {0, 0, HitZone::kTopLeft},
        {9, 9, HitZone::kTopLeft},
        {799, 599, HitZone::kBottomRight},
        {790, 590, HitZone::kBottomRight},
        {795, 5, HitZone::kTopRight},
        {5, 595, HitZone::kBottomLeft},
        {10, 0, HitZone::kTop},
        {400, 2, HitZone::kTop},
        {0, 300, HitZone::kLeft},
        {2, 10, HitZone::kLeft},
        {797, 300, HitZone::kRight},
        {400, 597, HitZone::kBottom},
        {400, 3, HitZone::kClient},
        {3, 300, HitZone::kClient},
        {796, 300, HitZone::kClient},
        {400, 596, HitZone::kClient},
        {800, 300, HitZone::kClient}, // outside the window
    };
    for (const Case& c : cases)
        EXPECT_EQ(GameHitTest(c.x, c.y, w, h, false, false), c.zone) << c.x << "," << c.y;
}

TEST(HitTest, FixedOrMaximisedWindowHasNoFrame) {
    for (auto [fixed, maximised] : {std::pair{true, false}, {false, true}, {true, true}}) {
        EXPECT_EQ(GameHitTest(0, 0, 800, 600, fixed, maximised), HitZone::kClient);
        EXPECT_EQ(GameHitTest(400, 1, 800, 600, fixed, maximised), HitZone::kClient);
        EXPECT_EQ(GameHitTest(799, 599, 800, 600, fixed, maximised), HitZone::kClient);
    }
}

TEST(TitleDoubleClickRule, InsideTheTitleRectOnly) {
    // The rectangle spans 32 to 930 across and 1 to 23 down with the far sides left out, so x 929
    // hits and 930 misses.
    Rect title = LayoutGameWindow(1024, 600, 24).titleRect;
    EXPECT_EQ(DecideTitleDoubleClick(40, 10, title, true, false), TitleDoubleClick::kMaximise);
    EXPECT_EQ(DecideTitleDoubleClick(40, 10, title, false, true), TitleDoubleClick::kRestore);
    EXPECT_EQ(DecideTitleDoubleClick(20, 10, title, true, false), TitleDoubleClick::kNone); // over the icon
    EXPECT_EQ(DecideTitleDoubleClick(40, 23, title, true, false), TitleDoubleClick::kNone);
    EXPECT_EQ(DecideTitleDoubleClick(929, 10, title, true, false), TitleDoubleClick::kMaximise);
    EXPECT_EQ(DecideTitleDoubleClick(930, 10, title, true, false), TitleDoubleClick::kNone);
}

} // namespace
} // namespace quorvane
