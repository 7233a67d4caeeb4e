#pragma once
// The desktop's keyring through the Secret Service (libsecret): the launcher's remembered
// logins are kept there and nowhere else. Every call blocks on the session bus, so one thread
// of its own makes them all (login/remembered_logins.h); nothing here touches Qt.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {

// One remembered login: the secret is the password; origin and account are the item's
// attributes, `usedMs` when it was last submitted (milliseconds since the epoch).
struct StoredLogin {
    std::string account;
    std::string password;
    std::int64_t usedMs = 0;
};

// The address of the session bus the way the bus library would find it without starting a bus
// of its own ($DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus when that socket exists);
// nullopt when there is none. A session without a bus must not get one from the keyring.
std::optional<std::string> SessionBusAddress();

class KeyringClient {
public:
    KeyringClient();
    ~KeyringClient();
    KeyringClient(const KeyringClient&) = delete;
    KeyringClient& operator=(const KeyringClient&) = delete;

    // Connects to the Secret Service on the session bus and makes sure its default keyring is
    // unlocked (the service may ask the person). False, with the reason in `why`, when there is
    // no service, no default keyring, or it stays locked. Check SessionBusAddress() first: the
    // bus library starts a bus of its own where there is none.
    bool Open(std::string* why);
    // Ends a call under way (from any thread); later calls fail at once.
    void Cancel();

    // The logins remembered for `origin`, the most recently used first; nullopt (reason in
    // `why`) when the keyring could not be read.
    std::optional<std::vector<StoredLogin>> Find(const std::string& origin, std::string* why);
    // Remembers `login` for `origin`, in place of an earlier one of the same account (which
    // goes only once the new one is stored).
    bool Save(const std::string& origin, const StoredLogin& login, std::string* why);
    // Forgets every login remembered for `origin`.
    bool Forget(const std::string& origin, std::string* why);

private:
    struct Handles;
    std::unique_ptr<Handles> handles_;
};

} // namespace quorvane
