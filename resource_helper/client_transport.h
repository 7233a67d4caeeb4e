#pragma once

#include "resource_helper/large_file_send.h"
#include "resource_helper/websocket.h"

#include <array>
#include <asio.hpp>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>

namespace quorvane::helper {

// What the transport tells the connection above it. Called on the connection's thread.
class TransportEvents {
public:
    virtual ~TransportEvents() = default;
    // Request bytes are waiting in input(): take what can be taken now.
    virtual void TakeInput() = 0;
    // The client completed a WebSocket handshake: it is no longer silent.
    virtual void HandshakeDone() = 0;
    // The socket is closed and every queued reply is gone.
    virtual void Closed() = 0;
};

// The byte stream of one client: raw TCP, or carried in WebSocket messages after an upgrade
// (told apart by the first bytes, see MayBeUpgrade), and the queue of reply frames, written
// whole, one after the other, wrapped in a WebSocket message where the stream needs one.
// It knows nothing of what the bytes mean.
class ClientTransport {
public:
    // Reading stops while this much reply data waits for the client to take it.
    static constexpr std::size_t kBackpressureBytes = 1 << 20;

    ClientTransport(asio::io_context& context, asio::ip::tcp::socket socket, std::string remote,
                    const WsAccess& wsAccess, LargeFileSend largeFileSend, TransportEvents& events);

    // `owner` keeps the transport (and its events) alive while an operation is pending.
    void Start(std::weak_ptr<void> owner);

    const std::string& Remote() const { return remote_; }
    asio::io_context::executor_type Executor() const { return executor_; }

    // Request bytes received and not yet taken.
    std::span<const uint8_t> Input() const { return {input_.data() + inputPos_, inputEnd_ - inputPos_}; }
    void Consume(std::size_t bytes) { inputPos_ += bytes; }

    // takeInput, then a read when the input is used up and nothing holds reading back.
    void Pump();
    // While paused nothing more is read (the requests already read stay in input()).
    void Pause(bool paused) { paused_ = paused; }
    bool Paused() const { return paused_; }
    bool Backlogged() const { return queuedBytes_ > kBackpressureBytes; }
    std::size_t QueuedBytes() const { return queuedBytes_; }
    bool Ending() const { return ending_; }

    // A whole reply frame. With nothing queued before it, it goes straight to the socket;
    // only what the socket does not take at once is queued.
    void SendSmall(std::string frame);
    // A reply head, then downloaded data shared with the cache store.
    void Send(std::string head, std::shared_ptr<const std::string> body = nullptr);
    // A reply head, then `fileSize` bytes of the cached file `fd` (the transport closes it).
    void SendFile(std::string head, int fd, uint64_t fileSize);

    // The client closed its side: replies already queued still go out, then the socket closes.
    void EndService();
    // Logs the reason; replies already queued still go out, then the socket is shut down.
    void FailService(const std::string& errorText);

private:
    struct OutFrame {
        std::string head;                        // frame head, or the whole frame
        std::shared_ptr<const std::string> body; // downloaded data
        int fd = -1;                             // cached file sent straight from the page cache
        uint64_t fileSize = 0;
        uint64_t sent = 0;
        uint64_t stream = 0; // tells this file's frame from others, for the read buffer
        bool fromPageCache = false; // the body goes out with sendfile
        bool framed = false; // already in its final form (never wrapped in a WebSocket frame)
        std::size_t Bytes() const { return head.size() + (body ? body->size() : 0) + fileSize; }
    };

    enum class Mode { kDetect, kRaw, kHandshake, kWebSocket };

    std::shared_ptr<void> KeepAlive() const { return owner_.lock(); }
    void ReadMore();
    bool UnwrapInput();
    void Handshake();
    void QueueFramed(std::string bytes);
    void Queue(OutFrame frame);
    void WriteNext();
    void FrameWritten();
    void SendFileBody();
    // Puts bytes of the front frame's file on the socket: how many it took, 0 when it is full,
    // -1 when the frame cannot be completed.
    int64_t SendFileThroughBuffer(OutFrame& f);
    int64_t SendFileFromPageCache(OutFrame& f);
    void AbandonWrites();
    void FinishAfterWrites(bool shutdownFirst);
    void CloseConnection();

    // The connection's I/O context is run by exactly one thread, so its handlers never run
    // at the same time and need no strand.
    asio::io_context::executor_type executor_;
    asio::ip::tcp::socket socket_;
    std::string remote_;
    const WsAccess& wsAccess_;
    LargeFileSend largeFileSend_;
    TransportEvents& events_;
    std::weak_ptr<void> owner_;

    static constexpr std::size_t kReadSize = 4096;
    // Room for a read and, once, for what followed a WebSocket request head.
    std::array<uint8_t, kReadSize + kMaxHandshakeBytes> input_{};
    Mode mode_ = Mode::kDetect;
    std::string handshake_; // the first bytes while the mode is decided, then the request head
    WsReader ws_;
    bool wsCloseSent_ = false;
    std::size_t inputPos_ = 0;
    std::size_t inputEnd_ = 0;
    bool reading_ = false;
    bool paused_ = false;
    bool justReplied_ = false; // a reply just went out directly: defer the next read a little
    bool ending_ = false;      // no more requests are read and no new reply is queued
    bool closing_ = false;     // close as soon as the queued replies are out
    bool shutdownOnClose_ = false;
    bool closed_ = false;

    std::deque<OutFrame> out_;
    std::size_t queuedBytes_ = 0;
    bool writing_ = false;
    bool writesBroken_ = false;
    bool largeSendBuffer_ = false;
};

} // namespace quorvane::helper
