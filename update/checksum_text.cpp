/*
 * Writes a 32-bit value as eight lower-case hex digits, filled from the right: 0x2AF becomes
 * "000002af".
 */
#include "update/self_checksum.h"

namespace quorvane {

std::string ChecksumText(std::uint32_t value) {
    static const char digits[] = "0123456789abcdef";
    std::string text(8, '0');
    for (int i = 7; i >= 0; --i, value >>= 4)
        text[static_cast<std::size_t>(i)] = digits[value & 0xFu];
    return text;
}

} // namespace quorvane
