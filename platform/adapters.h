#pragma once
// The machine's network adapters with their hardware addresses. An interface so callers
// can be fed fixed records; the system implementation reads getifaddrs.
#include <cstdint>
#include <string>
#include <vector>

namespace quorvane {

struct AdapterIpEntry {
    std::string address;
    std::string mask;
};

// One adapter, with the fields the launcher's adapter dump prints. Fields the platform
// does not know keep their empty or zero value.
struct AdapterRecord {
    std::uint32_t comboIndex = 0;
    std::string name;
    std::string description;
    std::vector<std::uint8_t> hardwareAddress; // at most 8 bytes
    std::uint32_t index = 0;
    std::uint32_t type = 0; // 6 Ethernet, 71 IEEE 802.11, 23 PPP, 1 other
    bool dhcpEnabled = false;
    std::vector<AdapterIpEntry> currentIp;
    std::vector<AdapterIpEntry> ipAddresses;
    std::vector<AdapterIpEntry> gateways;
    std::vector<AdapterIpEntry> dhcpServers;
    bool haveWins = false;
    std::vector<AdapterIpEntry> primaryWins;
    std::vector<AdapterIpEntry> secondaryWins;
    std::int64_t leaseObtained = 0; // seconds since 1970-01-01 UTC, 0 = unknown
    std::int64_t leaseExpires = 0;
};

class AdapterLister {
public:
    virtual ~AdapterLister() = default;
    // The adapters in the platform's order. Throws std::system_error when the list
    // cannot be read.
    virtual std::vector<AdapterRecord> List() const = 0;
};

// getifaddrs: one record per interface with a link-layer address; loopback interfaces and
// zero-length addresses are left out. IPv4 addresses and default gateways are filled in.
class SystemAdapterLister : public AdapterLister {
public:
    std::vector<AdapterRecord> List() const override;
};

// The process-wide lister (the system one until another is installed).
const AdapterLister& GetAdapterLister();
// Installs `l` (not owned); nullptr restores the system lister.
void SetAdapterLister(const AdapterLister* l);

} // namespace quorvane
