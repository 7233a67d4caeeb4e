#pragma once

#include "resource_helper/http_fetch.h"

#include <memory>
#include <string>

namespace quorvane::helper {

class ClientTransport;
class HelperServer;
class RequestHandler;

// The downloads of one connection: how many may run at once, whether a finished one still
// fits the reply queue, and the order reply first, cache store after.
class DownloadCoordinator {
public:
    // Downloads one connection may have running at once; more get the failure marker.
    static constexpr int kMaxPerConnection = 16;
    // A finished download joins a reply queue holding at least this much only when the queue
    // is empty; otherwise the client, which is not reading, gets the failure marker (the file
    // is still stored, so asking again finds it in the cache).
    static constexpr std::size_t kMaxQueuedBytes = 64u << 20;

    DownloadCoordinator(HelperServer& server, RequestHandler& handler, ClientTransport& transport);

    // Starts the download of `url`, or refuses it at once with the failure reply. `alive`
    // keeps the connection until the download has finished.
    void Request(std::string url, std::shared_ptr<void> alive);

private:
    void Finished(const std::string& url, FetchResult result);

    HelperServer& server_;
    RequestHandler& handler_;
    ClientTransport& transport_;
    int inFlight_ = 0;
};

} // namespace quorvane::helper
