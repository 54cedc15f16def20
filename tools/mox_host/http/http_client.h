// A blocking HTTP/1.1 client for mox-host's own needs: the plugin's external requests and the load
// tool. One connection to one server, kept alive between requests and opened again when the server
// has closed it; each exchange, from connecting to the answer's last byte, has one deadline, and an
// answer's body is bounded. One thread at a time.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tools/mox_host/http/http_server.h"

namespace Zarn::MoxHost::Http {

struct ClientResponse {
    int status = 0;
    Fields fields;
    std::string body;
};

class Client {
public:
    static constexpr std::size_t kMaxResponseBytes = 64 * 1024 * 1024;

    // `host`: an IP address or a name to resolve.
    Client(std::string host, std::uint16_t port);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // The server's answer, or nothing with the reason in `error` (refused, timed out, malformed).
    // `fields` are sent as given, with Host and, for a body, Content-Length added.
    std::optional<ClientResponse> Send(std::string_view method, std::string_view target, const Fields& fields,
                                       std::string_view body, std::chrono::milliseconds deadline,
                                       std::string& error);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// "localhost", an address of 127.0.0.0/8 or ::1.
bool IsLoopbackAddress(const std::string& host);
// An IPv4 or IPv6 address in text.
bool IsIpAddress(const std::string& text);
// The host as an address's authority writes it: an IPv6 address in brackets, anything else as is.
std::string BracketedHost(const std::string& host);

}  // namespace Zarn::MoxHost::Http
