#pragma once
// Plain screen geometry shared by the windows' placement rules.

namespace quorvane {

struct Point {
    int x = 0, y = 0;
};
struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
};

// Rounds to the nearest integer, halves to the even neighbour.
long long RoundHalfEven(double v);

} // namespace quorvane
