// File operations whose semantics differ between the systems and that the host's lockfile relies
// on. Any thread.
#pragma once

#include <string>

namespace Zarn::Platform {

enum class RenameOutcome { kDone, kTargetExists, kFailed };

// Moves the file `from` to `to` in one step, unless `to` exists: then nothing changes. Two
// processes doing this at once cannot both succeed. On failure `error` says why.
RenameOutcome RenameWithoutReplacing(const std::string& from, const std::string& to, std::string& error);

}  // namespace Zarn::Platform
