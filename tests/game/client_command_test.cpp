/*
 * Checks how a command address opened by the game page is turned into typed commands. The screen
 * value is tried alone first, against given screen limits; then comes the question whether an
 * address is a command at all, and last the whole query, where keys are merged, ordered or
 * dropped. The functions under test get all they need as arguments and the cases share no state,
 * so they can run in any order.
 */
#include "game/client_command.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// Width and height matter for kResize rows alone; the others leave them at 0, and the test does
// not compare them.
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
    if (c.request == ScreenRequest::kResize) {
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.height, c.height);
    }
}

// Both lower bounds are exclusive: 321*241 is a size, while 320*600 fails on its width and 600*240
// on its height. An empty value keeps the present state, but a value that cannot be read gives
// kUnfix, the same as 0*0.
INSTANTIATE_TEST_SUITE_P(
    Values, ScreenTable,
    testing::Values(ScreenCase{"", ScreenRequest::kKeep}, ScreenCase{"0*0", ScreenRequest::kUnfix},
                    ScreenCase{"full", ScreenRequest::kFull}, ScreenCase{"FULL", ScreenRequest::kUnfix},
                    ScreenCase{"1024*768", ScreenRequest::kResize, 1024, 768},
                    ScreenCase{"321*241", ScreenRequest::kResize, 321, 241},
                    ScreenCase{"320*600", ScreenRequest::kUnfix},
                    ScreenCase{"600*240", ScreenRequest::kUnfix}, ScreenCase{"1280", ScreenRequest::kUnfix},
                    ScreenCase{"abc", ScreenRequest::kUnfix}, ScreenCase{"*768", ScreenRequest::kUnfix},
                    // capped to the screen width and the work-area height
                    ScreenCase{"4000*3000", ScreenRequest::kResize, 1920, 1040},
                    ScreenCase{"2147483647*2147483647", ScreenRequest::kResize, 1920, 1040},
                    // too large for a number, negative, trailing text: not a size
                    ScreenCase{"99999999999*768", ScreenRequest::kUnfix},
                    ScreenCase{"-1024*-768", ScreenRequest::kUnfix},
                    ScreenCase{"1024px*768", ScreenRequest::kUnfix},
                    // only the first "*" splits
                    ScreenCase{"1024*768*5", ScreenRequest::kUnfix}));

TEST(ClientCommand, RecognisesOnlyTheCommandPageWithAQuery) {
    EXPECT_TRUE(IsClientCommand("http://h/g/client_command.html?screen=0*0"));
    // An empty query is enough; what counts is the question mark after the page name.
    EXPECT_TRUE(IsClientCommand("http://h/g/client_command.html?"));
    EXPECT_FALSE(IsClientCommand("http://h/g/client_command.html"));
    EXPECT_FALSE(IsClientCommand("http://h/g/CLIENT_COMMAND.html?screen=full"));
    EXPECT_FALSE(IsClientCommand("http://h/g/other.html?client_command.html"));
}

// The result points into the vector passed in, so callers keep the parsed list in a named variable
// for as long as they use it.
template <typename T> const T* Find(const std::vector<ClientCommand>& commands) {
    for (const ClientCommand& c : commands)
        if (const T* found = std::get_if<T>(&c))
            return found;
    return nullptr;
}

TEST(ClientCommand, ReadsEveryKeyInTheTablesOrder) {
    const std::vector<ClientCommand> all = ParseClientCommand(
        "http://h/client_command.html?restart=1&playername=abc&server=25&screen=1024*768", 1280, 760);
    // Four keys give three commands, since server and playername join in one PlayerNamed. The
    // query starts with restart, yet screen comes out first and restart last.
    ASSERT_EQ(all.size(), 3u);
    ASSERT_TRUE(std::holds_alternative<commands::Screen>(all[0]));
    const ScreenDecision& screen = std::get<commands::Screen>(all[0]).decision;
    EXPECT_EQ(screen.request, ScreenRequest::kResize);
    EXPECT_EQ(screen.width, 1024);
    // 768 is over the 760 allowed, so the height is cut while the width of 1024 stays.
    EXPECT_EQ(screen.height, 760);
    ASSERT_TRUE(std::holds_alternative<commands::PlayerNamed>(all[1]));
    EXPECT_EQ(std::get<commands::PlayerNamed>(all[1]).zone, "25");
    EXPECT_EQ(std::get<commands::PlayerNamed>(all[1]).playerName, "abc");
    EXPECT_TRUE(std::holds_alternative<commands::RestartHelper>(all[2]));
}

TEST(ClientCommand, OnlyTheKeysTheAddressCarriesAreCommands) {
    EXPECT_TRUE(ParseClientCommand("http://h/client_command.html?foo=1", 1280, 760).empty());
    // A size alone names no player: the zone is left as it is.
    const auto sizeOnly = ParseClientCommand("http://h/client_command.html?screen=800*600", 1280, 760);
    ASSERT_EQ(sizeOnly.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<commands::Screen>(sizeOnly[0]));
    EXPECT_TRUE(ParseClientCommand("http://h/client_command.html?server=25", 1280, 760).empty());
    // A player named without a zone clears the zone.
    const auto noZone = ParseClientCommand("http://h/client_command.html?playername=p", 1280, 760);
    ASSERT_NE(Find<commands::PlayerNamed>(noZone), nullptr);
    EXPECT_EQ(Find<commands::PlayerNamed>(noZone)->zone, "");
}

TEST(ClientCommand, RepeatedAndOddKeys) {
    // the first occurrence of a key counts
    const auto twice = ParseClientCommand(
        "http://h/"
        "client_command.html?server=3&server=9&playername=a&restart=true&restart=1&screen=&screen=full",
        1280, 760);
    ASSERT_NE(Find<commands::PlayerNamed>(twice), nullptr);
    EXPECT_EQ(Find<commands::PlayerNamed>(twice)->zone, "3");
    // The first restart is "true", which asks for nothing, and the later restart=1 is not used
    // instead.
    EXPECT_EQ(Find<commands::RestartHelper>(twice), nullptr);
    ASSERT_NE(Find<commands::Screen>(twice), nullptr);
    // An empty first value counts as an occurrence too: the result is a Screen command with kKeep,
    // not the later full.
    EXPECT_EQ(Find<commands::Screen>(twice)->decision.request, ScreenRequest::kKeep);

    std::string longName(100000, 'n');
    const auto big = ParseClientCommand("http://h/client_command.html?playername=" + longName, 1280, 760);
    ASSERT_NE(Find<commands::PlayerNamed>(big), nullptr);
    EXPECT_EQ(Find<commands::PlayerNamed>(big)->playerName, longName);
}

} // namespace
} // namespace quorvane
