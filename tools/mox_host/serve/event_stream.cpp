/*
 * Keeps one mutex-guarded log of formatted Server-Sent Events messages with consecutive ids, which
 * each reader walks with its own cursor. Publish formats and appends a message, trims the oldest
 * ones until the log is back under kBacklogBytes, and wakes every live reader. Open registers a
 * reader that starts at the next id; the log holds readers only weakly, so a dropped stream falls
 * out at the next prune. Close marks the log closed, so each reader's next Take after its greeting
 * ends the stream.
 */
#include "tools/mox_host/serve/event_stream.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace Zarn::MoxHost {

struct EventStreamReader;

struct EventStream::Log {
    std::mutex mutex;
    // Invariant: messages.size() == nextId - firstId, and bytes is the sum of their sizes.
    std::deque<std::shared_ptr<const std::string>> messages;  // ids firstId .. nextId - 1
    std::uint64_t firstId = 1;
    std::uint64_t nextId = 1;
    std::size_t bytes = 0;
    bool closed = false;
    std::vector<std::weak_ptr<EventStreamReader>> readers;
};

struct EventStreamReader final : Http::StreamSource {
    explicit EventStreamReader(std::shared_ptr<EventStream::Log> log, std::uint64_t from)
        : log_(std::move(log)), next_(from) {}

    Next Take() override {
        // The greeting is returned on the first Take whatever the log's state, even when it is
        // closed.
        if (!greeted_) {
            greeted_ = true;
            static const auto kGreeting = std::make_shared<const std::string>("retry: 1000\n\n");
            return {kGreeting, false};
        }
        std::lock_guard lock(log_->mutex);
        // A cursor below firstId means its messages were trimmed away, so the stream ends: a
        // reader at id 5 when firstId is 7 stops.
        if (log_->closed || next_ < log_->firstId) return {nullptr, true};
        // Caught up: nothing to send yet, and the stream stays open until a wake.
        if (next_ == log_->nextId) return {nullptr, false};
        // The index is the offset from firstId: with firstId 7 and next_ 9, message 2 is sent and
        // next_ becomes 10.
        return {log_->messages[static_cast<std::size_t>(next_++ - log_->firstId)], false};
    }

    void Attach(std::function<void()> wake) override {
        std::lock_guard lock(log_->mutex);
        // Set under the log's lock because Publish and Close call Wake while holding it.
        wake_ = std::move(wake);
    }

    // Under the log's lock.
    void Wake() const {
        if (wake_) wake_();
    }

private:
    std::shared_ptr<EventStream::Log> log_;
    std::uint64_t next_;
    bool greeted_ = false;
    std::function<void()> wake_;
};

EventStream::EventStream() : log_(std::make_shared<Log>()) {}

void EventStream::Publish(const std::string& json) {
    std::lock_guard lock(log_->mutex);
    std::erase_if(log_->readers, [](const auto& reader) { return reader.expired(); });
    const std::uint64_t id = log_->nextId++;
    // The id is consumed even when nobody listens; moving firstId to nextId keeps the empty log
    // consistent with the ids.
    if (log_->readers.empty()) {
        // Nobody to keep it for.
        log_->messages.clear();
        log_->bytes = 0;
        log_->firstId = log_->nextId;
        return;
    }
    auto message =
        std::make_shared<const std::string>("id: " + std::to_string(id) + "\ndata: " + json + "\n\n");
    log_->bytes += message->size();
    log_->messages.push_back(std::move(message));
    // A single message larger than kBacklogBytes is trimmed as well, leaving the log empty and
    // ending every reader that had not sent it.
    while (log_->bytes > kBacklogBytes && !log_->messages.empty()) {
        log_->bytes -= log_->messages.front()->size();
        log_->messages.pop_front();
        ++log_->firstId;
    }
    for (const auto& weak : log_->readers)
        if (auto reader = weak.lock()) reader->Wake();
}

std::shared_ptr<Http::StreamSource> EventStream::Open() {
    std::lock_guard lock(log_->mutex);
    std::erase_if(log_->readers, [](const auto& reader) { return reader.expired(); });
    // Expired readers are pruned first, so closed streams do not count toward kMaxStreams.
    if (log_->closed || log_->readers.size() >= kMaxStreams) return nullptr;
    // A new reader starts at nextId and never sees the backlog already held.
    auto reader = std::make_shared<EventStreamReader>(log_, log_->nextId);
    log_->readers.push_back(reader);
    return reader;
}

void EventStream::Close() {
    std::lock_guard lock(log_->mutex);
    log_->closed = true;
    for (const auto& weak : log_->readers)
        if (auto reader = weak.lock()) reader->Wake();
}

std::size_t EventStream::BacklogBytes() const {
    std::lock_guard lock(log_->mutex);
    return log_->bytes;
}

}  // namespace Zarn::MoxHost
