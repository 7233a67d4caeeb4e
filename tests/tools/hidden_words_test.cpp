/*
 * Checks how text is matched to a hidden word, and how a screen size and a state file become a
 * window rectangle. A usable saved key wins and a default fills in for the others.
 */
#include "support/temp_dir.h"
#include "tools/hidden_words.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(HiddenWords, WholeTextUpperCasedSelectsTheWord) {
    struct Case {
        const char* text;
        HiddenWord word;
    } cases[] = {
        {"yes", HiddenWord::kYes},   {"YeS", HiddenWord::kYes},    {"YES", HiddenWord::kYes},
        {"yesx", HiddenWord::kNone}, {" yes", HiddenWord::kNone},  {"ye", HiddenWord::kNone},
        {"src", HiddenWord::kSrc},   {"Size", HiddenWord::kSize},  {"debug", HiddenWord::kDebug},
        {"dns", HiddenWord::kDns},   {"tmp", HiddenWord::kTmp},    {"", HiddenWord::kNone},
        {"清理", HiddenWord::kNone}, {"DNS\n", HiddenWord::kNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchHiddenWord(c.text), c.word) << c.text;
}

TEST(SizeWord, DefaultsAreCentredAndRoundedHalfToEven) {
    test::TempDir dir;
    // No file of this name is created, so the rectangle comes from the defaults alone.
    std::string missing = dir.File("none.ini");
    // Left is half the spare width and top a quarter of the spare height: 1920x1080 gives (1920 -
    // 1030) / 2 = 445 and (1080 - 590) / 4 = 122.5, a tie that goes to the even 122.
    struct Case {
        int w, h;
        Rect expected;
    } cases[] = {
        {1920, 1080, {445, 122, 1030, 590}}, // top 122.5 -> 122
        {1920, 1084, {445, 124, 1030, 590}}, // top 123.5 -> 124
        {1031, 590, {0, 0, 1030, 590}},      // left 0.5 -> 0
        {1033, 590, {2, 0, 1030, 590}},      // left 1.5 -> 2
        {800, 600, {-115, 2, 1030, 590}},    // smaller screen: negative left, 2.5 -> 2
    };
    for (const Case& c : cases) {
        Rect r = SizeWordGeometry(c.w, c.h, missing);
        EXPECT_EQ(r.left, c.expected.left) << c.w << "x" << c.h;
        EXPECT_EQ(r.top, c.expected.top) << c.w << "x" << c.h;
        EXPECT_EQ(r.width, 1030);
        EXPECT_EQ(r.height, 590);
    }
}

TEST(SizeWord, SavedValuesWinKeyByKey) {
    test::TempDir dir;
    std::string state = dir.File("state.ini");
    // One bad or misplaced key must not spoil the rest: gy and gh fall back while gx and gw still
    // apply.
    test::WriteFile(state, "[param]\r\ngx=10\r\ngw=800\r\ngy=abc\r\n[other]\r\ngh=5\r\n");
    Rect r = SizeWordGeometry(1920, 1080, state);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 122); // not a number: default
    EXPECT_EQ(r.width, 800);
    EXPECT_EQ(r.height, 590); // only section "param" counts
}

} // namespace
} // namespace quorvane
