#pragma once

#include <string>
#include <vector>

// Every text the updater shows or writes to its log. They are part of what operators and support staff
// read in screenshots and debug.txt files, so they never change wording.
namespace quorvane::updater::texts {

inline constexpr const char* kWindowTitle = "更新工具";
inline constexpr const char* kDefaultGameName = "游戏";

inline constexpr const char* kStarting = "启动更新程序,若等待时间过长，请确认关闭了所有客户端。";
inline constexpr const char* kNoPlatformArgument = "启动失败：平台参数为空";
inline constexpr const char* kStartException = "启动出现异常";
inline constexpr const char* kPlatformLoadError = "启动失败：加载平台数据错误";
inline constexpr const char* kBadPlatformParams = "启动失败。原因：错误的平台参数";

inline constexpr const char* kPrepareCheck = "准备校验更新，请确认关闭了所有客户端。";
inline constexpr const char* kVersionFileError = "准备校验更新失败。原因：版本文件下载错误";
inline constexpr const char* kVersionFileSignatureError = "准备校验更新失败。原因：版本文件签名无效";
// A signed version file that is older than one accepted before, or not for this client version.
inline constexpr const char* kVersionFileOutdatedError =
    "准备校验更新失败。原因：版本文件已过时或不属于此版本";
// A signed version file that has run out, is dated ahead of this computer's clock, or carries no
// valid-until: the installed client starts without an update. Shown when no client is installed,
// and once (beside the started client) when such files have been refused for days.
inline constexpr const char* kVersionFileStaleError =
    "准备校验更新失败。原因：版本文件已过期或日期异常，请检查电脑的日期和时间";
inline constexpr const char* kVersionFileStaleNotice =
    "无法确认客户端是否为最新版本：版本文件已过期或日期异常。已启动现有客户端。"
    "请检查电脑的日期和时间是否正确，若正确请联系客服。";
// The release listing holds the update back (halted, refused, unreadable) and no client is installed.
inline constexpr const char* kReleaseHeldBackError = "准备校验更新失败。原因：新版本暂停发布，请稍后再试";
inline constexpr const char* kBeginCheck = "开始校验更新，请确认关闭了所有客户端。";
inline constexpr const char* kLocalFileError = "获取本地文件错误，是否有未关闭的游戏正在运行.";
inline constexpr const char* kVersionMatch = "版本匹配，启动游戏";
inline constexpr const char* kSkipUpdate = "跳过更新，启动游戏";

inline constexpr const char* kDownloaded = "下载完毕，校验文件";
inline constexpr const char* kExeMismatch = "更新文件 EXE 验证不匹配";
inline constexpr const char* kSwfMismatch = "更新文件 SWF 验证不匹配";
inline constexpr const char* kExeVerifyException = "EXE 验证异常";
inline constexpr const char* kSwfVerifyException = "SWF 验证异常";
inline constexpr const char* kVerifyFailedTitle = "更新文件验证错误,请再次尝试更新!";

inline constexpr const char* kStartingClient = "正在启动客户端...";
inline constexpr const char* kMissingPlatformParams = "错误的平台参数!";
inline constexpr const char* kClientStartFailed = "启动客户端失败：";

inline constexpr const char* kLogStartAddress = "启动参数构造后:";
inline constexpr const char* kLogPlatformData = "平台参数数据:";
inline constexpr const char* kLogBadDataStr = "错误的平台参数.dataStr:";
inline constexpr const char* kLogBadTempStr = "错误的平台参数.tempStr:";
inline constexpr const char* kLogFoundNewVersion = "发现服务器有新的版本,启动下载";
inline constexpr const char* kLogStartClient = "启动客户端程序";
inline constexpr const char* kLogStartArguments = "启动参数:";
inline constexpr const char* kLogSignatureRefused = "版本文件签名校验失败:";
inline constexpr const char* kLogVersionFileRefused = "版本文件被拒绝:";
inline constexpr const char* kLogStaleNoticeShown = "版本文件多日被拒绝,已提示用户";
inline constexpr const char* kLogUnsigned = "更新未签名:本程序没有更新公钥,版本文件不做签名校验";

// Log line for an answer larger than its download may be: "下载内容超过上限:" + address + " > " + limit.
std::string TooLargeLog(const std::string& url, long long limitBytes);

// "发现服务器有新的版本" + " exe" / " swf" for each file that differs + ",启动下载".
std::string FoundNewVersionText(bool exeDiffers, bool swfDiffers);

// The text shown (and logged) when downloads failed: one line per failed address, CR LF after each.
std::string DownloadErrorText(const std::vector<std::string>& failedUrls);

// Log lines for a downloaded file whose digest does not match the version file.
std::string ExeMismatchLog(const std::string& localDigest, const std::string& remoteDigest);
std::string SwfMismatchLog(const std::string& localDigest, const std::string& remoteDigest);

} // namespace quorvane::updater::texts
