/*
 * Writes a launcher release folder and reads one back. Publishing takes the program's file name
 * from the download address, builds the manifest around the program's CRC-32, signs both and
 * stages four files that one commit puts in place. Verification runs the other way: the manifest's
 * signature and dates are settled before its fields are copied out, its download address leads to
 * the program, and the program is then held against its own signature, the manifest's checksum and
 * the patch list if there is one. Both directions stop at the first failure and leave a reason for
 * the operator.
 */
#include "publish/launcher_release.h"

#include "base/ascii_case.h"
#include "publish/staged_output.h"
#include "publish/whole_file.h"
#include "signing/detached_signature.h"
#include "signing/mapped_file.h"
#include "signing/release_date.h"
#include "signing/release_version.h"
#include "signing/sha256_hex.h"
#include "update/crc32.h"
#include "update/manifest.h"
#include "update/patch_list.h"

#include <filesystem>
#include <fstream>

namespace quorvane::publish {

namespace {

// Returns false so that a bool function can record its reason and leave in one statement; with a
// null `error` the reason is dropped.
bool Fail(std::string* error, std::string reason) {
    if (error)
        *error = std::move(reason);
    return false;
}

// A field must come back from the manifest parser as it went in: no separators, no line ends, no
// quotes (a quote would swallow the separators after it), and not empty (empty fields vanish).
bool PlainField(const std::string& value, const char* what, std::string* error) {
    if (value.empty())
        return Fail(error, std::string(what) + " is empty");
    // A version of "1.0|2" would otherwise be read back as two fields and push the checksum out of
    // its place.
    if (value.find_first_of("|\r\n\"'") != std::string::npos)
        return Fail(error, std::string(what) + " must not contain |, quotes or line ends: " + value);
    return true;
}

// The start value of all ones and the final inversion are the common CRC-32's. Publishing and
// verifying both get their text here, which is why the two can be compared as strings.
std::string Crc32Text(std::string_view bytes) {
    return ChecksumText(~Crc32Update(0xFFFFFFFFu, bytes.data(), bytes.size()));
}

// The release's patch list, when there is one, as the launcher would take it.
bool VerifyPatchList(const std::string& dir, const signing::PublicKey& key, std::string_view program,
                     LauncherReleaseCheck& check, std::string* error) {
    const std::string listPath = dir + "/" + kPatchListFileName;
    std::error_code ec;
    // Patches are optional: a folder without a list passes, with hasPatchList false and a count of
    // 0.
    if (!std::filesystem::exists(listPath, ec))
        return true;
    check.hasPatchList = true;
    auto body = ReadWholeFile(listPath, error);
    // The signature is read only when the list could be, so `error` keeps the first failure and
    // the one test of signatureText below covers both reads.
    auto signatureText = body ? ReadWholeFile(signing::SignatureFileName(listPath), error) : std::nullopt;
    if (!signatureText ||
        !CheckListingValidity(key, *body, *signatureText, signing::SignatureFileName(listPath),
                              signing::CurrentSeconds(), error))
        return false;
    std::string reason;
    auto list = ParsePatchList(*body, &reason);
    if (!list)
        return Fail(error, listPath + ": " + reason);
    if (list->format != kPatchListFormat)
        return Fail(error, listPath + ": format " + std::to_string(list->format) + " is not " +
                               std::to_string(kPatchListFormat));
    // A list left in the folder from an earlier release can still be signed and in date; the
    // version, hash and size tie it to the program that lies here now.
    if (list->version != check.version || list->sha256 != signing::Sha256Hex(program) ||
        list->size != program.size())
        return Fail(error, listPath + ": leads to another release than " + check.version);
    for (const PatchEntry& patch : list->patches) {
        // The patch files have no signature checked here: the signed list vouches for them by size
        // and SHA-256. The size is compared first, so a file of the wrong length is refused
        // without hashing it.
        auto bytes = ReadWholeFile(dir + "/" + patch.file, error);
        if (!bytes)
            return false;
        if (bytes->size() != patch.size || signing::Sha256Hex(*bytes) != patch.sha256)
            return Fail(error, dir + "/" + patch.file + ": not the patch " + kPatchListFileName + " lists");
    }
    check.patches = list->patches.size();
    return true;
}

} // namespace

std::optional<std::string> ComposeManifest(const LauncherRelease& release, const std::string& checksum,
                                           std::string* error) {
    if (!PlainField(release.version, "version", error) || !PlainField(release.downloadUrl, "url", error) ||
        (!release.serverInfoUrl.empty() && !PlainField(release.serverInfoUrl, "server-info", error)))
        return std::nullopt;
    std::string body = release.version + "|" + checksum + "|" + std::to_string(release.restartMode) + "|" +
                       release.downloadUrl;
    // The reserved field must be there (with any content) for the server-name address to be read.
    if (!release.serverInfoUrl.empty())
        body += "|-|" + release.serverInfoUrl;
    return body;
}

std::optional<std::string> ProgramFileName(const std::string& downloadUrl, std::string* error) {
    // Query and fragment go first, so that a slash inside a query cannot be taken for the start of
    // the file name.
    std::string path = downloadUrl.substr(0, downloadUrl.find_first_of("?#"));
    const auto scheme = path.find("://");
    // The search starts behind the "://", so an address of a bare host is refused instead of its
    // host name passing for a file.
    if (scheme == std::string::npos || path.find('/', scheme + 3) == std::string::npos) {
        Fail(error, "url is not an http(s) address with a file name: " + downloadUrl);
        return std::nullopt;
    }
    std::string name = BaseName(path);
    // The name becomes a file in the release folder, so an address ending in a slash and the
    // folder names "." and ".." are refused. An escape with % would let the name on disk differ
    // from the decoded one.
    if (name.empty() || name == "." || name == ".." || name.find('%') != std::string::npos) {
        Fail(error, "url must end in a plain file name: " + downloadUrl);
        return std::nullopt;
    }
    return name;
}

bool PublishLauncher(const LauncherRelease& release, const signing::PrivateKey& key,
                     const std::string& outDir, std::string* error) {
    auto programName = ProgramFileName(release.downloadUrl, error);
    if (!programName)
        return false;
    if (!signing::IsReleaseVersion(release.version))
        return Fail(error, "version must be dotted decimal numbers (like 1.0.9.0): " + release.version);
    auto program = signing::MappedFile::Open(release.programPath, error);
    if (!program)
        return false;
    // An empty file has a CRC-32 like any other, so the manifest's checksum could not tell it from
    // a real program.
    if (program->Bytes().empty())
        return Fail(error, release.programPath + ": program is empty");
    auto manifest = ComposeManifest(release, Crc32Text(program->Bytes()), error);
    if (!manifest)
        return false;
    auto dates = ListingDatesAt(release.releaseDate, release.validDays, signing::CurrentSeconds(), error);
    if (!dates)
        return false;
    // Only the manifest's signature carries dates; the program's covers its bytes alone. Both are
    // made before anything is staged, so a signing failure ends here with no output begun.
    auto manifestSignature = signing::DatedSignatureText(key, *manifest, *dates, error);
    auto programSignature = key.Sign(program->Bytes(), error);
    if (!manifestSignature || !programSignature)
        return false;

    StagedOutput out(outDir);
    // The chain stops at the first file that cannot be staged, and Commit is reached only with all
    // four in. Mode 0755 makes the program executable.
    return out.Add(*programName, program->Bytes(), error, 0755) &&
           out.Add(signing::SignatureFileName(*programName), signing::SignatureText(*programSignature),
                   error) &&
           out.Add(kManifestFileName, *manifest, error) &&
           out.Add(signing::SignatureFileName(kManifestFileName), *manifestSignature, error) &&
           out.Commit(error);
}

std::optional<LauncherReleaseCheck> VerifyLauncher(const std::string& dir, const signing::PublicKey& key,
                                                   const std::string& notOlderThan, std::string* error) {
    // For reasons that are not yet in `error`. Helpers that were handed `error` directly are
    // followed by a plain nullopt, so that their reason is not overwritten.
    auto refuse = [error](std::string reason) {
        Fail(error, std::move(reason));
        return std::optional<LauncherReleaseCheck>();
    };
    const std::string manifestPath = dir + "/" + kManifestFileName;
    std::string reason;
    auto manifestSignature = signing::VerifyFileSignature(key, manifestPath, &reason);
    if (!manifestSignature)
        return refuse(reason);
    auto body = ReadWholeFile(manifestPath, error);
    if (!body)
        return std::nullopt;
    Manifest manifest = ParseManifest(*body);
    // pieces[0] to pieces[3] are indexed below without a bounds check, so this test must stay
    // ahead of them.
    if (!manifest.WellFormed())
        return refuse(manifestPath + ": fewer than 4 fields");

    auto signatureText = ReadWholeFile(signing::SignatureFileName(manifestPath), error);
    if (!signatureText)
        return std::nullopt;
    // The check above was made on the file; this one judges the bytes held in `body`, the same
    // ones that were parsed, and adds whether the signature is in date now.
    if (!CheckListingValidity(key, *body, *signatureText, signing::SignatureFileName(manifestPath),
                              signing::CurrentSeconds(), error))
        return std::nullopt;

    LauncherReleaseCheck check;
    check.releaseDate = manifestSignature->releaseDate.value_or("");
    check.validUntil = manifestSignature->validUntil.value_or("");
    check.version = manifest.pieces[0];
    // The comparison with the recomputed checksum is by text, so a manifest that says 89ABCDEF
    // must first become 89abcdef.
    check.checksum = LowerAscii(manifest.pieces[1]);
    check.restartMode = ParseRestartMode(manifest.pieces[2]);
    check.downloadUrl = manifest.pieces[3];
    auto name = ProgramFileName(check.downloadUrl, error);
    if (!name)
        return std::nullopt;
    check.programFile = dir + "/" + *name;
    if (!signing::VerifyFile(key, check.programFile, &reason))
        return refuse(reason);
    auto program = signing::MappedFile::Open(check.programFile, error);
    if (!program)
        return std::nullopt;
    // Both signatures are good by now, so a difference here means a manifest and a program that
    // were each signed but do not belong together.
    if (Crc32Text(program->Bytes()) != check.checksum)
        return refuse(check.programFile + ": CRC-32 differs from the manifest's " + check.checksum);
    // Needs check.version, which the patch list is compared with, and the program's bytes, so it
    // cannot move further up.
    if (!VerifyPatchList(dir, key, program->Bytes(), check, error))
        return std::nullopt;
    if (!notOlderThan.empty()) {
        // No order comes back when the two texts cannot be compared, and that is refused too.
        // Equal versions pass.
        auto order = signing::CompareReleaseVersions(check.version, notOlderThan);
        if (!order)
            return refuse("cannot compare versions " + check.version + " and " + notOlderThan);
        if (*order < 0)
            return refuse("release " + check.version + " is older than " + notOlderThan);
    }
    return check;
}

} // namespace quorvane::publish
