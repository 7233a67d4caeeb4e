/*
 * Decides what a submitted login leads to and keeps the sites answered "never". A login kept with
 * the same password is marked used even where the answer was no; new accounts and changed
 * passwords are offered only without such an answer. The sites live in memory for the run and,
 * given a path, in an ini file.
 */
#include "login/login_offer.h"

#include "base/diag_log.h"
#include "base/ini_file.h"
#include "platform/paths.h"

#include <filesystem>
#include <system_error>

namespace quorvane {
namespace {

constexpr const char* kNeverSection = "never remember";

} // namespace

LoginOffer DecideLoginOffer(const std::vector<RememberedAccount>& remembered,
                            const RememberedAccount& submitted, bool neverForSite,
                            const std::set<std::string>& declinedThisRun) {
    if (submitted.account.empty() || submitted.password.empty())
        return LoginOffer::kNothing;
    for (const RememberedAccount& r : remembered) {
        if (r.account != submitted.account)
            continue;
        if (r.password == submitted.password)
            return LoginOffer::kMarkUsed;
        return neverForSite || declinedThisRun.count(submitted.account) ? LoginOffer::kNothing
                                                                        : LoginOffer::kOfferUpdate;
    }
    if (neverForSite || declinedThisRun.count(submitted.account))
        return LoginOffer::kNothing;
    return LoginOffer::kOfferRemember;
}

bool NeverRememberSites::Contains(const std::string& origin) const {
    // The run's own answers come first, so a site counts even when its write failed.
    if (added_.count(origin))
        return true;
    return !path_.empty() && IniReadInteger(path_, kNeverSection, origin, 0) == 1;
}

bool NeverRememberSites::Add(const std::string& origin) {
    added_.insert(origin);
    if (path_.empty())
        return false;
    const std::string folder = DirectoryOf(path_);
    std::error_code ignored;
    // Errors here are ignored because MakePrivateFolder then decides: if the parent is missing, it
    // reports why and Add returns false.
    std::filesystem::create_directories(DirectoryOf(folder.substr(0, folder.size() - 1)), ignored);
    std::string why;
    if (!MakePrivateFolder(folder.substr(0, folder.size() - 1), &why)) {
        Log("remembered logins: no settings folder: " + why);
        return false;
    }
    return IniWriteString(path_, kNeverSection, origin, "1");
}

std::string NeverRememberSitesPath() {
    return ConfigHomeDirectory() + "quorvane/remembered-logins.ini";
}

} // namespace quorvane
