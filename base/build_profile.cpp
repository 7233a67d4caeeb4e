#include "base/build_profile.h"

namespace quorvane {

BuildProfile MakeProfile(const std::string& contentServerHost, const std::string& portalHost) {
    BuildProfile p;
    p.ContentServerHost = contentServerHost;
    p.PortalHost = portalHost;
    p.FlashCheckUrl = "http://" + contentServerHost + "/checkflashver/zor_checkflashver.php";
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

BuildProfile& Profile() {
    static BuildProfile profile = ReferenceProfile();
    return profile;
}

} // namespace quorvane
