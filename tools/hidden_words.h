#pragma once
// The maintenance words of the cache cleaner's confirmation box.
#include "base/geometry.h"

#include <string>

namespace quorvane {

enum class HiddenWord { kNone, kYes, kSrc, kSize, kDebug, kDns, kTmp };

// The word the whole text names after upper-casing, or None.
HiddenWord MatchHiddenWord(const std::string& editText);

// Where "SIZE" puts the game window: 1030 x 590 centred across and a quarter down the
// screen (halves rounded to even), unless the update state file's "param" section holds
// a saved geometry ("gx", "gy", "gw", "gh").
Rect SizeWordGeometry(int screenWidth, int screenHeight, const std::string& updateParamPath);

} // namespace quorvane
