/*
 * Polls FlashWiring until the helper's port is confirmed or time runs out, and on success enables
 * the wiring again on the application profile. Start polls from a timer and returns at once, while
 * WaitNow blocks its caller. Both first withdraw a proxy that is not confirmed.
 */
#include "app/helper_port_watch.h"

#include "app/flash_wiring.h"
#include "browser/browser_view.h"

#include <thread>

namespace quorvane {
namespace {

constexpr std::chrono::milliseconds kPollInterval(10);

} // namespace

HelperPortWatch::HelperPortWatch(FlashWiring& flash) : flash_(flash) {
    poll_.setInterval(kPollInterval);
    connect(&poll_, &QTimer::timeout, this, &HelperPortWatch::Check);
}

void HelperPortWatch::Start(std::chrono::milliseconds patience) {
    WithdrawUnconfirmedProxy();
    deadline_ = std::chrono::steady_clock::now() + patience;
    // The timer starts before the first check so that a check that succeeds at once can stop it.
    poll_.start();
    Check();
}

bool HelperPortWatch::WaitNow(std::chrono::milliseconds patience) {
    poll_.stop();
    WithdrawUnconfirmedProxy();
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!flash_.ConfirmHelperPort(false)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            flash_.ConfirmHelperPort(true);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    Confirmed();
    return true;
}

void HelperPortWatch::Check() {
    // Read before the check, so one attempt is still made once the deadline has passed; zero
    // patience gives exactly one check.
    const bool last = std::chrono::steady_clock::now() >= deadline_;
    if (flash_.ConfirmHelperPort(last)) {
        poll_.stop();
        Confirmed();
    } else if (last) {
        poll_.stop();
    }
}

// Pages loaded while a new helper is not yet confirmed must not get the old one's address.
void HelperPortWatch::WithdrawUnconfirmedProxy() {
    if (flash_.ProxyInstalled() && !flash_.HelperPortConfirmed())
        flash_.Enable(BrowserView::ApplicationProfile());
}

void HelperPortWatch::Confirmed() {
    flash_.Enable(BrowserView::ApplicationProfile());
}

} // namespace quorvane
