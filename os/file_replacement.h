#pragma once
// Whole-file replacement: a file written in full beside its name and renamed over it, so a
// reader (or a crash) sees the old or the new file, never a half-written one.
#include <cstddef>
#include <string>
#include <sys/types.h>

namespace quorvane {

enum class Durability {
    kRenamed, // the rename is atomic; what reaches the disk is left to the kernel
    kSynced,  // the content and the folder entry are on disk before the call returns
};

// A file written in full beside `path` (created exclusively, so nothing another user placed
// there is ever written through) that takes the place of `path` only on Commit(). Until
// then nobody sees it under `path`; one never committed is removed. Throws
// std::runtime_error with the reason when any step fails.
class FileReplacement {
public:
    FileReplacement(const std::string& path, const void* bytes, std::size_t length, mode_t mode,
                    Durability durability = Durability::kRenamed);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Renames the written file over `path`: readers see the old or the new file, never a
    // half-written one.
    void Commit();

private:
    std::string path_;
    std::string written_; // the file beside `path`; empty once committed
    Durability durability_;
};

// FileReplacement and Commit in one step.
void WriteFileReplacing(const std::string& path, const std::string& content, mode_t mode,
                        Durability durability = Durability::kRenamed);
void WriteFileReplacing(const std::string& path, const void* bytes, std::size_t length, mode_t mode,
                        Durability durability = Durability::kRenamed);

// Renames `from` over `to` and puts the folder entry on disk. False with the reason in `why`
// when the rename fails (nothing changed then).
bool MoveOverDurably(const std::string& from, const std::string& to, std::string* why);

// Puts the folder entry of `path` on disk: a rename is durable only once it is. Best effort.
void SyncFolderOf(const std::string& path);

} // namespace quorvane
