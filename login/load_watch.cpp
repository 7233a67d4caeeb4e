#include "login/load_watch.h"

#include "base/text_format.h"

#include <algorithm>

namespace quorvane {

void LoadWatch::Start(std::int64_t now) {
    downloadCount_ = 0;
    loadWatchStart_ = now;
    ++reloadCount_;
    // An error is forgotten, but a page already counted as loaded stays so.
    if (loadState_ <= 0)
        loadState_ = 0;
    log_("timer check start");
    timerEnabled_ = true;
}

void LoadWatch::OnDownloadComplete(std::int64_t now) {
    // Set one second ahead: a download done at 2000 moves the start to 3000, so the 500 ms rule in
    // Tick holds from 3501 on, unless something arrives later.
    loadWatchStart_ = now + 1000;
    ++downloadCount_;
    log_("login DownloadComplete==" + std::to_string(downloadCount_));
}

void LoadWatch::OnStatusText(const std::string& text, const std::string& errorMarker, std::int64_t now) {
    if (!errorMarker.empty() && text.find(errorMarker) != std::string::npos) {
        timerEnabled_ = true;
        loadState_ = -2;
        downloadCount_ = 0;
        log_(FormatText("login url error_StatusText:%s", {text}));
    } else if (!text.empty()) {
        loadWatchStart_ = now + 1000;
        log_(FormatText("login url StatusText:%s", {text}));
    }
}

void LoadWatch::OnNavigateError() {
    timerEnabled_ = true;
    loadState_ = -1;
    downloadCount_ = 0;
}

void LoadWatch::OnDocumentComplete(int readyState) {
    if (readyState != 4)
        return;
    log_("login DownloadOk[" + std::to_string(readyState) + "," + std::to_string(loadState_) + "]");
    // An error page completes too, so a negative state is kept; a refresh or a new start clears
    // it.
    if (loadState_ >= 0)
        loadState_ = 1;
}

LoadWatch::TickAction LoadWatch::Tick(std::int64_t now, int workerState) {
    if (!timerEnabled_)
        return TickAction::kWait;
    if (loadState_ <= 0) {
        showWebTick_ = 0;
        std::int64_t elapsed = now - loadWatchStart_;
        if (elapsed > 500 && downloadCount_ >= 1 && loadState_ >= 0) {
            loadState_ = 1;
            log_("timer check login DownloadComplete set load ok(500)!!!****");
            // Shown from the next tick on, by the loaded branch below.
            return TickAction::kWait;
        }
        // A page that never finishes: refresh it, or count it as loaded when something
        // arrived. Never earlier than 3000 + 1000 x ReloadCount ms after the watch started.
        if (elapsed > 3000 + 1000 * static_cast<std::int64_t>(reloadCount_)) {
            if (downloadCount_ <= 0 || loadState_ < 0) {
                log_("timer check login do:Refresh");
                loadWatchStart_ = now;
                reloadCount_ = std::min(reloadCount_ + 1, kMaxReloadCount);
                loadState_ = 0;
                downloadCount_ = 0;
                return TickAction::kRefresh;
            }
            loadState_ = 1;
            log_("timer check login DownloadComplete set load ok(3000+1000+n)!!!****");
        }
        return TickAction::kWait;
    }
    if (showWebTick_ == 0)
        showWebTick_ = now;
    if ((workerState != 0 && workerState != 1) || now - showWebTick_ > 200) {
        log_("timer check stop");
        timerEnabled_ = false;
        log_("timer check login DownloadOk(show_web):state===============" + std::to_string(workerState));
        return TickAction::kShowWeb;
    }
    if (!waitLogged_) {
        waitLogged_ = true;
        log_("timer check login DownloadOk,wait update ver info!");
    }
    return TickAction::kWait;
}

} // namespace quorvane
