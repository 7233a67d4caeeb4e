#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::updater {

// The platform side of the updater: the machine key and the parameters the client is started with.
struct PlatformUitl {
    std::string starArgStr;  // the platform address after the machine key went in
    std::string platformStr; // the client parameter object as JSON text; empty until loaded
    nlohmann::ordered_json platformData;
    std::string platfromName;
    std::string clientVer;
    std::string clinetUpdateURL;

    // Hardware address texts of the network interfaces, loopback left out; empty result when the
    // system gives no interface list.
    static std::optional<std::vector<std::string>> getMAC();
    static std::string getPlatformKey();
};

} // namespace quorvane::updater
