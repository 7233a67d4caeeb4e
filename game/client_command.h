#pragma once
// Client commands: addresses the game page opens as a new window to talk to the launcher
// ("…/client_command.html?screen=1024*768&server=25&playername=abc&restart=1"). They are
// never opened. Each query key of the table below that the address carries is one command,
// run in the table's order: the game window runs the screen command itself, the others go to
// the session core as requests. A new command is a type and a row here, and its answer
// in app/session_core.cpp.
#include "base/query_string.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quorvane {

// True when `url` is a client command (a case-sensitive "client_command.html?" anywhere in it).
bool IsClientCommand(std::string_view url);

// What the "screen" value asks of the game window.
enum class ScreenRequest {
    kKeep,   // no value: nothing changes, the fixed-size mode included
    kUnfix,  // "0*0" or a size that is too small or not a number: only the fixed-size mode ends
    kFull,   // "full": maximise to the work area; the fixed-size mode ends
    kResize, // a valid size: the window takes width × height and its size is fixed
};

struct ScreenDecision {
    ScreenRequest request = ScreenRequest::kKeep;
    int width = 0;  // for Resize, already capped to the screen width
    int height = 0; // for Resize, already capped to the work-area height
};

// Sizes of 320 or less wide or 240 or less high are refused; larger ones are capped.
ScreenDecision DecideScreen(std::string_view value, int screenWidth, int workAreaHeight);

namespace commands {

// "screen": the game window's size (run by the window itself).
struct Screen {
    ScreenDecision decision;
};
// "playername", with "server": the zone and the player; titles follow.
struct PlayerNamed {
    std::string zone;
    std::string playerName;
};
// "restart" is exactly "1": the resource helper starts again.
struct RestartHelper {};

} // namespace commands

using ClientCommand = std::variant<commands::Screen, commands::PlayerNamed, commands::RestartHelper>;

// What a command row reads: the whole address and the screen it sizes against.
struct ClientCommandInput {
    std::string_view url;
    int screenWidth = 0;
    int workAreaHeight = 0;
};

struct ClientCommandRow {
    std::string_view key; // the command runs when the address carries "<key>="
    std::optional<ClientCommand> (*read)(const ClientCommandInput& in);
};

inline constexpr ClientCommandRow kClientCommands[] = {
    {"screen",
     [](const ClientCommandInput& in) -> std::optional<ClientCommand> {
         return commands::Screen{DecideScreen(GetParam(in.url, "screen"), in.screenWidth, in.workAreaHeight)};
     }},
    {"playername",
     [](const ClientCommandInput& in) -> std::optional<ClientCommand> {
         return commands::PlayerNamed{GetParam(in.url, "server"), GetParam(in.url, "playername")};
     }},
    {"restart",
     [](const ClientCommandInput& in) -> std::optional<ClientCommand> {
         if (GetParam(in.url, "restart") != "1")
             return std::nullopt;
         return commands::RestartHelper{};
     }},
};

// The commands `url` carries, in the table's order.
std::vector<ClientCommand> ParseClientCommand(std::string_view url, int screenWidth, int workAreaHeight);

} // namespace quorvane
