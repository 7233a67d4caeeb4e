#include "resource_helper/client_connection.h"

#include "resource_helper/debug_log.h"
#include "resource_helper/helper_server.h"
#include "resource_helper/reply_frame.h"
#include "resource_helper/version_lists.h"

namespace zorhelper {

ClientConnection::ClientConnection(HelperServer& server, asio::io_context& context,
                                   asio::ip::tcp::socket socket, std::string remote)
    : server_(server), transport_(context, std::move(socket), remote, server.wsAccess(), server.largeFileSend(), *this),
      handler_(server.cacheAccess(), std::move(remote)), downloads_(server, handler_, transport_),
      silence_(context) {}

void ClientConnection::start() {
    asio::dispatch(transport_.executor(), [self = shared_from_this()] {
        self->transport_.start(self);
        auto wait = self->server_.tuning().silentConnection;
        self->silence_.expires_after(wait);
        self->silence_.async_wait([self, wait](asio::error_code ec) {
            if (ec || self->heard_ || self->transport_.ending())
                return;
            LogBatch batch;
            self->transport_.failService("silent connection closed after " + std::to_string(wait.count()) +
                                         " ms " + self->handler_.remote());
        });
        self->transport_.pump();
    });
}

void ClientConnection::heard() {
    if (heard_)
        return;
    heard_ = true;
    silence_.cancel();
}

void ClientConnection::takeInput() {
    while (!transport_.input().empty() && !transport_.ending() && !transport_.paused() &&
           !transport_.backlogged()) {
        auto input = transport_.input();
        FrameEvent event;
        transport_.consume(assembler_.feed(input.data(), input.size(), event));
        switch (event.kind) {
        case FrameEventKind::None:
            break;
        case FrameEventKind::PolicyRequest:
            heard();
            Report("主socket发送安全策略文件");
            transport_.send(std::string(policyText()));
            break;
        case FrameEventKind::Request:
            heard();
            act(handler_.handle(event.body));
            break;
        case FrameEventKind::ZeroLength:
            transport_.endService();
            return;
        case FrameEventKind::BadLength:
            transport_.failService("request length out of range (1..1024): " + std::to_string(event.length));
            return;
        }
    }
}

void ClientConnection::act(RequestAction action) {
    switch (action.kind) {
    case RequestAction::Kind::None:
        return;
    case RequestAction::Kind::Reply:
        transport_.sendSmall(std::move(action.frame));
        return;
    case RequestAction::Kind::SendFile:
        transport_.sendFile(std::move(action.frame), action.fd, action.fileSize);
        return;
    case RequestAction::Kind::Download:
        downloads_.request(std::move(action.url), shared_from_this());
        return;
    case RequestAction::Kind::LoadLists:
        loadLists(action.url);
        return;
    }
}

void ClientConnection::loadLists(const std::string& url) {
    if (!server_.lists().beginLoad())
        return;
    // The load runs beside the other connections; this one reads its next request only
    // when the load is over.
    transport_.pause(true);
    server_.postBlocking([self = shared_from_this(), url] {
        auto stall = self->server_.tuning().downloadStall;
        auto error = self->server_.lists().load(
            url, [stall](const std::string& u, const std::vector<std::string>& headers) {
                return fetchBlocking(u, stall, kMaxListFileBytes, headers);
            });
        asio::post(self->transport_.executor(), [self, error] {
            self->transport_.pause(false);
            if (self->transport_.ending())
                return;
            if (error)
                self->transport_.failService(*error);
            else
                self->transport_.pump();
        });
    });
}

void ClientConnection::closed() {
    silence_.cancel();
    server_.connectionEnded();
}

} // namespace zorhelper
