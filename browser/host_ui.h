#pragma once
// Host-side look of an embedded page: the four switches a window sets before it navigates,
// the host-information flags made from them, and the style sheet that realises those flags
// in the page engine.
#include <cstdint>
#include <string>

namespace quorvane {

// The settings object of a browser control. Public fields, declared in the order the
// launcher has always stored them (one byte each).
class HostUiSettings {
public:
    bool enableFlatScrollBars = false;
    bool enable3DBorder = true;
    bool enableContextMenu = true;
    bool enableScrollBars = true;
};

inline constexpr uint32_t kHostUiNo3DBorder = 0x4;
inline constexpr uint32_t kHostUiScrollNo = 0x8;
inline constexpr uint32_t kHostUiFlatScrollBar = 0x80;

// Host-information flags: 0x8 without scroll bars, 0x80 for flat scroll bars, 0x4 without
// the 3-D border; 0 with every setting at its default.
uint32_t HostInfoFlags(const HostUiSettings& settings);

// CSS applied to the top-level document for `flags` (empty when nothing is to be added).
// Hiding the scroll bars is not done here but through the engine's own switch, because
// CSS cannot remove the viewport's scroll bars without also changing the page's overflow.
std::string HostUiStyleSheet(uint32_t flags);

} // namespace quorvane
