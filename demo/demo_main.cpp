// quorvane-demo-server: the bundled demo portal and content server on 127.0.0.1.
#include "demo/demo_server.h"

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

const char kUsage[] =
    "usage: quorvane-demo-server [--port N] [--old-flash] [--launcher PATH]\n"
    "                            [--offer-update PROGRAM --version V | --new-version FILE]\n"
    "                            [--restart-mode N]\n"
    "  --port N           listen on 127.0.0.1:N (default 18080; 0 picks a free port)\n"
    "  --old-flash        the Flash check reports an old player\n"
    "  --launcher PATH    program whose checksum the version manifest publishes\n"
    "                     (default: quorvane next to this program)\n"
    "  --offer-update PROGRAM --version V\n"
    "                     offer PROGRAM as launcher release V (dotted numbers, like 1.0.9.0):\n"
    "                     manifest, program and their signatures (demo-only key)\n"
    "  --new-version FILE the same as --offer-update FILE --version 1.0.9.0\n"
    "  --restart-mode N   restart mode in the manifest (default 1)\n";

// The version the offered program gets with --new-version (one above the launcher's built-in one).
constexpr const char* kNewVersionDefault = "1.0.9.0";

quorvane::demo::DemoServer* runningServer = nullptr;

void OnSignal(int) {
    if (runningServer)
        runningServer->Stop();
}

std::string SiblingLauncher() {
    char self[PATH_MAX];
    // readlink writes no terminating zero, so the path is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "quorvane";
    std::string path(self, static_cast<size_t>(n));
    // Keeps the directory with its slash: /opt/demo/quorvane-demo-server gives /opt/demo/quorvane.
    return path.substr(0, path.find_last_of('/') + 1) + "quorvane";
}

// Accepts a decimal number that fills the whole text and lies in the range; "80x" and "" fail. On
// failure `out` is untouched, so the option keeps its default. A port too long for strtol comes
// back clamped to the limits of long and fails the range test.
bool ParseInt(const char* text, int min, int max, int& out) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (!*text || *end || value < min || value > max)
        return false;
    out = static_cast<int>(value);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    quorvane::demo::DemoOptions options;
    std::string offerProgram;
    std::string offerVersion;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--port" && hasValue && ParseInt(argv[i + 1], 0, 65535, options.port)) {
            ++i;
        } else if (arg == "--restart-mode" && hasValue &&
                   ParseInt(argv[i + 1], INT_MIN, INT_MAX, options.restartMode)) {
            ++i;
        } else if (arg == "--old-flash") {
            options.oldFlash = true;
        } else if (arg == "--launcher" && hasValue) {
            options.launcherPath = argv[++i];
        } else if ((arg == "--new-version" || arg == "--offer-update") && hasValue) {
            offerProgram = argv[++i];
            if (arg == "--new-version" && offerVersion.empty())
                offerVersion = kNewVersionDefault;
        } else if (arg == "--version" && hasValue) {
            offerVersion = argv[++i];
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            std::fprintf(stderr, "quorvane-demo-server: bad argument: %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }
    if (offerProgram.empty() != offerVersion.empty()) {
        std::fprintf(stderr, "quorvane-demo-server: --offer-update and --version go together\n%s", kUsage);
        return 2;
    }
    if (options.launcherPath.empty())
        options.launcherPath = SiblingLauncher();
    if (!quorvane::demo::FileCrc32Text(options.launcherPath))
        std::fprintf(stderr, "quorvane-demo-server: cannot read %s; the manifest will ask for an update\n",
                     options.launcherPath.c_str());

    quorvane::demo::DemoServer server(options);
    const int port = server.Bind();
    if (port <= 0) {
        std::fprintf(stderr, "quorvane-demo-server: cannot listen on 127.0.0.1:%d\n", options.port);
        return 1;
    }
    if (!offerProgram.empty()) {
        std::string error;
        if (!server.OfferUpdate(offerProgram, offerVersion, &error)) {
            std::fprintf(stderr, "quorvane-demo-server: cannot offer the update: %s\n", error.c_str());
            return 1;
        }
    }
    runningServer = &server;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::printf("quorvane-demo-server listening on http://127.0.0.1:%d/micro\n", port);
    std::fflush(stdout);
    server.Run();
    return 0;
}
