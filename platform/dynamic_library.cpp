/*
 * Opens a shared library, looks up its symbols and closes it, with LoadLibrary and GetProcAddress
 * on Windows and dlopen and dlsym elsewhere. A failing call returns null or false and writes a
 * readable message into the caller's error string, which is left untouched on success. Opening
 * again first closes the library already held.
 */
#include "platform/dynamic_library.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace Zarn::Platform {

DynamicLibrary::~DynamicLibrary() { Close(); }

#ifdef _WIN32
static std::string LastErrorText() {
    DWORD code = GetLastError();
    char text[512] = {};
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                  0, text, sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n')) --length;
    // Trailing line breaks are removed from the system text; if no text is left, only the error
    // number is given.
    if (length == 0) return "error " + std::to_string(code);
    // Some texts name the file as an insert ("%1 is not a valid Win32 application.").
    std::string message(text, length);
    for (std::size_t at = message.find("%1"); at != std::string::npos; at = message.find("%1", at))
        message.replace(at, 2, "the file");
    return message;
}

bool DynamicLibrary::Open(const std::string& path, std::string& error) {
    Close();
    handle_ = LoadLibraryA(path.c_str());
    if (handle_ == nullptr) error = LastErrorText();
    return handle_ != nullptr;
}

void* DynamicLibrary::Symbol(const std::string& name, std::string& error) const {
    void* address = handle_
                        ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name.c_str()))
                        : nullptr;
    if (address == nullptr) error = handle_ ? LastErrorText() : "no library is open";
    return address;
}

void DynamicLibrary::Close() {
    if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
    handle_ = nullptr;
}
#else
static std::string LoaderMessage(const char* fallback) {
    const char* message = dlerror();
    return message != nullptr ? message : fallback;
}

bool DynamicLibrary::Open(const std::string& path, std::string& error) {
    Close();
    // RTLD_NOW resolves every reference at load, so a library with missing symbols fails here.
    // RTLD_LOCAL keeps its symbols out of the lookups of libraries loaded later.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) error = LoaderMessage("unknown error");
    return handle_ != nullptr;
}

void* DynamicLibrary::Symbol(const std::string& name, std::string& error) const {
    if (handle_ == nullptr) {
        error = "no library is open";
        return nullptr;
    }
    // Clears any older message so the one read after dlsym belongs to this lookup. A symbol whose
    // value is null leaves no message, hence the fallback.
    dlerror();
    void* address = dlsym(handle_, name.c_str());
    if (address == nullptr) error = LoaderMessage("the symbol is null");
    return address;
}

void DynamicLibrary::Close() {
    if (handle_ != nullptr) dlclose(handle_);
    handle_ = nullptr;
}
#endif

}  // namespace Zarn::Platform
