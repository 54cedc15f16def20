#include "platform/stop_signals.h"

#include <atomic>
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

std::atomic<std::function<void()>*> current{nullptr};

BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    if (std::function<void()>* onStop = current.load()) (*onStop)();
    return TRUE;
}

}  // namespace

struct StopSignals::State {
    std::function<void()> onStop;
};

StopSignals::StopSignals(std::function<void()> onStop) : state_(std::make_unique<State>()) {
    state_->onStop = std::move(onStop);
    current = &state_->onStop;
    SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);
}

StopSignals::~StopSignals() {
    SetConsoleCtrlHandler(&OnConsoleEvent, FALSE);
    current = nullptr;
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
