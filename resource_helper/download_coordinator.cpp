/*
 * Carries a connection's downloads from request to reply. Request takes a slot and starts the
 * downloader, whose callback posts the result to the transport's executor; there Finished gives
 * the slot back, has the handler build the reply and queues it. The slot count is a plain int
 * without a lock, so Request must not run concurrently with Finished.
 */
#include "resource_helper/download_coordinator.h"

#include "resource_helper/client_transport.h"
#include "resource_helper/debug_log.h"
#include "resource_helper/helper_server.h"
#include "resource_helper/reply_frame.h"
#include "resource_helper/request_handler.h"

namespace quorvane::helper {

DownloadCoordinator::DownloadCoordinator(HelperServer& server, RequestHandler& handler,
                                         ClientTransport& transport)
    : server_(server), handler_(handler), transport_(transport) {}

void DownloadCoordinator::Request(std::string url, std::shared_ptr<void> alive) {
    // Refused before the count goes up, because no Finished call follows to lower it: with 16
    // running, the 17th ends here.
    if (inFlight_ >= kMaxPerConnection) {
        FetchResult refused;
        refused.error = "more than " + std::to_string(kMaxPerConnection) + " downloads";
        LogBatch batch;
        Report("loader:" + refused.error + " for " + url);
        DownloadOutcome outcome = handler_.DownloadFinished(url, std::move(refused));
        transport_.Send(std::move(outcome.head));
        return;
    }
    ++inFlight_;
    server_.GetDownloader().Start(url, [this, alive = std::move(alive), url](FetchResult result) mutable {
        // `alive` is held by both lambdas, so `this` stays valid until Finished has returned.
        asio::post(transport_.Executor(),
                   [this, alive, url = std::move(url), result = std::move(result)]() mutable {
                       Finished(url, std::move(result));
                   });
    });
}

void DownloadCoordinator::Finished(const std::string& url, FetchResult result) {
    --inFlight_;
    if (transport_.Ending())
        return; // the client is gone: no reply, and nothing is cached for it
    LogBatch batch;
    DownloadOutcome outcome = handler_.DownloadFinished(url, std::move(result));
    std::size_t queued = transport_.QueuedBytes();
    // With 60 MiB queued, an 8 MiB body makes 68 and is refused; an 80 MiB body on an empty queue
    // still goes out.
    if (outcome.body && queued > 0 && queued + outcome.body->size() > kMaxQueuedBytes) {
        Report("loader:reply queue full (" + std::to_string(queued) + " bytes) for " + outcome.key);
        transport_.Send(FailureReply(outcome.key));
    } else {
        transport_.Send(std::move(outcome.head), outcome.body);
    }
    if (outcome.body) {
        // The client has its data first; the copy reaches the cache afterwards.
        server_.PostBlocking([cache = server_.GetCacheAccess(), remote = handler_.Remote(),
                              key = std::move(outcome.key),
                              data = std::move(outcome.body)] { StoreDownload(cache, remote, key, data); });
    }
}

} // namespace quorvane::helper
