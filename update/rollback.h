#pragma once
// The way back from an update: the replace script keeps the program it replaced as
// "<program>.previous". An update whose first run never gets as far as the login page
// is undone at the next start.
#include <string>

namespace quorvane {

std::string PreviousProgramPath(const std::string& program);

// Puts "<program>.previous" in the program's place with one rename (it is then gone).
// Logs the outcome; false when there is nothing to go back to or the rename fails.
bool RollBackProgram(const std::string& program);

// Recorded in the update state file just before the replace script starts.
void MarkFirstRunPending();

// At start, after LoadUpdateState: a first run that is pending begins now; one that began
// in an earlier run and never reached the login page rolls `program` back (true: the
// caller should start the restored program instead of going on).
bool RollBackFailedFirstRun(const std::string& program);

// The login page is up ("timer check stop"): the new program works.
void MarkFirstRunHealthy();

} // namespace quorvane
