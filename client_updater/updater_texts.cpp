#include "client_updater/updater_texts.h"

namespace quorvane::updater::texts {

std::string FoundNewVersionText(bool exeDiffers, bool swfDiffers) {
    std::string text = "发现服务器有新的版本";
    if (exeDiffers)
        text += " exe";
    if (swfDiffers)
        text += " swf";
    return text + ",启动下载";
}

std::string DownloadErrorText(const std::vector<std::string>& failedUrls) {
    std::string text = "更新主程序过程中出现错误，请重新尝试！\r\n原因：";
    for (const auto& url : failedUrls)
        text += url + "\r\n";
    return text;
}

std::string ExeMismatchLog(const std::string& localDigest, const std::string& remoteDigest) {
    return std::string(kExeMismatch) + " 本地exeSHA256:" + localDigest + "远程exeSHA256:" + remoteDigest;
}

std::string SwfMismatchLog(const std::string& localDigest, const std::string& remoteDigest) {
    return std::string(kSwfMismatch) + " 本地swfSHA256:" + localDigest + " 远程SwfSHA256:" + remoteDigest;
}

std::string TooLargeLog(const std::string& url, long long limitBytes) {
    return "下载内容超过上限:" + url + " > " + std::to_string(limitBytes);
}

} // namespace quorvane::updater::texts
