// zorhelper: the local resource helper. Serves the game's client on 127.0.0.1 with
// socket policy answers and resource files from a cache kept current against the
// content server's version list.
#include "helper/reshelper/command_line.h"
#include "helper/reshelper/debug_log.h"
#include "helper/reshelper/helper_server.h"
#include "helper/reshelper/single_instance.h"
#include "helper/reshelper/tuning.h"

#include <csignal>
#include <cstdio>

int main(int argc, char** argv) {
    using namespace zorhelper;
    std::signal(SIGPIPE, SIG_IGN);

    std::string error = deleteDebugLog();
    if (!error.empty())
        OutputDebugLog("delete debugLog" + error);

    // Web requests never use a proxy: each request switches it off (see http_fetch).
    PortArguments ports = parsePortArguments(argc, argv);
    if (!ports.ok) {
        std::fprintf(stderr, "zorhelper: %s\nusage: zorhelper [client-port policy-port]\n",
                     ports.error.c_str());
        return 2;
    }

    Console("游戏帮手v0.3");
    if (anotherInstanceRunning()) {
        OutputDebugLog("启动失败，重复进程");
        return 0;
    }
    OutputDebugLog("启动成功");

    HelperServer server(ports, Tuning::fromEnvironment());
    server.run();
}
