/*
 * Publishes a client release as a signed version file beside the two client files, plus a platform
 * data file that names the release, and checks such a tree by following the same chain. Publishing
 * validates its input and signs the version text before it stages any output. Verifying takes the
 * folder name from the platform data's wgver and compares the client files with the version file's
 * digests only after that file's signature and dates have been accepted. Both stop at the first
 * failure.
 */
#include "publish/client_release.h"

#include "base/query_string.h"
#include "client_updater/client_layout.h"
#include "client_updater/digest_text.h"
#include "client_updater/platform_params.h"
#include "client_updater/version_check.h"
#include "publish/staged_output.h"
#include "publish/whole_file.h"
#include "signing/detached_signature.h"
#include "signing/mapped_file.h"
#include "signing/release_date.h"
#include "signing/release_version.h"
#include "update/release_listing.h"

#include <cctype>
#include <ctime>
#include <nlohmann/json.hpp>

namespace quorvane::publish {

namespace layout = updater::layout;

namespace {

// Returns false so that a caller can report and leave in one statement; a null error drops the
// reason.
bool Fail(std::string* error, std::string reason) {
    if (error)
        *error = std::move(reason);
    return false;
}

// wgver becomes part of a folder name and of an address.
bool PlainSegment(const std::string& text) {
    // "." and ".." consist of allowed characters, so the loop below would let them through, yet as
    // path segments they mean the folder itself and its parent.
    if (text.empty() || text == "." || text == "..")
        return false;
    for (unsigned char c : text) {
        if (!std::isalnum(c) && c != '.' && c != '-' && c != '_')
            return false;
    }
    return true;
}

bool WebAddress(const std::string& text) {
    return (text.starts_with("http://") || text.starts_with("https://")) &&
           text.find_first_of(" \r\n\"") == std::string::npos;
}

} // namespace

bool PublishClient(const ClientRelease& release, const signing::PrivateKey& key, const std::string& outDir,
                   std::string* error) {
    if (!PlainSegment(release.wgver))
        return Fail(error, "wgver must be letters, digits, '.', '-' or '_': " + release.wgver);
    if (!WebAddress(release.cdn))
        return Fail(error, "cdn must be an http(s) address: " + release.cdn);
    if (release.agent.empty())
        return Fail(error, "agent is empty");
    // Both mappings stay open to the end of the function: the digests and the staged copies are
    // taken from the same bytes.
    auto exe = signing::MappedFile::Open(release.clientDir + "/" + layout::kClientName, error);
    if (!exe)
        return false;
    auto swf = signing::MappedFile::Open(release.clientDir + "/" + layout::kClientSwfName, error);
    if (!swf)
        return false;

    // wgver may hold letters, the client version may not: a wgver of "1.2-beta" passes
    // PlainSegment but fails here unless a separate version is given.
    const std::string clientVersion = release.version.empty() ? release.wgver : release.version;
    if (!signing::IsReleaseVersion(clientVersion))
        return Fail(error,
                    "client version must be dotted decimal numbers (give --version): " + clientVersion);
    for (const std::string& mirror : release.mirrors)
        if (!IsDownloadHost(mirror))
            return Fail(error, "a mirror must be an http(s) host without query: " + mirror);
    nlohmann::ordered_json version;
    version["version"] = clientVersion;
    version["wgver"] = release.wgver;
    version["exe_sha256"] = updater::Sha256Hex(exe->Bytes());
    version["swf_sha256"] = updater::Sha256Hex(swf->Bytes());
    if (!release.mirrors.empty())
        version["mirrors"] = release.mirrors;
    // Serialized once: this exact string is both signed and written. Dumping again with other
    // spacing, or adding a line end as the platform data gets, would break the signature.
    const std::string versionText = version.dump();
    auto dates = ListingDatesAt(release.releaseDate, release.validDays, signing::CurrentSeconds(), error);
    if (!dates)
        return false;
    auto signature = signing::DatedSignatureText(key, versionText, *dates, error);
    if (!signature)
        return false;

    std::string cdn = release.cdn;
    while (cdn.ends_with("/"))
        cdn.pop_back();
    nlohmann::ordered_json clientParam;
    clientParam["agent"] = release.agent;
    clientParam["wgver"] = release.wgver;
    clientParam["cdn"] = cdn;
    nlohmann::ordered_json platform;
    // clientparam is a JSON text carried inside a JSON string, percent-encoded before it goes in.
    platform["clientparam"] = PercentEncode(clientParam.dump());
    platform["time"] = std::to_string(std::time(nullptr));

    const std::string versionDir = outDir + layout::kVersionDirPrefix + release.wgver;
    StagedOutput files(versionDir);
    StagedOutput root(outDir);
    // The order matters: && stops at the first failure, so the platform data is committed only
    // after the version folder it refers to. If the last commit fails, the version folder has
    // already been committed.
    return files.Add(layout::kClientName, exe->Bytes(), error, 0755) &&
           files.Add(std::string(layout::kClientSwfName) + layout::kServerSwfSuffix, swf->Bytes(), error) &&
           files.Add(layout::kVersionFileName, versionText, error) &&
           files.Add(signing::SignatureFileName(layout::kVersionFileName), *signature, error) &&
           root.Add(kPlatformDataFileName, platform.dump() + "\n", error) && files.Commit(error) &&
           root.Commit(error);
}

std::optional<ClientReleaseCheck> VerifyClient(const std::string& dir, const signing::PublicKey& key,
                                               std::string* error) {
    auto platformText = ReadWholeFile(dir + "/" + kPlatformDataFileName, error);
    if (!platformText)
        return std::nullopt;
    auto platform = updater::ParsePlatformResponse(*platformText);
    if (!platform.params) {
        Fail(error, dir + "/" + kPlatformDataFileName + ": " + platform.error);
        return std::nullopt;
    }
    const std::string& wgver = platform.params->clientVersion;
    // This wgver was read from a file and goes into the paths below, so it must pass the same test
    // as at publishing.
    if (!PlainSegment(wgver)) {
        Fail(error, "platform data names an unusable wgver: " + wgver);
        return std::nullopt;
    }
    const std::string versionDir = dir + layout::kVersionDirPrefix + wgver + "/";
    const std::string versionPath = versionDir + layout::kVersionFileName;
    std::string reason;
    auto signature = signing::VerifyFileSignature(key, versionPath, &reason);
    if (!signature) {
        Fail(error, reason);
        return std::nullopt;
    }
    // A signature can verify without carrying a date; the result below dereferences releaseDate,
    // so its absence ends the check here.
    if (!signature->releaseDate) {
        Fail(error, versionPath + ".sig: carries no release date");
        return std::nullopt;
    }
    // The signature check above worked from the path. The validity check gets the text read here,
    // and the same string is parsed afterwards, so the dates are checked against the content that
    // is used.
    auto versionText = ReadWholeFile(versionPath, error);
    if (!versionText)
        return std::nullopt;
    auto signatureText = ReadWholeFile(signing::SignatureFileName(versionPath), error);
    if (!signatureText ||
        !CheckListingValidity(key, *versionText, *signatureText, signing::SignatureFileName(versionPath),
                              signing::CurrentSeconds(), error))
        return std::nullopt;
    auto version = updater::ParseVersionFile(*versionText, &reason);
    if (!version) {
        Fail(error, versionPath + ": " + reason);
        return std::nullopt;
    }
    // A correctly signed version file copied into another release's folder would pass every check
    // so far; comparing the two names catches it.
    if (version->wgver != wgver) {
        Fail(error, versionPath + ": names wgver " + version->wgver + ", the platform data " + wgver);
        return std::nullopt;
    }
    // The digest pointers refer into version, which outlives the loop. The swf is looked up under
    // the suffixed name it was published with.
    const std::pair<std::string, const std::string*> files[] = {
        {versionDir + layout::kClientName, &version->exeSha256},
        {versionDir + layout::kClientSwfName + layout::kServerSwfSuffix, &version->swfSha256}};
    for (const auto& [path, digest] : files) {
        auto bytes = signing::MappedFile::Open(path, error);
        if (!bytes)
            return std::nullopt;
        if (!updater::DigestsEqual(updater::Sha256Hex(bytes->Bytes()), *digest)) {
            Fail(error, path + ": SHA-256 differs from the version file's");
            return std::nullopt;
        }
    }
    // A signature without an end date gives an empty string in that place.
    return ClientReleaseCheck{platform.params->clientUpdateUrl,   version->version,   *signature->releaseDate,
                              signature->validUntil.value_or(""), version->exeSha256, version->swfSha256};
}

} // namespace quorvane::publish
