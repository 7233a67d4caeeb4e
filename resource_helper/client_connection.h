#pragma once

#include "resource_helper/frame_assembler.h"
#include "resource_helper/http_fetch.h"
#include "resource_helper/request_handler.h"
#include "resource_helper/websocket.h"

#include <array>
#include <asio.hpp>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

namespace zorhelper {

class HelperServer;

// One client connection: its socket, the request frames read from it and the queue of
// reply frames, written whole, one after the other, whichever path (cache hit, download
// completion) produced them. What a request means is the RequestHandler's business.
class ClientConnection : public std::enable_shared_from_this<ClientConnection> {
public:
    // `context` is the I/O context the socket belongs to; all of the connection's work runs there.
    ClientConnection(HelperServer& server, asio::io_context& context, asio::ip::tcp::socket socket,
                     std::string remote);

    void start();

private:
    struct OutFrame {
        std::string head;                        // frame head, or the whole frame
        std::shared_ptr<const std::string> body; // downloaded data
        int fd = -1;                             // cached file sent straight from the page cache
        uint64_t fileSize = 0;
        uint64_t sent = 0;
        uint64_t stream = 0; // tells this file's frame from others, for the read buffer
        bool framed = false; // already in its final form (never wrapped in a WebSocket frame)
        std::size_t bytes() const { return head.size() + (body ? body->size() : 0) + fileSize; }
    };

    // The bytes of the stream: raw TCP, or carried in WebSocket messages after an upgrade
    // (told apart by the first bytes, see mayBeUpgrade).
    enum class Mode { Detect, Raw, Handshake, WebSocket };

    void pump();
    void heard();
    bool unwrapInput();
    void handshake();
    void queueFramed(std::string bytes);
    void readMore();
    void processInput();
    void act(RequestAction action);
    void download(std::string url);
    void downloadFinished(const std::string& url, FetchResult result);
    void initMd5(const std::string& url);

    void sendSmall(std::string_view frame);
    void queue(OutFrame frame);
    void writeNext();
    void frameWritten();
    void sendFileBody();
    void abandonWrites();

    void endService();
    void failService(const std::string& errorText);
    void finishAfterWrites(bool shutdownFirst);
    void closeConnection();

    HelperServer& server_;
    // The connection's I/O context is run by exactly one thread, so its handlers never run
    // at the same time and need no strand.
    asio::io_context::executor_type executor_;
    asio::ip::tcp::socket socket_;
    RequestHandler handler_;
    // Runs until the first request (or policy request) or a completed WebSocket handshake;
    // a connection still silent when it fires is closed.
    asio::steady_timer silence_;
    bool heard_ = false;

    FrameAssembler assembler_;
    static constexpr std::size_t kReadSize = 4096;
    // Room for a read and, once, for what followed a WebSocket request head.
    std::array<uint8_t, kReadSize + kMaxHandshakeBytes> input_{};
    Mode mode_ = Mode::Detect;
    std::string handshake_; // the first bytes while the mode is decided, then the request head
    WsReader ws_;
    bool wsCloseSent_ = false;
    std::size_t inputPos_ = 0;
    std::size_t inputEnd_ = 0;
    bool reading_ = false;
    bool justReplied_ = false; // a reply just went out directly: defer the next read a little
    bool waitingForList_ = false;
    bool ending_ = false;  // no more requests are read and no new reply is queued
    bool closing_ = false; // close as soon as the queued replies are out
    bool shutdownOnClose_ = false;
    bool closed_ = false;

    std::deque<OutFrame> out_;
    std::size_t queuedBytes_ = 0;
    bool writing_ = false;
    bool writesBroken_ = false;
    bool largeSendBuffer_ = false;
    int downloadsInFlight_ = 0;
};

} // namespace zorhelper
