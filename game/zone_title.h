#pragma once
// The game window's titles for a zone: the build's zone template filled with the zone,
// with the two partner builds that carry their own template.
#include "base/build_profile.h"
#include "base/message_texts.h"

#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// The zone template in force. Starts as the build profile's completed zoneTitleFormat; a
// partner build replaces it, and the replacement holds for the rest of the run. The game
// window holds the run's one state.
struct ZoneTitleState {
    std::optional<std::string> partnerTemplate;
};

// The caption (and title-label text) for a non-empty `zone`. `suffix` is empty or ":" followed
// by the player name. May replace the template in `state`.
std::string ZoneTitle(ZoneTitleState& state, const BuildProfile& p, const MessageTexts& t,
                      std::string_view zone, std::string_view suffix);

// The launcher title with the player's name: the completed launcherTitleFormat, ":" and the name.
std::string LauncherTitleWithPlayer(const BuildProfile& p, std::string_view playerName);

} // namespace quorvane
