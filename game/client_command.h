#pragma once
// Client commands: addresses the game page opens as a new window to talk to the launcher
// ("…/client_command.html?screen=1024*768&server=25&playername=abc&restart=1"). They are
// never opened; the game window acts on them instead.
#include <string>
#include <string_view>

namespace quorvane {

// True when `url` is a client command (a case-sensitive "client_command.html?" anywhere in it).
bool IsClientCommand(std::string_view url);

// What the "screen" value asks of the game window.
enum class ScreenRequest {
    Keep,   // no value: nothing changes, the fixed-size mode included
    Unfix,  // "0*0" or a size that is too small or not a number: only the fixed-size mode ends
    Full,   // "full": maximise to the work area; the fixed-size mode ends
    Resize, // a valid size: the window takes width × height and its size is fixed
};

struct ScreenDecision {
    ScreenRequest request = ScreenRequest::Keep;
    int width = 0;  // for Resize, already capped to the screen width
    int height = 0; // for Resize, already capped to the work-area height
};

// Sizes of 320 or less wide or 240 or less high are refused; larger ones are capped.
ScreenDecision DecideScreen(std::string_view value, int screenWidth, int workAreaHeight);

struct ClientCommand {
    ScreenDecision screen;
    std::string zone;           // "server"; empty when missing (the current zone is then cleared)
    std::string playerName;     // "playername"; may be empty
    bool restartHelper = false; // "restart" is exactly "1"
};

ClientCommand ParseClientCommand(std::string_view url, int screenWidth, int workAreaHeight);

} // namespace quorvane
