/*
 * Keeps the changing texts in one function-local object, whose mutex every public function holds
 * until it returns. The version and the address in force fall back to the build profile when
 * nothing is stored.
 */
#include "base/session_state.h"

#include "base/build_profile.h"

#include <mutex>
#include <optional>

namespace quorvane {
namespace {

struct SessionValues {
    std::mutex lock;
    // Unset means the build's version; a stored empty string counts as set.
    std::optional<std::string> launcherVersion;
    std::string manifestServerInfoUrl;
    // The last non-blank manifest address, in force for the rest of the run.
    std::string serverInfoUrlInForce;
};

bool Blank(const std::string& s) {
    return s.find_first_not_of(" \t\r\n") == std::string::npos;
}

SessionValues& Values() {
    static SessionValues values;
    return values;
}

} // namespace

std::string CurrentLauncherVersion() {
    SessionValues& v = Values();
    std::lock_guard<std::mutex> guard(v.lock);
    return v.launcherVersion ? *v.launcherVersion : Profile().launcherVersion;
}

void SetLauncherVersion(const std::string& version) {
    SessionValues& v = Values();
    std::lock_guard<std::mutex> guard(v.lock);
    v.launcherVersion = version;
}

void SetManifestServerInfoUrl(const std::string& url) {
    SessionValues& v = Values();
    std::lock_guard<std::mutex> guard(v.lock);
    v.manifestServerInfoUrl = url;
}

std::string ManifestServerInfoUrl() {
    SessionValues& v = Values();
    std::lock_guard<std::mutex> guard(v.lock);
    return v.manifestServerInfoUrl;
}

std::string ServerInfoUrlInForce() {
    SessionValues& v = Values();
    // The mutex is not recursive, so calling ManifestServerInfoUrl() under it would deadlock.
    std::lock_guard<std::mutex> guard(v.lock);
    // The address is taken over only here, on reading: set A, then "" with no call between, and A
    // never comes into force.
    if (!Blank(v.manifestServerInfoUrl))
        v.serverInfoUrlInForce = v.manifestServerInfoUrl;
    return v.serverInfoUrlInForce.empty() ? Profile().serverInfoUrlFormat : v.serverInfoUrlInForce;
}

void ResetSessionValues() {
    SessionValues& v = Values();
    std::lock_guard<std::mutex> guard(v.lock);
    v.launcherVersion.reset();
    v.manifestServerInfoUrl.clear();
    // Otherwise the old address would survive, since a blank one never replaces it.
    v.serverInfoUrlInForce.clear();
}

} // namespace quorvane
