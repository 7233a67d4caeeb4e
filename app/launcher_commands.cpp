#include "app/launcher_commands.h"

#include "base/message_texts.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/shell_open.h"

namespace quorvane {

bool PersonConfirmsQuit() {
    const MessageTexts& t = Texts();
    DialogStyle style;
    style.negativeIsDefault = true;
    return GetDialogs().AskStyled(t.msgConfirmExit, t.msgConfirmExitCaption, DialogButtons::kOkCancel,
                                  DialogIcon::kQuestion, style) == DialogResult::kOk;
}

void StartClientUpdater(const std::string& url) {
    const std::string privateDir = PrivateFilesDirectory();
    StartDetached(privateDir + Profile().updaterExeName, {url}, privateDir);
}

void OpenHosts() {
    GetShellOpener().OpenPath(kHostsFilePath);
}

std::string LinkAddress(LinkButton b, const BuildProfile& p) {
    switch (b) {
    case LinkButton::kBbs:
        return p.bbsUrl;
    case LinkButton::kRecharge:
        return p.rechargeUrl;
    case LinkButton::kSupport:
        return p.supportUrl;
    case LinkButton::kMainSite:
        return p.mainSiteUrl;
    case LinkButton::kOther:
        break;
    }
    return {};
}

void OpenLink(LinkButton b, const BuildProfile& p) {
    GetShellOpener().OpenUrl(LinkAddress(b, p));
}

} // namespace quorvane
