#include "tools/hidden_words.h"

#include "base/ini_file.h"

#include <cctype>

namespace quorvane {

HiddenWord MatchHiddenWord(const std::string& editText) {
    std::string upper = editText;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "YES")
        return HiddenWord::kYes;
    if (upper == "SRC")
        return HiddenWord::kSrc;
    if (upper == "SIZE")
        return HiddenWord::kSize;
    if (upper == "DEBUG")
        return HiddenWord::kDebug;
    if (upper == "DNS")
        return HiddenWord::kDns;
    if (upper == "TMP")
        return HiddenWord::kTmp;
    return HiddenWord::kNone;
}

Rect SizeWordGeometry(int screenWidth, int screenHeight, const std::string& updateParamPath) {
    constexpr int kWidth = 1030;
    constexpr int kHeight = 590;
    int left = static_cast<int>(RoundHalfEven((screenWidth - kWidth) / 2.0));
    int top = static_cast<int>(RoundHalfEven((screenHeight - kHeight) / 4.0));
    return Rect{IniReadInteger(updateParamPath, "param", "gx", left),
                IniReadInteger(updateParamPath, "param", "gy", top),
                IniReadInteger(updateParamPath, "param", "gw", kWidth),
                IniReadInteger(updateParamPath, "param", "gh", kHeight)};
}

} // namespace quorvane
