#include "platform/process.h"

#ifdef _WIN32
#include <windows.h>
// windows.h first, as everywhere else.
#include <fcntl.h>
#include <io.h>

#include <csignal>
#include <cstdio>
#else
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <limits>
#endif

#include <cstdlib>

namespace Zarn::Platform {

#ifdef _WIN32
std::string ProgramFilePath() {
    // A path may be longer than MAX_PATH: the call then fills the whole buffer with a cut one.
    std::string path(MAX_PATH, '\0');
    while (path.size() <= 32768) {
        const DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
    return {};
}

std::uintptr_t CurrentThreadId() { return GetCurrentThreadId(); }

std::uint32_t CurrentProcessId() { return GetCurrentProcessId(); }

bool ProcessIsAlive(std::uint32_t id) {
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

std::string ThreadIdText(std::uintptr_t id) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text(2 * sizeof(void*), '0');
    for (std::size_t at = text.size(); at-- > 0 && id != 0; id >>= 4) text[at] = kDigits[id & 0xF];
    return text;
}

void EndProcessNow(int status) {
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    _exit(status);  // not reached: the process is gone
}

void AbortProcess() {
    std::raise(SIGABRT);
    _exit(3);  // the handler returned, or there was none
}

void UseBinaryStandardStreams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}
#else
std::string ProgramFilePath() {
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

std::uintptr_t CurrentThreadId() { return static_cast<std::uintptr_t>(pthread_self()); }

std::uint32_t CurrentProcessId() { return static_cast<std::uint32_t>(::getpid()); }

bool ProcessIsAlive(std::uint32_t id) {
    // Signal 0 checks without sending; a process of another user answers "not permitted". An id
    // beyond pid_t would turn negative and name a process group, or every process (-1).
    if (id == 0 || id > static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max())) return false;
    return ::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
}

std::string ThreadIdText(std::uintptr_t id) {
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%p", reinterpret_cast<void*>(id));
    return std::string(text, static_cast<std::size_t>(length));
}

void EndProcessNow(int status) { std::_Exit(status); }

void AbortProcess() { std::abort(); }

void UseBinaryStandardStreams() {}
#endif

std::string FileNamePart(const std::string& path) {
    // Both separators: Windows paths use "\", and the Linux build sees "/".
    std::size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

}  // namespace Zarn::Platform
