#pragma once
// The version manifest: one line of "|"-separated fields, optionally wrapped in one pair
// of double quotes: version | checksum | restart mode | download address [| reserved
// [| server-name lookup template]].
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

struct Manifest {
    std::string body;                // after the outer quotes were dropped
    std::vector<std::string> pieces; // non-empty pieces in order
    bool WellFormed() const { return pieces.size() >= 4; }
};

// Drops one pair of outer double quotes (bodies longer than 2 characters only).
std::string UnwrapManifestBody(std::string_view body);

// Splits at "|", CR and LF; CR/LF at the start of a piece are skipped, empty pieces
// dropped, blanks kept; a ' or " opens a stretch up to the next quote of the same kind
// in which nothing splits (the quotes stay in the piece).
std::vector<std::string> SplitManifestPieces(std::string_view text);

Manifest ParseManifest(std::string_view body);

// The restart mode field: a whole decimal integer, 0 for anything else.
int ParseRestartMode(std::string_view field);

struct StoredUpdateState;

// Whether the download an earlier run recorded in `stored` can be applied instead of
// downloading again. Logs "上次还没更新:<file>" when an entry is pending, and one checksum line
// per file it reads.
bool PendingCopyReusable(const StoredUpdateState& stored, const std::string& manifestChecksum);

} // namespace quorvane
