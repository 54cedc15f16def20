#include "tools/mox_host/serve/lockfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/random.h"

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

// A lockfile holds five short lines; anything longer is not one.
constexpr std::size_t kMaxLockfileBytes = 4096;

// A name beside `path` that nobody can know in advance.
std::string FreshName(const std::string& path) {
    std::uint8_t random[16];
    if (!Platform::FillSecureRandom(random, sizeof random)) return {};
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string name = path + ".";
    for (const std::uint8_t byte : random) {
        name.push_back(kDigits[byte >> 4]);
        name.push_back(kDigits[byte & 15]);
    }
    return name + ".new";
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
    std::string problem;
    const Platform::SmallFileRead read =
        Platform::ReadSmallRegularFile(path, kMaxLockfileBytes, existing, problem);
    if (read == Platform::SmallFileRead::kRefused)
        return Host::HostResult::Failure(path + " is no lockfile of mox-host serve (" + problem +
                                         "); remove it, or give another --lockfile");
    if (read == Platform::SmallFileRead::kRead) {
        const std::uint32_t pid = LockfilePid(existing);
        if (pid != 0 && pid != Platform::CurrentProcessId() && Platform::ProcessIsAlive(pid))
            return Host::HostResult::Failure(path + " belongs to a running mox-host serve (pid " +
                                             std::to_string(pid) + "); stop it, or give another --lockfile");
        // Left by a run that is gone.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            return Host::HostResult::Failure("cannot replace " + path + ": " + std::strerror(errno));
    }
    // A fresh file, so that neither the access of an old one (or a link planted in its place)
    // decides who may read the secret; written beside under a name nobody can take first, then
    // moved into place.
    const std::string fresh = FreshName(path);
    if (fresh.empty()) return Host::HostResult::Failure("the system gave no random bytes for " + path);
    const int fd = Platform::CreateOwnerOnlyFile(fresh, problem);
    if (fd < 0) return Host::HostResult::Failure("cannot create " + fresh + ": " + problem);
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
