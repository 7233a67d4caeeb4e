#pragma once
// One release as one static tree: everything the operator serves for it, laid out so that any
// static web server (or a CDN in front of object storage) serves it as is.
//
//   <out>/launcher/   the launcher release (loginver.html, the program, release.ini and their
//                     signatures); its download address is <base>/launcher/<program file name>
//   <out>/client/     the client release (platform.json, wd<wgver>/...); its cdn is <base>/client
//   <out>/resources/  the helper's resources, copied, with their version list updatelist.dat
//
// The launcher's manifest address is then <base>/launcher/loginver.html, the helper's list address
// <base>/resources/updatelist.dat and the client updater's platform address
// <base>/client/platform.json.
#include "publish/client_release.h"
#include "publish/launcher_release.h"
#include "publish/rollout_listing.h"

#include <string>

namespace quorvane::publish {

struct SiteRelease {
    std::string baseUrl;      // http(s) address the tree is served at
    LauncherRelease launcher; // its downloadUrl is filled in from baseUrl
    ClientRelease client;     // its cdn is filled in from baseUrl
    std::string resourcesDir; // the helper's resources
    // The launcher release's listing (launcher/release.ini): everyone unless a share is given.
    RolloutChange rollout;
};

// Writes the tree into `outDir`, which must be missing or empty; on failure it is left as it was.
bool PublishSite(SiteRelease release, const signing::PrivateKey& key, const std::string& outDir,
                 std::string* error);

} // namespace quorvane::publish
