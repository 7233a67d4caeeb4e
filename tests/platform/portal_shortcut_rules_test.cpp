/*
 * Pins down the pure rules for talking to the desktop portal: the object paths derived from a
 * caller's bus name, the text for each response code, and which incoming signals count as a
 * shortcut press. No bus is needed, since every input is a plain value.
 */
#include "platform/portal_shortcut_rules.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(PortalPaths, TheCallerIsNamedByItsUniqueNameWithUnderscores) {
    // The leading colon is dropped and the dot becomes an underscore, so ":1.42" gives "1_42".
    EXPECT_EQ(PortalRequestPath(":1.42", "quorvane_7"),
              "/org/freedesktop/portal/desktop/request/1_42/quorvane_7");
    EXPECT_EQ(PortalSessionPath(":12.3", "s"), "/org/freedesktop/portal/desktop/session/12_3/s");
}

TEST(PortalAnswers, OnlyResponseZeroGrants) {
    // An empty string means granted; any other text is the reason for refusal.
    EXPECT_EQ(PortalRefusal(0), "");
    EXPECT_EQ(PortalRefusal(1), "the user cancelled");
    EXPECT_EQ(PortalRefusal(2), "refused (response 2)");
}

TEST(PortalActivation, OnlyThePortalsOwnSignalForOurSessionAndIdPresses) {
    const std::string owner = ":1.7";
    const std::string session = "/org/freedesktop/portal/desktop/session/1_9/quorvane_1";
    const PortalShortcutSignal own{owner, kPortalPath, session, "boss-key"};
    struct Case {
        const char* what;
        PortalShortcutSignal signal;
        std::string portalOwner;
        bool presses;
    };
    // Rows after the first spoil one part of the genuine signal each, except the last, where
    // sender and known owner are both empty: they compare equal, yet must not match.
    const Case cases[] = {
        {"the portal's own", own, owner, true},
        {"another bus client", {":1.8", kPortalPath, session, "boss-key"}, owner, false},
        {"the well-known name instead of its owner",
         {kPortalService, kPortalPath, session, "boss-key"},
         owner,
         false},
        {"another object", {owner, session, session, "boss-key"}, owner, false},
        {"another session", {owner, kPortalPath, session + "x", "boss-key"}, owner, false},
        {"another shortcut", {owner, kPortalPath, session, "other"}, owner, false},
        {"no owner known yet", {"", kPortalPath, session, "boss-key"}, "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsOwnActivation(c.signal, c.portalOwner, session, "boss-key"), c.presses) << c.what;
    // Likewise, two empty session paths are equal but must not count as a press.
    EXPECT_FALSE(IsOwnActivation({owner, kPortalPath, "", "boss-key"}, owner, "", "boss-key"))
        << "no session made yet";
}

} // namespace
} // namespace quorvane
