#include "platform/port_owner.h"

#include "os/socket_owner.h"

#include <unistd.h>

namespace quorvane {

PortHolder LoopbackPortHolder(int port, long pid) {
    // Checked before the cast to 16 bits, where 65536 would wrap to 0.
    if (port <= 0 || port > 65535)
        return PortHolder::kNotListening;
    SocketOwnerLookup lookup;
    auto owner = lookup.Listening({0x7f000001, static_cast<uint16_t>(port)});
    if (!owner)
        return PortHolder::kNotListening;
    if (owner->uid != geteuid())
        return PortHolder::kAnotherUser;
    // Without a usable pid or inode nothing can be matched, so the holder counts as another
    // process.
    if (pid <= 0 || owner->inode == 0 || !ProcessHoldsSocket(pid, owner->inode))
        return PortHolder::kAnotherProcess;
    return PortHolder::kProcess;
}

} // namespace quorvane
