#include "game/client_command.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

struct ScreenCase {
    std::string value;
    ScreenRequest request;
    int width = 0, height = 0;
};

class ScreenTable : public testing::TestWithParam<ScreenCase> {};

TEST_P(ScreenTable, Decides) {
    const ScreenCase& c = GetParam();
    ScreenDecision d = DecideScreen(c.value, 1920, 1040);
    EXPECT_EQ(d.request, c.request) << c.value;
    if (c.request == ScreenRequest::Resize) {
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.height, c.height);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, ScreenTable,
    testing::Values(ScreenCase{"", ScreenRequest::Keep}, ScreenCase{"0*0", ScreenRequest::Unfix},
                    ScreenCase{"full", ScreenRequest::Full}, ScreenCase{"FULL", ScreenRequest::Unfix},
                    ScreenCase{"1024*768", ScreenRequest::Resize, 1024, 768},
                    ScreenCase{"321*241", ScreenRequest::Resize, 321, 241},
                    ScreenCase{"320*600", ScreenRequest::Unfix}, ScreenCase{"600*240", ScreenRequest::Unfix},
                    ScreenCase{"1280", ScreenRequest::Unfix}, ScreenCase{"abc", ScreenRequest::Unfix},
                    ScreenCase{"*768", ScreenRequest::Unfix},
                    // capped to the screen width and the work-area height
                    ScreenCase{"4000*3000", ScreenRequest::Resize, 1920, 1040},
                    ScreenCase{"2147483647*2147483647", ScreenRequest::Resize, 1920, 1040},
                    // too large for a number, negative, trailing text: not a size
                    ScreenCase{"99999999999*768", ScreenRequest::Unfix},
                    ScreenCase{"-1024*-768", ScreenRequest::Unfix},
                    ScreenCase{"1024px*768", ScreenRequest::Unfix},
                    // only the first "*" splits
                    ScreenCase{"1024*768*5", ScreenRequest::Unfix}));

TEST(ClientCommand, RecognisesOnlyTheCommandPageWithAQuery) {
    EXPECT_TRUE(IsClientCommand("http://h/g/client_command.html?screen=0*0"));
    EXPECT_TRUE(IsClientCommand("http://h/g/client_command.html?"));
    EXPECT_FALSE(IsClientCommand("http://h/g/client_command.html"));
    EXPECT_FALSE(IsClientCommand("http://h/g/CLIENT_COMMAND.html?screen=full"));
    EXPECT_FALSE(IsClientCommand("http://h/g/other.html?client_command.html"));
}

TEST(ClientCommand, ReadsEveryKey) {
    ClientCommand c = ParseClientCommand(
        "http://h/client_command.html?screen=1024*768&server=25&playername=abc&restart=1", 1280, 760);
    EXPECT_EQ(c.screen.request, ScreenRequest::Resize);
    EXPECT_EQ(c.screen.width, 1024);
    EXPECT_EQ(c.screen.height, 760);
    EXPECT_EQ(c.zone, "25");
    EXPECT_EQ(c.playerName, "abc");
    EXPECT_TRUE(c.restartHelper);
}

TEST(ClientCommand, MissingRepeatedAndOddKeys) {
    ClientCommand none = ParseClientCommand("http://h/client_command.html?foo=1", 1280, 760);
    EXPECT_EQ(none.screen.request, ScreenRequest::Keep);
    EXPECT_EQ(none.zone, "");
    EXPECT_EQ(none.playerName, "");
    EXPECT_FALSE(none.restartHelper);

    // the first occurrence of a key counts
    ClientCommand twice = ParseClientCommand(
        "http://h/client_command.html?server=3&server=9&restart=true&restart=1&screen=&screen=full", 1280,
        760);
    EXPECT_EQ(twice.zone, "3");
    EXPECT_FALSE(twice.restartHelper);
    EXPECT_EQ(twice.screen.request, ScreenRequest::Keep);

    std::string longName(100000, 'n');
    ClientCommand big = ParseClientCommand("http://h/client_command.html?playername=" + longName, 1280, 760);
    EXPECT_EQ(big.playerName, longName);
}

} // namespace
} // namespace quorvane
