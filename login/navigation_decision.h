#pragma once
// What the login window does with one navigation of its browser: the classification of the
// address (login/login_navigation.h) and the trust of where it came from
// (login/navigation_trust.h) as one decision, with the lines it logs. The window collects the
// facts and carries the decision out; no rule of its own.
#include "base/build_profile.h"
#include "login/login_requests.h"
#include "login/navigation_trust.h"

#include <string>
#include <variant>
#include <vector>

namespace quorvane {

// What the window knows of a navigation when it is asked about it.
struct LoginNavigationFacts {
    std::string url;
    // Whether the top-level document navigates (not a frame).
    bool topLevel = false;
    // The browser's latest start of the top-level document: its address, who started it, the
    // page that did and the addresses it was redirected from. It tells nothing of this
    // navigation when its address is another.
    std::string startAddress;
    NavigationSource::StartedBy startedBy = NavigationSource::StartedBy::kUnknown;
    std::string startPage;
    std::vector<std::string> redirectedFrom;
    // Which of `url`, `startPage` and `redirectedFrom` are on trusted hosts.
    HostCoverage trustedAddresses;
    // A portal step came before: this navigation leaves the page whose login value is read.
    bool capturingAccount = false;
};

namespace navigation {

// The navigation goes on.
struct Allow {};
// A step inside the portal: it goes on, and the next navigation reads the page's login value.
struct WatchAccount {};
// Cancelled, and nothing more happens (an air-client jump that may not be trusted).
struct Refuse {};

} // namespace navigation

// Allow, WatchAccount and Refuse are the window's own; the others leave as requests, the
// hand-off after the window has hidden itself and stopped its page, the air client after the
// load watch counts the page as loaded.
using NavigationAction = std::variant<navigation::Allow, navigation::WatchAccount, navigation::Refuse,
                                      requests::GameBootKept, requests::HandOff, requests::EnterAirClient>;

struct LoginNavigation {
    bool cancel = false;
    // Read the login value of the page being left first (and stop watching for it).
    bool readLeavingPage = false;
    // Logged in this order, before the action.
    std::vector<std::string> log;
    NavigationAction action;
};

LoginNavigation DecideLoginNavigation(const BuildProfile& p, const LoginNavigationFacts& facts);

// A page the browser loaded or failed to load: the air client's page enters the air client when
// its navigation may be trusted (Refuse, with the reason logged, when not); any other is Allow.
LoginNavigation DecideAirClientEntry(const BuildProfile& p, const LoginNavigationFacts& facts);

// The line logged when deciding fails.
std::string LoginNavigationErrorLine(const std::string& url, const std::string& error);

} // namespace quorvane
