#include "host/plugin_library.h"

#include <filesystem>
#include <system_error>

namespace Zarn::Host {

namespace {

// The loader names the file before its reason ("/x/p.so: invalid ELF header"); the message names
// it once.
std::string Reason(const std::string& error, const std::string& path) {
    const std::string prefix = path + ": ";
    return error.rfind(prefix, 0) == 0 ? error.substr(prefix.size()) : error;
}

}  // namespace

HostResult PluginLibrary::Open(const std::string& path, const std::string& symbol) {
    if (library_.IsOpen()) return HostResult::Failure("a plugin library is already open");
    // A bare file name would send the loader through its search path instead of this directory.
    std::error_code failed;
    const std::filesystem::path absolute = std::filesystem::absolute(path, failed);
    path_ = failed ? path : absolute.lexically_normal().string();
    std::string error;
    if (!library_.Open(path_, error))
        return HostResult::Failure("cannot load the plugin library " + path_ + ": " + Reason(error, path_));
    void* address = library_.Symbol(symbol, error);
    if (address == nullptr) {
        library_.Close();
        return HostResult::Failure("the library " + path_ + " is no plugin: it does not export " + symbol +
                                   " (" + Reason(error, path_) + ")");
    }
    entry_ = reinterpret_cast<PluginEntryFunction>(address);
    return HostResult::Success();
}

}  // namespace Zarn::Host
