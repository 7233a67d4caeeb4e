#include "update/update_progress_poll.h"

#include "base/message_texts.h"
#include "base/text_format.h"

#include <cstdint>

namespace quorvane {

UpdateProgressActions PollUpdateProgress(const UpdateProgressView& view) {
    const MessageTexts& t = Texts();
    const UpdateSnapshot& w = view.worker;
    UpdateProgressActions a;
    if (!w.Started) {
        a.label = t.MsgChecking;
        return a;
    }
    int barMax = view.barMaximum;
    switch (w.State) {
    case kUpdateCreated:
        a.label = t.MsgUpdateStarting;
        break;
    case kUpdateFetchingManifest:
        a.label = t.MsgFetchingVersion;
        break;
    case kUpdateCurrent:
        a.label = t.MsgAlreadyLatest;
        if (view.loginExists)
            a.loginVersionLabel = "ver:" + view.launcherVersion;
        break;
    case kUpdateDownloading: {
        a.label = t.MsgDownloading;
        // The bar takes the low 32 bits of the size; before the size is known (-1) it
        // refuses a maximum below its minimum and the rest of the tick is skipped.
        std::int32_t max = static_cast<std::int32_t>(static_cast<std::uint32_t>(w.WorkMax & 0xFFFFFFFF));
        if (max < 0)
            return a;
        barMax = max;
        a.barMaximum = max;
        a.barPosition = w.WorkPos < max ? static_cast<int>(w.WorkPos) : max;
        break;
    }
    case kUpdateDownloaded:
        a.barPosition = barMax;
        a.label = t.MsgDownloaded;
        break;
    case kUpdateSaved:
        a.barPosition = barMax;
        a.label = t.MsgUpdated;
        break;
    case kUpdateAskRunNew:
    case kUpdateAskApplyNow: {
        bool runNew = w.State == kUpdateAskRunNew;
        a.barPosition = barMax;
        a.stopTimer = true;
        a.showAndDisableLogin = !view.windowVisible;
        a.label = runNew ? t.MsgUpdatedRunNew : t.MsgUpdatedRunNew2;
        a.question =
            runNew ? UpdateProgressQuestion::RunNewVersion : UpdateProgressQuestion::ApplyDownloadNow;
        a.questionText =
            FormatText(runNew ? t.MsgUpdatedRunNewFormat : t.MsgApplyDownloadedFormat, {view.titleFormat});
        a.questionCaption = runNew ? t.MsgUpdatedRunNewCaption : t.MsgApplyDownloadedCaption;
        if (w.MustUpdate) {
            a.question = UpdateProgressQuestion::MustApplyNow;
            a.questionText = w.MustUpdateBelow.empty()
                                 ? FormatText(t.MsgUpdateRequiredCriticalFormat, {view.titleFormat})
                                 : FormatText(t.MsgUpdateRequiredMinimumFormat,
                                              {view.titleFormat, view.runningVersion, w.MustUpdateBelow});
            a.questionCaption = t.MsgApplyDownloadedCaption;
        }
        break;
    }
    case kUpdateRestarting:
        a.barPosition = barMax;
        a.stopTimer = true;
        break;
    case kUpdateFailed:
        a.label = w.StatusText;
        break;
    default:
        a.label = w.StatusText + ":" + std::to_string(w.State);
        break;
    }
    if (w.StaleListingNotice && w.State < 0) {
        a.notice = t.MsgUpdateListingStale;
        a.noticeCaption = t.MsgUpdateListingStaleCaption;
    }

    bool downloading =
        w.State == kUpdateDownloading || w.State == kUpdateDownloaded || w.State == kUpdateSaved;
    if (downloading) {
        a.showAndDisableLogin = !view.windowVisible;
        if (!view.loginExists)
            return a;
        Point at;
        at.x = view.login.left + static_cast<int>(RoundHalfEven((view.login.width - view.ownWidth) / 2.0));
        at.y = view.login.top + static_cast<int>(RoundHalfEven((view.login.height - view.ownHeight) / 2.0));
        a.moveTo = at;
    } else if (w.State != kUpdateCreated && w.State != kUpdateFetchingManifest) {
        a.stopTimer = true;
        a.close = true;
    }
    return a;
}

} // namespace quorvane
