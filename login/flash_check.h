#pragma once
// The Flash player check: a hidden browser loads the content server's check page, which
// navigates to a download address when the installed player is too old. Every navigation
// of that browser goes through FlashCheckBeforeNavigate.
#include <functional>
#include <string>
#include <string_view>

namespace quorvane {

struct FlashCheckSettings {
    std::string checkPage;      // a navigation to an address containing it proceeds
    std::string promptTemplate; // two "%s": the player version and its long form
    std::string promptCaption;
    std::string logPath;
    // Rearranges the login windows' stacking order; called before the prompt and after it.
    std::function<void()> placeLoginWindows;
    // Told true while the prompt is up and false once it is gone (the login window's
    // `MessageBoxUp`, which keeps placing from taking the focus off the box).
    std::function<void(bool up)> messageBoxUp;

    // From the build profile, the message texts and the log path; no stacking hook.
    static FlashCheckSettings FromProgram();
};

// The check page's address with the operator's name: flashCheckUrl + "?agent=" + agentName.
std::string FlashCheckStartUrl();

// Empty addresses and those containing `checkPage` (case-sensitive) belong to the check.
bool IsFlashCheckAddress(std::string_view url, std::string_view checkPage);

// The prompt: the template filled with "fls_v" and "fls_rv" of `url`, every "%20" of the
// latter (any letter case) turned into a blank.
std::string FlashPromptText(std::string_view promptTemplate, std::string_view url);

// Only http and https addresses are handed to the desktop's browser.
bool IsWebAddress(std::string_view url);

// The decision for one navigation of the check browser: logs the address and returns
// true when the navigation must be cancelled (and offered as a download).
bool FlashCheckCancels(const std::string& url, const FlashCheckSettings& settings);

// The offer for a cancelled navigation: the prompt through the Dialogs interface with
// `messageBoxUp` told meanwhile and the login windows rearranged before and after; on OK
// the address is opened in the default browser. Failures propagate after the clean-up.
void OfferFlashDownload(const std::string& url, const FlashCheckSettings& settings);

// Both steps at once, for callers that may show a dialog right away.
bool FlashCheckBeforeNavigate(const std::string& url, const FlashCheckSettings& settings);

} // namespace quorvane
