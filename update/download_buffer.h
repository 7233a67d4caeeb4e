#pragma once
// The memory a download is kept in until it is verified and saved: whole huge pages (see
// huge_pages.h), grown by doubling, filled piece by piece as the answer arrives. The CRC-32
// of the content is carried along, each piece summed while it is still in the cache.
#include <cstddef>
#include <cstdint>

namespace quorvane {

class DownloadBuffer {
public:
    DownloadBuffer() = default;
    ~DownloadBuffer();
    DownloadBuffer(const DownloadBuffer&) = delete;
    DownloadBuffer& operator=(const DownloadBuffer&) = delete;

    // Makes room for `bytes` in total, keeping what is held. False when the memory cannot
    // be had.
    bool Reserve(std::size_t bytes);
    // Appends, growing by doubling when the reserve is used up. False when out of memory.
    bool Append(const void* bytes, std::size_t length);
    // Gives the memory back; the buffer is empty afterwards.
    void Release();

    const char* Data() const { return data_; }
    std::size_t Size() const { return size_; }
    // The CRC-32 of the bytes held (0 when empty), the value Crc32OfBuffer gives for them.
    std::uint32_t Crc32() const { return ~crcRegister_; }

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0; // bytes mapped at data_
    std::uint32_t crcRegister_ = 0xFFFFFFFFu;
};

} // namespace quorvane
