#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorvane::updater {

// Hardware address texts of the network interfaces, loopback left out; empty result when the system
// gives no interface list.
std::optional<std::vector<std::string>> HardwareAddresses();
// The key this machine is known by on the platform (see PlatformKeyFor).
std::string MachineKey();

} // namespace quorvane::updater
