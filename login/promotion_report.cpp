#include "login/promotion_report.h"

#include "base/build_profile.h"
#include "base/diag_log.h"
#include "base/runtime_values.h"
#include "login/self_ending_thread.h"
#include "login/text_util.h"

#include <thread>

namespace quorvane {

HttpOptions ReportHttpOptions() {
    HttpOptions o;
    o.maxBodyBytes = 64 * 1024;
    o.totalTimeoutMs = 60000;
    return o;
}

PromotionReport::Input PromotionReport::FromProgram() {
    return Input{Profile().adReportUrl, Runtime().macAddress, Profile().updateLogPath, ReportHttpOptions()};
}

void PromotionReport::Run(const Input& in) {
    WriteLog(in.logPath, "sendad:" + in.adReportUrl + in.macAddress + ":");
    std::string answer;
    if (!TrimBlanks(in.adReportUrl).empty()) {
        // A failed request leaves the answer empty, so the second log line then ends in its colon.
        HttpResult result = HttpGet(in.adReportUrl + in.macAddress, in.http);
        if (result.ok)
            answer = std::move(result.body);
    }
    WriteLog(in.logPath, "sendad:" + in.adReportUrl + ":" + answer);
}

void PromotionReport::Start(Input input, std::function<void()> onDone) {
    // Without a thread the report is skipped.
    StartSelfEndingThread([input = std::move(input)] { Run(input); }, std::move(onDone));
}

} // namespace quorvane
