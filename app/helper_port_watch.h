#pragma once
// Gives the pages the socket proxy to the resource helper once the helper this run started is
// seen listening on its port. The helper takes a few milliseconds to bind; until then (and for
// good when another process holds the port) pages get the player without the proxy.
#include <QObject>
#include <QTimer>
#include <chrono>

class QWebEngineProfile;

namespace quorvane {

class FlashWiring;

class HelperPortWatch final : public QObject {
public:
    explicit HelperPortWatch(FlashWiring& flash);

    // Checks in the background after a helper start, for up to `patience`.
    void Start(std::chrono::milliseconds patience = std::chrono::seconds(5));
    // Checks now, waiting up to `patience`: for a page about to load that needs the proxy.
    bool WaitNow(std::chrono::milliseconds patience);

private:
    void Check();
    void Confirmed();
    void WithdrawUnconfirmedProxy();

    FlashWiring& flash_;
    QTimer poll_;
    std::chrono::steady_clock::time_point deadline_;
};

} // namespace quorvane
