#pragma once
// A launcher release: the version manifest the launcher's update check reads, the program itself,
// and the detached signatures of both.
//
// Files in the output folder:
//   loginver.html          version|crc-32|restart mode|download address[|-|server-name address]
//   loginver.html.sig      signature of the manifest's exact bytes, with the signed release date
//                          and valid-until (publish/listing_validity.h: renew it before then)
//   <name>                 the program, named after the last part of the download address
//   <name>.sig             signature of the program
// The manifest's first field is the release version; being signed, it lets the launcher refuse a
// release older than the running one. The release date rides on the signature's second line, so
// the manifest stays as its readers parse it; it lets the launcher refuse a manifest older than
// the one it accepted last.
#include "publish/listing_validity.h"
#include "signing/ed25519_keys.h"

#include <cstddef>
#include <optional>
#include <string>

namespace quorvane::publish {

inline constexpr const char* kManifestFileName = "loginver.html";

struct LauncherRelease {
    std::string programPath;
    std::string version;
    std::string downloadUrl;
    int restartMode = 1;
    std::string serverInfoUrl;         // optional
    std::string releaseDate;           // "YYYY-MM-DDTHH:MM:SSZ"; empty: now
    int validDays = kDefaultValidDays; // the manifest's signature is valid that long from now
};

// The manifest body; nothing (with a reason) when a field would break the manifest's format.
std::optional<std::string> ComposeManifest(const LauncherRelease& release, const std::string& checksum,
                                           std::string* error);

// The file name the program gets in the release folder: the last part of the download address.
std::optional<std::string> ProgramFileName(const std::string& downloadUrl, std::string* error);

// Writes the release into `outDir`; all files or none.
bool PublishLauncher(const LauncherRelease& release, const signing::PrivateKey& key,
                     const std::string& outDir, std::string* error);

struct LauncherReleaseCheck {
    std::string version;
    std::string checksum;
    int restartMode = 0;
    std::string downloadUrl;
    std::string programFile;
    std::string releaseDate; // empty for a manifest signed without one
    std::string validUntil;
    bool hasPatchList = false; // patches.ini beside the manifest (publish/launcher_patches.h)
    std::size_t patches = 0;   // the patches it lists
};

// Reads a release folder back with the launcher's manifest parser and checks both signatures, that
// the manifest's is valid now as the launcher judges it (dated, not run out), the program's CRC-32
// and, when `notOlderThan` is given, that the release is not older than it. A patch list there is
// checked as the launcher reads it: signed and valid now, bound to this release's version and
// program, each patch present with its listed size and SHA-256.
std::optional<LauncherReleaseCheck> VerifyLauncher(const std::string& dir, const signing::PublicKey& key,
                                                   const std::string& notOlderThan, std::string* error);

} // namespace quorvane::publish
