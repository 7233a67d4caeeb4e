#pragma once
// Who holds a TCP socket on this machine: its owner's user id and its inode, so a local
// server can tell its own user's clients from other users' and a program can tell whether
// a listening port is held by a process it started. IPv4 only (every local listener of
// the launcher and the helper is on 127.0.0.1).
#include <cstdint>
#include <optional>
#include <string>

namespace quorvane {

struct TcpEndpoint {
    uint32_t address = 0; // in host byte order (127.0.0.1 is 0x7f000001)
    uint16_t port = 0;
};

struct SocketOwner {
    uint32_t uid = 0;
    // 0 for a socket no process holds any more (closed by its program, still in the
    // kernel's tables while its connection winds down).
    uint64_t inode = 0;
};

// Asks the kernel about sockets through one NETLINK_SOCK_DIAG socket (inet_diag) that it
// keeps open, so a server that looks up every new connection needs no further descriptor
// (it works also when the process has no descriptor left to open). Where netlink is not
// available, /proc/net/tcp is read instead. One thread at a time.
class SocketOwnerLookup {
public:
    SocketOwnerLookup();
    ~SocketOwnerLookup();
    SocketOwnerLookup(const SocketOwnerLookup&) = delete;
    SocketOwnerLookup& operator=(const SocketOwnerLookup&) = delete;

    // The owner of the connected socket whose own address is `local` and whose peer is
    // `remote` (for a server looking at its client: local = the client's address, remote
    // = the server's), by an exact lookup of that address pair. Nothing when no such
    // socket exists.
    std::optional<SocketOwner> Connected(const TcpEndpoint& local, const TcpEndpoint& remote);

    // The owner of the listening socket on `local`.
    std::optional<SocketOwner> Listening(const TcpEndpoint& local);

private:
    int fd_ = -1;
    uint32_t sequence_ = 0;
    bool kernelAnswers_ = false; // netlink found a socket once: its "none" is trusted
};

// The same lookups read from /proc/net/tcp only (the fallback path, for tests).
std::optional<SocketOwner> FindConnectedSocketOwnerInProc(const TcpEndpoint& local,
                                                          const TcpEndpoint& remote);
std::optional<SocketOwner> FindListeningSocketOwnerInProc(const TcpEndpoint& local);

// True when process `pid` has the socket `inode` among its open descriptors (readable
// only for processes of our own user).
bool ProcessHoldsSocket(long pid, uint64_t inode);

} // namespace quorvane
