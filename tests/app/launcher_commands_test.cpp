#include "app/launcher_commands.h"
#include "platform/dialogs.h"
#include "platform/shell_open.h"
#include "support/answering_dialogs.h"

#include <gtest/gtest.h>
#include <vector>

namespace quorvane {
namespace {

TEST(ConfirmExitQuestion, OkTerminatesCancelKeepsEverything) {
    for (DialogResult a : {DialogResult::kOk, DialogResult::kCancel}) {
        test::AnsweringDialogs ans(a);
        SetDialogs(&ans);
        const bool quits = PersonConfirmsQuit();
        // Uninstalled before the ASSERT, which returns from the test on failure and would
        // otherwise leave the global pointing at a destroyed local.
        SetDialogs(nullptr);
        ASSERT_EQ(ans.asked.size(), 1u);
        EXPECT_EQ(ans.asked[0].text, "正在游戏中，是否确认退出游戏《星砂录》？");
        EXPECT_EQ(ans.asked[0].caption, "提示");
        EXPECT_EQ(ans.asked[0].buttons, DialogButtons::kOkCancel);
        EXPECT_EQ(ans.asked[0].icon, DialogIcon::kQuestion);
        // The negative button is the default, so pressing Enter by reflex does not end a running
        // game.
        EXPECT_TRUE(ans.asked[0].style.negativeIsDefault);
        EXPECT_EQ(quits, a == DialogResult::kOk);
    }
}

// The prefix keeps URLs and paths apart in one list, which also preserves the order of calls.
class Recorder : public ShellOpener {
public:
    std::vector<std::string> opened;
    bool OpenUrl(const std::string& url) override {
        opened.push_back("url:" + url);
        return true;
    }
    bool OpenPath(const std::string& path) override {
        opened.push_back("path:" + path);
        return true;
    }
};

TEST(Links, EachButtonOpensItsAddressAndHostsOpensTheFile) {
    BuildProfile p = MakeProfile("c:1", "portal:2");
    p.bbsUrl = "http://bbs";
    p.rechargeUrl = "http://pay";
    p.supportUrl = "";
    p.mainSiteUrl = "http://main";
    Recorder rec;
    SetShellOpener(&rec);
    for (LinkButton b : {LinkButton::kBbs, LinkButton::kRecharge, LinkButton::kSupport, LinkButton::kMainSite,
                         LinkButton::kOther})
        OpenLink(b, p);
    OpenHosts();
    SetShellOpener(nullptr);
    // An empty support address and the unmapped kOther still reach the opener, both as an empty
    // URL.
    EXPECT_EQ(rec.opened, (std::vector<std::string>{"url:http://bbs", "url:http://pay",
                                                    "url:", "url:http://main", "url:", "path:/etc/hosts"}));
}

} // namespace
} // namespace quorvane
