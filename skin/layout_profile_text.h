#pragma once
// The embedded layout profile (":/app/MEMCONFIG"), "" when the build carries none.
#include <string>

namespace quorvane {

std::string LayoutProfileText();

} // namespace quorvane
