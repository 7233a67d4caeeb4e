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
        TurnOff("no session bus");
        return;
    }
    state_ = State::kOpening;
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (const std::exception& e) {
        TurnOff(std::string("no thread: ") + e.what());
    }
}

void KeyringThread::TurnOff(const std::string& why) {
    state_ = State::kOff;
    Log("remembered logins off: " + why);
    // Told through the event loop, as an answer of the thread would be.
    QMetaObject::invokeMethod(
        this, [this] { emit opened(false); }, Qt::QueuedConnection);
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

template <typename Result, typename Call>
void KeyringThread::Ask(Call call, std::string failure, std::function<void(Result)> answer) {
    if (state_ != State::kOpening && state_ != State::kOpen) {
        Answer([answer = std::move(answer)] { answer(Result{}); });
        return;
    }
    Post([this, call = std::move(call), failure = std::move(failure),
          answer = std::move(answer)](KeyringClient& client) mutable {
        std::string why;
        Result result = usable_ ? call(client, &why) : Result{};
        if (usable_ && !result)
            Log(failure + why);
        Answer([answer = std::move(answer), result = std::move(result)]() mutable {
            answer(std::move(result));
        });
    });
}

void KeyringThread::Find(const std::string& origin, Found found) {
    Ask([origin](KeyringClient& client, std::string* why) { return client.Find(origin, why); },
        "remembered logins not read: ", std::move(found));
}

void KeyringThread::Save(const std::string& origin, StoredLogin login, Done done) {
    Ask([origin, login = std::move(login)](KeyringClient& client,
                                           std::string* why) { return client.Save(origin, login, why); },
        "login not remembered for " + origin + ": ", std::move(done));
}

void KeyringThread::Forget(const std::string& origin, Done done) {
    Ask([origin](KeyringClient& client, std::string* why) { return client.Forget(origin, why); },
        "remembered logins not forgotten for " + origin + ": ", std::move(done));
}

} // namespace quorvane
