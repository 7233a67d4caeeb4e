/*
 * Checks how four look settings become host flags, what style sheet follows from a set of flags,
 * and how text becomes a JavaScript string literal. The tests are plain calls with no browser
 * behind them. Settings go through HostInfoFlags, while flag values are handed straight to
 * HostUiStyleSheet, so the two steps are checked apart.
 */
#include "browser/host_ui.h"
#include "browser/page_scripts.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

struct FlagCase {
    const char* name;
    bool scrollBars, flatScrollBars, contextMenu, border3D;
    uint32_t flags;
};

TEST(HostInfoFlags, FollowTheFourSettings) {
    // The rows split into bits: flat bars alone give 0x80, hidden bars add 0x8 (0x88), and hidden
    // bars without a border give 0xC, which leaves 0x4 for the border. The context menu adds no
    // bit: the game and login rows differ in it and both give 0xC.
    const FlagCase cases[] = {
        {"defaults", true, false, true, true, 0x0},
        {"game window", false, false, true, false, 0xC},
        {"login window", false, false, false, false, 0xC},
        {"no bars but flat", false, true, true, true, 0x88},
        {"flat bars only", true, true, true, true, 0x80},
        {"context menu alone changes nothing", true, false, false, true, 0x0},
    };
    for (const auto& c : cases) {
        HostUiSettings ui;
        ui.enableScrollBars = c.scrollBars;
        ui.enableFlatScrollBars = c.flatScrollBars;
        ui.enableContextMenu = c.contextMenu;
        ui.enable3DBorder = c.border3D;
        EXPECT_EQ(HostInfoFlags(ui), c.flags) << c.name;
    }
}

TEST(HostInfoFlags, DefaultsAreTheDocumentedOnes) {
    HostUiSettings ui;
    EXPECT_TRUE(ui.enableScrollBars);
    EXPECT_FALSE(ui.enableFlatScrollBars);
    EXPECT_TRUE(ui.enableContextMenu);
    EXPECT_TRUE(ui.enable3DBorder);
}

TEST(HostUiStyleSheet, BorderUnlessTurnedOffAndFlatBarsOnlyWhenShown) {
    EXPECT_NE(HostUiStyleSheet(0).find("html{border:2px inset"), std::string::npos);
    EXPECT_EQ(HostUiStyleSheet(kHostUiNo3DBorder), "");
    // Hidden bars win over flat ones: with both flags set, no scroll bar rule is written.
    EXPECT_EQ(HostUiStyleSheet(kHostUiNo3DBorder | kHostUiScrollNo | kHostUiFlatScrollBar), "");
    const std::string flat = HostUiStyleSheet(kHostUiNo3DBorder | kHostUiFlatScrollBar);
    EXPECT_NE(flat.find("-webkit-scrollbar"), std::string::npos);
    EXPECT_EQ(flat.find("border:2px"), std::string::npos);
}

TEST(JsStringLiteral, KeepsOutsideTextInsideTheString) {
    // The less-than sign is escaped as well, so that text holding a closing script tag cannot end
    // the script element around it.
    const std::pair<std::string, std::string> cases[] = {
        {"user", "\"user\""},
        {"a\"b", "\"a\\\"b\""},
        {"a\\\"+alert(1)+\"", "\"a\\\\\\\"+alert(1)+\\\"\""},
        {"x\ny\r\t", "\"x\\ny\\r\\t\""},
        {"</script>", "\"\\x3c/script>\""},
        {"\x01", "\"\\x01\""},
        {"帐号", "\"帐号\""},
        {"a\xE2\x80\xA8"
         "b\xE2\x80\xA9",
         "\"a\\u2028b\\u2029\""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(JsStringLiteral(in), out) << in;
}

} // namespace
} // namespace quorvane
