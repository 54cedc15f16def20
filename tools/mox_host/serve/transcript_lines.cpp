/*
 * Appends each line with its break and drops the oldest lines until the kept bytes fit maxBytes_,
 * counting every drop.
 */
#include "tools/mox_host/serve/transcript_lines.h"

#include <utility>

namespace Zarn::MoxHost {

void TranscriptLines::Add(std::string line) {
    line.push_back('\n');
    bytes_ += line.size();
    lines_.push_back(std::make_shared<const std::string>(std::move(line)));
    // A single line longer than the bound goes too, along with everything before it.
    while (bytes_ > maxBytes_ && !lines_.empty()) {
        bytes_ -= lines_.front()->size();
        lines_.pop_front();
        ++dropped_;
    }
}

}  // namespace Zarn::MoxHost
