#pragma once
// CRC-32 of IEEE 802.3 / zlib / PNG: reflected polynomial 0xEDB88320, register preset to
// all ones and inverted at the end by the callers below.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace quorvane {

// The 256-entry byte table of the reflected polynomial (entry 1 is 0x77073096).
extern const std::array<std::uint32_t, 256> kCrc32Table;

// Advances `reg` over `length` bytes; every result equals the one-table byte step
// reg = (reg >> 8) ^ kCrc32Table[(reg ^ b) & 0xFF]. Length 0 returns `reg` unchanged.
std::uint32_t Crc32Update(std::uint32_t reg, const void* bytes, std::size_t length);

// The one-table byte loop itself: the definition the fast form is checked against.
std::uint32_t Crc32UpdateBytewise(std::uint32_t reg, const void* bytes, std::size_t length);

// value = ~Crc32Update(0xFFFFFFFF, bytes, length). False (value untouched) for length 0 or
// a missing buffer.
bool Crc32OfBuffer(const void* bytes, std::size_t length, std::uint32_t& value);

// The checksum of a whole file. Others may keep the file open for
// reading and writing meanwhile. An empty file gives true and 0; false when the file
// cannot be opened or read.
bool Crc32OfFile(const std::string& path, std::uint32_t& value);

// The form the version manifest publishes: 8 lower-case hexadecimal digits, zero-padded.
std::string ChecksumText(std::uint32_t value);

} // namespace quorvane
