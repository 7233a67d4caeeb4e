// CRC-32 of an 8 MiB buffer: our sliced table loop against zlib's crc32 in the same run.
#include "update/crc32.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <random>
#include <vector>
#include <zlib.h>

namespace {

const std::vector<unsigned char>& Buffer() {
    static const std::vector<unsigned char> kData = [] {
        std::vector<unsigned char> v(8u << 20);
        std::mt19937 gen(12345);
        for (auto& b : v)
            b = static_cast<unsigned char>(gen());
        return v;
    }();
    return kData;
}

void BmCrc32OfBuffer(benchmark::State& state) {
    const auto& data = Buffer();
    for (auto _ : state) {
        std::uint32_t value = 0;
        quorvane::Crc32OfBuffer(data.data(), data.size(), value);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(data.size()));
}

void BmZlibCrc32(benchmark::State& state) {
    const auto& data = Buffer();
    for (auto _ : state) {
        uLong value = crc32(0L, data.data(), static_cast<uInt>(data.size()));
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(data.size()));
}

BENCHMARK(BmCrc32OfBuffer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BmZlibCrc32)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
