#pragma once

#include "os/socket_owner.h"

#include <asio.hpp>
#include <cstdint>
#include <set>
#include <string>
#include <sys/types.h>

namespace quorvane::helper {

// Lets in only connections whose other end is a socket held by a process of the helper's
// own user: on a shared machine another user's program must not read, fetch, write or
// delete through this user's helper. Asked once per connection, before it is served.
// Lives on the thread that accepts (the main one).
class PeerCheck {
public:
    PeerCheck();

    // True when the peer of `socket` belongs to our user. Otherwise the caller closes the
    // connection; the refusal is logged once per peer user (once for peers whose owner
    // cannot be found), with `remote`.
    bool Admit(const asio::ip::tcp::socket& socket, const std::string& remote);

private:
    uid_t user_;
    quorvane::SocketOwnerLookup lookup_;
    std::set<int64_t> logged_; // peer users already logged; -1 for "owner unknown"
};

} // namespace quorvane::helper
