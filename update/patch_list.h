#pragma once
// The small updates of one release: patches from earlier programs to the new one, each for one old
// program named by the SHA-256 of its bytes. The list is a signed listing of its own beside the
// program ("patches.ini", its ".sig" dated like the manifest's), bound to the release it leads to
// by the version and the new program's SHA-256 and size:
//
//   [release]
//   format=1
//   version=2.1.0
//   sha256=<new program, 64 hex digits>
//   size=<new program, bytes>
//   [from <old program, 64 hex digits>]
//   file=patches/<name>.zst   (beside the list; a zstd frame made with the old program as its
//   size=<patch, bytes>        reference: zstd --patch-from)
//   sha256=<patch, 64 hex digits>
//
// A later format than this reader knows parses to its format number alone: the reader takes the
// whole program instead.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

inline constexpr int kPatchListFormat = 1;
inline constexpr const char* kPatchListFileName = "patches.ini";
inline constexpr const char* kPatchFolder = "patches";

struct PatchEntry {
    std::string fromSha256;
    std::string file; // "patches/<name>", relative to the list
    std::uint64_t size = 0;
    std::string sha256;
};

struct PatchList {
    int format = kPatchListFormat;
    std::string version;
    std::string sha256;
    std::uint64_t size = 0;
    std::vector<PatchEntry> patches;
};

// The list's text, in the layout above.
std::string ComposePatchList(const PatchList& list);

// Nothing, with a reason, for a list this reader cannot take: a missing or malformed field, a file
// name outside the patch folder, two entries for one old program.
std::optional<PatchList> ParsePatchList(std::string_view text, std::string* error);

// Whether `file` is "patches/" and a plain name of letters, digits, '.', '-' and '_' (no way out of
// the folder, nothing an address would read as more than a name).
bool IsPatchFileName(std::string_view file);

// What an updating launcher does with the list it found (or did not) for the release `version`
// when its own program has the SHA-256 `runningSha256`.
struct PatchChoice {
    const PatchEntry* patch = nullptr; // the patch to take; nothing: the whole program
    std::string reason;                // why not, for the log
};
PatchChoice ChoosePatch(const PatchList& list, const std::string& version, const std::string& runningSha256,
                        std::uint64_t maxProgramBytes);

} // namespace quorvane
