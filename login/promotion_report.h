#pragma once
// The promotion report: once per start the launcher tells the operator's address that it
// runs, with the machine's adapter addresses appended, and logs the answer.
#include "platform/http_client.h"

#include <functional>
#include <string>

namespace quorvane {

class PromotionReport {
public:
    struct Input {
        std::string adReportUrl;
        std::string macAddress;
        std::string logPath;
        HttpOptions http;
    };

    // The report's inputs from the build profile and the run-time values, with the
    // HTTP limits the launcher uses for it.
    static Input FromProgram();

    // Runs the report on a detached thread that ends by itself; `onDone` (optional) is
    // called on that thread at its very end.
    static void Start(Input input, std::function<void()> onDone = {});

    // The report itself, on the calling thread: two log lines whatever happens.
    static void Run(const Input& input);
};

// HTTP limits for the report: the answer only goes into the log, so it is kept small.
HttpOptions ReportHttpOptions();

} // namespace quorvane
