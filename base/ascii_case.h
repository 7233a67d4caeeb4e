#pragma once
// Letter case the way keys, hosts, schemes and checksum texts compare: ASCII letters only.
// Other bytes (UTF-8 sequences included) stand as they are, whatever the process's locale.
#include <string>
#include <string_view>

namespace quorvane {

char LowerAscii(char c);
std::string LowerAscii(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);

} // namespace quorvane
