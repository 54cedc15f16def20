// The fan-out behind `GET /host/v1/events`: the loop thread publishes each event the plugin sends
// as one Server-Sent Events message, kept once in a log that every open stream reads from in order.
// The log is bounded in bytes: the oldest messages go first, and a stream that has not sent them
// yet ends (its client reconnects and reads the state afresh). At most kMaxStreams are open.
// Publish and Close on any thread; each stream is read by the HTTP server's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "tools/mox_host/http/http_server.h"

namespace Zarn::MoxHost {

class EventStream {
public:
    static constexpr std::size_t kBacklogBytes = 4 * 1024 * 1024;
    static constexpr std::size_t kMaxStreams = 8;

    EventStream();

    // One message, given as the SSE "data" line's JSON (a single line).
    void Publish(const std::string& json);
    // A new stream from the next message on, greeted with the reconnection delay; null when closed
    // or kMaxStreams are open.
    std::shared_ptr<Http::StreamSource> Open();
    // Every stream ends; none opens any more.
    void Close();

    // Bytes the log holds now.
    std::size_t BacklogBytes() const;

    struct Log;

private:
    std::shared_ptr<Log> log_;
};

}  // namespace Zarn::MoxHost
