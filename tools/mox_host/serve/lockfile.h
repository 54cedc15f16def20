// The file through which `mox-host serve` tells local tools where it listens and which secret it
// wants: readable by its owner's user alone (mode 0600; on Windows an access list that names that
// user only), never written through a link, one "key=value" line each for pid, port, user, secret
// and url. One live server per lockfile: a file whose pid names a running process is not replaced;
// one left by a run that is gone is. What is at the path is read only when it is a regular file of
// a few KiB, without following a link: a FIFO or a device planted there cannot stall the start. The file is
// published whole (a reader never sees half of it) and only if no other run published one meanwhile. Removed
// when the server stops, also on SIGINT/SIGTERM and on a crash of the plugin, but only while it still holds
// what this run wrote; RemoveNow is async-signal-safe for that. Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host_result.h"

namespace Zarn::MoxHost {

class Lockfile {
public:
    Lockfile() = default;
    ~Lockfile() { Remove(); }
    Lockfile(const Lockfile&) = delete;
    Lockfile& operator=(const Lockfile&) = delete;

    // Writes `contents` (which begin with this process's "pid=" line) at `path`.
    Host::HostResult Write(const std::string& path, const std::string& contents);
    void Remove();
    // For a signal handler: no allocation.
    void RemoveNow() noexcept;

private:
    std::string path_;
    std::string contents_;
    std::vector<char> scratch_;  // RemoveNow reads the file back into it
    bool written_ = false;
};

// The pid a lockfile's text names, or 0.
std::uint32_t LockfilePid(const std::string& text);

}  // namespace Zarn::MoxHost
