// The transcript for GET /host/v1/transcript, bounded by bytes: a host left serving for days
// keeps its newest lines. Each line is kept once and shared with the answers that send it. Loop
// thread.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace Zarn::MoxHost {

class TranscriptLines {
public:
    explicit TranscriptLines(std::size_t maxBytes) : maxBytes_(maxBytes) {}

    // One line, without its line break; the oldest lines go while the kept ones exceed maxBytes.
    void Add(std::string line);
    std::vector<std::shared_ptr<const std::string>> Lines() const { return {lines_.begin(), lines_.end()}; }
    // How many lines went to keep within the bound.
    std::size_t Dropped() const noexcept { return dropped_; }

private:
    std::size_t maxBytes_;
    std::deque<std::shared_ptr<const std::string>> lines_;
    std::size_t bytes_ = 0;
    std::size_t dropped_ = 0;
};

}  // namespace Zarn::MoxHost
