// The routes of `mox-host serve` that need no plugin, answered on the HTTP server's thread as the
// request comes: the sign-in link and the end-of-game page, sign-out, a new sign-in link, and the
// event stream. Every other request is posted to the loop thread for the Dispatcher, and its
// answer is sent when the task gives it. Handle runs on the server's thread; Listening on the
// main thread before the server starts.
#pragma once

#include <memory>
#include <string>

#include "tools/mox_host/http/http_server.h"
#include "tools/mox_host/serve/dispatcher.h"
#include "tools/mox_host/serve/event_stream.h"
#include "tools/mox_host/serve/gatekeeper.h"
#include "tools/mox_host/serve/loop_inbox.h"
#include "tools/mox_host/serve/serve_access.h"

namespace Zarn::MoxHost {

class ServerThreadRoutes {
public:
    ServerThreadRoutes(ServeAccess& access, const Gatekeeper& gatekeeper, EventStream& events,
                       LoopInbox& inbox, Dispatcher& dispatcher)
        : access_(access), gatekeeper_(gatekeeper), events_(events), inbox_(inbox), dispatcher_(dispatcher) {}

    // The server's URL, which new sign-in links name.
    void Listening(std::string url) { url_ = std::move(url); }

    void Handle(Http::Request request, std::shared_ptr<Http::Reply> reply);

private:
    void SignIn(const Http::Request& request, Http::Reply& reply);

    ServeAccess& access_;
    const Gatekeeper& gatekeeper_;
    EventStream& events_;
    LoopInbox& inbox_;
    Dispatcher& dispatcher_;
    std::string url_;
};

}  // namespace Zarn::MoxHost
