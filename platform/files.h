// File operations whose semantics differ between the systems and that the host's lockfile relies
// on. Any thread.
#pragma once

#include <cstddef>
#include <string>

namespace Zarn::Platform {

enum class RenameOutcome { kDone, kTargetExists, kFailed };

// Moves the file `from` to `to` in one step, unless `to` exists: then nothing changes. Two
// processes doing this at once cannot both succeed. On failure `error` says why.
RenameOutcome RenameWithoutReplacing(const std::string& from, const std::string& to, std::string& error);

// Creates the file `path`, which must not exist yet (a link in its place counts as existing),
// for the current user alone: mode 0600, or on Windows an access list that allows that user and
// nobody else, inheriting nothing from the folder. A descriptor open for writing, or -1 with
// `error` saying why.
int CreateOwnerOnlyFile(const std::string& path, std::string& error);

enum class SmallFileRead { kRead, kMissing, kRefused };

// Reads `path` whole into `text` when it is a regular file of at most `maxBytes`: a link is not
// followed, and what is no file (a FIFO, a device, a folder) is neither waited on nor read.
// kRefused with `error` saying why.
SmallFileRead ReadSmallRegularFile(const std::string& path, std::size_t maxBytes, std::string& text,
                                   std::string& error);

}  // namespace Zarn::Platform
