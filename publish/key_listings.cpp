/*
 * Makes and checks the signed listings that lead a launcher from the build's key to the current
 * release keys. Both rotations read the folder's state first, derive the next versions from it,
 * sign, and then replay the result as a launcher starting from the build's key would; only a
 * result that passes is committed. The check uses the same replay on what the folder holds, and
 * also compares the root it reaches with the newest root in the folder. Callers supply the current
 * time, so one run judges everything at the same moment.
 */
#include "publish/key_listings.h"

#include "publish/listing_validity.h"
#include "publish/staged_output.h"
#include "update/key_chain.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace quorvane::publish {
namespace {

using signing::KeyListing;
using signing::KeyRole;
using signing::PublicKey;

// T has to be written at each call because the arguments do not reveal it. The result is always
// empty, so a function returning optional<T> can report its reason and leave in one statement.
template <typename T> std::optional<T> Fail(std::string* error, std::string reason) {
    if (error)
        *error = std::move(reason);
    return std::nullopt;
}

std::string InFolder(const std::string& folder, const std::string& name) {
    return (std::filesystem::path(folder) / name).string();
}

// The file's bytes; nothing when it does not exist or cannot be read.
std::optional<std::string> ReadListing(const std::string& path) {
    // Binary mode prevents newline translation, so the parsing and signature code gets the bytes
    // as they are on disk.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every root of the folder from the build's own: root.2.txt, root.3.txt, ... as long as they exist,
// each a step from the one before.
std::optional<std::vector<KeyListing>> WalkRoots(const std::string& folder, const PublicKey& buildKey,
                                                 std::string* error) {
    // The built-in root stands at the front, so the result is never empty and callers may use
    // back() freely. The walk ends at the first version that cannot be read: with root.2.txt and
    // root.4.txt present, the result holds versions 1 and 2, and the fourth is not looked at.
    std::vector<KeyListing> roots = {BuiltInKeyChain(buildKey).root};
    for (std::uint64_t version = 2;; ++version) {
        const std::string path = InFolder(folder, signing::RootKeyListingName(version));
        const std::optional<std::string> text = ReadListing(path);
        if (!text)
            return roots;
        std::string reason;
        auto root = NextRootListing(roots.back(), version, text, reason);
        if (!root)
            return Fail<std::vector<KeyListing>>(error, path + ": " + reason);
        roots.push_back(root->listing);
    }
}

// The release-key listing the folder has now; no listing when there is none.
std::optional<std::optional<KeyListing>> PresentRelease(const std::string& folder, std::string* error) {
    // The two optionals separate three outcomes: an empty outer one is an error, a filled outer
    // one with an empty inner one means there is no listing yet, and both filled give the listing.
    const std::string path = InFolder(folder, signing::kReleaseKeyListingName);
    const std::optional<std::string> text = ReadListing(path);
    if (!text)
        return std::optional<KeyListing>();
    // A file that does not parse or has another role stops the rotation instead of counting as
    // absent. The next version number is derived from this listing, and starting again at 1 could
    // go backwards. No key is passed in here, so this step does not judge who signed it.
    signing::KeyListingRead read = signing::ParseKeyListing(*text);
    if (!read.listing || read.listing->listing.role != KeyRole::kRelease)
        return Fail<std::optional<KeyListing>>(
            error,
            path + ": " + (read.listing ? "not a release-key listing" : read.error) + " (mend or remove it)");
    return std::optional<KeyListing>(read.listing->listing);
}

// Only keys that count for a listing may sign it: a stray key file is a mistake worth stopping at.
bool SignersAmong(const std::vector<signing::PrivateKey>& signers, const std::vector<PublicKey>& allowed,
                  const std::string& what, std::string* error) {
    // This looks only at whose keys they are, not at how many there are; an empty list of signers
    // passes.
    for (const signing::PrivateKey& signer : signers)
        if (std::find(allowed.begin(), allowed.end(), signer.Public()) == allowed.end()) {
            Fail<bool>(error, signer.Public().Text() + " is not " + what);
            return false;
        }
    return true;
}

// The signers of `signers` whose keys are among `allowed`.
std::vector<signing::PrivateKey> SignersIn(const std::vector<signing::PrivateKey>& signers,
                                           const std::vector<PublicKey>& allowed) {
    std::vector<signing::PrivateKey> in;
    for (const signing::PrivateKey& signer : signers)
        if (std::find(allowed.begin(), allowed.end(), signer.Public()) != allowed.end())
            in.push_back(signer);
    return in;
}

// The folder's roots and its present release-key listing (none yet: no listing).
struct FolderListings {
    std::vector<KeyListing> roots;
    std::optional<KeyListing> release;
};

// Both rotations start from this snapshot. The roots come first, so a broken root chain is
// reported before the release-key listing is read.
std::optional<FolderListings> ReadFolderListings(const KeyRotation& rotation, std::string* error) {
    auto roots = WalkRoots(rotation.folder, rotation.buildKey, error);
    if (!roots)
        return std::nullopt;
    auto present = PresentRelease(rotation.folder, error);
    if (!present)
        return std::nullopt;
    return FolderListings{std::move(*roots), std::move(*present)};
}

// The release-key listing after the folder's present one, naming `keys` under root `rootVersion`.
KeyListing NextReleaseListing(const FolderListings& folder, std::uint64_t rootVersion,
                              std::vector<PublicKey> keys) {
    KeyListing release;
    release.role = KeyRole::kRelease;
    // Versions continue from the present listing whichever root it stood under: after version 4
    // comes 5, and a folder without a listing starts at 1.
    release.version = folder.release ? folder.release->version + 1 : 1;
    release.rootVersion = rootVersion;
    release.keys = std::move(keys);
    return release;
}

// Takes the listing by value, so the caller's undated one stays as it was.
KeyListing Dated(KeyListing listing, const signing::ListingDates& dates) {
    listing.released = dates.released;
    listing.validUntil = dates.validUntil;
    return listing;
}

// The release-key listing `text` as a launcher that knows only the build's key takes it, with
// `extraRoot` (a root not written yet) beside the folder's.
std::optional<KeyChain> TakenByNewLauncher(const std::string& folder, const PublicKey& buildKey,
                                           const std::string& text, std::int64_t now, std::string* error,
                                           const std::string& extraRoot = {},
                                           std::uint64_t extraRootVersion = 0) {
    // Starts from the build's key on every call, not from a chain already walked, so the listing
    // must be reachable by a launcher that has seen no earlier one. The callback supplies root
    // texts by version as the walk asks for them.
    const KeyChainStep step = TakeReleaseKeyListing(
        BuiltInKeyChain(buildKey), text,
        [&](std::uint64_t version) -> std::optional<std::string> {
            // The extra root takes precedence over a folder file of the same version. With the
            // default of 0 nothing is replaced, since the built-in root is version 1 and later
            // ones count from 2.
            if (version == extraRootVersion)
                return extraRoot;
            return ReadListing(InFolder(folder, signing::RootKeyListingName(version)));
        },
        now);
    if (step.outcome != KeyChainStep::Outcome::kTaken)
        return Fail<KeyChain>(error, step.reason);
    return step.chain;
}

} // namespace

// Names new release keys under the newest root and leaves the roots alone. Signing and the trial
// run both happen in memory, and the commit comes last, so an earlier failure leaves the present
// listing in place.
std::optional<std::string> RotateReleaseKeys(const KeyRotation& rotation, std::string* error) {
    auto folder = ReadFolderListings(rotation, error);
    if (!folder)
        return std::nullopt;
    const KeyListing& root = folder->roots.back();
    if (!SignersAmong(rotation.signers, root.keys, "a key of root " + std::to_string(root.version), error))
        return std::nullopt;
    auto dates = ListingDatesAt("", rotation.validDays, rotation.now, error);
    if (!dates)
        return std::nullopt;
    const KeyListing release = NextReleaseListing(*folder, root.version, rotation.keys);
    auto text = signing::SignKeyListing(Dated(release, *dates), rotation.signers, error);
    // The trial run judges the signed text itself, under the folder's roots and at the same `now`
    // that the dates were made from. Skipping it would let a listing be published that launchers
    // refuse.
    if (!text || !TakenByNewLauncher(rotation.folder, rotation.buildKey, *text, rotation.now, error))
        return std::nullopt;
    StagedOutput out(rotation.folder);
    if (!out.Add(signing::kReleaseKeyListingName, *text, error) || !out.Commit(error))
        return std::nullopt;
    return InFolder(rotation.folder, signing::kReleaseKeyListingName);
}

// Moves the site to the next root. The new release-key listing depends on the new root's version
// and keys, so the root is put together and signed first; both texts must exist before the trial
// run can judge them.
std::optional<std::string> RotateRootKeys(const KeyRotation& rotation, std::string* error) {
    auto folder = ReadFolderListings(rotation, error);
    if (!folder)
        return std::nullopt;
    const KeyListing& old = folder->roots.back();
    KeyListing root;
    root.role = KeyRole::kRoot;
    root.version = old.version + 1;
    root.threshold = rotation.threshold;
    root.keys = rotation.keys;
    // Keys of either root may sign the new root's listing, because the step has to be vouched for
    // by the old keys and by the new ones. A key in both roots appears twice here, which does no
    // harm to a membership test.
    std::vector<PublicKey> counted = old.keys;
    counted.insert(counted.end(), root.keys.begin(), root.keys.end());
    if (!SignersAmong(rotation.signers, counted,
                      "a key of root " + std::to_string(old.version) + " or of the new root", error))
        return std::nullopt;
    auto dates = ListingDatesAt("", rotation.validDays, rotation.now, error);
    if (!dates)
        return std::nullopt;
    auto rootText = signing::SignKeyListing(Dated(root, *dates), rotation.signers, error);
    if (!rootText)
        return std::nullopt;

    // Keys named in the request win, then those of the present listing, so a root can change
    // without changing the release keys. With neither, the list stays empty and the next test
    // refuses it.
    const KeyListing release = NextReleaseListing(*folder, root.version,
                                                  !rotation.releaseKeys.empty() ? rotation.releaseKeys
                                                  : folder->release             ? folder->release->keys
                                                                                : std::vector<PublicKey>());
    if (release.keys.empty())
        return Fail<std::string>(error, "the folder has no release-key listing yet: name the release keys");
    // The release-key listing stands under the new root, so signers known only to the old one are
    // left out. With old keys A and B, new keys B and C, and all three signing, the root listing
    // is given A, B and C, but this one only B and C.
    auto releaseText =
        signing::SignKeyListing(Dated(release, *dates), SignersIn(rotation.signers, root.keys), error);
    // The new root is not in the folder yet, so its text is handed over with its version; without
    // it the walk could not reach the root that this listing names.
    if (!releaseText || !TakenByNewLauncher(rotation.folder, rotation.buildKey, *releaseText, rotation.now,
                                            error, *rootText, root.version))
        return std::nullopt;
    // The root first: a launcher that meets the new release-key listing finds the root it names.
    const std::string rootName = signing::RootKeyListingName(root.version);
    StagedOutput out(rotation.folder);
    if (!out.Add(rootName, *rootText, error) ||
        !out.Add(signing::kReleaseKeyListingName, *releaseText, error) || !out.Commit(error))
        return std::nullopt;
    return InFolder(rotation.folder, rootName);
}

// Reads the folder in two ways, by walking the root files and by replaying the release-key
// listing, and requires both to end at the same root. The values reported come from the replayed
// chain.
std::optional<KeyListingsCheck> CheckKeyListings(const std::string& folder, const PublicKey& buildKey,
                                                 std::int64_t now, std::string* error) {
    if (!std::filesystem::is_directory(folder))
        return Fail<KeyListingsCheck>(error, folder + ": no such folder");
    auto roots = WalkRoots(folder, buildKey, error);
    if (!roots)
        return std::nullopt;
    KeyListingsCheck check;
    const std::string path = InFolder(folder, signing::kReleaseKeyListingName);
    const std::optional<std::string> text = ReadListing(path);
    KeyChain chain = BuiltInKeyChain(buildKey);
    if (text) {
        std::string reason;
        auto taken = TakenByNewLauncher(folder, buildKey, *text, now, &reason);
        if (!taken)
            return Fail<KeyListingsCheck>(error, path + ": " + reason);
        chain = std::move(*taken);
        // A launcher goes only as far as the root the release-key listing names. If the folder
        // holds root 3 but the listing names root 2, the third root would have no effect, so the
        // folder is refused.
        if (chain.root.version != roots->back().version)
            return Fail<KeyListingsCheck>(error,
                                          "root " + std::to_string(roots->back().version) +
                                              " is named by no release-key listing: launchers stay at root " +
                                              std::to_string(chain.root.version));
    } else if (roots->size() > 1) {
        // Without a release-key listing only the built-in root is acceptable. In that case the
        // chain stays as it began, and the report below describes the build's key.
        return Fail<KeyListingsCheck>(error, path + " is missing: launchers never reach root " +
                                                 std::to_string(roots->back().version));
    }
    check.rootVersion = chain.root.version;
    check.threshold = chain.root.threshold;
    check.rootKeys = chain.root.keys;
    check.rootValidUntil = chain.rootText.empty() ? std::string() : chain.root.validUntil;
    // With no listing, releaseVersion keeps its default of 0 and the root's keys stand in as
    // release keys, so IsCurrentReleaseKey needs no special case.
    if (chain.release) {
        check.releaseVersion = chain.release->version;
        check.releaseKeys = chain.release->keys;
        check.releaseValidUntil = chain.release->validUntil;
    } else {
        check.releaseKeys = chain.root.keys;
    }
    return check;
}

bool IsCurrentReleaseKey(const KeyListingsCheck& check, const PublicKey& key) {
    return std::find(check.releaseKeys.begin(), check.releaseKeys.end(), key) != check.releaseKeys.end();
}

} // namespace quorvane::publish
