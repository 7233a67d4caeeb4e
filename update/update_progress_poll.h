#pragma once
// What one 500 ms tick of the update progress window does, decided from the worker's
// fields alone so every row of the state table can be checked without a window.
#include "base/geometry.h"
#include "update/update_worker.h"

#include <optional>
#include <string>

namespace quorvane {

struct UpdateProgressView {
    UpdateSnapshot worker;
    bool windowVisible = false;
    bool loginExists = false;
    Rect login;         // the login window's frame
    int ownWidth = 347; // this window's size
    int ownHeight = 90;
    int barMaximum = 100; // the bar's current maximum
    std::string launcherVersion;
    std::string titleFormat; // filled-in titleFormat for the questions
};

enum class UpdateProgressQuestion { kNone, kRunNewVersion, kApplyDownloadNow };

// Applied in member order: label, version label, bar, show, placement, question, notice, close.
struct UpdateProgressActions {
    std::optional<std::string> label;
    std::optional<std::string> loginVersionLabel;
    std::optional<int> barMaximum; // the minimum is set to 0 with it
    std::optional<int> barPosition;
    bool stopTimer = false;
    bool showAndDisableLogin = false;
    std::optional<Point> moveTo; // centred over the login window, raised to the top
    UpdateProgressQuestion question = UpdateProgressQuestion::kNone;
    std::string questionText;
    std::string questionCaption;
    // A notice with an OK button, shown before the window closes (a stale listing refused for days).
    std::optional<std::string> notice;
    std::string noticeCaption;
    // Final state handled: enable the login window, stop the timer, hide this window.
    bool close = false;
};

UpdateProgressActions PollUpdateProgress(const UpdateProgressView& view);

} // namespace quorvane
