/*
 * Turns an address into a list of commands by walking the kClientCommands table, whose rows read
 * their own parameters. ParseClientCommand does not check IsClientCommand itself.
 */
#include "game/client_command.h"

#include "base/ini_file.h"
#include "base/query_string.h"

#include <algorithm>

namespace quorvane {
namespace {

constexpr int kMinCommandWidth = 320;
constexpr int kMinCommandHeight = 240;

} // namespace

bool IsClientCommand(std::string_view url) {
    return url.find("client_command.html?") != std::string_view::npos;
}

ScreenDecision DecideScreen(std::string_view value, int screenWidth, int workAreaHeight) {
    if (value.empty())
        return {};
    if (value == "0*0")
        return {ScreenRequest::kUnfix};
    if (value == "full")
        return {ScreenRequest::kFull};
    auto [w, h] = SplitAt(value, "*");
    // Text that is no number becomes 0 and so fails the size test below.
    int width = ParseDecimalInt(w).value_or(0);
    int height = ParseDecimalInt(h).value_or(0);
    if (width <= kMinCommandWidth || height <= kMinCommandHeight)
        return {ScreenRequest::kUnfix};
    // Each side is capped by itself: "1024*768" with a work area 720 high gives 1024 x 720.
    return {ScreenRequest::kResize, std::min(width, screenWidth), std::min(height, workAreaHeight)};
}

std::vector<ClientCommand> ParseClientCommand(std::string_view url, int screenWidth, int workAreaHeight) {
    const ClientCommandInput in{url, screenWidth, workAreaHeight};
    std::vector<ClientCommand> commands;
    for (const ClientCommandRow& row : kClientCommands) {
        if (url.find(std::string(row.key) + "=") == std::string_view::npos)
            continue;
        // The key test above is a first filter; a row may still decline, as "restart=0" does.
        if (std::optional<ClientCommand> command = row.read(in))
            commands.push_back(std::move(*command));
    }
    return commands;
}

} // namespace quorvane
