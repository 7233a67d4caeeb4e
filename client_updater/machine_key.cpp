#include "client_updater/machine_key.h"

#include "client_updater/platform_params.h"

#include <QNetworkInterface>

namespace quorvane::updater {

std::optional<std::vector<std::string>> HardwareAddresses() {
    const auto interfaces = QNetworkInterface::allInterfaces();
    if (interfaces.isEmpty())
        return std::nullopt;
    std::vector<std::string> addresses;
    for (const auto& entry : interfaces) {
        // The loopback address is the same on every machine and would make every key alike.
        if (entry.flags().testFlag(QNetworkInterface::IsLoopBack))
            continue;
        addresses.push_back(entry.hardwareAddress().toStdString());
    }
    return addresses;
}

std::string MachineKey() {
    return PlatformKeyFor(HardwareAddresses());
}

} // namespace quorvane::updater
