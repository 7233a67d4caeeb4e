#pragma once

#include "resource_helper/client_transport.h"
#include "resource_helper/download_coordinator.h"
#include "resource_helper/frame_assembler.h"
#include "resource_helper/request_handler.h"

#include <asio.hpp>
#include <memory>
#include <string>

namespace quorvane::helper {

class HelperServer;

// One client connection: request frames taken from its transport, handed to the request
// handler, and what the handler asks for carried out (a reply, a cached file, a download,
// the list load). What a request means is the RequestHandler's business; how bytes travel
// is the ClientTransport's.
class ClientConnection : public std::enable_shared_from_this<ClientConnection>, private TransportEvents {
public:
    // `context` is the I/O context the socket belongs to; all of the connection's work runs there.
    ClientConnection(HelperServer& server, asio::io_context& context, asio::ip::tcp::socket socket,
                     std::string remote);

    void Start();

private:
    void TakeInput() override;
    void HandshakeDone() override { Heard(); }
    void Closed() override;

    void Heard();
    void Act(RequestAction action);
    void LoadLists(const std::string& url);

    HelperServer& server_;
    ClientTransport transport_;
    RequestHandler handler_;
    DownloadCoordinator downloads_;
    FrameAssembler assembler_;
    // Runs until the first request (or policy request) or a completed WebSocket handshake;
    // a connection still silent when it fires is closed.
    asio::steady_timer silence_;
    bool heard_ = false;
};

} // namespace quorvane::helper
