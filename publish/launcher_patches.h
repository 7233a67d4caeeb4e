#pragma once
// The small updates of a launcher release: a patch from each earlier program to the new one (a
// zstd frame with the old program as its reference, zstd --patch-from), listed in the release
// folder's signed "patches.ini" (update/patch_list.h) only when it is small enough to be worth its
// cost. Files added to the release folder:
//   patches.ini          the list, bound to the release by its version and the new program's
//                        SHA-256 and size
//   patches.ini.sig      its signature, dated and valid for a while like the manifest's (renew it
//                        with the manifest)
//   patches/<from>-<to>.zst  one patch per earlier program, named after the first 16 digits of the
//                        old and the new program's SHA-256: it never changes under its name
#include "publish/listing_validity.h"
#include "signing/ed25519_keys.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::publish {

// A patch is listed only when it is at most this share of the whole program: a launcher whose
// patch fails fetches the list, the patch and the whole program, and the patch should save far
// more than that risk costs.
inline constexpr double kDefaultMaxPatchShare = 0.5;
// How many earlier releases get a patch unless told otherwise: the newest ones given.
inline constexpr int kDefaultPatchedReleases = 3;

// The zstd frame that makes `newProgram` from `oldProgram`; nothing with a reason when the library
// fails.
std::optional<std::string> MakeProgramPatch(std::string_view oldProgram, std::string_view newProgram,
                                            std::string* error);

struct PatchRelease {
    std::string releaseDir;            // a launcher release folder (publish/launcher_release.h)
    std::vector<std::string> previous; // earlier programs, newest first
    int last = kDefaultPatchedReleases;
    double maxShare = kDefaultMaxPatchShare;
    std::string releaseDate; // "" now
    int validDays = kDefaultValidDays;
};

struct PatchOutcome {
    std::string from; // the earlier program's path
    std::uint64_t patchBytes = 0;
    bool listed = false;
    std::string why; // for a patch not listed
};

// Reads the release back (its manifest and program, signed by `key`), makes the patches and writes
// the list; all files or none. What became of each earlier program on success.
std::optional<std::vector<PatchOutcome>> PublishPatches(const PatchRelease& release,
                                                        const signing::PrivateKey& key, std::string* error);

} // namespace quorvane::publish
