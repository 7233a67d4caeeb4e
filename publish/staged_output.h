#pragma once
// Output files that appear together or not at all: each is written in full under a temporary name
// in its folder, and only Commit() gives them their names. Whatever is not committed is removed.
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace quorvane::publish {

class StagedOutput {
public:
    // `dir` is created (with its parents) when missing; a folder created here is removed again when
    // nothing gets committed.
    explicit StagedOutput(std::string dir);
    ~StagedOutput();
    StagedOutput(const StagedOutput&) = delete;
    StagedOutput& operator=(const StagedOutput&) = delete;

    // Writes `bytes` as the future file `name` (a plain name inside the folder).
    bool Add(const std::string& name, std::string_view bytes, std::string* error, mode_t mode = 0644);
    // Renames every staged file to its name, replacing older files of that name.
    bool Commit(std::string* error);

    const std::string& Dir() const { return dir_; }

private:
    bool EnsureDir(std::string* error);

    struct Staged {
        std::string temp;
        std::string final;
    };
    std::string dir_;
    std::vector<std::string> createdDirs_;
    std::vector<Staged> staged_;
    bool committed_ = false;
};

// The folder part of a path ("." for a plain name) and the name part.
std::string ParentDir(const std::string& path);
std::string BaseName(const std::string& path);

} // namespace quorvane::publish
