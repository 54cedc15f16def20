#include "platform/stop_signals.h"

#include <atomic>
#include <mutex>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <signal.h>

#include <thread>
#endif

namespace Zarn::Platform {

#ifdef _WIN32
namespace {

// The handler runs on a thread of the system's: the lock keeps the object's destructor from
// freeing `onStop` while it is being called.
std::mutex handlerLock;
std::function<void()>* current = nullptr;
// Set when the object goes, which is when the program has finished stopping; never closed, so a
// handler still waiting on it never waits on a handle that is gone.
HANDLE stopped = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    {
        std::lock_guard lock(handlerLock);
        if (current != nullptr) (*current)();
    }
    // The system ends the process as soon as the handler of a closing console returns: wait, within
    // the few seconds it grants, for the program to stop in order (its lockfile removed, the plugin
    // shut down).
    if (event == CTRL_CLOSE_EVENT && stopped != nullptr) WaitForSingleObject(stopped, 4500);
    return TRUE;
}

}  // namespace

struct StopSignals::State {
    std::function<void()> onStop;
};

StopSignals::StopSignals(std::function<void()> onStop) : state_(std::make_unique<State>()) {
    state_->onStop = std::move(onStop);
    {
        std::lock_guard lock(handlerLock);
        current = &state_->onStop;
        if (stopped == nullptr) stopped = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        if (stopped != nullptr) ResetEvent(stopped);
    }
    SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);
}

StopSignals::~StopSignals() {
    SetConsoleCtrlHandler(&OnConsoleEvent, FALSE);
    std::lock_guard lock(handlerLock);
    current = nullptr;
    if (stopped != nullptr) SetEvent(stopped);
}
#else
// The signals are blocked and taken by sigwait on a thread of their own, so that stopping runs as
// ordinary code; SIGUSR2 is how the destructor ends that thread.
struct StopSignals::State {
    sigset_t set{};
    sigset_t previous{};
    std::atomic<bool> ending{false};
    std::thread thread;
};

StopSignals::StopSignals(std::function<void()> onStop) : state_(std::make_unique<State>()) {
    State& state = *state_;
    sigemptyset(&state.set);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR2}) sigaddset(&state.set, signal);
    pthread_sigmask(SIG_BLOCK, &state.set, &state.previous);
    state.thread = std::thread([&state, onStop = std::move(onStop)] {
        for (;;) {
            int signal = 0;
            if (sigwait(&state.set, &signal) != 0) continue;
            if (signal != SIGUSR2) {
                onStop();
            } else if (state.ending) {
                return;
            }
        }
    });
}

StopSignals::~StopSignals() {
    state_->ending = true;
    pthread_kill(state_->thread.native_handle(), SIGUSR2);
    state_->thread.join();
    pthread_sigmask(SIG_SETMASK, &state_->previous, nullptr);
}
#endif

}  // namespace Zarn::Platform
