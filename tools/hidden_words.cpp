/*
 * Recognises the words typed into the cleaner's box and works out the game window's rectangle for
 * one of them.
 */
#include "tools/hidden_words.h"

#include "base/ini_file.h"

#include <cctype>

namespace quorvane {

HiddenWord MatchHiddenWord(const std::string& editText) {
    std::string upper = editText;
    // The cast matters for UTF-8 bytes above 127: a negative char passed to toupper is undefined.
    // The whole text must match, so "yes " with a space gives None.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "YES")
        return HiddenWord::Yes;
    if (upper == "SRC")
        return HiddenWord::Src;
    if (upper == "SIZE")
        return HiddenWord::Size;
    if (upper == "DEBUG")
        return HiddenWord::Debug;
    if (upper == "DNS")
        return HiddenWord::Dns;
    if (upper == "TMP")
        return HiddenWord::Tmp;
    return HiddenWord::None;
}

Rect SizeWordGeometry(int screenWidth, int screenHeight, const std::string& updateParamPath) {
    constexpr int width = 1030;
    constexpr int height = 590;
    // On 1920 x 1080, left is 890 / 2 = 445 and top is 490 / 4 = 122.5, rounded to 122. Smaller
    // screens can give negative values.
    int left = static_cast<int>(RoundHalfEven((screenWidth - width) / 2.0));
    int top = static_cast<int>(RoundHalfEven((screenHeight - height) / 4.0));
    return Rect{IniReadInteger(updateParamPath, "param", "gx", left),
                IniReadInteger(updateParamPath, "param", "gy", top),
                IniReadInteger(updateParamPath, "param", "gw", width),
                IniReadInteger(updateParamPath, "param", "gh", height)};
}

} // namespace quorvane
