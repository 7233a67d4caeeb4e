#include "login/keyring_thread.h"

#include "base/diag_log.h"

#include <QMetaObject>
#include <QPointer>

namespace quorvane {

KeyringThread::KeyringThread(QObject* parent) : QObject(parent) {}

KeyringThread::~KeyringThread() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    client_.Cancel();
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void KeyringThread::Start() {
    if (state_ != State::kNotStarted)
        return;
    const std::optional<std::string> bus = SessionBusAddress();
    if (!bus) {
        state_ = State::kOff;
        Log("remembered logins off: no session bus");
        // Told through the event loop, as an answer of the thread would be.
        QMetaObject::invokeMethod(
            this, [this] { emit opened(false); }, Qt::QueuedConnection);
        return;
    }
    state_ = State::kOpening;
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (const std::exception& e) {
        state_ = State::kOff;
        Log(std::string("remembered logins off: no thread: ") + e.what());
        QMetaObject::invokeMethod(
            this, [this] { emit opened(false); }, Qt::QueuedConnection);
    }
}

void KeyringThread::Answer(std::function<void()> answer) {
    QPointer<KeyringThread> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, answer = std::move(answer)] {
            if (self)
                answer();
        },
        Qt::QueuedConnection);
}

void KeyringThread::Run() {
    std::string why;
    const bool open = client_.Open(&why);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        usable_ = open;
    }
    Answer([this, open, why] {
        if (state_ == State::kOpening) {
            state_ = open ? State::kOpen : State::kOff;
            Log(open ? std::string("remembered logins: the keyring is open")
                     : "remembered logins off: " + why);
        }
        emit opened(open);
    });
    for (;;) {
        std::function<void(KeyringClient&)> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_)
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job(client_);
    }
}

void KeyringThread::Post(std::function<void(KeyringClient&)> job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_)
            return;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void KeyringThread::Find(const std::string& origin, Found found) {
    if (state_ != State::kOpening && state_ != State::kOpen) {
        Answer([found = std::move(found)] { found(std::nullopt); });
        return;
    }
    Post([this, origin, found = std::move(found)](KeyringClient& client) mutable {
        std::string why;
        auto logins = usable_ ? client.Find(origin, &why) : std::nullopt;
        if (usable_ && !logins)
            Log("remembered logins not read: " + why);
        Answer(
            [found = std::move(found), logins = std::move(logins)]() mutable { found(std::move(logins)); });
    });
}

void KeyringThread::Save(const std::string& origin, StoredLogin login, Done done) {
    if (state_ != State::kOpening && state_ != State::kOpen) {
        Answer([done = std::move(done)] { done(false); });
        return;
    }
    Post([this, origin, login = std::move(login), done = std::move(done)](KeyringClient& client) mutable {
        std::string why;
        const bool saved = usable_ && client.Save(origin, login, &why);
        if (usable_ && !saved)
            Log("login not remembered for " + origin + ": " + why);
        Answer([done = std::move(done), saved] { done(saved); });
    });
}

void KeyringThread::Forget(const std::string& origin, Done done) {
    if (state_ != State::kOpening && state_ != State::kOpen) {
        Answer([done = std::move(done)] { done(false); });
        return;
    }
    Post([this, origin, done = std::move(done)](KeyringClient& client) mutable {
        std::string why;
        const bool forgotten = usable_ && client.Forget(origin, &why);
        if (usable_ && !forgotten)
            Log("remembered logins not forgotten for " + origin + ": " + why);
        Answer([done = std::move(done), forgotten] { done(forgotten); });
    });
}

} // namespace quorvane
