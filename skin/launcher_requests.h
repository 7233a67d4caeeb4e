#pragma once
// What a window's buttons, menus and tray ask of the launcher as a whole. Each window's own
// request type (login/login_requests.h, game/game_requests.h) carries these as one
// alternative, so the session controller answers them in one place whichever window asked.
#include <variant>

namespace quorvane {
namespace requests {

struct ShowHide {};
struct Reload {};
struct ClearCache {};
struct OpenHosts {};
// The quit question.
struct Exit {};
// Every window of the launcher goes, the update progress window too.
struct MinimiseAll {};

} // namespace requests

using SharedRequest = std::variant<requests::ShowHide, requests::Reload, requests::ClearCache,
                                   requests::OpenHosts, requests::Exit, requests::MinimiseAll>;

} // namespace quorvane
