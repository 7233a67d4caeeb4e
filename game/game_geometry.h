#pragma once
// Geometry of the game window: its default place on the screen, the saved place in the
// update state file, and the layout of its own title bar.
#include "base/geometry.h"

#include <string>

namespace quorvane {

// Sizes of the screen the window lives on, relative to that screen's top-left corner.
struct ScreenMetrics {
    int width = 0;
    int height = 0;
    int workAreaHeight = 0;
};

// Centred horizontally, a quarter of the free height above: 1664 × 880 at 128, 50 on
// 1920 × 1080; 1180 × 720 at 50, 20 on 1280 × 800.
Rect DefaultGameGeometry(int screenWidth, int screenHeight);

// A record at 0, 0 that covers the screen width and the work-area height (within 5 pixels)
// was written while the window was being maximised; it is no normal-state geometry.
bool IsMaximisedRecord(const Rect& saved, const ScreenMetrics& screen);

// The geometry PlaceGameWindow applies. With `restoreSaved`, "gx", "gy", "gw" and "gh" of
// section "param" in `stateFilePath`, each falling back to the default.
Rect ChooseGameGeometry(bool restoreSaved, const std::string& stateFilePath, const ScreenMetrics& screen);

// Writes the normal-state geometry to section "param" of `stateFilePath`; failures are ignored.
void SaveGameGeometry(const std::string& stateFilePath, const Rect& r);

// `r` moved (never resized) just enough to lie inside `area` where it fits; its left and top
// stay when it already does.
Rect KeepInside(const Rect& r, const Rect& area);

// Widths of the title-bar buttons (the restore button shares the maximise button's place).
struct TitleButtonWidths {
    int menu = 18, tray = 18, minimise = 18, maximise = 18, restore = 18, close = 18;
};

struct GameLayout {
    Rect browser;
    int closeLeft = 0, maximiseLeft = 0, restoreLeft = 0, minimiseLeft = 0, trayLeft = 0, menuLeft = 0;
    Rect titleRect; // where a double-click maximises or restores
};

// For a window of `width` × `height` whose title bar is `titleHeight` high: the browser
// inside a 3-pixel frame below the title bar, the buttons from the right edge leftwards.
GameLayout LayoutGameWindow(int width, int height, int titleHeight, const TitleButtonWidths& b = {});

// left ≤ x < left + width and top ≤ y < top + height.
bool RectContains(const Rect& r, int x, int y);

} // namespace quorvane
