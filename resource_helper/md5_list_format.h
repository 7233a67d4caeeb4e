#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quorvane::helper {

// path -> version text (MD5 hex)
using Md5Map = std::unordered_map<std::string, std::string>;

// A list inflates to at most this many bytes; a larger (or hostile) stream is refused
// instead of filling memory. Real lists hold one short path and 32 characters per file.
inline constexpr std::size_t kMaxInflatedList = 64u << 20;

// A list holds at most this many entries (a game has tens of thousands of files); more
// make it unreadable instead of filling memory with a map of millions of entries.
inline constexpr std::size_t kMaxListEntries = 500000;

// The compressed list, as downloaded or read from disk, is at most this large.
inline constexpr std::size_t kMaxListFileBytes = 32u << 20;

// The longest key or value a list entry can carry: its length is one byte.
inline constexpr std::size_t kMaxEntryField = 255;

// Inflates one whole zlib stream (RFC 1950). False with a reason on a damaged,
// truncated or oversized stream.
bool InflateList(std::string_view compressed, std::string& plain, std::string& error,
                 std::size_t limit = kMaxInflatedList);

// Reads entries (key length byte, key, value length byte, value) up to the end of the
// data. A cut-off entry, a repeated key or more than kMaxListEntries entries make the
// whole list unreadable.
bool ParseListEntries(std::string_view plain, Md5Map& out, std::string& error);

// inflateList followed by parseListEntries; `out` is emptied first.
bool ReadList(std::string_view compressed, Md5Map& out, std::string& error);

// Entries in key order with one length byte each, the form ReadList takes back.
// Entries with a key or value longer than kMaxEntryField cannot be written in that form
// and are left out; `skipped` counts them.
std::string SerializeListEntries(const std::map<std::string, std::string>& entries, std::size_t* skipped);

// zlib stream at the default compression level.
std::string DeflateList(std::string_view plain);

// Plain dump for inspection: each key directly followed by its value.
std::string DumpListText(const std::map<std::string, std::string>& entries);

} // namespace quorvane::helper
