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
    return dialogs().askStyled(t.MsgConfirmExit, t.MsgConfirmExitCaption, DialogButtons::OkCancel,
                               DialogIcon::Question, style) == DialogResult::Ok;
}

void StartClientUpdater(const std::string& url) {
    const std::string privateDir = PrivateFilesDirectory();
    StartDetached(privateDir + Profile().UpdaterExeName, {url}, privateDir);
}

void OpenHosts() {
    shellOpener().OpenPath(kHostsFilePath);
}

std::string LinkAddress(LinkButton b, const BuildProfile& p) {
    switch (b) {
    case LinkButton::Bbs:
        return p.BbsUrl;
    case LinkButton::Recharge:
        return p.RechargeUrl;
    case LinkButton::Support:
        return p.SupportUrl;
    case LinkButton::MainSite:
        return p.MainSiteUrl;
    case LinkButton::Other:
        break;
    }
    return {};
}

void OpenLink(LinkButton b, const BuildProfile& p) {
    shellOpener().OpenUrl(LinkAddress(b, p));
}

} // namespace quorvane
