/*
 * Builds a profile from two host names and holds the program's single instance. Readers use
 * Profile(), while start-up code writes through StartUpProfile() until FreezeLaunchConfiguration()
 * sets the flag; asking for write access after that aborts the process.
 */
#include "base/build_profile.h"

#include "base/diag_log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace quorvane {

BuildProfile MakeProfile(const std::string& contentServerHost, const std::string& portalHost) {
    BuildProfile p;
    p.ContentServerHost = contentServerHost;
    p.PortalHost = portalHost;
    p.FlashCheckUrl = "http://" + contentServerHost + "/checkflashver/zor_checkflashver.php";
    // The %s is not filled here and stays in the address as a placeholder.
    p.VersionManifestUrl = "http://" + contentServerHost + "/zorloginexeweb/%s/loginver.html";
    p.LoginPortalUrl = "http://" + portalHost + "/micro";
    p.PortalUrl = "http://" + portalHost + "/micro";
    p.PortalUrlSlashed = "/" + p.PortalUrl;
    p.PortalUrlDoubled = "http://" + p.PortalUrl;
    return p;
}

BuildProfile ReferenceProfile() {
    return MakeProfile(QUORVANE_CONTENT_SERVER_HOST, QUORVANE_PORTAL_HOST);
}

namespace {

BuildProfile& TheProfile() {
    // Built on the first call, so it is ready even for code that runs during static
    // initialisation.
    static BuildProfile profile = ReferenceProfile();
    return profile;
}

// Atomic, so threads can test the flag without a lock.
std::atomic<bool> g_frozen{false};

} // namespace

const BuildProfile& Profile() {
    return TheProfile();
}

BuildProfile& StartUpProfile() {
    if (LaunchConfigurationFrozen())
        AbortOnLateConfigurationWrite("the build profile");
    return TheProfile();
}

void FreezeLaunchConfiguration() {
    g_frozen = true;
}

bool LaunchConfigurationFrozen() {
    return g_frozen;
}

void AbortOnLateConfigurationWrite(const char* what) {
    Log(std::string("program error: ") + what + " written after start-up");
    std::fprintf(stderr, "program error: %s written after start-up\n", what);
    std::abort();
}

} // namespace quorvane
