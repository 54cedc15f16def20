#include "tools/mox_host/peers/observer_server.h"

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "encodings/json_writer.h"
#include "tools/mox_host/http/http_server.h"

namespace Zarn::MoxHost {

namespace {

constexpr std::string_view kPrefix = "/observer-mode/rest/consumer/endOfGameStats/";
constexpr std::string_view kSuffix = "/token";

struct Answer {
    int status = 200;
    std::string body;
};

// "PLATFORM/GAME" of the statistics path, or empty for any other path.
std::string GameKey(std::string_view path) {
    // The path must start with the prefix, end with "/token" and be long enough that the two don't
    // overlap.
    if (path.substr(0, kPrefix.size()) != kPrefix || path.size() < kPrefix.size() + kSuffix.size() ||
        path.substr(path.size() - kSuffix.size()) != kSuffix)
        return {};
    const std::string_view key = path.substr(kPrefix.size(), path.size() - kPrefix.size() - kSuffix.size());
    const std::size_t slash = key.find('/');
    // The key must be exactly two non-empty pieces with one slash between them: "NA1/123" passes,
    // while "/123", "NA1", "NA1/" and "NA1/1/2" give empty.
    if (slash == 0 || slash == std::string_view::npos || slash + 1 == key.size() ||
        key.find('/', slash + 1) != std::string_view::npos)
        return {};
    return std::string(key);
}

}  // namespace

struct ObserverServer::Running {
    std::map<std::string, Answer> answers;  // by "PLATFORM/GAME"; read-only once serving
    std::set<std::string> hosts;            // the Host values it answers to; read-only once serving
    std::unique_ptr<Http::Server> server;
};

ObserverServer::ObserverServer(const Binding::BindingProperty& games)
    : running_(std::make_unique<Running>()) {
    for (const auto& game : games.Fields()) {
        Answer answer;
        // "status" is read with 200 as its fallback. A game without "body" is answered with an
        // empty body and no content type.
        answer.status = static_cast<int>(game.Value().Field("status").AsUnsigned(200));
        if (game.Value().HasField("body")) answer.body = Encodings::WriteJson(game.Value().Field("body"));
        // With std::map::emplace, a duplicate game name keeps its first entry.
        running_->answers.emplace(std::string(game.Name()), std::move(answer));
    }
    // The handlers capture these references now, while hosts is still empty; the set is filled
    // only after Listen has given the port.
    const std::map<std::string, Answer>& answers = running_->answers;
    const std::set<std::string>& hosts = running_->hosts;
    Http::Handlers handlers;
    // A page that reaches 127.0.0.1 through a name of its own (DNS rebinding) names its own.
    handlers.admit = [&hosts](const Http::Request& request) -> std::optional<Http::Response> {
        if (hosts.count(std::string(request.Field("Host"))) != 0) return std::nullopt;
        Http::Response refused;
        refused.status = 421;
        refused.close = true;
        return refused;
    };
    handlers.handle = [&answers](Http::Request request, std::shared_ptr<Http::Reply> reply) {
        Http::Response response;
        // Any method other than GET, and any path GameKey turns to empty, falls through to 404.
        const auto found = request.method == "GET" ? answers.find(GameKey(request.path)) : answers.end();
        if (found == answers.end()) {
            response.status = 404;
        } else {
            response.status = found->second.status;
            response.body = found->second.body;
            if (!response.body.empty()) response.contentType = "application/json";
        }
        reply->Answer(std::move(response));
    };
    running_->server = std::make_unique<Http::Server>(Http::Limits{}, std::move(handlers));
    std::string error;
    // Asking for port 0 lets the system choose a free port; the chosen one is returned.
    const std::optional<std::uint16_t> port = running_->server->Listen(kHost, 0, error);
    if (!port) throw std::runtime_error("the spectator server could not listen on 127.0.0.1: " + error);
    port_ = *port;
    // The names need the actual port, so they are added here, before Start, and the set no longer
    // changes once requests are being served.
    for (const char* name : {kHost, "localhost"})
        running_->hosts.insert(name + (":" + std::to_string(port_)));
    running_->server->Start();
}

ObserverServer::~ObserverServer() { running_->server->Stop(); }

}  // namespace Zarn::MoxHost
