// The end-of-game page as `mox-host serve` answers it: built into the program, whose own style and
// script alone run (they carry the answer's nonce), never framed, never cached. Any thread.
#pragma once

#include <string>

#include "tools/mox_host/http/http_server.h"

namespace Zarn::MoxHost {

// `nonce`: fresh random text for this answer alone.
Http::Response PageResponse(const std::string& nonce);

}  // namespace Zarn::MoxHost
