// The plugin's external requests made for real, over HTTP, as the client would make them. Only
// loopback addresses are contacted: scenarios are played against local servers (the spectator
// server), and a scenario naming another address must not reach out of the machine.
#pragma once

#include "host/external_call.h"

namespace Zarn::MoxHost {

// An exchange, from connecting to the last byte of the answer, gives up after this long, or after
// the plugin's timeout when shorter.
inline constexpr unsigned kHttpTimeoutMilliseconds = 5000;

// The reply the server gave, or a failure saying why none came (refused address, unreadable URL,
// connection error, timeout). `longestMilliseconds` bounds the exchange below the plugin's timeout.
Host::ExternalReply FetchOverHttp(const Host::ExternalCall& call,
                                  unsigned longestMilliseconds = kHttpTimeoutMilliseconds);

}  // namespace Zarn::MoxHost
