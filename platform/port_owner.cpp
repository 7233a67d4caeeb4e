/*
 * Compares the listener on a loopback port with an expected process, testing the user before the
 * process, so that another user's socket is reported as such whatever pid was given.
 */
#include "platform/port_owner.h"

#include "os/socket_owner.h"

#include <unistd.h>

namespace quorvane {

PortHolder LoopbackPortHolder(int port, long pid) {
    if (port <= 0 || port > 65535)
        return PortHolder::NotListening;
    SocketOwnerLookup lookup;
    auto owner = lookup.listening({0x7f000001, static_cast<uint16_t>(port)});
    if (!owner)
        return PortHolder::NotListening;
    if (owner->uid != geteuid())
        return PortHolder::AnotherUser;
    // Without a positive pid and a nonzero inode there is nothing to match, so the answer is
    // AnotherProcess.
    if (pid <= 0 || owner->inode == 0 || !ProcessHoldsSocket(pid, owner->inode))
        return PortHolder::AnotherProcess;
    return PortHolder::Process;
}

} // namespace quorvane
