#pragma once
// The demo portal and content server on 127.0.0.1.
#include "demo/demo_site.h"

#include <httplib.h>

namespace quorvane::demo {

class DemoServer {
public:
    explicit DemoServer(DemoOptions options);
    // Binds 127.0.0.1:options.port (0: any free port). Returns the port, or -1.
    int Bind();
    // Serves until Stop().
    void Run();
    void Stop() { server_.stop(); }

private:
    void AddRoutes();
    std::string Origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

    DemoOptions options_;
    httplib::Server server_;
    int port_ = 0;
};

} // namespace quorvane::demo
