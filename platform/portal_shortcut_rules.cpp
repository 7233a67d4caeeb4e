/*
 * Builds the portal's object paths and judges its answers and signals as plain strings, keeping no
 * state between calls, so the D-Bus code can work out a path before it sends the request.
 */
#include "platform/portal_shortcut_rules.h"

#include <algorithm>

namespace quorvane {

std::string PortalCallerPart(const std::string& uniqueName) {
    // front() is read only after the emptiness test. A name without the colon is kept whole.
    std::string part = !uniqueName.empty() && uniqueName.front() == ':' ? uniqueName.substr(1) : uniqueName;
    std::replace(part.begin(), part.end(), '.', '_');
    return part;
}

std::string PortalRequestPath(const std::string& uniqueName, const std::string& token) {
    return std::string(kPortalPath) + "/request/" + PortalCallerPart(uniqueName) + "/" + token;
}

std::string PortalSessionPath(const std::string& uniqueName, const std::string& token) {
    return std::string(kPortalPath) + "/session/" + PortalCallerPart(uniqueName) + "/" + token;
}

std::string PortalRefusal(unsigned code) {
    switch (code) {
    case 0:
        return {};
    case 1:
        return "the user cancelled";
    // Every other code is a refusal too, so 2 gives "refused (response 2)".
    default:
        return "refused (response " + std::to_string(code) + ")";
    }
}

bool IsOwnActivation(const PortalShortcutSignal& signal, const std::string& portalOwner,
                     const std::string& sessionHandle, const std::string& shortcutId) {
    // The emptiness tests matter before a session exists: an unset owner or handle would otherwise
    // equal an empty field in the signal.
    return !portalOwner.empty() && signal.sender == portalOwner && signal.objectPath == kPortalPath &&
           !sessionHandle.empty() && signal.sessionHandle == sessionHandle && signal.shortcutId == shortcutId;
}

} // namespace quorvane
