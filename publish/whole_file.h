#pragma once
// A small file's bytes as a string, read through signing::MappedFile: regular files only.
#include "signing/mapped_file.h"

#include <optional>
#include <string>

namespace quorvane::publish {

// Nothing, with MappedFile's reason in `error`, when the file cannot be opened or mapped.
inline std::optional<std::string> ReadWholeFile(const std::string& path, std::string* error) {
    auto file = signing::MappedFile::Open(path, error);
    if (!file)
        return std::nullopt;
    return std::string(file->Bytes());
}

} // namespace quorvane::publish
