#pragma once

#include <QString>

namespace quorvane::updater {

// The updater's own trace, "debug.txt" in its application directory. Each line: local date and time,
// " -- ", the text, CR LF; UTF-8. Writing never fails towards the caller.
class UpdaterLog {
public:
    explicit UpdaterLog(QString appDir);

    static constexpr const char* kLogFileName = "debug.txt";

    // Moves the previous run's log to the trash so that each run starts a fresh file.
    void ClearLog() const;
    void Log(const QString& text) const;
    QString Path() const;

private:
    QString appDir_;
};

} // namespace quorvane::updater
