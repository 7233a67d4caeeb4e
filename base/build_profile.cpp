#include "base/build_profile.h"

#include "base/diag_log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace quorvane {

BuildProfile MakeProfile(const std::string& contentServerHost, const std::string& portalHost) {
    BuildProfile p;
    p.contentServerHost = contentServerHost;
    p.portalHost = portalHost;
    p.flashCheckUrl = "http://" + contentServerHost + "/checkflashver/zor_checkflashver.php";
    p.versionManifestUrl = "http://" + contentServerHost + "/zorloginexeweb/%s/loginver.html";
    p.loginPortalUrl = "http://" + portalHost + "/micro";
    p.portalUrl = "http://" + portalHost + "/micro";
    p.portalUrlSlashed = "/" + p.portalUrl;
    p.portalUrlDoubled = "http://" + p.portalUrl;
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

std::atomic<bool> frozen{false};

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
    frozen = true;
}

bool LaunchConfigurationFrozen() {
    return frozen;
}

void AbortOnLateConfigurationWrite(const char* what) {
    Log(std::string("program error: ") + what + " written after start-up");
    std::fprintf(stderr, "program error: %s written after start-up\n", what);
    std::abort();
}

} // namespace quorvane
