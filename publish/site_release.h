#pragma once
// One release as one static tree: everything the operator serves for it, laid out so that any
// static web server (or a CDN in front of object storage) serves it as is.
//
//   <out>/launcher/   the launcher release (loginver.html, the program, release.ini and their
//                     signatures); its download address is <base>/launcher/<program file name>
//   <out>/client/     the client release (platform.json, wd<wgver>/...); its cdn is <base>/client
//   <out>/resources/  the helper's resources, copied, with their version list updatelist.dat
//   <out>/launcher/keys/  the key listings (publish/key_listings.h), copied when given: the
//                     release is signed with a key they name as a current release key
//
// The launcher's manifest address is then <base>/launcher/loginver.html, the helper's list address
// <base>/resources/updatelist.dat and the client updater's platform address
// <base>/client/platform.json.
#include "publish/client_release.h"
#include "publish/launcher_patches.h"
#include "publish/launcher_release.h"
#include "publish/rollout_listing.h"

#include <optional>
#include <string>
#include <vector>

namespace quorvane::publish {

struct SiteRelease {
    std::string baseUrl;                        // http(s) address the tree is served at
    LauncherRelease launcher;                   // its downloadUrl is filled in from baseUrl
    ClientRelease client;                       // its cdn is filled in from baseUrl
    std::string resourcesDir;                   // the helper's resources
    std::string keysDir;                        // the key listings to serve with it ("" none)
    std::optional<signing::PublicKey> buildKey; // root version 1, for judging keysDir
    // The client updater checks its version file against the build's key alone: a site whose
    // release keys were rotated signs the client's listing with this key (none: the release key).
    std::optional<signing::PrivateKey> clientKey;
    // Small updates from earlier programs into launcher/ (its releaseDir is filled in).
    std::optional<PatchRelease> patches;
    // What became of each earlier program, when patches were asked for.
    std::vector<PatchOutcome> patchOutcomes;
    // The launcher release's listing (launcher/release.ini): everyone unless a share is given.
    RolloutChange rollout;
};

// Writes the tree into `outDir`, which must be missing or empty; on failure it is left as it was.
bool PublishSite(SiteRelease& release, const signing::PrivateKey& key, const std::string& outDir,
                 std::string* error);

} // namespace quorvane::publish
