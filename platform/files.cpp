/*
 * File operations that must not follow links or overwrite anything: renaming only when the target
 * name is free, creating a new file only its owner can use, and reading a small regular file whole
 * within a size limit. Each returns an outcome or a descriptor and fills the caller's error string
 * on failure. Windows builds work through handles, access lists and reparse-point checks; other
 * builds use link, open flags and fstat.
 */
#include "platform/files.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <vector>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace Zarn::Platform {

#ifdef _WIN32
namespace {

std::string WindowsError(DWORD code) { return "error " + std::to_string(code); }

// The current user's SID, in `buffer`; null when the token cannot be read.
PSID CurrentUserSid(std::vector<std::uint8_t>& buffer) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
    DWORD size = 0;
    // The first call only reports the size needed. The SID then lives inside the buffer, so the
    // returned pointer is valid only while the caller keeps that buffer.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    buffer.assign(size, 0);
    const bool read = size != 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    CloseHandle(token);
    return read ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid : nullptr;
}

}  // namespace

RenameOutcome RenameWithoutReplacing(const std::string& from, const std::string& to, std::string& error) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists.
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return RenameOutcome::kDone;
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return RenameOutcome::kTargetExists;
    error = WindowsError(code);
    return RenameOutcome::kFailed;
}

int CreateOwnerOnlyFile(const std::string& path, std::string& error) {
    // A mode given to open sets no access list on Windows: the file would inherit its folder's,
    // which may let every user read it.
    std::vector<std::uint8_t> user;
    const PSID sid = CurrentUserSid(user);
    if (sid == nullptr) {
        error = "cannot read this user's identity: " + WindowsError(GetLastError());
        return -1;
    }
    // One ACL header plus one allowed entry. The entry's last DWORD is where the SID begins, so
    // that DWORD is subtracted and the SID's length added.
    const DWORD aclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(sid);
    std::vector<std::uint8_t> aclBuffer(aclSize, 0);
    auto* acl = reinterpret_cast<ACL*>(aclBuffer.data());
    SECURITY_DESCRIPTOR descriptor;
    // The list grants full access to this user alone, and SE_DACL_PROTECTED stops the folder's
    // entries from being inherited.
    if (!InitializeAcl(acl, aclSize, ACL_REVISION) ||
        !AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid) ||
        !InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) ||
        !SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
        error = "cannot make an access list: " + WindowsError(GetLastError());
        return -1;
    }
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), &descriptor, FALSE};
    // CREATE_NEW fails on anything at the path, a link included.
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = WindowsError(GetLastError());
        return -1;
    }
    // On success the descriptor owns the handle, and closing the descriptor closes the file. On
    // failure the handle is closed here and -1 is returned.
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(file);
        error = "cannot open the file's handle";
    }
    return fd;
}

SmallFileRead ReadSmallRegularFile(const std::string& path, std::size_t maxBytes, std::string& text,
                                   std::string& error) {
    const HANDLE file =
        CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return SmallFileRead::kMissing;
        error = WindowsError(code);
        return SmallFileRead::kRefused;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    SmallFileRead outcome = SmallFileRead::kRead;
    // The reparse point itself is opened and then rejected, so links, directories, pipes and
    // devices are never read.
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &information) ||
        (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        error = "it is not a regular file";
        outcome = SmallFileRead::kRefused;
    } else {
        // One byte beyond the limit is read so an overlong file is detected without trusting its
        // reported size. With maxBytes 100, a 150-byte file fills all 101 bytes and is refused.
        std::string read(maxBytes + 1, '\0');
        std::size_t got = 0;
        DWORD chunk = 0;
        // The loop ends at end of file, on a failed read, or once the buffer is full; text is
        // assigned only on success.
        while (got < read.size() &&
               ReadFile(file, read.data() + got, static_cast<DWORD>(read.size() - got), &chunk, nullptr) &&
               chunk != 0)
            got += chunk;
        if (got > maxBytes) {
            error = "it is longer than " + std::to_string(maxBytes) + " bytes";
            outcome = SmallFileRead::kRefused;
        } else {
            read.resize(got);
            text = std::move(read);
        }
    }
    CloseHandle(file);
    return outcome;
}
#else
RenameOutcome RenameWithoutReplacing(const std::string& from, const std::string& to, std::string& error) {
    // rename replaces; a hard link does not, and the old name then goes.
    if (::link(from.c_str(), to.c_str()) != 0) {
        // EEXIST means the target name is taken. Other failures, such as the two names being on
        // different file systems, are reported with their message.
        if (errno == EEXIST) return RenameOutcome::kTargetExists;
        error = std::strerror(errno);
        return RenameOutcome::kFailed;
    }
    ::unlink(from.c_str());
    return RenameOutcome::kDone;
}

int CreateOwnerOnlyFile(const std::string& path, std::string& error) {
    // O_EXCL with O_CREAT fails if anything exists at the path, and O_NOFOLLOW refuses a link
    // there. The umask can only narrow the 0600 mode further.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) error = std::strerror(errno);
    return fd;
}

SmallFileRead ReadSmallRegularFile(const std::string& path, std::size_t maxBytes, std::string& text,
                                   std::string& error) {
    // Non-blocking: opening a FIFO for reading would otherwise wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return SmallFileRead::kMissing;
        // With O_NOFOLLOW, ELOOP means the last part of the path is a symbolic link.
        error = errno == ELOOP ? "it is a symbolic link" : std::strerror(errno);
        return SmallFileRead::kRefused;
    }
    struct stat status {};
    SmallFileRead outcome = SmallFileRead::kRead;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        error = "it is not a regular file";
        outcome = SmallFileRead::kRefused;
    } else {
        std::string read(maxBytes + 1, '\0');
        std::size_t got = 0;
        while (got < read.size()) {
            const ssize_t chunk = ::read(fd, read.data() + got, read.size() - got);
            // An interrupted read is retried; end of file or an error ends the loop.
            if (chunk < 0 && errno == EINTR) continue;
            if (chunk <= 0) break;
            got += static_cast<std::size_t>(chunk);
        }
        if (got > maxBytes) {
            error = "it is longer than " + std::to_string(maxBytes) + " bytes";
            outcome = SmallFileRead::kRefused;
        } else {
            read.resize(got);
            text = std::move(read);
        }
    }
    ::close(fd);
    return outcome;
}
#endif

}  // namespace Zarn::Platform
