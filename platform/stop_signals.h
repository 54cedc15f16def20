// The requests to stop that a console program receives: SIGINT, SIGTERM and SIGHUP on Linux,
// Ctrl+C, Ctrl+Break and the console closing on Windows. While an object lives they no longer end
// the process; `onStop` runs instead, once per request, on a thread of the object's own (Linux) or
// of the system's (Windows), never inside a signal handler. A closing Windows console is held open
// until the object goes (a few seconds at most), so that the program can stop in order. One object
// at a time; create it before other threads start, so that they inherit the blocked signals.
#pragma once

#include <functional>
#include <memory>

namespace Zarn::Platform {

class StopSignals {
public:
    explicit StopSignals(std::function<void()> onStop);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace Zarn::Platform
