/*
 * Builds a release as a folder tree that a web server can serve as it stands. PublishSite checks
 * and creates the output folder, hands the work to WriteTree, and clears the folder again if a
 * part fails. WriteTree works in a fixed order: key listings, launcher, rollout, optional patches,
 * client, resources, helper list. The SiteRelease passed in is changed too, as the addresses
 * derived from baseUrl and the patch outcomes are written back into it.
 */
#include "publish/site_release.h"

#include "publish/helper_list.h"
#include "publish/key_listings.h"
#include "signing/release_date.h"

#include <filesystem>
#include <optional>
#include <system_error>

namespace quorvane::publish {
namespace {

namespace fs = std::filesystem;

// Returns false so that a caller can report and leave in one statement; a null `error` drops the
// text.
bool Fail(std::string* error, const std::string& text) {
    if (error)
        *error = text;
    return false;
}

// The listings are judged first: a release signed by a key that launchers no longer take would
// reach nobody.
bool CopyKeyListings(const SiteRelease& release, const signing::PrivateKey& key, const fs::path& to,
                     std::string* error) {
    if (!release.buildKey)
        return Fail(error, "the key listings are judged under the build's key: give it");
    std::string reason;
    auto check = CheckKeyListings(release.keysDir, *release.buildKey, signing::CurrentSeconds(), &reason);
    if (!check)
        return Fail(error, reason);
    if (!IsCurrentReleaseKey(*check, key.Public()))
        return Fail(error, key.Public().Text() + " is not a current release key of " + release.keysDir);
    std::error_code ec;
    fs::create_directories(to, ec);
    for (const auto& entry : fs::directory_iterator(release.keysDir, ec)) {
        const std::string name = entry.path().filename().string();
        // A name such as root.2.txt is copied while root.2.key stays behind, so other files kept
        // in that folder do not reach the served tree.
        const bool listing =
            name == signing::kReleaseKeyListingName || (name.starts_with("root.") && name.ends_with(".txt"));
        if (listing && entry.is_regular_file())
            fs::copy_file(entry.path(), to / name, ec);
        if (ec)
            break;
    }
    // Also catches a folder that could not be opened: the iterator then starts at its end, the
    // loop body does not run, and `ec` alone tells.
    if (ec)
        return Fail(error, "cannot copy " + release.keysDir + ": " + ec.message());
    return true;
}

bool WriteTree(SiteRelease& release, const signing::PrivateKey& key, const fs::path& out,
               std::string* error) {
    std::string base = release.baseUrl;
    // Drops trailing slashes so that the joined addresses hold one: a base ending in "site//"
    // gives "site/launcher/". A bare scheme loses its slashes here too and fails the next check.
    while (base.ends_with("/"))
        base.pop_back();
    if (!base.starts_with("http://") && !base.starts_with("https://"))
        return Fail(error, "base-url must be an http(s) address: " + release.baseUrl);

    if (!release.keysDir.empty() && !CopyKeyListings(release, key, out / "launcher" / "keys", error))
        return false;

    const std::string program = fs::path(release.launcher.programPath).filename().string();
    release.launcher.downloadUrl = base + "/launcher/" + program;
    if (!PublishLauncher(release.launcher, key, (out / "launcher").string(), error))
        return false;
    // A copy, so the launcher's date and validity override the caller's without altering
    // release.rollout.
    RolloutChange rollout = release.rollout;
    rollout.releaseDate = release.launcher.releaseDate;
    rollout.validDays = release.launcher.validDays;
    if (!PublishRollout((out / "launcher").string(), rollout, key, error))
        return false;
    if (release.patches) {
        release.patches->releaseDir = (out / "launcher").string();
        auto outcomes = PublishPatches(*release.patches, key, error);
        if (!outcomes)
            return false;
        release.patchOutcomes = std::move(*outcomes);
    }

    release.client.cdn = base + "/client";
    // A mirror is a copy of the whole tree: the client's files are there as the launcher's are.
    if (release.client.mirrors.empty() && release.rollout.mirrors)
        release.client.mirrors = *release.rollout.mirrors;
    if (!PublishClient(release.client, release.clientKey ? *release.clientKey : key,
                       (out / "client").string(), error))
        return false;

    const fs::path resources = out / "resources";
    std::error_code ec;
    fs::copy(release.resourcesDir, resources, fs::copy_options::recursive, ec);
    if (ec)
        return Fail(error, "cannot copy " + release.resourcesDir + ": " + ec.message());
    return PublishHelperList(resources.string(), (resources / "updatelist.dat").string(), error);
}

} // namespace

bool PublishSite(SiteRelease& release, const signing::PrivateKey& key, const std::string& outDir,
                 std::string* error) {
    const fs::path out(outDir);
    std::error_code ec;
    if (fs::exists(out, ec) && !fs::is_empty(out, ec))
        return Fail(error, "the site folder must be missing or empty: " + outDir);
    // The highest folder this command makes, removed again on failure.
    std::optional<fs::path> made;
    // Climbs until a folder exists: for /srv/a/b with only /srv present, `made` ends as /srv/a.
    // The parent of the root is the root itself, so the inner check ends the climb there.
    for (fs::path folder = fs::absolute(out, ec); !folder.empty() && !fs::exists(folder, ec);
         folder = folder.parent_path()) {
        made = folder;
        if (folder == folder.parent_path())
            break;
    }
    // For a folder that exists, create_directories returns false with no error, so `ec` decides.
    if (!fs::create_directories(out, ec) && ec)
        return Fail(error, "cannot create " + outDir + ": " + ec.message());
    if (WriteTree(release, key, out, error))
        return true;
    // Half a release must never be served: the folder goes back to how it was.
    for (const auto& entry : fs::directory_iterator(out, ec))
        fs::remove_all(entry.path(), ec);
    // Unset when the output folder already existed; that folder then stays, emptied.
    if (made)
        fs::remove_all(*made, ec);
    return false;
}

} // namespace quorvane::publish
