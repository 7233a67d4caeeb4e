#pragma once
// Who listens on a port of 127.0.0.1: before the launcher hands its pages the address of a
// local server (and the secret that goes with it), it makes sure the server there is the
// process it started, not another user's or another program's that took the port first.

namespace quorvane {

enum class PortHolder {
    kProcess,        // the process asked about
    kNotListening,   // nobody listens there (yet)
    kAnotherProcess, // a process of our user, but not the one asked about
    kAnotherUser,    // a process of another user
};

// Who holds the listening socket on 127.0.0.1:`port`, compared with process `pid`.
PortHolder LoopbackPortHolder(int port, long pid);

} // namespace quorvane
