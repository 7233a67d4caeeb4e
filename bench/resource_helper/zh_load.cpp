// Load client and plain-copy peer for the zorhelper benchmarks.
//
//   zh_load fetch PORT CONNS THREADS SECONDS PATH...   keep-alive getfile requests over
//       CONNS connections (one request in flight on each), cycling through PATHs;
//       prints "requests=<n> rps=<r> MiBps=<m> errors=<e> seconds=<elapsed>"
//   zh_load fetch-ws PORT SECRET CONNS THREADS SECONDS PATH...   the same over WebSocket
//       (upgrade to /ws/SECRET with Origin http://127.0.0.1:18080, masked binary frames)
//   zh_load serve-plain PORT FILE     peer: a plain blocking TCP server, one thread per
//       connection, that answers every request frame with FILE's bytes from memory
//       (same framing, so `fetch` measures both the same way)
//   zh_load startup RUNS PORT PROGRAM ARGS...   starts PROGRAM RUNS times and prints the
//       median microseconds from fork until PORT accepts a connection (polls every 50 us);
//       each run is killed with its process group (SIGKILL) and reaped before the next
//   zh_load wait-port PORT            exits 0 once PORT accepts a connection; prints the wait
//   zh_load first PORT RUNS BASE PATH...   for each PATH in turn, RUNS times: connect, one
//       getfile request (download base BASE), read its whole reply, close; prints one line per
//       PATH: "first <path> median_ms=<m> runs=<ms,...>" (the time from connect() to the
//       reply's last byte, what a movie waits for its first resource)
//   zh_load first-ws PORT SECRET RUNS BASE PATH...   the same with the WebSocket upgrade first
//   zh_load hold PORT                 keeps one idle connection to PORT open until killed (a
//       client that stays, so the helper's idle exit does not end it between rounds); it asks
//       for the policy once, as a connection that never asks anything is closed
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int ConnectTo(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

std::string Frame(const std::string& text) {
    std::string f(4, '\0');
    uint32_t n = static_cast<uint32_t>(text.size());
    std::memcpy(f.data(), &n, 4);
    return f + text;
}

// Set once before the workers start: the WebSocket secret, empty for raw TCP.
std::string wsSecret;

struct Conn {
    uint64_t wsLeft = 0; // payload bytes of the current WebSocket frame still to come
    std::string wsHead;  // bytes of an incomplete WebSocket frame header
    int fd = -1;
    std::size_t next = 0;    // index of the next path
    std::size_t pending = 0; // bytes of the current reply still to come; 0 = header not parsed
    std::string head;        // bytes of an incomplete reply header
};

struct Totals {
    std::atomic<uint64_t> requests{0}, bytes{0}, errors{0};
};

// Bytes of a complete reply header at the start of `p`, or 0 if more are needed.
std::size_t HeaderLength(const unsigned char* p, std::size_t n, uint32_t& dataLength) {
    if (n < 2)
        return 0;
    std::size_t k = p[0] | p[1] << 8;
    if (n < 2 + k + 4)
        return 0;
    std::memcpy(&dataLength, p + 2 + k, 4);
    return 2 + k + 4;
}

// Sends the upgrade and reads the answer head; false unless it is a 101.
bool Upgrade(int fd) {
    std::string request = "GET /ws/" + wsSecret +
                          " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
                          "Origin: http://127.0.0.1:18080\r\n\r\n";
    if (write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size()))
        return false;
    std::string head;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos && read(fd, &c, 1) == 1)
        head += c;
    return head.rfind("HTTP/1.1 101", 0) == 0;
}

// A masked binary frame around `payload`.
std::string WsWrap(const std::string& payload) {
    std::string f(1, '\x82');
    std::size_t n = payload.size();
    if (n < 126) {
        f += static_cast<char>(0x80 | n);
    } else {
        f += static_cast<char>(0x80 | 126);
        f += static_cast<char>(n >> 8);
        f += static_cast<char>(n & 0xFF);
    }
    const char mask[4] = {0x11, 0x22, 0x33, 0x44};
    f.append(mask, 4);
    for (std::size_t i = 0; i < n; ++i)
        f += static_cast<char>(payload[i] ^ mask[i % 4]);
    return f;
}

// Takes the helper's (unmasked) frame headers out of what was read; returns the payload size.
std::size_t WsUnwrap(Conn& c, unsigned char* p, std::size_t n) {
    std::size_t in = 0, out = 0;
    while (in < n) {
        if (c.wsLeft == 0) {
            c.wsHead += static_cast<char>(p[in++]);
            if (c.wsHead.size() < 2)
                continue;
            unsigned len = static_cast<unsigned char>(c.wsHead[1]) & 0x7F;
            std::size_t need = len == 126 ? 4 : len == 127 ? 10 : 2;
            if (c.wsHead.size() < need)
                continue;
            uint64_t length = len;
            if (need > 2) {
                length = 0;
                for (std::size_t i = 2; i < need; ++i)
                    length = length << 8 | static_cast<unsigned char>(c.wsHead[i]);
            }
            c.wsHead.clear();
            c.wsLeft = length;
            continue;
        }
        std::size_t take = static_cast<std::size_t>(std::min<uint64_t>(c.wsLeft, n - in));
        std::memmove(p + out, p + in, take);
        out += take;
        in += take;
        c.wsLeft -= take;
    }
    return out;
}

void FetchWorker(uint16_t port, int conns, const std::vector<std::string>& requests, Clock::time_point end,
                 Totals& totals) {
    int ep = epoll_create1(0);
    std::vector<Conn> cs(static_cast<std::size_t>(conns));
    auto send = [&](Conn& c) {
        const std::string& r = requests[c.next++ % requests.size()];
        if (write(c.fd, r.data(), r.size()) != static_cast<ssize_t>(r.size()))
            totals.errors++;
    };
    for (std::size_t i = 0; i < cs.size(); ++i) {
        cs[i].fd = ConnectTo(port);
        cs[i].next = i;
        if (!wsSecret.empty() && !Upgrade(cs[i].fd))
            totals.errors++;
        epoll_event ev{EPOLLIN, {.ptr = &cs[i]}};
        epoll_ctl(ep, EPOLL_CTL_ADD, cs[i].fd, &ev);
        send(cs[i]);
    }
    std::vector<unsigned char> buffer(1 << 20);
    epoll_event events[256];
    uint64_t requestsDone = 0, bytes = 0;
    while (Clock::now() < end) {
        int n = epoll_wait(ep, events, 256, 100);
        for (int i = 0; i < n; ++i) {
            Conn& c = *static_cast<Conn*>(events[i].data.ptr);
            ssize_t r = recv(c.fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (r <= 0) {
                if (r == 0 || errno != EAGAIN) {
                    totals.errors++;
                    epoll_ctl(ep, EPOLL_CTL_DEL, c.fd, nullptr);
                }
                continue;
            }
            const unsigned char* p = buffer.data();
            std::size_t left = static_cast<std::size_t>(r);
            if (!wsSecret.empty())
                left = WsUnwrap(c, buffer.data(), left);
            while (left > 0) {
                if (c.pending == 0) {
                    // Parse the header, possibly spread over several reads.
                    c.head.append(reinterpret_cast<const char*>(p), std::min<std::size_t>(left, 1100));
                    uint32_t dataLength = 0;
                    std::size_t h = HeaderLength(reinterpret_cast<const unsigned char*>(c.head.data()),
                                                 c.head.size(), dataLength);
                    std::size_t taken = std::min<std::size_t>(left, 1100);
                    if (h == 0) {
                        p += taken;
                        left -= taken;
                        continue;
                    }
                    std::size_t fromThisRead = h - (c.head.size() - taken);
                    p += fromThisRead;
                    left -= fromThisRead;
                    c.head.clear();
                    c.pending = dataLength;
                    bytes += dataLength;
                }
                std::size_t take = std::min(left, c.pending);
                p += take;
                left -= take;
                c.pending -= take;
                if (c.pending == 0) {
                    ++requestsDone;
                    send(c);
                }
            }
        }
    }
    totals.requests += requestsDone;
    totals.bytes += bytes;
    for (auto& c : cs)
        close(c.fd);
    close(ep);
}

int Fetch(int argc, char** argv) {
    uint16_t port = static_cast<uint16_t>(std::atoi(argv[2]));
    int conns = std::atoi(argv[3]);
    int threads = std::atoi(argv[4]);
    double seconds = std::atof(argv[5]);
    std::vector<std::string> requests;
    for (int i = 6; i < argc; ++i) {
        std::string f = Frame(std::string("getfile,") + argv[i] + ",http://127.0.0.1:9/");
        requests.push_back(wsSecret.empty() ? f : WsWrap(f));
    }
    Totals totals;
    auto start = Clock::now();
    auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::vector<std::thread> ts;
    for (int t = 0; t < threads; ++t)
        ts.emplace_back(FetchWorker, port, conns / threads + (t < conns % threads ? 1 : 0),
                        std::cref(requests), end, std::ref(totals));
    for (auto& t : ts)
        t.join();
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("requests=%llu rps=%.0f MiBps=%.1f errors=%llu seconds=%.3f\n",
                (unsigned long long)totals.requests.load(), totals.requests / elapsed,
                totals.bytes / elapsed / 1048576.0, (unsigned long long)totals.errors.load(), elapsed);
    return 0;
}

int ServePlain(char** argv) {
    // A client that ends its round in the middle of a reply must not end the peer.
    std::signal(SIGPIPE, SIG_IGN);
    uint16_t port = static_cast<uint16_t>(std::atoi(argv[2]));
    int f = open(argv[3], O_RDONLY);
    struct stat st;
    fstat(f, &st);
    std::vector<char> data(static_cast<std::size_t>(st.st_size));
    if (read(f, data.data(), data.size()) != static_cast<ssize_t>(data.size()))
        return 1;
    close(f);
    int ls = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(ls, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(ls, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(ls, 16) != 0) {
        std::fprintf(stderr, "serve-plain: port %u: %s\n", port, std::strerror(errno));
        return 1;
    }
    for (;;) {
        int c = accept(ls, nullptr, nullptr);
        if (c < 0)
            continue;
        std::thread([c, &data] {
            // Reads one request frame, answers with a reply frame from memory.
            std::string head("\x04\x00peer", 6);
            uint32_t n = static_cast<uint32_t>(data.size());
            head.append(reinterpret_cast<const char*>(&n), 4);
            char request[1028];
            for (;;) {
                uint32_t len;
                if (recv(c, &len, 4, MSG_WAITALL) != 4 || len > 1024 ||
                    recv(c, request, len, MSG_WAITALL) != len)
                    break;
                if (write(c, head.data(), head.size()) != static_cast<ssize_t>(head.size()))
                    break;
                std::size_t off = 0;
                while (off < data.size()) {
                    ssize_t w = write(c, data.data() + off, data.size() - off);
                    if (w <= 0)
                        break;
                    off += static_cast<std::size_t>(w);
                }
            }
            close(c);
        }).detach();
    }
}

int Startup(char** argv) {
    int runs = std::atoi(argv[2]);
    uint16_t port = static_cast<uint16_t>(std::atoi(argv[3]));
    std::vector<long long> times;
    for (int r = 0; r < runs; ++r) {
        auto start = Clock::now();
        pid_t pid = fork();
        if (pid == 0) {
            setpgid(0, 0); // its own group: workers it forks are killed with it
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execv(argv[4], argv + 4);
            _exit(127);
        }
        bool up = false;
        while (Clock::now() - start < std::chrono::seconds(5)) {
            int fd = ConnectTo(port);
            if (fd >= 0) {
                close(fd);
                up = true;
                break;
            }
            usleep(50);
        }
        auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
        kill(-pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        if (!up)
            return 1;
        times.push_back(us);
        usleep(20000);
    }
    std::sort(times.begin(), times.end());
    std::printf("median_us=%lld min_us=%lld max_us=%lld\n", times[times.size() / 2], times.front(),
                times.back());
    return 0;
}

int WaitPort(char** argv) {
    uint16_t port = static_cast<uint16_t>(std::atoi(argv[2]));
    auto start = Clock::now();
    for (;;) {
        int fd = ConnectTo(port);
        if (fd >= 0) {
            close(fd);
            break;
        }
        if (Clock::now() - start > std::chrono::seconds(5))
            return 1;
        usleep(100);
    }
    std::printf(
        "%lld\n",
        (long long)std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
    return 0;
}

// One connection's whole first request: connect (and upgrade), one getfile, the reply read to
// its last byte. Milliseconds, or -1 on a failure.
double FirstReply(uint16_t port, const std::string& request) {
    const auto start = Clock::now();
    int fd = ConnectTo(port);
    if (fd < 0)
        return -1;
    Conn c;
    if (!wsSecret.empty() && !Upgrade(fd)) {
        close(fd);
        return -1;
    }
    const std::string out = wsSecret.empty() ? request : WsWrap(request);
    if (send(fd, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size())) {
        close(fd);
        return -1;
    }
    std::string reply;
    std::size_t need = 0;
    unsigned char buf[65536];
    while (need == 0 || reply.size() < need) {
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            close(fd);
            return -1;
        }
        std::size_t got =
            wsSecret.empty() ? static_cast<std::size_t>(n) : WsUnwrap(c, buf, static_cast<std::size_t>(n));
        reply.append(reinterpret_cast<char*>(buf), got);
        uint32_t dataLength = 0;
        if (need == 0) {
            if (std::size_t head = HeaderLength(reinterpret_cast<const unsigned char*>(reply.data()),
                                                reply.size(), dataLength))
                need = head + dataLength;
        }
    }
    close(fd);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int First(int argc, char** argv) {
    const uint16_t port = static_cast<uint16_t>(std::atoi(argv[2]));
    const int runs = std::max(1, std::atoi(argv[3]));
    const std::string base = argv[4];
    for (int i = 5; i < argc; ++i) {
        std::vector<double> ms;
        std::string list;
        for (int r = 0; r < runs; ++r) {
            const double t = FirstReply(port, Frame(std::string("getfile,") + argv[i] + "," + base));
            if (t < 0) {
                std::fprintf(stderr, "first %s: no reply\n", argv[i]);
                return 1;
            }
            ms.push_back(t);
            char one[32];
            std::snprintf(one, sizeof one, "%s%.2f", r ? "," : "", t);
            list += one;
        }
        std::sort(ms.begin(), ms.end());
        std::printf("first %s median_ms=%.2f runs=%s\n", argv[i], ms[ms.size() / 2], list.c_str());
    }
    return 0;
}

int Hold(char** argv) {
    int fd = ConnectTo(static_cast<uint16_t>(std::atoi(argv[2])));
    if (fd < 0)
        return 1;
    // A connection that never asks anything is closed after a while: ask for the policy once.
    static const char kRequest[] = "<policy-file-request/>";
    if (send(fd, kRequest, sizeof kRequest, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof kRequest))
        return 1;
    char answer[512];
    if (recv(fd, answer, sizeof answer, 0) <= 0)
        return 1;
    for (;;)
        pause();
}

} // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "fetch" && argc >= 7)
        return Fetch(argc, argv);
    if (mode == "fetch-ws" && argc >= 8) {
        wsSecret = argv[3];
        argv[3] = argv[2]; // fetch's arguments: mode, port, conns, ...
        return Fetch(argc - 1, argv + 1);
    }
    if (mode == "serve-plain" && argc == 4)
        return ServePlain(argv);
    if (mode == "startup" && argc >= 5)
        return Startup(argv);
    if (mode == "wait-port" && argc == 3)
        return WaitPort(argv);
    if (mode == "first" && argc >= 6)
        return First(argc, argv);
    if (mode == "first-ws" && argc >= 7) {
        wsSecret = argv[3];
        argv[3] = argv[2]; // first's arguments: mode, port, runs, ...
        return First(argc - 1, argv + 1);
    }
    if (mode == "hold" && argc == 3)
        return Hold(argv);
    std::fprintf(stderr, "usage: see the comment at the top of zh_load.cpp\n");
    return 2;
}
