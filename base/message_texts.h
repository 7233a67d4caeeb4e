#pragma once
// Every text the launcher shows to the user or sends to the debugger output.
#include <string>

namespace quorvane {

struct MessageTexts {
    std::string msgAutoUpdate = "自动更新";
    std::string msgCheckUpdate = "检查更新";
    std::string msgUpdateStarting = "正在启动检查更新";
    std::string msgFetchingVersion = "正在获取最新版信息";
    std::string msgAlreadyLatest = "已经是最新版,不需要更新";
    std::string msgDownloading = "正在下载最新版";
    std::string msgDownloaded = "最新版下载成功";
    std::string msgUpdated = "最新版更新成功";
    std::string msgUpdatedRunNew = "最新版更新成功,是否需要运行新版本？";
    std::string msgUpdatedRunNewFormat = "《%s》极速登录器更新完成，是否运行新版登陆器？";
    std::string msgUpdatedRunNewCaption = "提示";
    std::string msgUpdatedRunNew2 = "最新版更新成功,是否需要运行新版本？";
    std::string msgApplyDownloadedFormat =
        "新版《%s》极速登录器已经下载完成，还没更新，是否要现在更新成新版登录器？";
    std::string msgApplyDownloadedCaption = "提示";
    std::string msgChecking = "正在检查更新";
    // Told once when the update check has refused a stale version listing (run out, or dated
    // ahead of this computer's clock) for days: updates may be withheld, or the clock is wrong.
    std::string msgUpdateListingStale = "无法确认登录器是否为最新版本：更新服务器的版本信息已过期或日期异常。"
                                        "请检查电脑的日期和时间是否正确，若正确请联系客服。";
    std::string msgUpdateListingStaleCaption = "提示";
    std::string msgClearIeOption = "清理浏览器缓存";
    std::string msgClearFlashOption = "清理FLASH缓存";
    std::string msgClearWarning =
        "该操作会删除缓存中所有的文件和状态，是否继续\r清理缓存？\r若继续，在输入框中输入\"YES\":";
    std::string msgClearCaption = "清理缓存";
    std::string msgClearIeLog = "清理浏览器缓存";
    std::string msgClearIeApiError = "API清理浏览器缓存(error):";
    std::string msgClearIeApi = "API清理浏览器缓存:";
    std::string msgClearFlashLog = "清理flash缓存";
    std::string msgClearDnsLog = "清理dns缓存";
    std::string msgConfirmExit = "正在游戏中，是否确认退出游戏《星砂录》？";
    std::string msgConfirmExitCaption = "提示";
    std::string msgZoneTitleFormat = "%s[%s区]";
    std::string msgPageLoaded = "网页加载完毕！";
    std::string menuReload = "刷新";
    std::string menuShowHide = "隐藏/显示";
    std::string menuClearCache = "清理缓存";
    std::string menuOpenHosts = "打开HOSTS";
    std::string menuExit = " 退出";
    std::string menuResetWindow = "重置窗口";
    std::string menuStartGame = "启动游戏";
    std::string menuStopAnimation = "停止动画";
    std::string menuHotKeyF9 = "快捷键F9";
    std::string msgFlashTooOld = "您安装的flash版本过低,点击确定下载新版flash安装文件,点击取消可以继续游戏,"
                                 "但是游戏中无法使用右键!!您当前flash版本为:%s(%s)";
    std::string msgFlashTooOldCaption = "提示";
};

// The program's one table.
const MessageTexts& Texts();

} // namespace quorvane
