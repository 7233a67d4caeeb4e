#include "base/geometry.h"

#include <cmath>

namespace quorvane {

long long RoundHalfEven(double v) {
    double r = std::nearbyint(v); // the default rounding mode is to nearest, ties to even
    return static_cast<long long>(r);
}

} // namespace quorvane
