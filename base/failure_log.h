#pragma once
// The one reaction of a step whose failure must not stop the launcher: a diagnostic log line
// saying what failed and why.
#include <string_view>

namespace quorvane {

// Logs "<what> failed: <reason>" for the exception being handled; call it only inside a
// catch block.
void LogCurrentFailure(std::string_view what);

} // namespace quorvane
