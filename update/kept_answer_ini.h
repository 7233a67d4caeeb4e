#pragma once
// A kept answer (update/kept_answer.h) as four keys of an INI section. The body and the signature
// may hold line ends, which an INI value cannot: they are kept in base64.
#include "base/ini_file.h"
#include "update/kept_answer.h"

#include <string>
#include <string_view>

namespace quorvane {

// The names of the four keys (literals: the values written refer to them).
struct KeptAnswerKeys {
    const char* etag;
    const char* lastModified;
    const char* body;
    const char* signature;
};

// Adds the answer's four keys, in the order of KeptAnswerKeys, to `values` (its address is the
// caller's to keep, if it has one).
void AddKeptAnswer(IniValues& values, const KeptAnswerKeys& keys, const KeptAnswer& kept);
// The answer kept under `keys` in `section` of the file at `path`; an empty one when none is.
KeptAnswer ReadKeptAnswer(const std::string& path, std::string_view section, const KeptAnswerKeys& keys);

} // namespace quorvane
