#include "login/flash_check.h"

#include "base/ascii_case.h"
#include "base/build_profile.h"
#include "base/diag_log.h"
#include "base/failure_log.h"
#include "base/message_texts.h"
#include "base/query_string.h"
#include "base/runtime_values.h"
#include "base/text_format.h"
#include "login/text_util.h"
#include "platform/dialogs.h"
#include "platform/shell_open.h"

namespace quorvane {
namespace {

// Clears `MessageBoxUp` and rearranges the login windows on every way out of the prompt.
class PromptScope {
public:
    explicit PromptScope(const FlashCheckSettings& s) : settings_(s) { Tell(true); }
    // The flag goes down before the windows are placed. An exception leaving a destructor would
    // end the program, so a failed placing is only logged.
    ~PromptScope() {
        Tell(false);
        try {
            if (settings_.placeLoginWindows)
                settings_.placeLoginWindows();
        } catch (...) {
            LogCurrentFailure("placing the login windows after the Flash prompt");
        }
    }
    PromptScope(const PromptScope&) = delete;
    PromptScope& operator=(const PromptScope&) = delete;

private:
    void Tell(bool up) const {
        if (settings_.messageBoxUp)
            settings_.messageBoxUp(up);
    }
    // Held by reference: the settings must outlive the scope.
    const FlashCheckSettings& settings_;
};

} // namespace

FlashCheckSettings FlashCheckSettings::FromProgram() {
    FlashCheckSettings s;
    s.checkPage = Profile().flashCheckPage;
    s.promptTemplate = Texts().msgFlashTooOld;
    s.promptCaption = Texts().msgFlashTooOldCaption;
    s.logPath = Profile().updateLogPath;
    return s;
}

std::string FlashCheckStartUrl() {
    return Profile().flashCheckUrl + "?agent=" + Profile().agentName;
}

bool IsFlashCheckAddress(std::string_view url, std::string_view checkPage) {
    // An empty checkPage is found in every address, so then nothing is cancelled.
    return url.empty() || url.find(checkPage) != std::string_view::npos;
}

std::string FlashPromptText(std::string_view promptTemplate, std::string_view url) {
    std::string version = GetParam(url, "fls_v");
    std::string longForm = ReplaceAllNoCase(GetParam(url, "fls_rv"), "%20", " ");
    return FormatText(promptTemplate, {version, longForm});
}

bool IsWebAddress(std::string_view url) {
    std::size_t colon = url.find(':');
    if (colon == std::string_view::npos)
        return false;
    std::string_view scheme = url.substr(0, colon);
    return (EqualsNoCase(scheme, "http") || EqualsNoCase(scheme, "https")) &&
           url.substr(colon).starts_with("://");
}

bool FlashCheckCancels(const std::string& url, const FlashCheckSettings& settings) {
    WriteLog(settings.logPath, FormatText("checkflashver url:%s", {url}));
    return !IsFlashCheckAddress(url, settings.checkPage);
}

void OfferFlashDownload(const std::string& url, const FlashCheckSettings& settings) {
    std::string text = FlashPromptText(settings.promptTemplate, url);
    PromptScope scope(settings);
    if (settings.promptTemplate.empty())
        return;
    if (settings.placeLoginWindows)
        settings.placeLoginWindows();
    DialogStyle style;
    style.negativeIsDefault = true;
    style.stayOnTop = true;
    DialogResult answer = GetDialogs().AskStyled(text, settings.promptCaption, DialogButtons::kOkCancel,
                                                 DialogIcon::kQuestion, style);
    if (answer != DialogResult::kOk)
        return;
    // The page chooses the address; only a web address goes to the desktop, never a
    // file, program or other handler.
    if (IsWebAddress(url))
        GetShellOpener().OpenUrl(url);
    else
        WriteLog(settings.logPath, FormatText("checkflashver not opened:%s", {url}));
}

bool FlashCheckBeforeNavigate(const std::string& url, const FlashCheckSettings& settings) {
    if (!FlashCheckCancels(url, settings))
        return false;
    OfferFlashDownload(url, settings);
    // True whatever the user answered: the check browser itself does not go on to the download
    // address.
    return true;
}

} // namespace quorvane
