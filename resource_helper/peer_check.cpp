#include "resource_helper/peer_check.h"

#include "resource_helper/debug_log.h"

#include <unistd.h>

namespace quorvane::helper {

namespace {

quorvane::TcpEndpoint EndpointOf(const asio::ip::tcp::endpoint& e) {
    return {e.address().is_v4() ? e.address().to_v4().to_uint() : 0, e.port()};
}

} // namespace

PeerCheck::PeerCheck() : user_(geteuid()) {}

bool PeerCheck::Admit(const asio::ip::tcp::socket& socket, const std::string& remote) {
    asio::error_code ec1, ec2;
    auto ours = socket.local_endpoint(ec1);
    auto theirs = socket.remote_endpoint(ec2);
    std::optional<quorvane::SocketOwner> owner;
    if (!ec1 && !ec2 && ours.address().is_v4() && theirs.address().is_v4())
        owner = lookup_.Connected(EndpointOf(theirs), EndpointOf(ours));
    // A peer socket no process holds any more (inode 0) has no user to go by.
    if (owner && owner->inode != 0 && owner->uid == user_)
        return true;
    int64_t key = owner && owner->inode != 0 ? static_cast<int64_t>(owner->uid) : -1;
    if (logged_.insert(key).second) {
        if (key < 0)
            Report("connection refused (owner of the peer unknown) " + remote);
        else
            Report("connection refused (a process of user " + std::to_string(key) + ") " + remote);
    }
    return false;
}

} // namespace quorvane::helper
