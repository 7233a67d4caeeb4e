#pragma once
#include <cstddef>
#include <string>
#include <sys/types.h>

namespace quorvane {

// A file written in full beside `path` (created exclusively, so nothing another user placed
// there is ever written through) that takes the place of `path` only on Commit(). Until
// then nobody sees it under `path`; one never committed is removed. Throws
// std::runtime_error with the reason when any step fails.
class FileReplacement {
public:
    FileReplacement(const std::string& path, const void* bytes, std::size_t length, mode_t mode);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Renames the written file over `path`: readers see the old or the new file, never a
    // half-written one.
    void Commit();

private:
    std::string path_;
    std::string written_; // the file beside `path`; empty once committed
};

// FileReplacement and Commit in one step.
void WriteFileReplacing(const std::string& path, const std::string& content, mode_t mode);
void WriteFileReplacing(const std::string& path, const void* bytes, std::size_t length, mode_t mode);

} // namespace quorvane
