#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvane::helper {

// The helper's cache rules, apart from the files, lists and sockets they are applied to.

// Version texts (MD5 hex) compare without regard to letter case.
bool SameVersion(std::string_view a, std::string_view b);

// Whether a cached copy must be fetched again. Lists not loaded, or a file the server
// does not list: hand out the cached copy. Listed but unknown locally, or a different
// version: download.
bool NeedsDownload(bool listsLoaded, const std::string* serverVersion, const std::string* localVersion);

// Files up to this size are read whole and go out in one write; larger ones are streamed.
inline constexpr uint64_t kInlineFileLimit = 64 * 1024;

// What becomes of a cached copy after one read of up to kInlineFileLimit + 1 bytes.
enum class CopyUse {
    kRefetch, // empty: a damaged copy (real files have content, and an empty download is never stored)
    kInline,  // the whole file was read: reply with it
    kStream,  // larger: send it from the file, if streamable() allows
    kFail,    // unreadable: the failure reply
};
CopyUse UseOfCachedCopy(bool readOk, uint64_t firstReadBytes);

// A larger copy goes out only as a regular file whose size fits the reply's length field.
bool Streamable(bool regularFile, uint64_t size);

// The key a download is stored and answered under: its address with every occurrence of the
// connection's content base taken out (the address as it is while no base is known).
std::string StoreKeyFor(const std::string& url, const std::string& contentBase);

} // namespace quorvane::helper
