#include "app/launcher_commands.h"
#include "platform/dialogs.h"
#include "platform/shell_open.h"
#include "support/answering_dialogs.h"

#include <gtest/gtest.h>
#include <vector>

namespace quorvane {
namespace {

TEST(ConfirmExitQuestion, OkTerminatesCancelKeepsEverything) {
    for (DialogResult a : {DialogResult::Ok, DialogResult::Cancel}) {
        test::AnsweringDialogs ans(a);
        setDialogs(&ans);
        const bool quits = PersonConfirmsQuit();
        setDialogs(nullptr);
        ASSERT_EQ(ans.asked.size(), 1u);
        EXPECT_EQ(ans.asked[0].text, "正在游戏中，是否确认退出游戏《星砂录》？");
        EXPECT_EQ(ans.asked[0].caption, "提示");
        EXPECT_EQ(ans.asked[0].buttons, DialogButtons::OkCancel);
        EXPECT_EQ(ans.asked[0].icon, DialogIcon::Question);
        EXPECT_TRUE(ans.asked[0].style.negativeIsDefault);
        EXPECT_EQ(quits, a == DialogResult::Ok);
    }
}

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
    p.BbsUrl = "http://bbs";
    p.RechargeUrl = "http://pay";
    p.SupportUrl = "";
    p.MainSiteUrl = "http://main";
    Recorder rec;
    setShellOpener(&rec);
    for (LinkButton b : {LinkButton::Bbs, LinkButton::Recharge, LinkButton::Support, LinkButton::MainSite,
                         LinkButton::Other})
        OpenLink(b, p);
    OpenHosts();
    setShellOpener(nullptr);
    EXPECT_EQ(rec.opened, (std::vector<std::string>{"url:http://bbs", "url:http://pay",
                                                    "url:", "url:http://main", "url:", "path:/etc/hosts"}));
}

} // namespace
} // namespace quorvane
