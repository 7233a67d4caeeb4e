#pragma once
// A whole file as read-only memory, without copying it onto the heap: the pages are read as the
// signature code walks over them. A file of zero bytes maps to an empty view.
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::signing {

class MappedFile {
public:
    // Regular files only. Nothing, with a reason in `error`, when the file cannot be opened or mapped.
    static std::optional<MappedFile> Open(const std::string& path, std::string* error = nullptr);

    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    std::string_view Bytes() const { return {data_, size_}; }

private:
    MappedFile(const char* data, std::size_t size) : data_(data), size_(size) {}
    const char* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace quorvane::signing
