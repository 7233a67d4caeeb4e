/*
 * Computes the game window's rectangles and button offsets, and keeps its normal-state rectangle
 * in an ini file. A saved record is read over the default, then dropped whole if it looks
 * maximised. The functions share no state and touch no widgets: the caller supplies the screen
 * sizes and applies the results.
 */
#include "game/game_geometry.h"

#include "base/ini_file.h"

#include <algorithm>

namespace quorvane {
namespace {

constexpr char kSection[] = "param";
constexpr int kFrame = 3;
constexpr int kCloseRightMargin = 2;
constexpr int kTitleRectLeft = 32;
constexpr int kTitleRectGap = 2;
constexpr int kMaximisedTolerance = 5;

} // namespace

Rect DefaultGameGeometry(int screenWidth, int screenHeight) {
    Rect r;
    // The margin is fixed on either side of the threshold, so left comes out as 128 or 50 and top
    // as 50 or 20. A 1366-pixel screen gives a width of 1110, a 1365-pixel one 1265.
    r.width = screenWidth >= 1366 ? screenWidth - 256 : screenWidth - 100;
    r.height = screenHeight >= 960 ? screenHeight - 200 : screenHeight - 80;
    r.left = static_cast<int>(RoundHalfEven((screenWidth - r.width) / 2.0));
    r.top = static_cast<int>(RoundHalfEven((screenHeight - r.height) / 4.0));
    return r;
}

bool IsMaximisedRecord(const Rect& saved, const ScreenMetrics& screen) {
    // With a 1920-wide screen and a work area 1040 high, 1915 × 1035 already counts. There is no
    // upper bound, so a full-screen size matches too.
    return saved.left == 0 && saved.top == 0 && saved.width >= screen.width - kMaximisedTolerance &&
           saved.height >= screen.workAreaHeight - kMaximisedTolerance;
}

Rect ChooseGameGeometry(bool restoreSaved, const std::string& stateFilePath, const ScreenMetrics& screen) {
    Rect def = DefaultGameGeometry(screen.width, screen.height);
    if (!restoreSaved)
        return def;
    Rect saved;
    saved.left = IniReadInteger(stateFilePath, kSection, "gx", def.left);
    saved.top = IniReadInteger(stateFilePath, kSection, "gy", def.top);
    saved.width = IniReadInteger(stateFilePath, kSection, "gw", def.width);
    saved.height = IniReadInteger(stateFilePath, kSection, "gh", def.height);
    return IsMaximisedRecord(saved, screen) ? def : saved;
}

void SaveGameGeometry(const std::string& stateFilePath, const Rect& r) {
    IniWriteString(stateFilePath, kSection, "gx", std::to_string(r.left));
    IniWriteString(stateFilePath, kSection, "gy", std::to_string(r.top));
    IniWriteString(stateFilePath, kSection, "gw", std::to_string(r.width));
    IniWriteString(stateFilePath, kSection, "gh", std::to_string(r.height));
}

GameLayout LayoutGameWindow(int width, int height, int titleHeight, const TitleButtonWidths& b) {
    GameLayout l;
    l.browser = {kFrame, titleHeight, width - 2 * kFrame, height - titleHeight - kFrame};
    l.closeLeft = width - b.close - kCloseRightMargin;
    // At width 1024 with 18-pixel buttons, close lands at 1004, maximise at 986 and minimise at
    // 968.
    l.maximiseLeft = l.closeLeft - b.maximise;
    l.restoreLeft = l.closeLeft - b.restore;
    l.minimiseLeft = l.maximiseLeft - b.minimise;
    l.trayLeft = l.minimiseLeft - b.tray;
    l.menuLeft = l.trayLeft - b.menu;
    l.titleRect = {kTitleRectLeft, 1, l.menuLeft - kTitleRectLeft - kTitleRectGap, titleHeight - 2};
    return l;
}

Rect KeepInside(const Rect& r, const Rect& area) {
    Rect out = r;
    // The outer max wins when `r` is wider than `area`, keeping the left edge inside. A 1000-wide
    // window at 1200 in a 1920-wide area at 0 moves to 920.
    out.left = std::max(area.left, std::min(r.left, area.left + area.width - r.width));
    out.top = std::max(area.top, std::min(r.top, area.top + area.height - r.height));
    return out;
}

bool RectContains(const Rect& r, int x, int y) {
    return r.left <= x && x < r.left + r.width && r.top <= y && y < r.top + r.height;
}

} // namespace quorvane
