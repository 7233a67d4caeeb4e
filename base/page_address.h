#pragma once
// Which page an address opens, for every layer that tells pages apart by name (the login
// window's hand-off and air-client jumps, the game window's game boot).
#include <string>

namespace quorvane {

// Whether `url` opens the page `pageName` ("fennic_gameboot.php?"): the last segment of its path
// is the name (without the "?"), and a name ending in "?" needs a query. Case-sensitive, and
// never found in the query or the fragment, so no address merely mentions it into a game boot.
bool AddressNamesPage(const std::string& url, const std::string& pageName);

} // namespace quorvane
