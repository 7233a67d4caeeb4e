#pragma once
// What a submitted login leads to, and the sites the person said never to remember for.
#include <set>
#include <string>
#include <vector>

namespace quorvane {

struct RememberedAccount {
    std::string account;
    std::string password;
};

enum class LoginOffer {
    kNothing,       // the person said "never" for the site, or "not now" for this account this run
    kMarkUsed,      // already remembered as typed: it becomes the most recently used
    kOfferRemember, // a login not remembered yet
    kOfferUpdate,   // a remembered account with another password
};

// `remembered` are the site's remembered logins; `declinedThisRun` the accounts whose offer
// was answered "not now" in this run.
LoginOffer DecideLoginOffer(const std::vector<RememberedAccount>& remembered,
                            const RememberedAccount& submitted, bool neverForSite,
                            const std::set<std::string>& declinedThisRun);

// The sites answered "never for this site", kept between runs in the launcher's settings
// (origins only, never a login).
class NeverRememberSites {
public:
    // The settings file at `path` ("" keeps the answers for this run only).
    explicit NeverRememberSites(std::string path) : path_(std::move(path)) {}
    bool Contains(const std::string& origin) const;
    // Remembers `origin`; false when the file could not be written (kept for the run anyway).
    bool Add(const std::string& origin);

private:
    std::string path_;
    std::set<std::string> added_;
};

// $XDG_CONFIG_HOME/quorvane/remembered-logins.ini (its folder is made the user's alone at the
// first write).
std::string NeverRememberSitesPath();

} // namespace quorvane
