#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quorvane::helper {

// File operations on paths below a directory handle (the game directory). Every step
// works on descriptors opened beneath that handle, never on a name resolved again later,
// so a directory swapped for a symbolic link between a check and an act cannot move the
// act elsewhere. Symbolic links are followed only while they stay beneath the handle.
// `relative` is a lexically normal relative path naming something below the handle.
// Failures set errno; EXDEV or ELOOP mean the path leaves the directory.

// Opens `relative` (openat2 with RESOLVE_BENEATH; without openat2, component by component
// refusing every symbolic link).
int OpenBeneath(int rootFd, const std::filesystem::path& relative, int flags);

// Opens the directory that holds `relative` and returns it with the last component.
int OpenParentBeneath(int rootFd, const std::filesystem::path& relative, std::string& leaf);

// Removes the file (or link) `relative`; a missing file is no error.
bool DeleteFileBeneath(int rootFd, const std::filesystem::path& relative, std::string& error);

// Removes the directory `relative` with everything in it; links inside are removed, never
// followed. `relative` itself must be a directory, not a link.
bool DeleteTreeBeneath(int rootFd, const std::filesystem::path& relative, std::string& error);

// Stores `data` as `relative`: creates the missing directories, writes a temporary file
// beside it, flushes it to disk and renames it into place, then flushes the directory.
bool StoreFileBeneath(int rootFd, const std::filesystem::path& relative, std::string_view data,
                      std::string& error);

} // namespace quorvane::helper
