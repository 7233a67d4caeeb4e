/*
 * Runs a private copy of the helper binary as a child process and gives tests the means to drive
 * and watch it. HelperHome points HOME and TMPDIR at a scratch folder, and HelperProcess passes
 * that environment on, so the home has to exist before the process starts. A test then waits for
 * the listening message, connects a WireClient to the client port, sends length-prefixed frames
 * and reads keyed replies, while ContentServer plays the web server that downloads come from.
 * Outcomes are read by polling the helper's log, its captured outputs and its exit status against
 * deadlines.
 */
#include "tests/resource_helper/helper_harness.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <random>
#include <regex>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

extern char** environ;

namespace quorvane::test {

namespace {

// Shared by HelperHome and HelperProcess, so no two folders made by this test program get the same
// number.
std::atomic<int> counter{0};

// The path is worked out once, on the first call. HelperHome later changes TMPDIR, and reading it
// again would nest each new home inside the previous one's tmp folder.
fs::path BaseTemp() {
    static fs::path base = [] {
        const char* t = std::getenv("TMPDIR");
        fs::path p = fs::path(t && *t ? t : "/tmp") / ("zhtest-" + std::to_string(getpid()));
        fs::create_directories(p);
        return p;
    }();
    return base;
}

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

} // namespace

HelperHome::HelperHome() {
    path_ = BaseTemp() / ("t" + std::to_string(counter++));
    fs::remove_all(path_);
    fs::create_directories(path_ / "home");
    fs::create_directories(path_ / "tmp");
    // These change the test program's own environment; a helper started afterwards inherits them
    // through `environ`.
    setenv("HOME", (path_ / "home").c_str(), 1);
    setenv("TMPDIR", (path_ / "tmp").c_str(), 1);
}

// The error code overloads keep the destructor from throwing. Removing the parent succeeds only
// when it is empty, so it stays while another home or process folder is in it.
HelperHome::~HelperHome() {
    std::error_code ec;
    fs::remove_all(path_, ec);
    // The program's folder goes with its last one; it is made again for a next.
    fs::remove(path_.parent_path(), ec);
}

bool RunningAsRoot() {
    return geteuid() == 0;
}

// Runs `body` in a forked child and hands back its result as an exit status, so only values from 0
// to 255 survive. 100 means the child could not change its user, and -1 that the fork or wait
// failed or a signal ended the child.
int RunAsOtherUser(const std::function<int()>& body) {
    pid_t child = fork();
    if (child == 0) {
        // Groups go before the user: once setuid has given up root, the process may no longer
        // change its groups.
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            _exit(100);
        // _exit skips the exit handlers and stream flushing the child inherited, which belong to
        // the parent.
        _exit(body());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// A port below the kernel's ephemeral range that binds now. A port the kernel hands out for
// binding to port 0 is also handed to outgoing connections, and one of the tests running beside
// this one took such a port between our close and the helper's bind.
uint16_t FreePortBelowEphemeral() {
    // Mixing in the process id gives test programs started in the same second different port
    // sequences.
    static std::mt19937 random(static_cast<unsigned>(getpid()) ^ static_cast<unsigned>(time(nullptr)));
    std::uniform_int_distribution<int> below(10000, 32000);
    for (int attempt = 0; attempt < 200; ++attempt) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = Loopback(static_cast<uint16_t>(below(random)));
        // A successful bind shows the port is free at this moment; nothing holds it once the
        // socket closes, so the caller should use it soon.
        bool free = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        if (free)
            return ntohs(a.sin_port);
    }
    throw std::runtime_error("no free port below the ephemeral range");
}

// Puts a four-byte length, lowest byte first, before the text. The length does not count itself:
// 300 bytes of text give 2C 01 00 00 and a frame of 304 bytes.
std::string Frame(std::string_view text) {
    std::string f(4, '\0');
    uint32_t n = static_cast<uint32_t>(text.size());
    for (int i = 0; i < 4; ++i)
        f[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
    f.append(text);
    return f;
}

std::string PolicyText() {
    static const char kText[] =
        "<?xml version=\"1.0\"?><cross-domain-policy><site-control permitted-cross-domain-policies=\"all\"/>"
        "<allow-access-from domain=\"*\" to-ports=\"*\"/></cross-domain-policy>";
    // sizeof counts the terminating zero byte, so the returned string ends with it; building it
    // from the pointer alone would lose that byte.
    return std::string(kText, sizeof kText);
}

WireClient::WireClient(uint16_t port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Loopback(port);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        throw std::runtime_error("connect failed: " + std::string(std::strerror(errno)));
    // Without this, a small frame could be held back until the peer acknowledges the one before
    // it, which would distort timings.
    int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

WireClient::~WireClient() {
    Close();
}

void WireClient::Close() {
    if (fd_ >= 0)
        ::close(fd_);
    // Marks the descriptor as gone, so the destructor does nothing after an explicit Close and
    // cannot close a number that has since been reused.
    fd_ = -1;
}

// Loops because send may take only part of the bytes. MSG_NOSIGNAL turns a vanished peer into an
// error instead of a SIGPIPE that would end the test program. That error is not reported: the
// caller notices it at the next read.
void WireClient::SendRaw(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void WireClient::SendFrame(std::string_view text) {
    SendRaw(Frame(text));
}

// One deadline covers all pieces of the read. On a timeout or a closed connection the bytes
// already received are dropped, so the stream no longer stands at the start of a reply. Asking for
// 0 bytes succeeds at once without touching the socket.
std::optional<std::string> WireClient::ReadExact(std::size_t n, std::chrono::milliseconds timeout) {
    std::string out(n, '\0');
    std::size_t got = 0;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (got < n) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return std::nullopt;
        ssize_t r = recv(fd_, out.data() + got, n - got, 0);
        if (r <= 0)
            return std::nullopt;
        got += static_cast<std::size_t>(r);
    }
    return out;
}

// A reply is a two-byte key length, the key, a four-byte data length and the data, both lengths
// lowest byte first. Each of the four reads gets the full `timeout`, so a slow reply can take
// longer than that in total.
std::optional<Reply> WireClient::ReadReply(std::chrono::milliseconds timeout) {
    auto keyLen = ReadExact(2, timeout);
    if (!keyLen)
        return std::nullopt;
    // The shift binds tighter than the OR: bytes 05 01 give 5 | 256 = 261. The casts keep bytes
    // above 127 from turning negative.
    std::size_t k = static_cast<unsigned char>((*keyLen)[0]) | static_cast<unsigned char>((*keyLen)[1]) << 8;
    Reply r;
    auto key = ReadExact(k, timeout);
    auto len = ReadExact(4, timeout);
    if (!key || !len)
        return std::nullopt;
    r.key = *key;
    uint32_t n = 0;
    for (int i = 0; i < 4; ++i)
        n |= uint32_t(static_cast<unsigned char>((*len)[i])) << (8 * i);
    auto data = ReadExact(n, timeout);
    if (!data)
        return std::nullopt;
    r.data = *data;
    return r;
}

// Reads and discards whatever still arrives until the connection ends, so replies not yet read are
// lost. An orderly close and a reset both count as closed.
bool WireClient::ClosedByPeer(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[4096];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return false;
        ssize_t r = recv(fd_, buffer, sizeof buffer, 0);
        if (r <= 0)
            return true;
    }
}

// True only when poll runs out its time. A close by the peer also makes the socket readable, so it
// counts as not silent. Nothing is consumed, and a reply that did arrive can still be read.
bool WireClient::SilentFor(std::chrono::milliseconds time) {
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, static_cast<int>(time.count())) == 0;
}

ContentServer::ContentServer() {
    using quorvane::test::HttpReply;
    // Answered once released (or when the server stops).
    server_.Handle(R"(/stall/.*)", [](const quorvane::test::HttpRequest&) {
        HttpReply reply;
        reply.body = "released";
        reply.held = true;
        return reply;
    });
    // The path carries the reply's shape: /drip/28/5/x asks for 28 bytes with a drip of 5 ms. The
    // body repeats the alphabet, here a to z and then "ab", so a lost or shifted piece shows in
    // the content.
    server_.Handle(R"(/drip/(\d+)/(\d+)/.*)", [](const quorvane::test::HttpRequest& request) {
        static const std::regex kPattern(R"(/drip/(\d+)/(\d+)/.*)");
        std::smatch match;
        std::regex_match(request.path, match, kPattern);
        HttpReply reply;
        const std::size_t total = std::stoul(match[1]);
        for (std::size_t offset = 0; offset < total; ++offset)
            reply.body += static_cast<char>('a' + offset % 26);
        reply.drip = std::chrono::milliseconds(std::stoi(match[2]));
        return reply;
    });
}

ContentServer::~ContentServer() = default;

std::string ContentServer::Base() const {
    return server_.Url("/");
}

std::string ContentServer::Host() const {
    return server_.Host();
}

void ContentServer::Put(const std::string& path, std::string body) {
    // With an entity tag as a static web server gives one, and the 304 it answers a match with.
    quorvane::test::HttpReply reply;
    reply.body = std::move(body);
    reply.validator = quorvane::test::HttpValidator::kEntityTag;
    // Paths are given without a leading slash, here and in the counting and fault methods, because
    // the slash is added on the way to the server.
    server_.Reply("/" + path, std::move(reply));
}

int ContentServer::Hits(const std::string& path) const {
    return server_.Hits("/" + path);
}

int ContentServer::NotModified(const std::string& path) const {
    return server_.Answered("/" + path, 304);
}

void ContentServer::ReleaseStalls() {
    server_.Release();
}

// Queues `n` faults of status 500 for this one path.
void ContentServer::FailFirst(const std::string& path, int n) {
    server_.FaultNext("/" + path,
                      std::vector<quorvane::test::HttpFault>(n, quorvane::test::HttpFault::Status(500)));
}

fs::path HelperBinary() {
    // The build's own bin directory when the test environment does not name one.
    const char* bin = std::getenv("QUORVANE_BIN_DIR");
    return fs::path(bin && *bin ? bin : ZORHELPER_TEST_BIN_DIR) / "zorhelper";
}

// Starts the helper and returns without waiting for it; call WaitListening before connecting. A
// failed start inside the child shows up as exit code 126 (user change) or 127 (folder or exec),
// not as an exception here.
HelperProcess::HelperProcess(const fs::path& dir, HelperOptions options) : dir_(dir) {
    int n = counter++;
    outDir_ = BaseTemp() / ("proc" + std::to_string(n));
    fs::create_directories(outDir_);
    std::string name = options.exeName.empty()
                           ? "zh" + std::to_string(getpid() % 100000) + "_" + std::to_string(n)
                           : options.exeName;
    // Another user's helper runs from its own folder: the test's temporary root may be private.
    exe_ = (options.uid >= 0 ? dir : outDir_) / name;
    fs::copy_file(HelperBinary(), exe_, fs::copy_options::overwrite_existing);
    // A helper under another user id does not own the copy, so everyone must be able to read and
    // execute it.
    fs::permissions(exe_, options.uid >= 0 ? fs::perms(0755) : fs::perms::owner_all);

    std::vector<std::string> args = options.args;
    // With no arguments given, two free ports are picked. With two or more, the first two are read
    // back as the ports, so that clients connect where the helper was told to listen.
    if (args.empty()) {
        clientPort_ = FreePortBelowEphemeral();
        policyPort_ = FreePortBelowEphemeral();
        args = {std::to_string(clientPort_), std::to_string(policyPort_)};
    } else if (args.size() >= 2) {
        clientPort_ = static_cast<uint16_t>(std::atoi(args[0].c_str()));
        policyPort_ = static_cast<uint16_t>(std::atoi(args[1].c_str()));
    }
    masterPort_ = FreePortBelowEphemeral();
    std::map<std::string, std::string> switches{{"test-master-policy-port", std::to_string(masterPort_)}};
    for (auto& [k, v] : options.switches)
        switches[k] = v;
    // Read back from the map because a test may have replaced the default switch; otherwise the
    // stored port would differ from the one passed on.
    masterPort_ = static_cast<uint16_t>(std::atoi(switches["test-master-policy-port"].c_str()));
    for (auto& [k, v] : switches)
        args.push_back("--" + k + "=" + v);
    int secretPipe[2] = {-1, -1};
    if (options.wsSecretPipe) {
        if (pipe2(secretPipe, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        // Written before the fork, while nobody reads yet, so the secret has to fit in the pipe's
        // buffer. Closing the write end afterwards lets the helper see the end of the input.
        if (write(secretPipe[1], options.wsSecretPipe->data(), options.wsSecretPipe->size()) < 0)
            throw std::runtime_error("pipe write failed");
        ::close(secretPipe[1]);
        args.push_back("--ws-secret-fd=9");
    }
    for (auto& h : options.contentHosts)
        args.push_back("--content-host=" + h);
    for (auto& a : options.extraArgs)
        args.push_back(a);

    // These pointers refer into `exe_` and `args`, so `args` must not grow or change from here
    // until the exec.
    std::vector<char*> argv{const_cast<char*>(exe_.c_str())};
    for (auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    std::string out = (outDir_ / "stdout.txt").string();
    std::string err = (outDir_ / "stderr.txt").string();
    pid_ = fork();
    if (pid_ == 0) {
        if (chdir(dir_.c_str()) != 0)
            _exit(127);
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, 1);
        dup2(e, 2);
        if (secretPipe[0] >= 0)
            dup2(secretPipe[0], 9); // without close-on-exec, unlike the pipe's own number
        // Comes after the output files are open, since the new user may have no access to their
        // folder.
        if (options.uid >= 0 && (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(options.uid)) != 0 ||
                                 setuid(static_cast<uid_t>(options.uid)) != 0))
            _exit(126);
        if (options.fdLimit > 0) {
            // Soft and hard limit are both lowered, so an unprivileged helper cannot raise its
            // limit again.
            rlimit limit{static_cast<rlim_t>(options.fdLimit), static_cast<rlim_t>(options.fdLimit)};
            setrlimit(RLIMIT_NOFILE, &limit);
        }
        execve(argv[0], argv.data(), environ);
        _exit(127);
    }
    if (secretPipe[0] >= 0)
        ::close(secretPipe[0]);
}

// The process is stopped before its output folder is deleted, so it cannot write there during the
// removal.
HelperProcess::~HelperProcess() {
    Kill();
    std::error_code ec;
    fs::remove_all(outDir_, ec);
}

// Collects the exit status at most once and keeps it. Later calls answer from `exitCode_`, because
// after the wait the process id may belong to another process. A death by signal becomes 128 plus
// its number, so SIGKILL (9) reads as 137.
bool HelperProcess::Running() {
    if (exitCode_)
        return false;
    int status;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return true;
}

std::optional<int> HelperProcess::WaitExit(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (Running()) {
        if (std::chrono::steady_clock::now() > deadline)
            return std::nullopt;
        std::this_thread::sleep_for(5ms);
    }
    return exitCode_;
}

void HelperProcess::Kill() {
    // Running comes first so that a helper which has already ended is collected instead of
    // signalled.
    if (pid_ > 0 && Running()) {
        ::kill(pid_, SIGKILL);
        WaitExit(5s);
    }
}

bool HelperProcess::WaitListening(std::chrono::milliseconds timeout) {
    // The console belongs to this start alone (the log may still be a previous run's).
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (Console().find("启动监听成功 ") == std::string::npos) {
        // A helper that has exited ends the wait early instead of using up the timeout.
        if (std::chrono::steady_clock::now() > deadline || !Running())
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

std::string HelperProcess::Log() const {
    return ReadFile(dir_ / "debugLog.txt");
}
std::string HelperProcess::Console() const {
    return ReadFile(outDir_ / "stdout.txt");
}
std::string HelperProcess::StderrText() const {
    return ReadFile(outDir_ / "stderr.txt");
}

// Finds the text anywhere in the log, including lines left by an earlier run in the same folder.
// To wait for a repeat of a message, use WaitLogCount.
bool HelperProcess::WaitLog(const std::string& text, std::chrono::milliseconds timeout) const {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (Log().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

std::size_t HelperProcess::LogCount(const std::string& text) const {
    const std::string all = Log();
    std::size_t n = 0;
    // Steps past each match, so overlapping ones count once: "aa" occurs twice in "aaaa". `text`
    // must not be empty, or the search would never move on.
    for (std::size_t at = 0; (at = all.find(text, at)) != std::string::npos; at += text.size())
        ++n;
    return n;
}

bool HelperProcess::WaitLogCount(const std::string& text, std::size_t count,
                                 std::chrono::milliseconds timeout) const {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (LogCount(text) < count) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

void WriteFileMakingFolders(const fs::path& p, std::string_view data) {
    // A bare file name has an empty parent path, which is no folder to create.
    if (p.has_parent_path())
        fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// Writes each entry as a length byte, the key, a length byte and the value, then compresses the
// whole with zlib. {"ab", "xyz"} becomes 02 a b 03 x y z, 7 bytes before compression. Keys and
// values must stay within 255 bytes for their length to fit.
std::string MakeList(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string plain;
    for (auto& [k, v] : entries) {
        plain.push_back(static_cast<char>(k.size()));
        plain += k;
        plain.push_back(static_cast<char>(v.size()));
        plain += v;
    }
    uLongf bound = compressBound(static_cast<uLong>(plain.size()));
    std::string out(bound, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &bound, reinterpret_cast<const Bytef*>(plain.data()),
              static_cast<uLong>(plain.size()), 9);
    // compress2 has replaced the capacity in `bound` with the size it really wrote, so this cuts
    // off the unused tail.
    out.resize(bound);
    return out;
}

// Reads the figures from Linux's /proc. If the process is gone, neither path opens and the fields
// keep their initial values.
ProcessFigures ProcessFiguresOf(pid_t pid) {
    ProcessFigures f;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Threads:", 0) == 0)
            f.threads = std::stol(line.substr(8));
        else if (line.rfind("VmRSS:", 0) == 0)
            f.rssKiB = std::stol(line.substr(6));
    }
    std::error_code ec;
    for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
         !ec && it != fs::end(it); ++it)
        ++f.fds;
    return f;
}

} // namespace quorvane::test
