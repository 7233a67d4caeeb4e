/*
 * Builds zone captions from a template that can change during the run. ZoneTitle() first formats
 * with the template in force, then lets a partner build override the result and store its own
 * template for later calls.
 */
#include "game/zone_title.h"

#include "base/ini_file.h"
#include "base/text_format.h"

namespace quorvane {
namespace {

constexpr std::string_view kAgent52ria = "52ria";
constexpr std::string_view kAgent6204 = "6204";
constexpr std::string_view kTemplate52ria = "52ria-星砂录-赤霞古堡%s区";
constexpr std::string_view kTemplate6204 = "6204-星砂录-赤霞古堡%s区";
// The 52ria build numbers the zones of its second world from 1 again.
constexpr int k52riaFirstWorldZones = 24;

} // namespace

std::string ZoneTitle(ZoneTitleState& state, const BuildProfile& p, const MessageTexts& t,
                      std::string_view zone, std::string_view suffix) {
    // May refer into state.partnerTemplate, so it must not be read after the assignments below.
    const std::string& tmpl = state.partnerTemplate ? *state.partnerTemplate : p.zoneTitleFormat;
    if (tmpl.empty())
        return FormatText(t.msgZoneTitleFormat, {p.titleFormat, zone}) + std::string(suffix);

    std::string title = FormatText(tmpl, {zone}) + std::string(suffix);
    if (p.agentTitleName == kAgent52ria) {
        // A zone that does not parse counts as 0 and so never switches the template.
        int number = ParseDecimalInt(zone).value_or(0);
        // Zone 24 keeps its number; zone 25 becomes 1 and zone 30 becomes 6.
        if (number > k52riaFirstWorldZones) {
            state.partnerTemplate = std::string(kTemplate52ria);
            title = FormatText(kTemplate52ria, {std::to_string(number - k52riaFirstWorldZones)}) +
                    std::string(suffix);
        }
    }
    if (p.agentTitleName == kAgent6204) {
        state.partnerTemplate = std::string(kTemplate6204);
        title = FormatText(kTemplate6204, {zone});
    }
    return title;
}

std::string LauncherTitleWithPlayer(const BuildProfile& p, std::string_view playerName) {
    return p.launcherTitleFormat + ":" + std::string(playerName);
}

} // namespace quorvane
