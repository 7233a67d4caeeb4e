#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace quorvane {

// What the folder entry `path` itself is (a link is not followed).
struct PathStatus {
    bool exists = false;
    bool regularFile = false;
    bool ownedByUs = false;   // owner is this process's effective user
    unsigned permissions = 0; // the mode's permission bits (07777)
    unsigned long owner = 0;
    int error = 0; // errno when it does not exist or cannot be looked at
};
PathStatus StatusOfEntry(const std::string& path);

// What tells a file apart from a changed or replaced one of the same name (links followed).
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> IdentityOfFile(const std::string& path);

// Removes the file `path`. False with the reason in `why` when it cannot.
bool RemoveFile(const std::string& path, std::string* why = nullptr);

} // namespace quorvane
