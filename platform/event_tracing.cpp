/*
 * Registers event-tracing providers through EventRegister, EventWrite and EventUnregister, looked
 * up at run time, and writes thread-name events to them. Each provider lives on the heap so the
 * pointer handed to the system as callback context stays fixed. The system's enable callback flips
 * the provider's atomic flag, which writes check before doing any work. Registration replaces any
 * earlier set. The state holding the function pointers and providers is dropped on unregister and
 * leaked on abandon.
 */
#include "platform/event_tracing.h"

#ifdef _WIN32

#include <windows.h>

#include <evntprov.h>

#include <atomic>
#include <cstring>
#include <vector>

namespace Zarn::Platform {

namespace {

using EventRegisterFunction = ULONG(WINAPI*)(LPCGUID, PENABLECALLBACK, PVOID, PREGHANDLE);
using EventWriteFunction = ULONG(WINAPI*)(REGHANDLE, PCEVENT_DESCRIPTOR, ULONG, PEVENT_DATA_DESCRIPTOR);
using EventUnregisterFunction = ULONG(WINAPI*)(REGHANDLE);

struct Provider {
    REGHANDLE handle = 0;
    // Set by the system's callback, possibly on another thread, and read by writers, hence atomic.
    std::atomic<bool> enabled = false;
};

void NTAPI OnEnable(LPCGUID, ULONG isEnabled, UCHAR, ULONGLONG, ULONGLONG, PEVENT_FILTER_DESCRIPTOR,
                    PVOID context) {
    static_cast<Provider*>(context)->enabled = isEnabled != 0;
}

// Loaded once and pinned: never freed, whichever library asked for it, so that no unload frees it.
HMODULE PinnedAdvapi32() {
    static const HMODULE advapi = [] {
        HMODULE loaded = LoadLibraryW(L"Advapi32.dll");
        HMODULE pinned = nullptr;
        // Pinning keeps the module loaded until the process ends, whatever FreeLibrary calls
        // follow; the pinned handle itself is not needed.
        if (loaded != nullptr) GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, L"Advapi32.dll", &pinned);
        return loaded;
    }();
    return advapi;
}

template <typename Function>
Function Symbol(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

struct EventTracing::State {
    EventRegisterFunction eventRegister = nullptr;
    EventWriteFunction eventWrite = nullptr;
    EventUnregisterFunction eventUnregister = nullptr;
    std::vector<std::unique_ptr<Provider>> providers;
};

EventTracing::EventTracing() = default;

EventTracing::~EventTracing() { Unregister(); }

bool EventTracing::Register(std::span<const TraceProviderId> providers) {
    Unregister();
    HMODULE advapi = PinnedAdvapi32();
    if (advapi == nullptr) return false;
    auto state = std::make_unique<State>();
    state->eventRegister = Symbol<EventRegisterFunction>(advapi, "EventRegister");
    state->eventWrite = Symbol<EventWriteFunction>(advapi, "EventWrite");
    state->eventUnregister = Symbol<EventUnregisterFunction>(advapi, "EventUnregister");
    // A missing function leaves the object unregistered, with no state.
    if (!state->eventRegister || !state->eventWrite || !state->eventUnregister) return false;
    for (const TraceProviderId& id : providers) {
        GUID guid;
        // The identifier is copied byte for byte, so its layout must match a GUID's exactly.
        static_assert(sizeof guid == sizeof id);
        std::memcpy(&guid, &id, sizeof guid);
        auto provider = std::make_unique<Provider>();
        if (state->eventRegister(&guid, &OnEnable, provider.get(), &provider->handle) != ERROR_SUCCESS) {
            // A failed registration stays in the list with handle 0. Later indexes then still
            // match the caller's order, and Unregister skips it.
            provider->handle = 0;
        }
        state->providers.push_back(std::move(provider));
    }
    state_ = std::move(state);
    return true;
}

bool EventTracing::IsEnabled(std::size_t index) const {
    return state_ && index < state_->providers.size() && state_->providers[index]->enabled;
}

void EventTracing::WriteThreadName(std::size_t index, std::uintptr_t threadId, const char* name) {
    if (!IsEnabled(index) || name == nullptr) return;
    EVENT_DESCRIPTOR descriptor{};
    descriptor.Id = 1;
    descriptor.Level = 4;  // informational
    // The thread id is written as a 32-bit value.
    const ULONG id = static_cast<ULONG>(threadId);
    EVENT_DATA_DESCRIPTOR data[2];
    EventDataDescCreate(&data[0], &id, sizeof id);
    // The name's size includes its terminator, so the event carries a null-terminated string.
    EventDataDescCreate(&data[1], name, static_cast<ULONG>(std::strlen(name) + 1));
    state_->eventWrite(state_->providers[index]->handle, &descriptor, 2, data);
}

void EventTracing::Unregister() {
    if (!state_) return;
    for (const auto& provider : state_->providers) {
        if (provider->handle != 0) state_->eventUnregister(provider->handle);
    }
    state_.reset();
}

void EventTracing::Abandon() {
    // Kept, not freed: the providers still point at their enable flags until the process ends.
    static_cast<void>(state_.release());
}

}  // namespace Zarn::Platform

#else

namespace Zarn::Platform {

struct EventTracing::State {};

EventTracing::EventTracing() = default;

EventTracing::~EventTracing() = default;

// Without event tracing, registration reports false and the object stays inert.
bool EventTracing::Register(std::span<const TraceProviderId>) { return false; }

bool EventTracing::IsEnabled(std::size_t) const { return false; }

void EventTracing::WriteThreadName(std::size_t, std::uintptr_t, const char*) {}

void EventTracing::Unregister() {}

void EventTracing::Abandon() {}

}  // namespace Zarn::Platform

#endif
