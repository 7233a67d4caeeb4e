// A large client file over a connection that drops several times: how many bytes the resumable
// download fetches in all against the file's size, with the file unchanged and with the file
// replaced on the server between two cuts (it must start over once and still verify).
// Usage: update_resume_download [MiB=256] [cuts=5]
#include "platform/resumable_download.h"
#include "support/cutting_file_server.h"
#include "support/temp_dir.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

std::string RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937_64 gen(seed);
    std::string s(n, '\0');
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
        const std::uint64_t v = gen();
        std::memcpy(&s[i], &v, 8);
    }
    return s;
}

} // namespace

int main(int argc, char** argv) {
    using namespace quorvane;
    const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
    const std::size_t cuts = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 5;
    const std::size_t size = mib << 20;
    std::vector<std::size_t> cutAfter;
    for (std::size_t i = 0; i < cuts; ++i)
        cutAfter.push_back(size / (cuts + 2) + i * 4099); // spread over the file, odd sizes
    test::TempDir dir;
    ResumableOptions options;
    options.http.maxBodyBytes = std::size_t(1) << 30;
    options.http.receiveBufferBytes = 512 * 1024;
    options.maxTries = static_cast<int>(cuts) + 3;
    options.firstRetryPause = std::chrono::milliseconds(20);
    int failed = 0;

    for (bool changed : {false, true}) {
        test::CuttingFileServer server;
        const std::string first = RandomBytes(size, 1);
        const std::string second = changed ? RandomBytes(size, 2) : first;
        server.Publish(first, "\"one\"", "");
        const std::string target = dir.Path() + (changed ? "changed.bin" : "same.bin");
        std::uint64_t fetched = 0;
        int requests = 0;
        int restarts = 0;
        const auto start = std::chrono::steady_clock::now();
        ResumableResult r;
        if (changed) {
            // The first cut ends one run; the file changes before the next run goes on.
            server.CutAfter({cutAfter[0]});
            ResumableOptions once = options;
            once.maxTries = 1;
            r = DownloadResumableFile(server.Url(), target, once);
            fetched += r.fetchedBytes;
            requests += r.requests;
            server.Publish(second, "\"two\"", "");
            server.CutAfter({cutAfter.begin() + 1, cutAfter.end()});
        } else {
            server.CutAfter(cutAfter);
        }
        options.verify = [&](const std::string& path) {
            return test::ReadFile(path) == second ? std::string() : std::string("content differs");
        };
        r = DownloadResumableFile(server.Url(), target, options);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        fetched += r.fetchedBytes;
        requests += r.requests;
        restarts += r.restarts;
        const bool ok = r.ok;
        failed += ok ? 0 : 1;
        std::printf("%s: %zu MiB, %zu cuts: %s, %d requests, %d restarts, fetched %llu bytes = file + %lld, "
                    "server sent %llu, %.2f s%s%s\n",
                    changed ? "file replaced after the first cut" : "file unchanged", mib, cuts,
                    ok ? "verified" : "FAILED", requests, restarts, static_cast<unsigned long long>(fetched),
                    static_cast<long long>(fetched) - static_cast<long long>(size),
                    static_cast<unsigned long long>(server.BodyBytesSent()), seconds, ok ? "" : ": ",
                    ok ? "" : r.error.c_str());
    }
    return failed == 0 ? 0 : 1;
}
