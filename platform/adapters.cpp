#include "platform/adapters.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <map>
#include <net/if.h>
#include <net/if_arp.h>
#include <sstream>
#include <sys/stat.h>
#include <system_error>

namespace quorvane {
namespace {

constexpr std::size_t kMaxHardwareBytes = 8;

std::uint32_t AdapterType(const std::string& name, unsigned short hatype) {
    switch (hatype) {
    case ARPHRD_ETHER: {
        // Wi-Fi interfaces usually report the Ethernet hardware type too, so the wireless folder
        // in sysfs tells them apart.
        struct stat st {};
        std::string wireless = "/sys/class/net/" + name + "/wireless";
        return ::stat(wireless.c_str(), &st) == 0 ? 71 : 6;
    }
    case ARPHRD_PPP:
        return 23;
    default:
        return 1;
    }
}

std::string Ipv4Text(const sockaddr* sa) {
    if (!sa || sa->sa_family != AF_INET)
        return {};
    char buf[INET_ADDRSTRLEN] = {0};
    const auto* in = reinterpret_cast<const sockaddr_in*>(sa);
    return ::inet_ntop(AF_INET, &in->sin_addr, buf, sizeof buf) ? buf : "";
}

// Default gateways per interface from the kernel's IPv4 routing table.
std::map<std::string, std::vector<AdapterIpEntry>> DefaultGateways() {
    std::map<std::string, std::vector<AdapterIpEntry>> result;
    std::ifstream in("/proc/net/route");
    std::string line;
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string iface, dest, gateway, flags;
        if (!(fields >> iface >> dest >> gateway >> flags))
            continue;
        // Rows with a non-zero destination lead to particular networks and are passed over.
        if (dest != "00000000")
            continue;
        in_addr addr{};
        // The table prints the network-order word as a number, so the parsed value goes into
        // s_addr without htonl: on a little-endian machine 0101A8C0 is 192.168.1.1.
        addr.s_addr = static_cast<in_addr_t>(std::strtoul(gateway.c_str(), nullptr, 16));
        char buf[INET_ADDRSTRLEN] = {0};
        if (::inet_ntop(AF_INET, &addr, buf, sizeof buf))
            result[iface].push_back({buf, "0.0.0.0"});
    }
    return result;
}

} // namespace

std::vector<AdapterRecord> SystemAdapterLister::List() const {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        throw std::system_error(errno, std::system_category(), "getifaddrs");

    std::vector<AdapterRecord> adapters;
    // getifaddrs reports an interface's IPv4 addresses and its link-layer address as separate
    // entries, so the addresses wait here under the name until the records exist.
    std::map<std::string, std::vector<AdapterIpEntry>> ipv4;
    for (const ifaddrs* it = list; it; it = it->ifa_next) {
        // ifa_addr may be null for an interface without an address, so it is tested before the
        // family is read.
        if (!it->ifa_addr || (it->ifa_flags & IFF_LOOPBACK))
            continue;
        if (it->ifa_addr->sa_family == AF_INET) {
            ipv4[it->ifa_name].push_back({Ipv4Text(it->ifa_addr), Ipv4Text(it->ifa_netmask)});
            continue;
        }
        if (it->ifa_addr->sa_family != AF_PACKET)
            continue;
        const auto* ll = reinterpret_cast<const sockaddr_ll*>(it->ifa_addr);
        if (ll->sll_hatype == ARPHRD_LOOPBACK || ll->sll_halen == 0)
            continue;
        AdapterRecord r;
        r.name = it->ifa_name;
        r.description = it->ifa_name;
        r.comboIndex = r.index = static_cast<std::uint32_t>(ll->sll_ifindex);
        r.type = AdapterType(r.name, ll->sll_hatype);
        // sll_halen can exceed the 8 bytes sll_addr holds, as with InfiniBand, so the copy is
        // capped.
        std::size_t len = std::min<std::size_t>(ll->sll_halen, kMaxHardwareBytes);
        r.hardwareAddress.assign(ll->sll_addr, ll->sll_addr + len);
        adapters.push_back(std::move(r));
    }
    ::freeifaddrs(list);

    auto gateways = DefaultGateways();
    for (AdapterRecord& r : adapters) {
        // An adapter without IPv4 addresses or a default route is still listed, with those vectors
        // empty.
        if (auto found = ipv4.find(r.name); found != ipv4.end())
            r.ipAddresses = found->second;
        if (auto found = gateways.find(r.name); found != gateways.end())
            r.gateways = found->second;
    }
    return adapters;
}

namespace {
// Only the pointer is kept, so an installed lister must outlive its use here.
const AdapterLister* installed = nullptr;
}

const AdapterLister& GetAdapterLister() {
    static const SystemAdapterLister kSystem;
    return installed ? *installed : kSystem;
}

void SetAdapterLister(const AdapterLister* l) {
    installed = l;
}

} // namespace quorvane
