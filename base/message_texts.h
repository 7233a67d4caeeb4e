#pragma once
// Every text the launcher shows to the user or sends to the debugger output.
#include <string>

namespace quorvane {

struct MessageTexts {
    std::string MsgAutoUpdate = "自动更新";
    std::string MsgCheckUpdate = "检查更新";
    std::string MsgUpdateStarting = "正在启动检查更新";
    std::string MsgFetchingVersion = "正在获取最新版信息";
    std::string MsgAlreadyLatest = "已经是最新版,不需要更新";
    std::string MsgDownloading = "正在下载最新版";
    std::string MsgDownloaded = "最新版下载成功";
    std::string MsgUpdated = "最新版更新成功";
    std::string MsgUpdatedRunNew = "最新版更新成功,是否需要运行新版本？";
    std::string MsgUpdatedRunNewFormat = "《%s》极速登录器更新完成，是否运行新版登陆器？";
    std::string MsgUpdatedRunNewCaption = "提示";
    std::string MsgUpdatedRunNew2 = "最新版更新成功,是否需要运行新版本？";
    std::string MsgApplyDownloadedFormat =
        "新版《%s》极速登录器已经下载完成，还没更新，是否要现在更新成新版登录器？";
    std::string MsgApplyDownloadedCaption = "提示";
    std::string MsgChecking = "正在检查更新";
    // Told once when the update check has refused a stale version listing (run out, or dated
    // ahead of this computer's clock) for days: updates may be withheld, or the clock is wrong.
    std::string MsgUpdateListingStale = "无法确认登录器是否为最新版本：更新服务器的版本信息已过期或日期异常。"
                                        "请检查电脑的日期和时间是否正确，若正确请联系客服。";
    std::string MsgUpdateListingStaleCaption = "提示";
    // The update question that cannot be declined, with why: a critical release, or a version
    // the operator no longer supports (this version, then the lowest one supported).
    std::string MsgUpdateRequiredCriticalFormat =
        "《%s》极速登录器有一个重要更新，必须更新后才能继续使用。点击确定立即更新。";
    std::string MsgUpdateRequiredMinimumFormat =
        "《%s》极速登录器 %s 版已停止支持（最低版本 %s），必须更新后才能继续使用。点击确定立即更新。";
    std::string MsgClearIeOption = "清理浏览器缓存";
    std::string MsgClearFlashOption = "清理FLASH缓存";
    std::string MsgClearWarning =
        "该操作会删除缓存中所有的文件和状态，是否继续\r清理缓存？\r若继续，在输入框中输入\"YES\":";
    std::string MsgClearCaption = "清理缓存";
    std::string MsgClearIeLog = "清理浏览器缓存";
    std::string MsgClearIeApiError = "API清理浏览器缓存(error):";
    std::string MsgClearIeApi = "API清理浏览器缓存:";
    std::string MsgClearFlashLog = "清理flash缓存";
    std::string MsgClearDnsLog = "清理dns缓存";
    std::string MsgConfirmExit = "正在游戏中，是否确认退出游戏《星砂录》？";
    std::string MsgConfirmExitCaption = "提示";
    std::string MsgZoneTitleFormat = "%s[%s区]";
    std::string MsgPageLoaded = "网页加载完毕！";
    std::string MenuReload = "刷新";
    std::string MenuShowHide = "隐藏/显示";
    std::string MenuClearCache = "清理缓存";
    std::string MenuOpenHosts = "打开HOSTS";
    std::string MenuExit = " 退出";
    std::string MenuResetWindow = "重置窗口";
    std::string MenuStartGame = "启动游戏";
    std::string MenuStopAnimation = "停止动画";
    std::string MenuHotKeyF9 = "快捷键F9";
    std::string MsgFlashTooOld = "您安装的flash版本过低,点击确定下载新版flash安装文件,点击取消可以继续游戏,"
                                 "但是游戏中无法使用右键!!您当前flash版本为:%s(%s)";
    std::string MsgFlashTooOldCaption = "提示";
};

// The program's one table.
const MessageTexts& Texts();

} // namespace quorvane
