#include "platform/files.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace Zarn::Platform {

#ifdef _WIN32
RenameOutcome RenameWithoutReplacing(const std::string& from, const std::string& to, std::string& error) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists.
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return RenameOutcome::kDone;
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return RenameOutcome::kTargetExists;
    error = "error " + std::to_string(code);
    return RenameOutcome::kFailed;
}
#else
RenameOutcome RenameWithoutReplacing(const std::string& from, const std::string& to, std::string& error) {
    // rename replaces; a hard link does not, and the old name then goes.
    if (::link(from.c_str(), to.c_str()) != 0) {
        if (errno == EEXIST) return RenameOutcome::kTargetExists;
        error = std::strerror(errno);
        return RenameOutcome::kFailed;
    }
    ::unlink(from.c_str());
    return RenameOutcome::kDone;
}
#endif

}  // namespace Zarn::Platform
