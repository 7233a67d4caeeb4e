/*
 * Runs one client's session: bytes from the transport become frames, frames become requests, and
 * the handler's answer decides what is sent, downloaded or loaded. The transport drives it through
 * TakeInput, HandshakeDone and Closed. The object must be held by a shared_ptr before Start,
 * because the timer and posted work keep it alive through shared_from_this. The list load runs
 * apart and posts its result back to the transport's executor.
 */
#include "resource_helper/client_connection.h"

#include "resource_helper/debug_log.h"
#include "resource_helper/helper_server.h"
#include "resource_helper/reply_frame.h"
#include "resource_helper/version_lists.h"

namespace quorvane::helper {

// `remote` is copied for the transport before the handler takes it by move. Members are
// initialised in the order they are declared, so declaring handler_ before transport_ would hand
// the transport a moved-from text.
ClientConnection::ClientConnection(HelperServer& server, asio::io_context& context,
                                   asio::ip::tcp::socket socket, std::string remote)
    : server_(server),
      transport_(context, std::move(socket), remote, server.GetWsAccess(), server.GetLargeFileSend(), *this),
      handler_(server.GetCacheAccess(), std::move(remote)), downloads_(server, handler_, transport_),
      silence_(context) {}

void ClientConnection::Start() {
    asio::dispatch(transport_.Executor(), [self = shared_from_this()] {
        self->transport_.Start(self);
        auto wait = self->server_.GetTuning().silentConnection;
        self->silence_.expires_after(wait);
        self->silence_.async_wait([self, wait](asio::error_code ec) {
            // A cancel can come too late to stop a wait that has already expired, so heard_ is
            // checked as well as `ec`.
            if (ec || self->heard_ || self->transport_.Ending())
                return;
            LogBatch batch;
            self->transport_.FailService("silent connection closed after " + std::to_string(wait.count()) +
                                         " ms " + self->handler_.Remote());
        });
        self->transport_.Pump();
    });
}

void ClientConnection::Heard() {
    if (heard_)
        return;
    heard_ = true;
    silence_.cancel();
}

void ClientConnection::TakeInput() {
    // Tested again after each frame, as acting on one may end, pause or fill the transport; what
    // is left stays in its input for a later call.
    while (!transport_.Input().empty() && !transport_.Ending() && !transport_.Paused() &&
           !transport_.Backlogged()) {
        auto input = transport_.Input();
        FrameEvent event;
        transport_.Consume(assembler_.Feed(input.data(), input.size(), event));
        switch (event.kind) {
        case FrameEventKind::kNone:
            break;
        case FrameEventKind::kPolicyRequest:
            Heard();
            Report("主socket发送安全策略文件");
            transport_.Send(std::string(PolicyText()));
            break;
        case FrameEventKind::kRequest:
            Heard();
            Act(handler_.Handle(event.body));
            break;
        case FrameEventKind::kZeroLength:
            transport_.EndService();
            return;
        case FrameEventKind::kBadLength:
            transport_.FailService("request length out of range (1..1024): " + std::to_string(event.length));
            return;
        }
    }
}

void ClientConnection::Act(RequestAction action) {
    switch (action.kind) {
    case RequestAction::Kind::kNone:
        return;
    case RequestAction::Kind::kReply:
        transport_.SendSmall(std::move(action.frame));
        return;
    case RequestAction::Kind::kSendFile:
        // The transport takes over the descriptor and closes it, whether or not the file gets
        // sent.
        transport_.SendFile(std::move(action.frame), action.fd, action.fileSize);
        return;
    case RequestAction::Kind::kDownload:
        downloads_.Request(std::move(action.url), shared_from_this());
        return;
    case RequestAction::Kind::kLoadLists:
        LoadLists(action.url);
        return;
    }
}

void ClientConnection::LoadLists(const std::string& url) {
    if (!server_.Lists().BeginLoad())
        return;
    // The load runs beside the other connections; this one reads its next request only
    // when the load is over.
    transport_.Pause(true);
    server_.PostBlocking([self = shared_from_this(), url] {
        auto stall = self->server_.GetTuning().downloadStall;
        auto error = self->server_.Lists().Load(
            url, [stall](const std::string& u, const std::vector<std::string>& headers) {
                return FetchBlocking(u, stall, kMaxListFileBytes, headers);
            });
        asio::post(self->transport_.Executor(), [self, error] {
            // No read is started while paused, so on success Pump is needed to handle waiting
            // input and begin reading again.
            self->transport_.Pause(false);
            if (self->transport_.Ending())
                return;
            if (error)
                self->transport_.FailService(*error);
            else
                self->transport_.Pump();
        });
    });
}

void ClientConnection::Closed() {
    // The pending wait holds a reference to this connection; cancelling lets go of it now rather
    // than at expiry.
    silence_.cancel();
    server_.ConnectionEnded();
}

} // namespace quorvane::helper
