#include "tools/mox_host/peers/http_fetch.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <optional>
#include <string_view>

#include "tools/mox_host/http/http_client.h"

namespace Zarn::MoxHost {
namespace {

struct Target {
    std::string host;
    int port = 80;
    std::string path;  // with the query
};

std::optional<Target> ParseHttpUrl(std::string_view url) {
    constexpr std::string_view kScheme = "http://";
    if (url.substr(0, kScheme.size()) != kScheme) return std::nullopt;
    url.remove_prefix(kScheme.size());
    const std::size_t slash = url.find_first_of("/?");
    std::string_view authority = url.substr(0, slash);
    Target target;
    target.path = slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
    if (target.path.front() == '?') target.path = "/" + target.path;
    // In an unbracketed host the last colon starts the port; for a bracketed IPv6 literal the
    // colons inside the brackets are skipped and only a colon right after "]" counts.
    std::size_t colon = authority.rfind(':');
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        target.host = std::string(authority.substr(1, close - 1));
        colon =
            close + 1 < authority.size() && authority[close + 1] == ':' ? close + 1 : std::string_view::npos;
    } else {
        target.host = std::string(authority.substr(0, colon));
    }
    if (colon != std::string_view::npos) {
        const std::string_view digits = authority.substr(colon + 1);
        // The port must be all digits in 1..65535: "host:" (no digits), "host:80x" (from_chars
        // stops short of the end) and "host:0" all give nullopt.
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), target.port);
        if (error != std::errc() || end != digits.data() + digits.size() || target.port <= 0 ||
            target.port > 65535) {
            return std::nullopt;
        }
    }
    if (target.host.empty()) return std::nullopt;
    return target;
}

}  // namespace

Host::ExternalReply FetchOverHttp(const Host::ExternalCall& call, unsigned longestMilliseconds) {
    const std::optional<Target> target = ParseHttpUrl(call.url);
    if (!target) return Host::ExternalReply::Failure("not an http URL: " + call.url);
    if (!Http::IsLoopbackAddress(target->host))
        return Host::ExternalReply::Failure("mox-host contacts loopback addresses only, not " + target->host);
    if (call.methodName.empty()) return Host::ExternalReply::Failure("the request has no method");

    // A plugin timeout of 0 means none was given, so the bound applies; otherwise the shorter
    // wins: 12000 against 5000 gives 5000, and 800 gives 800.
    const unsigned timeout = call.timeoutMilliseconds != 0
                                 ? std::min<unsigned>(call.timeoutMilliseconds, longestMilliseconds)
                                 : longestMilliseconds;
    // The port was already checked to lie in 1..65535, so narrowing it to 16 bits loses nothing.
    Http::Client client(target->host, static_cast<std::uint16_t>(target->port));
    Http::Fields fields(call.headers.begin(), call.headers.end());
    std::string error;
    const std::optional<Http::ClientResponse> response = client.Send(
        call.methodName, target->path, fields, call.body, std::chrono::milliseconds(timeout), error);
    // With no response, the client's error text becomes the failure reason.
    if (!response) return Host::ExternalReply::Failure(error);

    Host::ExternalReply reply;
    reply.status = static_cast<std::uint32_t>(response->status);
    for (const auto& [name, value] : response->fields) reply.headers.emplace_back(name, value);
    reply.body = response->body;
    return reply;
}

}  // namespace Zarn::MoxHost
