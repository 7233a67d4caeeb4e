#pragma once
// The login page's load watch: decides when the portal page counts as loaded and when the
// login browser is shown at its final place, waiting briefly for the update worker's version
// check. Time comes in as a parameter, so every rule is testable without waiting.
#include <cstdint>
#include <functional>
#include <string>

namespace quorvane {

class LoadWatch {
public:
    using LogSink = std::function<void(const std::string&)>;
    enum class TickAction { kWait, kShowWeb, kRefresh };

    explicit LoadWatch(LogSink log) : log_(std::move(log)) {}

    // LoginWeb: restarts the watch for a new address.
    void Start(std::int64_t now);
    void OnDownloadComplete(std::int64_t now);
    // Status text: `errorMarker` (loginErrorStatusText) inside it marks the page as failed.
    void OnStatusText(const std::string& text, const std::string& errorMarker, std::int64_t now);
    void OnNavigateError();
    // DocumentComplete with the browser's ready state; returns whether the page is loaded.
    void OnDocumentComplete(int readyState);
    // The game took over: nothing is left to watch. Without this a portal that the user left
    // before it finished loading would be refreshed behind the game, and a portal that sends
    // a logged-in player straight to the game would start it a second time.
    void Stop() { timerEnabled_ = false; }
    // The air client counts as loaded.
    void MarkLoaded() { loadState_ = 1; }

    // One 200 ms tick. `workerState` is the update worker's State.
    TickAction Tick(std::int64_t now, int workerState);

    bool TimerEnabled() const { return timerEnabled_; }
    int LoadState() const { return loadState_; }
    int ReloadCount() const { return reloadCount_; }
    int DownloadCount() const { return downloadCount_; }
    std::int64_t LoadWatchStart() const { return loadWatchStart_; }
    std::int64_t ShowWebTick() const { return showWebTick_; }

    static constexpr int kMaxReloadCount = 20;

private:
    LogSink log_;
    int loadState_ = 0;
    std::int64_t loadWatchStart_ = 0;
    int reloadCount_ = 0;
    int downloadCount_ = 0;
    std::int64_t showWebTick_ = 0;
    bool timerEnabled_ = false;
    bool waitLogged_ = false;
};

} // namespace quorvane
