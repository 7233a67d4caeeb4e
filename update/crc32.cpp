#include "update/crc32.h"

#include "os/file_reader.h"
#include "os/huge_pages.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUORVANE_CRC_FOLDING 1
#endif

namespace quorvane {
namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320u;
constexpr int kSlices = 16;

constexpr std::array<std::uint32_t, 256> MakeByteTable() {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? (c >> 1) ^ kPolynomial : c >> 1;
        t[i] = c;
    }
    return t;
}

// Slice k advances a byte that still has k more bytes after it in the block, so one step
// folds kSlices bytes with kSlices independent lookups.
using SliceTables = std::array<std::array<std::uint32_t, 256>, kSlices>;

constexpr SliceTables MakeSliceTables() {
    SliceTables s{};
    s[0] = MakeByteTable();
    for (int k = 1; k < kSlices; ++k)
        for (int i = 0; i < 256; ++i)
            s[k][i] = (s[k - 1][i] >> 8) ^ s[0][s[k - 1][i] & 0xFFu];
    return s;
}

constexpr SliceTables kSlice = MakeSliceTables();

inline std::uint32_t Load32(const unsigned char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

#ifdef QUORVANE_CRC_FOLDING
// Carry-less multiplication folds 64 bytes per step (four 128-bit lanes), then reduces to
// 32 bits with a Barrett step. The constants are powers of x modulo the bit-reflected
// polynomial; the result is the same register the byte table would give.
__attribute__((target("pclmul,sse4.1"))) inline __m128i Load128(const unsigned char* q) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
}

// Moves `acc` forward over 128 bits and adds `next`.
__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold16(__m128i k, __m128i acc, __m128i next) {
    __m128i lo = _mm_clmulepi64_si128(acc, k, 0x00);
    __m128i hi = _mm_clmulepi64_si128(acc, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

// Constants that move a 128-bit lane forward over 16, 64 and 256 bytes: the bit-reflected
// x^(8n+32) and x^(8n-32) modulo the polynomial, for a distance of n bytes.
alignas(16) const std::uint64_t kFold16[2] = {0x01751997d0ull, 0x00ccaa009eull};
alignas(16) const std::uint64_t kFold64[2] = {0x0154442bd4ull, 0x01c6e41596ull};
alignas(16) const std::uint64_t kFold256[2] = {0x011542778aull, 0x01322d1430ull};

// Folds the four lanes x1..x4 (the 64 bytes before `p`) and the remaining whole 16-byte
// blocks into one lane and reduces it to the 32-bit register.
__attribute__((target("pclmul,sse4.1"))) std::uint32_t
FinishLanes(__m128i x1, __m128i x2, __m128i x3, __m128i x4, const unsigned char* p, std::size_t length) {
    alignas(16) static const std::uint64_t k5k0[2] = {0x0163cd6124ull, 0x0000000000ull};
    alignas(16) static const std::uint64_t kPoly[2] = {0x01db710641ull, 0x01f7011641ull};
    __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold16));
    x1 = Fold16(k, x1, x2);
    x1 = Fold16(k, x1, x3);
    x1 = Fold16(k, x1, x4);
    while (length >= 16) {
        x1 = Fold16(k, x1, Load128(p));
        p += 16;
        length -= 16;
    }
    // 128 -> 64 bits.
    const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
    x2 = _mm_clmulepi64_si128(x1, k, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
    k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k5k0));
    x2 = _mm_srli_si128(x1, 4);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x00), x2);
    // Barrett reduction to 32 bits.
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(kPoly));
    x2 = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x10);
    x2 = _mm_clmulepi64_si128(_mm_and_si128(x2, low32), k, 0x00);
    x1 = _mm_xor_si128(x1, x2);
    return static_cast<std::uint32_t>(_mm_extract_epi32(x1, 1));
}

// `length` >= 64, a multiple of 16.
__attribute__((target("pclmul,sse4.1"))) std::uint32_t FoldBlocks(std::uint32_t reg, const unsigned char* p,
                                                                  std::size_t length) {
    __m128i x1 = _mm_xor_si128(Load128(p), _mm_cvtsi32_si128(static_cast<int>(reg)));
    __m128i x2 = Load128(p + 16);
    __m128i x3 = Load128(p + 32);
    __m128i x4 = Load128(p + 48);
    __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold64));
    p += 64;
    length -= 64;
    while (length >= 64) {
        __m128i l1 = _mm_clmulepi64_si128(x1, k, 0x00), h1 = _mm_clmulepi64_si128(x1, k, 0x11);
        __m128i l2 = _mm_clmulepi64_si128(x2, k, 0x00), h2 = _mm_clmulepi64_si128(x2, k, 0x11);
        __m128i l3 = _mm_clmulepi64_si128(x3, k, 0x00), h3 = _mm_clmulepi64_si128(x3, k, 0x11);
        __m128i l4 = _mm_clmulepi64_si128(x4, k, 0x00), h4 = _mm_clmulepi64_si128(x4, k, 0x11);
        x1 = _mm_xor_si128(_mm_xor_si128(l1, h1), Load128(p));
        x2 = _mm_xor_si128(_mm_xor_si128(l2, h2), Load128(p + 16));
        x3 = _mm_xor_si128(_mm_xor_si128(l3, h3), Load128(p + 32));
        x4 = _mm_xor_si128(_mm_xor_si128(l4, h4), Load128(p + 48));
        p += 64;
        length -= 64;
    }
    return FinishLanes(x1, x2, x3, x4, p, length);
}

// The same folding four times as wide: 512-bit registers of four lanes each, four of them,
// so one step folds 256 bytes. `length` >= 256, a multiple of 16.
__attribute__((target("avx512f,vpclmulqdq,pclmul,sse4.1"))) inline __m512i Fold64(__m512i k, __m512i acc,
                                                                                  __m512i next) {
    __m512i lo = _mm512_clmulepi64_epi128(acc, k, 0x00);
    __m512i hi = _mm512_clmulepi64_epi128(acc, k, 0x11);
    return _mm512_ternarylogic_epi64(lo, hi, next, 0x96); // lo ^ hi ^ next
}

__attribute__((target("avx512f,vpclmulqdq,pclmul,sse4.1"))) inline __m512i Load512(const unsigned char* q) {
    return _mm512_loadu_si512(q);
}

// The 128-bit constant in every lane. (Built from scalars: GCC 12's broadcast and extract
// intrinsics trip its own uninitialized-value warning.)
__attribute__((target("avx512f,vpclmulqdq,pclmul,sse4.1"))) inline __m512i Broadcast(const std::uint64_t* k) {
    return _mm512_set_epi64(static_cast<long long>(k[1]), static_cast<long long>(k[0]),
                            static_cast<long long>(k[1]), static_cast<long long>(k[0]),
                            static_cast<long long>(k[1]), static_cast<long long>(k[0]),
                            static_cast<long long>(k[1]), static_cast<long long>(k[0]));
}

template <int I> __attribute__((target("avx512f,vpclmulqdq,pclmul,sse4.1"))) inline __m128i Lane(__m512i z) {
    return _mm512_maskz_extracti32x4_epi32(0xF, z, I);
}

__attribute__((target("avx512f,vpclmulqdq,pclmul,sse4.1"))) std::uint32_t
FoldBlocksWide(std::uint32_t reg, const unsigned char* p, std::size_t length) {
    __m512i z1 =
        _mm512_xor_si512(Load512(p), _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(reg))));
    __m512i z2 = Load512(p + 64);
    __m512i z3 = Load512(p + 128);
    __m512i z4 = Load512(p + 192);
    p += 256;
    length -= 256;
    __m512i k = Broadcast(kFold256);
    while (length >= 256) {
        z1 = Fold64(k, z1, Load512(p));
        z2 = Fold64(k, z2, Load512(p + 64));
        z3 = Fold64(k, z3, Load512(p + 128));
        z4 = Fold64(k, z4, Load512(p + 192));
        p += 256;
        length -= 256;
    }
    k = Broadcast(kFold64);
    z1 = Fold64(k, z1, z2);
    z1 = Fold64(k, z1, z3);
    z1 = Fold64(k, z1, z4);
    while (length >= 64) {
        z1 = Fold64(k, z1, Load512(p));
        p += 64;
        length -= 64;
    }
    return FinishLanes(Lane<0>(z1), Lane<1>(z1), Lane<2>(z1), Lane<3>(z1), p, length);
}

bool HasFolding() {
    static const bool kHas = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return kHas;
}

// Below this the wide form's set-up costs more than it saves.
constexpr std::size_t kWideFrom = 512;

bool HasWideFolding() {
    static const bool kHas =
        HasFolding() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vpclmulqdq");
    return kHas;
}
#endif

std::uint32_t CrcUpdateSliced(std::uint32_t reg, const unsigned char* p, std::size_t length);

} // namespace

const std::array<std::uint32_t, 256> kCrc32Table = MakeByteTable();

std::uint32_t Crc32UpdateBytewise(std::uint32_t reg, const void* bytes, std::size_t length) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < length; ++i)
        reg = (reg >> 8) ^ kSlice[0][(reg ^ p[i]) & 0xFFu];
    return reg;
}

namespace {

std::uint32_t CrcUpdateSliced(std::uint32_t reg, const unsigned char* p, std::size_t length) {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the sliced loop reads little-endian words");
    while (length >= kSlices) {
        std::uint32_t a = Load32(p) ^ reg;
        std::uint32_t b = Load32(p + 4);
        std::uint32_t c = Load32(p + 8);
        std::uint32_t d = Load32(p + 12);
        reg = kSlice[15][a & 0xFF] ^ kSlice[14][(a >> 8) & 0xFF] ^ kSlice[13][(a >> 16) & 0xFF] ^
              kSlice[12][a >> 24] ^ kSlice[11][b & 0xFF] ^ kSlice[10][(b >> 8) & 0xFF] ^
              kSlice[9][(b >> 16) & 0xFF] ^ kSlice[8][b >> 24] ^ kSlice[7][c & 0xFF] ^
              kSlice[6][(c >> 8) & 0xFF] ^ kSlice[5][(c >> 16) & 0xFF] ^ kSlice[4][c >> 24] ^
              kSlice[3][d & 0xFF] ^ kSlice[2][(d >> 8) & 0xFF] ^ kSlice[1][(d >> 16) & 0xFF] ^
              kSlice[0][d >> 24];
        p += kSlices;
        length -= kSlices;
    }
    return Crc32UpdateBytewise(reg, p, length);
}

} // namespace

std::uint32_t Crc32Update(std::uint32_t reg, const void* bytes, std::size_t length) {
    const auto* p = static_cast<const unsigned char*>(bytes);
#ifdef QUORVANE_CRC_FOLDING
    if (length >= 64 && HasFolding()) {
        std::size_t blocks = length & ~static_cast<std::size_t>(15);
        reg = blocks >= kWideFrom && HasWideFolding() ? FoldBlocksWide(reg, p, blocks)
                                                      : FoldBlocks(reg, p, blocks);
        p += blocks;
        length -= blocks;
    }
#endif
    return CrcUpdateSliced(reg, p, length);
}

bool Crc32OfBuffer(const void* bytes, std::size_t length, std::uint32_t& value) {
    if (bytes == nullptr || length == 0)
        return false;
    value = ~Crc32Update(0xFFFFFFFFu, bytes, length);
    return true;
}

bool Crc32OfFile(const std::string& path, std::uint32_t& value) {
    RegularFileReader file(path);
    if (!file.IsOpen())
        return false;
    // Read in pieces through one reused buffer: the same value as over the whole content,
    // without holding a copy of the file in memory. One huge page holds a piece with one
    // page fault instead of one per 4 KiB.
    constexpr std::size_t kPiece = kHugePageBytes;
    struct Buffer {
        void* p = MapHugePages(kPiece);
        ~Buffer() { UnmapHugePages(p, kPiece); }
    } buffer;
    if (buffer.p == nullptr)
        return false;
    auto* piece = static_cast<unsigned char*>(buffer.p);
    std::uint32_t reg = 0xFFFFFFFFu;
    for (;;) {
        long n = file.Read(piece, kPiece);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        reg = Crc32Update(reg, piece, static_cast<std::size_t>(n));
    }
    value = ~reg;
    return true;
}

std::string ChecksumText(std::uint32_t value) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text(8, '0');
    for (int i = 7; i >= 0; --i, value >>= 4)
        text[static_cast<std::size_t>(i)] = kDigits[value & 0xFu];
    return text;
}

} // namespace quorvane
