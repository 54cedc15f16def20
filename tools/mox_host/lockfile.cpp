#include "tools/mox_host/lockfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/files.h"
#include "platform/process.h"

// Windows opens no symbolic links by following them and lets no child inherit a descriptor
// opened by a program that starts none.
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0
#endif
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#ifndef O_BINARY
#define O_BINARY 0
#endif

namespace Zarn::MoxHost {

namespace {

bool ReadWhole(const std::string& path, std::string& text) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::ostringstream out;
    out << file.rdbuf();
    text = out.str();
    return true;
}

}  // namespace

std::uint32_t LockfilePid(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        if (text.compare(at, 4, "pid=") == 0) {
            std::uint32_t pid = 0;
            const auto [stop, error] = std::from_chars(text.data() + at + 4, text.data() + end, pid);
            return error == std::errc() && stop == text.data() + end ? pid : 0;
        }
        at = end + 1;
    }
    return 0;
}

Host::HostResult Lockfile::Write(const std::string& path, const std::string& contents) {
    Remove();
    std::string existing;
    if (ReadWhole(path, existing)) {
        const std::uint32_t pid = LockfilePid(existing);
        if (pid != 0 && pid != Platform::CurrentProcessId() && Platform::ProcessIsAlive(pid))
            return Host::HostResult::Failure(path + " belongs to a running mox-host serve (pid " +
                                             std::to_string(pid) + "); stop it, or give another --lockfile");
        // Left by a run that is gone.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            return Host::HostResult::Failure("cannot replace " + path + ": " + std::strerror(errno));
    }
    // A fresh file, so that neither the mode nor the owner of an old one (or a link planted in its
    // place) decides who may read the secret; written beside, then moved into place.
    const std::string fresh = path + "." + std::to_string(Platform::CurrentProcessId()) + ".new";
    if (::unlink(fresh.c_str()) != 0 && errno != ENOENT)
        return Host::HostResult::Failure("cannot replace " + fresh + ": " + std::strerror(errno));
    const int fd =
        ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_BINARY, 0600);
    if (fd < 0) return Host::HostResult::Failure("cannot create " + fresh + ": " + std::strerror(errno));
    std::size_t done = 0;
    while (done < contents.size()) {
        const auto wrote = ::write(fd, contents.data() + done, static_cast<unsigned>(contents.size() - done));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) break;
        done += static_cast<std::size_t>(wrote);
    }
    const bool complete = done == contents.size();
    const std::string reason = complete ? std::string() : std::strerror(errno);
    ::close(fd);
    if (!complete) {
        ::unlink(fresh.c_str());
        return Host::HostResult::Failure("cannot write " + path + ": " + reason);
    }
    std::string error;
    switch (Platform::RenameWithoutReplacing(fresh, path, error)) {
        case Platform::RenameOutcome::kDone:
            break;
        case Platform::RenameOutcome::kTargetExists:
            ::unlink(fresh.c_str());
            return Host::HostResult::Failure("another mox-host serve wrote " + path + " at the same moment");
        case Platform::RenameOutcome::kFailed:
            ::unlink(fresh.c_str());
            return Host::HostResult::Failure("cannot write " + path + ": " + error);
    }
    path_ = path;
    contents_ = contents;
    scratch_.assign(contents.size() + 1, '\0');
    written_ = true;
    return Host::HostResult::Success();
}

void Lockfile::Remove() {
    RemoveNow();
    written_ = false;
}

void Lockfile::RemoveNow() noexcept {
    if (!written_) return;
    // Only this run's own file: another run may have taken the path since (after this one's was
    // removed by hand, say), and its file must stay.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_BINARY);
    if (fd < 0) return;
    std::size_t got = 0;
    while (got < scratch_.size()) {
        const auto read = ::read(fd, scratch_.data() + got, static_cast<unsigned>(scratch_.size() - got));
        if (read < 0 && errno == EINTR) continue;
        if (read <= 0) break;
        got += static_cast<std::size_t>(read);
    }
    ::close(fd);
    if (got == contents_.size() && std::memcmp(scratch_.data(), contents_.data(), got) == 0)
        ::unlink(path_.c_str());
}

}  // namespace Zarn::MoxHost
