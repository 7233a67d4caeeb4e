#pragma once
// ECMAScript EncodeUri over UTF-8 text: every byte of a character outside the unreserved
// marks, the reserved characters and "#" becomes %XX (upper-case hex); "%" itself is
// encoded. The text is data only. Invalid UTF-8 (including encoded surrogates) cannot be
// represented and throws std::runtime_error, like the URIError of the original function.
#include <string>
#include <string_view>

namespace quorvane {

std::string EncodeUri(std::string_view text);

} // namespace quorvane
