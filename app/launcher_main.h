#pragma once

namespace quorvane {

// The program: start-up, the message loop and shutdown. Returns the process exit code.
int RunLauncher(int argc, char** argv);

} // namespace quorvane
