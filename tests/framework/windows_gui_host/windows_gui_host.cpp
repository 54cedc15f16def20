// A host built as a game client is: a GUI program, without a console, with a SIGABRT handler of its
// own. The tests run it under Wine to see how the plugin library behaves in such a process.
//
//   windows_gui_host fatal PLUGIN   loads PLUGIN on a thread whose id has a hex letter, prints
//                                   "thread ID" (the id as the system runtime's "%p" prints it),
//                                   and calls the entry with a host version it must refuse
//   windows_gui_host unload PLUGIN  loads PLUGIN and frees it while the process goes on
//   windows_gui_host exit PLUGIN    loads PLUGIN and exits with it loaded
//
// Each step prints a line on standard output, flushed at once.
#include <windows.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include "mox/plugin_abi.h"

namespace {

const char* pluginPath = nullptr;

void Say(const char* text) {
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

extern "C" void OnAbortSignal(int) { Say("host's SIGABRT handler ran"); }

HMODULE LoadPlugin() {
    HMODULE plugin = LoadLibraryA(pluginPath);
    if (plugin == nullptr) {
        std::printf("cannot load %s: error %lu\n", pluginPath, GetLastError());
        std::fflush(stdout);
        std::exit(1);
    }
    return plugin;
}

bool HasHexLetter(DWORD id) {
    for (; id != 0; id >>= 4) {
        if ((id & 0xF) >= 0xA) return true;
    }
    return false;
}

DWORD WINAPI CallEntryWithAnOldVersion(void*) {
    const DWORD id = GetCurrentThreadId();
    if (!HasHexLetter(id)) return 1;
    char line[64];
    std::snprintf(line, sizeof line, "thread %0*lX", static_cast<int>(2 * sizeof(void*)), id);
    Say(line);
    HMODULE plugin = LoadPlugin();
    auto entry = reinterpret_cast<PluginEntryFunction>(
        reinterpret_cast<void*>(GetProcAddress(plugin, MOX_PLUGIN_ENTRY_SYMBOL)));
    if (entry == nullptr) {
        Say("no entry");
        std::exit(1);
    }
    PluginEntryTable table;
    std::memset(&table, 0, sizeof table);
    table.version = {1, 0, 0};
    entry(&table);
    Say("the entry returned");
    std::exit(0);
}

// Thread ids grow by small steps, so one of the first few has a letter.
int Fatal() {
    for (int tries = 0; tries < 256; ++tries) {
        HANDLE thread = CreateThread(nullptr, 0, CallEntryWithAnOldVersion, nullptr, 0, nullptr);
        if (thread == nullptr) break;
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    Say("no thread id with a hex letter");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        Say("usage: windows_gui_host fatal|unload|exit PLUGIN");
        return 2;
    }
    pluginPath = argv[2];
    std::signal(SIGABRT, OnAbortSignal);
    if (std::strcmp(argv[1], "fatal") == 0) return Fatal();
    HMODULE plugin = LoadPlugin();
    Say("loaded");
    if (std::strcmp(argv[1], "unload") == 0) {
        FreeLibrary(plugin);
        Say("unloaded");
    }
    return 0;
}
