// What the plugin library does when it is loaded, before the host calls its entry: it registers
// its four event-tracing providers and names the loading thread on the second one, and
// unregisters them when it is unloaded while the process goes on. Compiled into the plugin's
// shared library only (mox_add_plugin_library). Where the system has no event tracing this does
// nothing.
#ifdef _WIN32
#include <windows.h>
#endif

#include <array>
#include <cstdio>
#include <exception>

#include "platform/event_tracing.h"
#include "platform/process.h"

namespace {

using Zarn::Platform::TraceProviderId;

constexpr std::array<TraceProviderId, 4> kTraceProviders = {{
    {0x2F9EFE86, 0x4AF7, 0x4F37, {0xA4, 0x0F, 0x94, 0xB9, 0x09, 0xA1, 0x57, 0xD6}},
    {0xEA08C559, 0x95A8, 0x4AA2, {0xAF, 0xA6, 0x18, 0x73, 0x8E, 0xEC, 0x6D, 0x37}},
    {0x10F6728C, 0xEF92, 0x4BF1, {0x83, 0x97, 0x49, 0xE6, 0x93, 0xA6, 0xEB, 0x74}},
    {0x46DD7F96, 0x60CB, 0x416B, {0x80, 0x85, 0xDA, 0x5C, 0xD8, 0xF4, 0x91, 0xDD}},
}};

// Set by the library's detach notification when the process is exiting rather than unloading it.
bool processExiting = false;

#ifdef _WIN32
// The library's own copy of the C++ runtime ends the process through abort() when an exception
// reaches a place none may pass, and on Windows abort() shows a modal box in a program without a
// console. This copy's handler ends it as a fatal report does instead; the host's is untouched.
[[noreturn]] void EndOnTerminate() {
    std::fputs(std::current_exception() ? "terminate called after throwing an exception\n"
                                        : "terminate called without an active exception\n",
               stderr);
    std::fflush(stderr);
    Zarn::Platform::AbortProcess();
}
#endif

struct LibraryLoad {
    LibraryLoad() {
#ifdef _WIN32
        std::set_terminate(EndOnTerminate);
#endif
        if (tracing.Register(kTraceProviders) && tracing.IsEnabled(1)) {
            tracing.WriteThreadName(1, Zarn::Platform::CurrentThreadId(), "Main thread");
        }
    }
    // At process exit the other threads are gone mid-work and the loader's lock is held: calling
    // into Advapi32 then can hang the client, and the system drops the registrations anyway.
    ~LibraryLoad() {
        if (processExiting) tracing.Abandon();
    }

    Zarn::Platform::EventTracing tracing;
};

const LibraryLoad libraryLoad;

}  // namespace

#ifdef _WIN32
// Runs before the library's static objects are destroyed. A detach with a non-null `reserved`
// comes from the process's exit; a null one from FreeLibrary while the process goes on.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_DETACH && reserved != nullptr) processExiting = true;
    return TRUE;
}
#endif
