// zorhelper: the local resource helper. Serves the game's client on 127.0.0.1 with
// socket policy answers and resource files from a cache kept current against the
// content server's version list.
#include "resource_helper/cache_folder.h"
#include "resource_helper/command_line.h"
#include "resource_helper/debug_log.h"
#include "resource_helper/helper_server.h"
#include "resource_helper/single_instance.h"
#include "resource_helper/websocket.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sys/resource.h>

namespace {

// Every client connection holds a socket and at times a file; the usual soft limit of
// 1024 descriptors would end accepting before the connection limit is reached.
void RaiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 4096 && limit.rlim_max > limit.rlim_cur) {
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 4096);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

} // namespace

int main(int argc, char** argv) {
    using namespace quorvane::helper;
    std::signal(SIGPIPE, SIG_IGN);
    RaiseDescriptorLimit();

    std::string error = DeleteDebugLog();
    if (!error.empty())
        OutputDebugLog("delete debugLog" + error);

    // Web requests never use a proxy: each request switches it off (see http_fetch).
    HelperArguments arguments = ParseHelperArguments(argc, argv);
    if (!arguments.ok) {
        std::fprintf(stderr,
                     "zorhelper: %s\nusage: zorhelper [client-port policy-port] [--ws-secret-fd=N] "
                     "[--ws-origin=ORIGIN]... [--content-host=HOST[:PORT]]... "
                     "[--launcher-pid=N]\n",
                     arguments.error.c_str());
        return 2;
    }

    Console("游戏帮手v0.3");
    if (AnotherInstanceRunning()) {
        OutputDebugLog("启动失败，重复进程");
        return 0;
    }
    OutputDebugLog("启动成功");

    error = PrepareCacheFolder(std::filesystem::current_path());
    if (!error.empty()) {
        // Serving from the game directory itself would let clients write beside its programs.
        Report(std::string("cache folder ") + kCacheFolderName + " unusable: " + error);
        return 0;
    }

    WsAccess wsAccess;
    wsAccess.origins = arguments.wsOrigins;
    if (arguments.wsSecretFd >= 0) {
        wsAccess.secret = ReadWsSecret(arguments.wsSecretFd, error);
        if (wsAccess.secret.empty())
            Report(error + ": every WebSocket upgrade is refused");
    }
    HelperServer server(arguments, std::move(wsAccess));
    server.Run();
}
