#include "login/promotion_report.h"

#include "app/agentdef.h"
#include "app/diag_log.h"
#include "app/runtime_values.h"
#include "login/text_util.h"

#include <thread>

namespace quorvane {

HttpOptions ReportHttpOptions() {
    HttpOptions o;
    o.maxBodyBytes = 64 * 1024;
    o.totalTimeoutMs = 60000;
    return o;
}

TSendAdInfo::Input TSendAdInfo::FromProgram() {
    return Input{Profile().AdReportUrl, Runtime().MacAddress, Profile().UpdateLogPath, ReportHttpOptions()};
}

void TSendAdInfo::Run(const Input& in) {
    WriteLog(in.logPath, "sendad:" + in.adReportUrl + in.macAddress + ":");
    std::string answer;
    if (!TrimBlanks(in.adReportUrl).empty()) {
        HttpResult result = HttpGet(in.adReportUrl + in.macAddress, in.http);
        if (result.ok)
            answer = std::move(result.body);
    }
    WriteLog(in.logPath, "sendad:" + in.adReportUrl + ":" + answer);
}

void TSendAdInfo::Start(Input input, std::function<void()> onDone) {
    try {
        std::thread([input = std::move(input), onDone = std::move(onDone)] {
            try {
                Run(input);
            } catch (...) {
            }
            if (onDone)
                onDone();
        }).detach();
    } catch (...) {
        // No thread could be made: the report is skipped.
    }
}

} // namespace quorvane
