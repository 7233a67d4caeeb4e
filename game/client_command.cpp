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
        return {ScreenRequest::Unfix};
    if (value == "full")
        return {ScreenRequest::Full};
    auto [w, h] = SplitAt(value, "*");
    int width = ParseDecimalInt(w).value_or(0);
    int height = ParseDecimalInt(h).value_or(0);
    if (width <= kMinCommandWidth || height <= kMinCommandHeight)
        return {ScreenRequest::Unfix};
    return {ScreenRequest::Resize, std::min(width, screenWidth), std::min(height, workAreaHeight)};
}

ClientCommand ParseClientCommand(std::string_view url, int screenWidth, int workAreaHeight) {
    ClientCommand c;
    c.screen = DecideScreen(GetParam(url, "screen"), screenWidth, workAreaHeight);
    c.zone = GetParam(url, "server");
    c.playerName = GetParam(url, "playername");
    c.restartHelper = GetParam(url, "restart") == "1";
    return c;
}

} // namespace quorvane
