#pragma once
// The same pseudo-random bytes for the same length and seed on every run: contents that do not
// compress and that a test can make again to compare with.
#include <cstddef>
#include <random>
#include <string>

namespace quorvane::test {

inline std::string RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(gen());
    return s;
}

} // namespace quorvane::test
