/*
 * Publishes and checks the signed rollout listing that belongs to a launcher release folder or a
 * client folder. Both directions start from ReadManifest, which reduces the folder to a version
 * and a hash that the listing is bound to. Publishing lays the requested change over the settings
 * of the listing already there, checks and signs the result, then stages the listing and its
 * signature together. Verifying reads the pair back and compares it with the folder. Failures come
 * back as an empty optional, with the reason in the caller's error string.
 */
#include "publish/rollout_listing.h"

#include "client_updater/client_layout.h"
#include "client_updater/release_gate.h"
#include "client_updater/version_check.h"
#include "publish/launcher_release.h"
#include "publish/staged_output.h"
#include "publish/whole_file.h"
#include "signing/detached_signature.h"
#include "signing/release_date.h"
#include "signing/sha256_hex.h"
#include "update/manifest.h"

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

namespace quorvane::publish {
namespace {

// T appears only in the return type, so each call has to name it. A null error pointer is accepted
// and the reason is then dropped.
template <typename T> std::optional<T> Failed(std::string* error, std::string reason) {
    if (error)
        *error = std::move(reason);
    return std::nullopt;
}

struct FolderManifest {
    std::string version;
    // Hash of the file's bytes as read, not of its parsed fields, so even a changed line ending
    // unbinds a listing.
    std::string sha256;
    std::string name; // the file the listing controls
};

// A launcher release folder holds its manifest; a client's "wd<wgver>" folder its version file
// instead, which the listing binds to in the same way.
std::optional<FolderManifest> ReadManifest(const std::string& dir, std::string* error) {
    const std::string versionPath = dir + "/" + updater::layout::kVersionFileName;
    // The version file counts only where no manifest exists. With both present the manifest wins,
    // and with neither the code goes on to the manifest path, so that is the read that fails.
    if (!std::filesystem::exists(dir + "/" + kManifestFileName) && std::filesystem::exists(versionPath)) {
        auto body = ReadWholeFile(versionPath, error);
        if (!body)
            return std::nullopt;
        // The parser's reason is kept apart so that the path can be put before it.
        std::string reason;
        const auto remote = updater::ParseVersionFile(*body, &reason);
        if (!remote)
            return Failed<FolderManifest>(error, versionPath + ": " + reason);
        return FolderManifest{remote->version, signing::Sha256Hex(*body), updater::layout::kVersionFileName};
    }
    const std::string path = dir + "/" + kManifestFileName;
    auto body = ReadWholeFile(path, error);
    if (!body)
        return std::nullopt;
    const Manifest manifest = ParseManifest(*body);
    // Has to come before pieces[0] is read below.
    if (!manifest.WellFormed())
        return Failed<FolderManifest>(error, path + ": fewer than 4 fields");
    return FolderManifest{manifest.pieces[0], signing::Sha256Hex(*body), kManifestFileName};
}

// The folder's present listing when it is this key's and names this manifest.
struct Present {
    ReleaseListing listing;
    // Empty when the signature carries no release date; PublishRollout then has nothing to compare
    // a new date with.
    std::string releaseDate;
};
// Nothing here is an error: a missing, unreadable or foreign listing only means there are no
// settings to carry over. Unlike VerifyRollout, this makes no CheckListingValidity call.
std::optional<Present> PresentListing(const std::string& dir, const signing::PublicKey& key,
                                      const FolderManifest& manifest) {
    const std::string path = dir + "/" + kReleaseListingFileName;
    std::string ignored;
    auto text = ReadWholeFile(path, &ignored);
    auto signature = ReadWholeFile(signing::SignatureFileName(path), &ignored);
    if (!text || !signature)
        return std::nullopt;
    auto verified = signing::VerifySignatureFile(key, *text, *signature, &ignored);
    const ParsedReleaseListing parsed = ParseReleaseListing(*text);
    // The hash alone settles the match, since the version is read from the same hashed bytes. Once
    // the manifest changes, the earlier share, flags and mirrors are no longer carried over, and a
    // change must state again whatever should differ from the defaults.
    if (!verified || !parsed.listing || parsed.listing->manifestSha256 != manifest.sha256)
        return std::nullopt;
    return Present{*parsed.listing, verified->releaseDate.value_or("")};
}

// Whole seconds, because that is what KeepApart compares. Empty when stat fails, as for a folder
// with no listing yet.
std::optional<std::int64_t> ModifiedSecond(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return static_cast<std::int64_t>(st.st_mtim.tv_sec);
}

// A static server's validator is the file's modification second and size (nginx's ETag): a change
// of the same size within the second the listing before it was written (a halt, then "critical
// 1", from a script) would answer the launchers' conditional request with a 304, and they would go
// on with the listing before. The new file is dated a second after the old one instead.
void KeepApart(const std::string& path, std::optional<std::int64_t> before) {
    const std::optional<std::int64_t> now = ModifiedSecond(path);
    // Nothing to do for a first listing or when the time has already moved on. The times may also
    // run backwards: with the old file at 1000 and a write in that second, the new one becomes
    // 1001; a third write still within second 1000 finds 1001 before it and becomes 1002.
    if (!before || !now || *now > *before)
        return;
    // The first entry is the access time, which is left alone; only the modification time is set.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(*before + 1), 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

} // namespace

RolloutChange HaltChange() {
    RolloutChange change;
    change.shareSteps = 0;
    change.critical = false;
    // An empty string is a given value and clears the minimum, whereas an unset optional would
    // keep it. Channel and mirrors stay unset and so carry over.
    change.minimumVersion = "";
    return change;
}

// Every check that can refuse the change runs before anything is staged, so a refusal leaves the
// folder's present listing in place.
std::optional<ReleaseListing> PublishRollout(const std::string& dir, const RolloutChange& change,
                                             const signing::PrivateKey& key, std::string* error) {
    const auto manifest = ReadManifest(dir, error);
    if (!manifest)
        return std::nullopt;
    const std::optional<Present> present = PresentListing(dir, key.Public(), *manifest);
    ReleaseListing listing = present ? present->listing : ReleaseListing{};
    listing.version = manifest->version;
    listing.manifestSha256 = manifest->sha256;
    // These tests ask whether a value was given, not what it is: a share of 0 or a critical flag
    // of false is applied like any other.
    if (change.shareSteps)
        listing.shareSteps = *change.shareSteps;
    if (change.critical)
        listing.critical = *change.critical;
    if (change.minimumVersion)
        listing.minimumVersion = *change.minimumVersion;
    if (change.channel)
        listing.channel = *change.channel;
    if (change.mirrors)
        listing.mirrors = *change.mirrors;
    // The client updater knows no installed version, has one channel, and takes its download
    // hosts from the version file: a listing saying otherwise would be refused or not heeded.
    if (manifest->name == updater::layout::kVersionFileName) {
        // The merged listing is tested rather than the change, so a value carried over from the
        // present listing is refused as well.
        if (!listing.minimumVersion.empty())
            return Failed<ReleaseListing>(error, "a client folder takes no minimum version: the updater "
                                                 "knows no installed client version");
        if (listing.channel != updater::kClientChannel)
            return Failed<ReleaseListing>(error, std::string("a client folder has only the ") +
                                                     updater::kClientChannel + " channel");
        if (!listing.mirrors.empty())
            return Failed<ReleaseListing>(error, "a client folder's mirrors are named in its version file "
                                                 "(publish client --mirrors)");
    }
    auto text = ComposeReleaseListing(listing, error);
    if (!text)
        return std::nullopt;
    // The comparison that follows is strict, so a change with the same release date as the present
    // listing passes.
    auto dates = ListingDatesAt(change.releaseDate, change.validDays, signing::CurrentSeconds(), error);
    if (!dates)
        return std::nullopt;
    // The launcher takes no listing older than one it took: a change dated before the present
    // listing would never reach the launchers that saw that one.
    if (present && !present->releaseDate.empty() && dates->released < present->releaseDate)
        return Failed<ReleaseListing>(error, "released " + dates->released +
                                                 ", before the present listing (" + present->releaseDate +
                                                 "): the launchers would refuse it");
    // Signs the very string that is staged below; altering the text after this point would break
    // verification.
    auto signature = signing::DatedSignatureText(key, *text, *dates, error);
    if (!signature)
        return std::nullopt;
    const std::string path = dir + "/" + kReleaseListingFileName;
    // Must be read before the commit, which puts the new file at this path and with it a new time.
    const std::optional<std::int64_t> before = ModifiedSecond(path);
    StagedOutput out(dir);
    if (!out.Add(kReleaseListingFileName, *text, error) ||
        !out.Add(signing::SignatureFileName(kReleaseListingFileName), *signature, error) ||
        !out.Commit(error))
        return std::nullopt;
    KeepApart(path, before);
    return listing;
}

std::optional<RolloutCheck> VerifyRollout(const std::string& dir, const signing::PublicKey& key,
                                          std::string* error) {
    const auto manifest = ReadManifest(dir, error);
    if (!manifest)
        return std::nullopt;
    const std::string path = dir + "/" + kReleaseListingFileName;
    const std::string sigPath = signing::SignatureFileName(path);
    auto text = ReadWholeFile(path, error);
    if (!text)
        return std::nullopt;
    auto signature = ReadWholeFile(sigPath, error);
    if (!signature)
        return std::nullopt;
    std::string reason;
    auto verified = signing::VerifySignatureFile(key, *text, *signature, &reason);
    if (!verified)
        return Failed<RolloutCheck>(error, sigPath + ": " + reason);
    // Separate from the signature check above: a correctly signed listing can still be outside its
    // validity period.
    if (!CheckListingValidity(key, *text, *signature, sigPath, signing::CurrentSeconds(), error))
        return std::nullopt;
    const ParsedReleaseListing parsed = ParseReleaseListing(*text);
    // Asked before the test for a missing listing, so that a newer format is reported as such and
    // not as a parse error.
    if (parsed.LaterFormat())
        return Failed<RolloutCheck>(error, path + ": format " + std::to_string(parsed.format) +
                                               " is later than this tool reads (" +
                                               std::to_string(kReleaseListingFormat) + ")");
    if (!parsed.listing)
        return Failed<RolloutCheck>(error, path + ": " + parsed.error);
    if (parsed.listing->version != manifest->version || parsed.listing->manifestSha256 != manifest->sha256)
        return Failed<RolloutCheck>(error, path + ": names another manifest than " + dir + "/" +
                                               manifest->name + " (release " + parsed.listing->version +
                                               "): publish the listing anew with rollout");
    // Dates missing from the signature are returned as empty strings.
    return RolloutCheck{*parsed.listing, verified->releaseDate.value_or(""),
                        verified->validUntil.value_or("")};
}

// Share and channel are always shown, the rest only when set. A halt is recognised by a share of
// zero steps alone, so a halted listing on stable with mirrors a and b ends in "% (halted),
// stable, mirrors a b".
std::string DescribeListing(const ReleaseListing& listing) {
    std::string text = "share " + SharePercentText(listing.shareSteps) + "%";
    if (listing.shareSteps == 0)
        text += " (halted)";
    text += ", " + listing.channel;
    if (listing.critical)
        text += ", critical";
    if (!listing.minimumVersion.empty())
        text += ", minimum " + listing.minimumVersion;
    if (!listing.mirrors.empty()) {
        text += ", mirrors";
        for (const std::string& mirror : listing.mirrors)
            text += " " + mirror;
    }
    return text;
}

} // namespace quorvane::publish
