#include "app/operator_config.h"
#include "game/zone_title.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

BuildProfile Build(const std::string& agentTitleName) {
    BuildProfile p = MakeProfile("127.0.0.1:1", "127.0.0.1:2");
    p.agentTitleName = agentTitleName;
    DeriveNames(p);
    return p;
}

struct Step {
    std::string zone;
    std::string suffix;
    std::string title;
};

struct TitleCase {
    std::string name;
    std::string agentTitleName;
    bool emptyTemplate;
    std::vector<Step> steps; // applied in order to one state
};

class ZoneTitleTable : public testing::TestWithParam<TitleCase> {};

TEST_P(ZoneTitleTable, GivesTheTitles) {
    const TitleCase& c = GetParam();
    BuildProfile p = Build(c.agentTitleName);
    if (c.emptyTemplate)
        p.zoneTitleFormat.clear();
    ZoneTitleState state;
    for (const Step& s : c.steps)
        EXPECT_EQ(ZoneTitle(state, p, Texts(), s.zone, s.suffix), s.title) << "zone " << s.zone;
}

// With "52ria", zone 24 keeps the usual form and 25 becomes 1 of the second world (25 - 24); the
// state then holds that form for zone 5. "25x" is not a number and stays as it is. With "6204" the
// suffix is dropped. Format marks in a zone or suffix come out literally.
INSTANTIATE_TEST_SUITE_P(
    Builds, ZoneTitleTable,
    testing::Values(
        TitleCase{
            "reference", "苇舟", false, {{"5", "", "苇舟-星砂录-5区"}, {"5", ":abc", "苇舟-星砂录-5区:abc"}}},
        TitleCase{"fallback", "苇舟", true, {{"5", "", "苇舟星砂录[5区]"}, {"7", ":x", "苇舟星砂录[7区]:x"}}},
        TitleCase{"partner52ria",
                  "52ria",
                  false,
                  {{"24", "", "52ria-星砂录-24区"},
                   {"25", ":abc", "52ria-星砂录-赤霞古堡1区:abc"},
                   // the partner template stays: zone 5 is no longer the first world's
                   {"5", "", "52ria-星砂录-赤霞古堡5区"}}},
        TitleCase{"partner52riaNotANumber",
                  "52ria",
                  false,
                  {{"abc", "", "52ria-星砂录-abc区"}, {"25x", "", "52ria-星砂录-25x区"}}},
        TitleCase{"partner6204",
                  "6204",
                  false,
                  {{"3", ":abc", "6204-星砂录-赤霞古堡3区"}, {"30", ":abc", "6204-星砂录-赤霞古堡30区"}}},
        TitleCase{"zoneIsData", "苇舟", false, {{"%s%d", ":%s", "苇舟-星砂录-%s%d区:%s"}}}),
    [](const testing::TestParamInfo<TitleCase>& i) { return i.param.name; });

TEST(LauncherTitle, CarriesThePlayerName) {
    BuildProfile p = Build("52ria");
    EXPECT_EQ(LauncherTitleWithPlayer(p, "abc"), "52ria星砂录极速登录器:abc");
    // An empty player name still leaves the colon.
    EXPECT_EQ(LauncherTitleWithPlayer(p, ""), "52ria星砂录极速登录器:");
}

} // namespace
} // namespace quorvane
