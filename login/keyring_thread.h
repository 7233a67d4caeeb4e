#pragma once
// The one thread that speaks to the desktop's keyring (platform/keyring_client.h): its calls
// block on the session bus, so none is made on the GUI thread. Work is done in order; each
// answer comes back to the GUI thread through the event loop, and only while this object lives.
#include "platform/keyring_client.h"

#include <QObject>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quorvane {

class KeyringThread : public QObject {
    Q_OBJECT
public:
    enum class State { kNotStarted, kOpening, kOpen, kOff };

    explicit KeyringThread(QObject* parent = nullptr);
    // Cancels the call under way and waits for the thread.
    ~KeyringThread() override;

    // Starts the thread, which opens the keyring at once (off when there is no session bus).
    // `opened(true)` or `opened(false)` follows, logged once: "remembered logins off: <why>".
    void Start();
    State CurrentState() const { return state_; }

    using Found = std::function<void(std::optional<std::vector<StoredLogin>>)>;
    using Done = std::function<void(bool)>;
    // The answers come on the GUI thread; after `opened(false)` they come at once, failed.
    void Find(const std::string& origin, Found found);
    void Save(const std::string& origin, StoredLogin login, Done done);
    void Forget(const std::string& origin, Done done);

signals:
    void opened(bool open);

private:
    void Run();
    // Off for the run before the thread could open the keyring: logged, then `opened(false)`.
    void TurnOff(const std::string& why);
    void Post(std::function<void(KeyringClient&)> job);
    // One keyring call on the thread: `call(client, &why)` while the keyring is usable, a
    // failure logged as `failure` + why; `answer` gets the result (an empty one at once when
    // the keyring is off).
    template <typename Result, typename Call>
    void Ask(Call call, std::string failure, std::function<void(Result)> answer);
    // Runs `answer` on the GUI thread while this object lives.
    void Answer(std::function<void()> answer);

    State state_ = State::kNotStarted;
    KeyringClient client_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void(KeyringClient&)>> jobs_;
    bool stopping_ = false;
    bool usable_ = false; // the thread's own view: set before any job runs
};

} // namespace quorvane
