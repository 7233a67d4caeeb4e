/*
 * Keeps size_ bytes in a mapping of capacity_ bytes, with a running checksum register that covers
 * exactly those bytes. Append grows the mapping through Reserve, which may move the data, so
 * pointers from Data() do not outlast it.
 */
#include "update/download_buffer.h"

#include "os/huge_pages.h"
#include "update/crc32.h"

#include <algorithm>
#include <cstring>

namespace quorvane {

DownloadBuffer::~DownloadBuffer() {
    Release();
}

bool DownloadBuffer::Reserve(std::size_t bytes) {
    if (bytes <= capacity_)
        return true;
    std::size_t capacity = HugePageRound(bytes);
    void* fresh = MapHugePages(capacity);
    if (fresh == nullptr)
        return false;
    if (size_ > 0)
        std::memcpy(fresh, data_, size_);
    UnmapHugePages(data_, capacity_);
    data_ = static_cast<char*>(fresh);
    capacity_ = capacity;
    return true;
}

bool DownloadBuffer::Append(const void* bytes, std::size_t length) {
    if (length == 0)
        return true;
    // size_ never exceeds capacity_, so the subtraction cannot wrap. With 3 MiB held of 4, adding
    // 2 asks for max(5, 8) = 8 MiB.
    if (length > capacity_ - size_ && !Reserve(std::max(size_ + length, capacity_ * 2)))
        return false;
    std::memcpy(data_ + size_, bytes, length);
    crcRegister_ = Crc32Update(crcRegister_, data_ + size_, length);
    size_ += length;
    return true;
}

void DownloadBuffer::Release() {
    UnmapHugePages(data_, capacity_);
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
    crcRegister_ = 0xFFFFFFFFu;
}

} // namespace quorvane
