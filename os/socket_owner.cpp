#include "os/socket_owner.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <string_view>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace quorvane {

namespace {

// TCP states as the kernel numbers them (include/net/tcp_states.h).
constexpr int kListen = 10;

struct DiagRequest {
    nlmsghdr header;
    inet_diag_req_v2 body;
};

// kNoSuchSocket: the kernel's ENOENT, which is also what a kernel without TCP diagnostics says.
enum class Answer { kFound, kNotFound, kNoSuchSocket, kUnavailable };

// Sends one inet_diag request and goes through the answers; `pick` sees each socket the
// kernel reports and returns true for the one wanted. Unavailable when no netlink socket
// could be made or the kernel refused the question (then /proc/net/tcp is read instead).
// Answers to an earlier question (one given up half-way) carry another sequence number and
// are passed over.
template <typename Pick>
Answer AskKernel(int fd, uint32_t sequence, const inet_diag_req_v2& body, bool dump, Pick pick,
                 SocketOwner& owner) {
    if (fd < 0)
        return Answer::kUnavailable;
    DiagRequest request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    request.header.nlmsg_flags = NLM_F_REQUEST | (dump ? NLM_F_DUMP : 0);
    request.header.nlmsg_seq = sequence;
    request.body = body;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    ssize_t sent;
    do
        sent = ::sendto(fd, &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel);
    while (sent < 0 && errno == EINTR);
    if (sent != static_cast<ssize_t>(sizeof request))
        return Answer::kUnavailable;
    alignas(nlmsghdr) char buffer[16384];
    bool found = false;
    for (;;) {
        ssize_t n;
        do
            n = ::recv(fd, buffer, sizeof buffer, 0);
        while (n < 0 && errno == EINTR);
        if (n <= 0)
            return found ? Answer::kFound : Answer::kUnavailable;
        int left = static_cast<int>(n);
        bool ours = false;
        for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
            if (h->nlmsg_seq != sequence)
                continue;
            ours = true;
            if (h->nlmsg_type == NLMSG_DONE)
                return found ? Answer::kFound : Answer::kNotFound;
            if (h->nlmsg_type == NLMSG_ERROR) {
                if (found)
                    return Answer::kFound;
                const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(h));
                return error->error == -ENOENT ? Answer::kNoSuchSocket : Answer::kUnavailable;
            }
            if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY || h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
                continue;
            const auto* msg = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
            if (!found && pick(*msg)) {
                owner = SocketOwner{msg->idiag_uid, msg->idiag_inode};
                found = true;
            }
        }
        if (!dump && ours)
            return found ? Answer::kFound : Answer::kNotFound;
    }
}

inet_diag_req_v2 TcpRequest(uint32_t states) {
    inet_diag_req_v2 body{};
    body.sdiag_family = AF_INET;
    body.sdiag_protocol = IPPROTO_TCP;
    body.idiag_states = states;
    body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    return body;
}

// One socket line of /proc/net/tcp.
struct ProcLine {
    TcpEndpoint local, remote;
    int state = 0;
    SocketOwner owner;
};

// Reads /proc/net/tcp and returns the first line `pick` accepts.
template <typename Pick> std::optional<SocketOwner> SearchProc(Pick pick) {
    std::FILE* f = std::fopen("/proc/net/tcp", "re");
    if (!f)
        return std::nullopt;
    char line[512];
    std::optional<SocketOwner> result;
    bool header = true;
    while (!result && std::fgets(line, sizeof line, f)) {
        if (header) {
            header = false;
            continue;
        }
        unsigned localAddress, localPort, remoteAddress, remotePort, state, uid;
        unsigned long long inode;
        // "sl: local rem st tx:rx tr:when retrnsmt uid timeout inode"
        if (std::sscanf(line, " %*d: %8X:%4X %8X:%4X %2X %*X:%*X %*X:%*X %*X %u %*u %llu", &localAddress,
                        &localPort, &remoteAddress, &remotePort, &state, &uid, &inode) != 7)
            continue;
        // The addresses are the kernel's network-order words printed as numbers.
        ProcLine p;
        p.local = {ntohl(localAddress), static_cast<uint16_t>(localPort)};
        p.remote = {ntohl(remoteAddress), static_cast<uint16_t>(remotePort)};
        p.state = static_cast<int>(state);
        p.owner = {uid, inode};
        if (pick(p))
            result = p.owner;
    }
    std::fclose(f);
    return result;
}

bool Same(const TcpEndpoint& a, const TcpEndpoint& b) {
    return a.address == b.address && a.port == b.port;
}

} // namespace

std::optional<SocketOwner> FindConnectedSocketOwnerInProc(const TcpEndpoint& local,
                                                          const TcpEndpoint& remote) {
    return SearchProc([&](const ProcLine& p) {
        return p.state != kListen && Same(p.local, local) && Same(p.remote, remote);
    });
}

std::optional<SocketOwner> FindListeningSocketOwnerInProc(const TcpEndpoint& local) {
    return SearchProc([&](const ProcLine& p) { return p.state == kListen && Same(p.local, local); });
}

SocketOwnerLookup::SocketOwnerLookup()
    : fd_(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)) {
    if (fd_ >= 0) {
        // A lost answer must not block the asking thread for ever.
        timeval wait{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
}

SocketOwnerLookup::~SocketOwnerLookup() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::optional<SocketOwner> SocketOwnerLookup::Connected(const TcpEndpoint& local, const TcpEndpoint& remote) {
    // Not a dump: the kernel looks the one socket up by its address pair.
    inet_diag_req_v2 body = TcpRequest(~0u);
    body.id.idiag_src[0] = htonl(local.address);
    body.id.idiag_sport = htons(local.port);
    body.id.idiag_dst[0] = htonl(remote.address);
    body.id.idiag_dport = htons(remote.port);
    SocketOwner owner;
    auto pick = [&](const inet_diag_msg& m) {
        return m.id.idiag_src[0] == htonl(local.address) && m.id.idiag_sport == htons(local.port) &&
               m.id.idiag_dst[0] == htonl(remote.address) && m.id.idiag_dport == htons(remote.port);
    };
    switch (AskKernel(fd_, ++sequence_, body, false, pick, owner)) {
    case Answer::kFound:
        kernelAnswers_ = true;
        return owner;
    case Answer::kNotFound:
        return std::nullopt;
    case Answer::kNoSuchSocket:
        // Once the kernel has found a socket, its "no such socket" is believed; before, it may
        // mean that it cannot look sockets up at all.
        if (kernelAnswers_)
            return std::nullopt;
        break;
    case Answer::kUnavailable:
        break;
    }
    return FindConnectedSocketOwnerInProc(local, remote);
}

std::optional<SocketOwner> SocketOwnerLookup::Listening(const TcpEndpoint& local) {
    inet_diag_req_v2 body = TcpRequest(1u << kListen);
    SocketOwner owner;
    auto pick = [&](const inet_diag_msg& m) {
        return m.idiag_state == kListen && m.id.idiag_src[0] == htonl(local.address) &&
               m.id.idiag_sport == htons(local.port);
    };
    switch (AskKernel(fd_, ++sequence_, body, true, pick, owner)) {
    case Answer::kFound:
        kernelAnswers_ = true;
        return owner;
    case Answer::kNotFound:
        return std::nullopt;
    case Answer::kNoSuchSocket:
    case Answer::kUnavailable:
        break;
    }
    return FindListeningSocketOwnerInProc(local);
}

bool ProcessHoldsSocket(long pid, uint64_t inode) {
    const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    DIR* fds = ::opendir(dir.c_str());
    if (!fds)
        return false;
    const std::string wanted = "socket:[" + std::to_string(inode) + "]";
    bool held = false;
    while (dirent* entry = ::readdir(fds)) {
        if (entry->d_name[0] == '.')
            continue;
        char target[64];
        ssize_t n = ::readlinkat(::dirfd(fds), entry->d_name, target, sizeof target);
        if (n > 0 && std::string_view(target, static_cast<std::size_t>(n)) == wanted) {
            held = true;
            break;
        }
    }
    ::closedir(fds);
    return held;
}

} // namespace quorvane
