#pragma once
// The launcher's shared commands that reach outside its windows: the quit question, the client
// updater, the hosts file, the link buttons. What the boss key, reload and the quit request mean is the session
// core's (app/session_core.h).
#include "base/build_profile.h"

#include <string>

namespace quorvane {

// Asks the quit question (OK/Cancel, Cancel the default); true when the person chose OK.
bool PersonConfirmsQuit();

// The client updater, started detached in the launcher's private folder with the air client's
// address as its one argument (no shell ever parses it).
void StartClientUpdater(const std::string& url);

// The hosts file in the desktop's handler for it (a text editor).
inline constexpr char kHostsFilePath[] = "/etc/hosts";
void OpenHosts();

enum class LinkButton { kBbs, kRecharge, kSupport, kMainSite, kOther };
// The address a link button opens; empty for `Other` (the browser's home page).
std::string LinkAddress(LinkButton b, const BuildProfile& p);
// Opens it in the default browser; the result is not checked.
void OpenLink(LinkButton b, const BuildProfile& p);

} // namespace quorvane
