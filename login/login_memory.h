#pragma once
// Remembered logins of the portal: sees the login form of the portal's top-level page through a
// script of the launcher's isolated world, offers to remember a login once it went through,
// keeps it in the desktop's keyring (login/keyring_thread.h) and fills it in at the next start.
// The secret reaches only the top-level page of the origin it belongs to; nothing of it goes
// into the launcher's files or its log.
#include "login/keyring_thread.h"
#include "login/login_form_place.h"
#include "login/login_offer.h"
#include "login/remember_login_question.h"

#include <QObject>
#include <QRect>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quorvane {

class BrowserView;

class LoginMemory : public QObject {
    Q_OBJECT
public:
    // Watches `browser`'s top-level pages; the question shows at the top of the browser, and
    // a confirmation belongs to `window`. `settingsPath` keeps the sites answered "never" (""
    // for this run only).
    LoginMemory(BrowserView* browser, QWidget* window, std::string settingsPath, QObject* parent = nullptr);
    ~LoginMemory() override;

    // Opens the keyring on its thread; nothing waits for it.
    void Start();
    // The menu command: asks, then forgets the logins remembered for the portal.
    void ForgetAfterConfirmation();
    // The portal's page handed the game off: it took the login submitted last (one whose
    // report comes right after counts too, until the page shows another document).
    void OnHandOff();

    KeyringThread::State KeyringState() const { return keyring_->CurrentState(); }
    RememberLoginQuestion* Question() const { return question_; }

signals:
    // The keyring answered: the feature is on or off for the run.
    void keyringOpened(bool open);

private:
    struct Submitted {
        std::string origin;
        RememberedAccount login;
        LoginOffer offer = LoginOffer::kNothing;
    };

    void OnReport(const QString& json);
    void OnFormShown(const std::string& reportedOrigin, bool present);
    void OnSubmit(const std::string& reportedOrigin, RememberedAccount login);
    void Decide(Submitted submitted);
    void OnAnswer(RememberLoginQuestion::Answer answer);
    // The portal took the pending login: the question, when the keyring is open.
    void AskPending();
    LoginFormPlace PlaceOf(const std::string& reportedOrigin) const;
    // Calls `then` once the origin's logins are known (read from the keyring when not yet).
    void WithLogins(const std::string& origin,
                    std::function<void(const std::vector<RememberedAccount>&)> then);
    void Fill(const std::string& origin);
    void Remember(const std::string& origin, const RememberedAccount& login);
    std::set<std::string> DeclinedAt(const std::string& origin) const;
    std::vector<std::string> PortalOrigins() const;

    BrowserView* browser_;
    QWidget* window_;
    KeyringThread* keyring_;
    RememberLoginQuestion* question_;
    NeverRememberSites never_;
    // Each origin's remembered logins once read, the most recently used first.
    std::map<std::string, std::vector<RememberedAccount>> known_;
    // A login submitted, offered once its form has gone (the portal took it).
    std::optional<Submitted> pending_;
    // A hand-off came before the report of the submit that led to it.
    bool handedOff_ = false;
    // The login the question is about.
    std::optional<Submitted> asking_;
    // Each origin's accounts answered "not now" in this run.
    std::map<std::string, std::set<std::string>> declined_;
    // The origin whose top-level page shows a login form now ("" when none).
    std::string formOrigin_;
    std::set<std::string> seenOrigins_;
};

} // namespace quorvane
