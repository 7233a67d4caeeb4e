#pragma once
// The desktop portal's global shortcuts as plain rules: the names of its objects, the paths it
// gives a caller's requests and sessions, what its answers mean, and which signals may count as
// its own. Free of Qt and D-Bus, so they are tested with made-up names.
#include <string>

namespace quorvane {

inline constexpr char kPortalService[] = "org.freedesktop.portal.Desktop";
inline constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
inline constexpr char kPortalShortcutsInterface[] = "org.freedesktop.portal.GlobalShortcuts";
inline constexpr char kPortalRequestInterface[] = "org.freedesktop.portal.Request";
inline constexpr char kPortalSessionInterface[] = "org.freedesktop.portal.Session";

// The portal names a caller in its object paths by the caller's unique bus name without the
// leading ':' and with every '.' made '_' (":1.42" -> "1_42").
std::string PortalCallerPart(const std::string& uniqueName);
// Where the portal puts the request or the session a caller asked for with `token`; known before
// the call, so its answer cannot arrive before the caller listens for it.
std::string PortalRequestPath(const std::string& uniqueName, const std::string& token);
std::string PortalSessionPath(const std::string& uniqueName, const std::string& token);

// Why a request's Response code is a no; empty for 0 (granted).
std::string PortalRefusal(unsigned code);

// A GlobalShortcuts signal as it arrived: who sent it, from which object, for which session and
// shortcut.
struct PortalShortcutSignal {
    std::string sender;
    std::string objectPath;
    std::string sessionHandle;
    std::string shortcutId;
};
// Only the portal itself (the unique name owning its service when the session was made), from
// its own object, for the caller's session and shortcut, may press the key.
bool IsOwnActivation(const PortalShortcutSignal& signal, const std::string& portalOwner,
                     const std::string& sessionHandle, const std::string& shortcutId);

} // namespace quorvane
