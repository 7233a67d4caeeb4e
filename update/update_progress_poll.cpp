/*
 * Turns one snapshot of the update worker into the window actions for a single tick. The state
 * first picks the label, bar and question; a second pass then decides between placing the window,
 * waiting for the next tick and closing. It keeps nothing between calls, so whatever must last,
 * such as the bar's maximum, comes in through the view.
 */
#include "update/update_progress_poll.h"

#include "base/message_texts.h"
#include "base/text_format.h"

#include <cstdint>

namespace quorvane {

UpdateProgressActions PollUpdateProgress(const UpdateProgressView& view) {
    const MessageTexts& t = Texts();
    const UpdateSnapshot& w = view.worker;
    UpdateProgressActions a;
    if (!w.started) {
        a.label = t.msgChecking;
        return a;
    }
    // Starts from the bar's present maximum, so the states after the download can fill the bar
    // without knowing the size.
    int barMax = view.barMaximum;
    switch (w.state) {
    case kUpdateCreated:
        a.label = t.msgUpdateStarting;
        break;
    case kUpdateFetchingManifest:
        a.label = t.msgFetchingVersion;
        break;
    case kUpdateCurrent:
        a.label = t.msgAlreadyLatest;
        if (view.loginExists)
            a.loginVersionLabel = "ver:" + view.launcherVersion;
        break;
    case kUpdateDownloading: {
        a.label = t.msgDownloading;
        // The bar takes the low 32 bits of the size; before the size is known (-1) it
        // refuses a maximum below its minimum and the rest of the tick is skipped.
        std::int32_t max = static_cast<std::int32_t>(static_cast<std::uint32_t>(w.workMax & 0xFFFFFFFF));
        if (max < 0)
            return a;
        barMax = max;
        a.barMaximum = max;
        // The position is capped at the maximum: with a size of 1000, a position of 1200 shows as
        // 1000.
        a.barPosition = w.workPos < max ? static_cast<int>(w.workPos) : max;
        break;
    }
    case kUpdateDownloaded:
        a.barPosition = barMax;
        a.label = t.msgDownloaded;
        break;
    case kUpdateSaved:
        a.barPosition = barMax;
        a.label = t.msgUpdated;
        break;
    case kUpdateAskRunNew:
    case kUpdateAskApplyNow: {
        bool runNew = w.state == kUpdateAskRunNew;
        a.barPosition = barMax;
        // Stops the ticks so that the same question is not raised again while it is open. These
        // states also reach the closing branch below.
        a.stopTimer = true;
        a.showAndDisableLogin = !view.windowVisible;
        a.label = runNew ? t.msgUpdatedRunNew : t.msgUpdatedRunNew2;
        a.question =
            runNew ? UpdateProgressQuestion::kRunNewVersion : UpdateProgressQuestion::kApplyDownloadNow;
        a.questionText =
            FormatText(runNew ? t.msgUpdatedRunNewFormat : t.msgApplyDownloadedFormat, {view.titleFormat});
        a.questionCaption = runNew ? t.msgUpdatedRunNewCaption : t.msgApplyDownloadedCaption;
        break;
    }
    case kUpdateRestarting:
        a.barPosition = barMax;
        a.stopTimer = true;
        break;
    case kUpdateFailed:
        a.label = w.statusText;
        break;
    default:
        // A state without its own row shows its number after the text, and closes the window like
        // the other final ones.
        a.label = w.statusText + ":" + std::to_string(w.state);
        break;
    }
    if (w.staleListingNotice && w.state < 0) {
        a.notice = t.msgUpdateListingStale;
        a.noticeCaption = t.msgUpdateListingStaleCaption;
    }

    bool downloading =
        w.state == kUpdateDownloading || w.state == kUpdateDownloaded || w.state == kUpdateSaved;
    // Without a login window there is nothing to centre on, so the window stays where it is.
    if (downloading) {
        a.showAndDisableLogin = !view.windowVisible;
        if (!view.loginExists)
            return a;
        Point at;
        // Dividing by 2.0 keeps the half for the rounding: a login window at left 100, 800 wide,
        // and an own width of 347 give 226.5, rounded to the even 226, so x is 326.
        at.x = view.login.left + static_cast<int>(RoundHalfEven((view.login.width - view.ownWidth) / 2.0));
        at.y = view.login.top + static_cast<int>(RoundHalfEven((view.login.height - view.ownHeight) / 2.0));
        a.moveTo = at;
    } else if (w.state != kUpdateCreated && w.state != kUpdateFetchingManifest) {
        a.stopTimer = true;
        a.close = true;
    }
    return a;
}

} // namespace quorvane
