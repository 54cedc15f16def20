// Who may come in to `mox-host serve`, checked on the head of every request before anything else
// of it is read: the Host it names (a page of another site reaching 127.0.0.1 through a name of its
// own, by DNS rebinding, names its own), its credentials, and for a change made with the page's
// cookie, proof that the page itself sent it. Listening on the main thread before the server
// starts; everything else on the HTTP server's thread.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "tools/mox_host/http/http_server.h"
#include "tools/mox_host/serve/serve_access.h"

namespace Zarn::MoxHost {

class Gatekeeper {
public:
    explicit Gatekeeper(ServeAccess& access) : access_(access) {}

    // A request under the page's prefix, with the prefix taken off its path and target; whether
    // it was there.
    bool TakePagePrefix(Http::Request& request) const;

    // The address and port the server listens on, which requests must name as their Host.
    void Listening(const std::string& address, std::uint16_t port);

    // Nothing when the request may come in; otherwise the refusal to answer it with.
    std::optional<Http::Response> Admit(const Http::Request& request) const;

    // A browser following the page's sign-in link (GET /?token=CODE).
    static bool IsSignIn(const Http::Request& request);

private:
    bool UnderPagePrefix(std::string_view path) const;
    bool IsNavigationToThePage(const Http::Request& request) const;
    bool FromThePage(const Http::Request& request) const;

    ServeAccess& access_;
    std::set<std::string> hosts_;
    std::set<std::string> origins_;
};

}  // namespace Zarn::MoxHost
