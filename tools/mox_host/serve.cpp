/*
 * Plays a scenario's steps, then keeps the plugin running and serves it over HTTP until a stop is
 * requested. On the server's thread, Gatekeeper admits each request by its Host, credentials and
 * origin. Sign-in, sign-out, the end-of-game page, event streams and sign-in codes are answered
 * there as well. Every other request is posted to a LoopInbox. The main thread drains that inbox
 * and passes each request to Dispatcher, which calls a plugin function, plays a step for a peer
 * resource or answers a host endpoint, and then runs the plugin loop until idle. The player's sink
 * feeds a byte-bounded transcript, the event stream and fault notes. The lockfile announces the
 * port and secret and is removed on exit.
 */
#include "tools/mox_host/serve.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <deque>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "encodings/json_reader.h"
#include "encodings/json_writer.h"
#include "encodings/message_pack_decoder.h"
#include "encodings/yaml_decoder.h"
#include "host/plugin_host.h"
#include "platform/process.h"
#include "platform/stop_signals.h"
#include "tools/mox_host/account.h"
#include "tools/mox_host/api_description.h"
#include "tools/mox_host/end_of_game_page.h"
#include "tools/mox_host/event_stream.h"
#include "tools/mox_host/http/http_client.h"
#include "tools/mox_host/http/http_server.h"
#include "tools/mox_host/http_fetch.h"
#include "tools/mox_host/lockfile.h"
#include "tools/mox_host/loop_inbox.h"
#include "tools/mox_host/scenario_file.h"
#include "tools/mox_host/serve_access.h"
#include "tools/mox_host/transcript_line.h"

namespace Zarn::MoxHost {

namespace {

using Binding::BindingKind;
using Binding::BindingProperty;
using Binding::BindingResult;

// An idle event stream sends a comment this often, which also finds clients that went away.
constexpr auto kStreamHeartbeat = std::chrono::seconds(10);
// The loop looks at its timers at least this often.
constexpr auto kLongestWait = std::chrono::milliseconds(250);

// Paths starting with this prefix are the host's own endpoints. Every other path is a plugin
// function or a peer resource.
constexpr std::string_view kHostPrefix = "/host/v1/";
// The plugin's external requests while serving give up after this long.
constexpr unsigned kServeHttpTimeoutMilliseconds = 900;

// The page's own requests carry this header. A page of another origin cannot send it without the
// server's consent to a CORS preflight, which it never gives.
constexpr std::string_view kPageHeader = "X-Mox-Host-Page";

// The limits every request meets before its credentials are looked at.
Http::Limits ServeLimits() {
    // Applied by the server to every connection and request, ahead of any handler.
    Http::Limits limits;
    limits.connections = 64;
    limits.headerBytes = 16 * 1024;
    limits.headerFields = 64;
    limits.bodyBytes = kMaxServeBodyBytes;
    limits.requestDeadline = std::chrono::seconds(10);
    limits.answerDeadline = std::chrono::seconds(30);
    return limits;
}

// A request as the loop thread sees it.
struct HttpCall {
    std::string method;
    std::string path;
    // Already percent-decoded, in the target's order, with duplicates kept.
    std::vector<std::pair<std::string, std::string>> query;
    std::string contentType;
    std::string body;
};

struct HttpAnswer {
    int status = 200;
    std::string contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // Sent after `body`. The transcript endpoint fills it with the kept line pointers, so a large
    // transcript is not copied into every answer.
    std::vector<std::shared_ptr<const std::string>> sharedBody;  // after `body`
};

HttpAnswer Json(int status, const BindingProperty& value) {
    return {status, "application/json", Encodings::WriteJson(value), {}, {}};
}

HttpAnswer Error(int status, std::string_view message) {
    return {status, "application/json", Http::ErrorBody(status, message), {}, {}};
}

// Keeps what precedes any ';', drops trailing spaces and lowercases it: "Application/JSON;
// charset=utf-8" becomes "application/json". Also used to lowercase header names, which contain no
// ';'.
std::string LowerMediaType(std::string_view contentType) {
    std::string type(contentType.substr(0, contentType.find(';')));
    while (!type.empty() && type.back() == ' ') type.pop_back();
    for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return type;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Form-style decoding: "a%2Fb+c" becomes "a/b c". A '%' that is not followed by two hex digits, as
// in "%4" at the end or "%zz", is kept literally.
std::string PercentDecoded(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int high = text[i] == '%' && i + 2 < text.size() ? HexDigit(text[i + 1]) : -1;
        const int low = high >= 0 ? HexDigit(text[i + 2]) : -1;
        if (low >= 0) {
            decoded.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            decoded.push_back(text[i] == '+' ? ' ' : text[i]);
        }
    }
    return decoded;
}

// The query of the request's target, in its order (a form-encoded body's fields are no query
// arguments).
std::vector<std::pair<std::string, std::string>> QueryOf(std::string_view target) {
    // "?a=1&&b" yields ("a","1") and ("b",""). Empty pairs are skipped, and a key without '=' gets
    // an empty value.
    std::vector<std::pair<std::string, std::string>> query;
    const std::size_t mark = target.find('?');
    if (mark == std::string_view::npos) return query;
    std::string_view rest = target.substr(mark + 1);
    while (!rest.empty()) {
        const std::size_t end = rest.find('&');
        const std::string_view pair = rest.substr(0, end);
        if (!pair.empty()) {
            const std::size_t equals = pair.find('=');
            query.emplace_back(
                PercentDecoded(pair.substr(0, equals)),
                equals == std::string_view::npos ? std::string() : PercentDecoded(pair.substr(equals + 1)));
        }
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return query;
}

// A body for one of the host's own endpoints or a peer resource, by its content type; a failure
// carries the status to answer with.
struct DecodedBody {
    BindingResult value;
    int status = 200;
};

// A missing content type is read as JSON. A body that does not decode is answered 400, and an
// unknown type is answered 415 before any decoding is tried.
DecodedBody DecodeBody(const std::string& contentType, const std::string& body) {
    const std::string type = LowerMediaType(contentType);
    DecodedBody decoded;
    if (type.empty() || type == "application/json" || type == "application/vnd.api+json") {
        decoded.value = Encodings::ReadJson(body);
    } else if (type == "application/x-msgpack") {
        Encodings::MessagePackDecoding read =
            Encodings::DecodeMessagePack(reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
        decoded.value = std::move(read.result);
        // A MessagePack body must be exactly one value; trailing bytes fail it.
        if (decoded.value.Succeeded() && read.consumed != body.size())
            decoded.value = BindingResult::MakeFailure("bytes left after the MessagePack value");
    } else if (type == "application/x-yaml" || type == "text/x-yaml" || type == "application/yaml") {
        decoded.value = Encodings::DecodeYaml(body);
    } else {
        decoded.value = BindingResult::MakeFailure("Unsupported body content type: " + contentType);
        decoded.status = 415;
        return decoded;
    }
    if (decoded.value.Failed()) decoded.status = 400;
    return decoded;
}

// RFC 7386, written into `out` (an empty value in the tree being built): objects merge key by key,
// null removes a key, anything else replaces. Every value is made in place in the tree of `out`, so
// a patch of many small objects costs its own size and not a whole value each; each object's
// fields are put in order once, so a patch of many keys costs O(n log n).
void MergePatchInto(BindingProperty& out, const BindingProperty& target, const BindingProperty& patch) {
    // A patch that is not an object, an array included, replaces the target whole.
    if (patch.Kind() != BindingKind::Structure) {
        out = patch;
        return;
    }
    out.MakeStructure();
    if (target.Kind() == BindingKind::Structure) {
        // Target fields the patch does not name are kept as they are. Fields the patch names are
        // handled in the loop below.
        for (const auto& field : target.Fields())
            if (!patch.HasField(field.Name())) out.AppendFieldUnsorted(field.Name()) = field.Value();
    }
    for (const auto& field : patch.Fields()) {
        // A null in the patch reads as Empty and is skipped, so that key is removed. Every other
        // key recurses against the target's field of the same name. For example, target
        // {a:1,b:{c:2}} with patch {a:null,b:{d:3}} gives {b:{c:2,d:3}}.
        if (field.Value().Kind() == BindingKind::Empty) continue;
        MergePatchInto(out.AppendFieldUnsorted(field.Name()), target.Field(field.Name()), field.Value());
    }
    // Fields were appended unsorted for speed and are put in order once here.
    out.SortFields();
}

// The transcript for GET /host/v1/transcript, bounded by bytes: a host left serving for days
// keeps its newest lines. Each line is kept once and shared with the answers that send it.
class TranscriptLines {
public:
    // The byte count includes each line's newline. The oldest lines go first, and a single line
    // larger than the limit is dropped along with everything else. Each dropped line raises the
    // count reported in X-Transcript-Dropped.
    void Add(std::string line) {
        line.push_back('\n');
        bytes_ += line.size();
        lines_.push_back(std::make_shared<const std::string>(std::move(line)));
        while (bytes_ > kMaxServeTranscriptBytes && !lines_.empty()) {
            bytes_ -= lines_.front()->size();
            lines_.pop_front();
            ++dropped_;
        }
    }
    // Copies pointers only; the line text is shared with the answer.
    std::vector<std::shared_ptr<const std::string>> Lines() const { return {lines_.begin(), lines_.end()}; }
    std::size_t Dropped() const noexcept { return dropped_; }

private:
    std::deque<std::shared_ptr<const std::string>> lines_;
    std::size_t bytes_ = 0;
    std::size_t dropped_ = 0;
};

// Answers requests on the loop thread.
class Dispatcher {
public:
    Dispatcher(ScenarioPlayer& player, LoopInbox& inbox, TranscriptLines& transcript)
        : player_(player), inbox_(inbox), transcript_(transcript) {}

    // Any exception from a handler becomes a 500 answer, so one bad request does not end the loop.
    HttpAnswer Dispatch(const HttpCall& call) {
        try {
            if (call.path.rfind(kHostPrefix, 0) == 0) return HostEndpoint(call);
            return PluginOrPeer(call);
        } catch (const std::exception& error) {
            return Error(500, std::string("mox-host failed: ") + error.what());
        }
    }

    // Called by the player's sink on every fault record. PlayStep reports the latest fault text
    // when a step ends in kPluginFault.
    void NoteFault(std::string text) { lastFault_ = std::move(text); }

private:
    // Dispatcher is only built after Start succeeded with the host initialized, so RunningHost is
    // non-null here.
    Host::PluginHost& HostNow() { return *player_.RunningHost(); }

    // A step played for a request, answered 204 (or `done` when given) when it went well.
    HttpAnswer PlayStep(const BindingProperty& step, HttpAnswer done = {204, {}, {}, {}, {}}) {
        // Plugin fault gives 500. A failed step that left the plugin no longer initialized gives
        // 503, since it can take nothing more. Any other failure is the request's fault and gives
        // 400.
        std::string problem;
        const int status = player_.Perform(step, problem);
        if (status == kPluginFault) return Error(500, "the plugin misbehaved: " + lastFault_);
        if (status != kScenarioPassed) {
            if (HostNow().State() != Host::HostState::kInitialized) return Error(503, problem);
            return Error(400, problem);
        }
        return done;
    }

    HttpAnswer HostEndpoint(const HttpCall& call) {
        const std::string_view rest = std::string_view(call.path).substr(kHostPrefix.size());
        auto only = [&](std::string_view method) { return call.method == method; };
        if (rest == "transcript") {
            if (!only("GET")) return Error(405, "GET only");
            // The body is empty and the shared lines follow it, as newline-delimited JSON.
            HttpAnswer answer{200, "application/x-ndjson", {}, {}, transcript_.Lines()};
            answer.headers.emplace_back("X-Transcript-Dropped", std::to_string(transcript_.Dropped()));
            return answer;
        }
        if (rest == "memory") {
            if (!only("GET")) return Error(405, "GET only");
            const MemoryStats stats = HostNow().QueryMemoryStats();
            BindingProperty value;
            // In-use figures are totals allocated minus totals freed.
            value.WriteField("bytesInUse").SetUnsigned(stats.bytesAllocated - stats.bytesFreed);
            value.WriteField("liveAllocations").SetUnsigned(stats.allocations - stats.frees);
            value.WriteField("peakBytes").SetUnsigned(stats.peakBytes);
            value.WriteField("allocationsAtPeak").SetUnsigned(stats.allocationsAtPeak);
            value.WriteField("bytesAllocated").SetUnsigned(stats.bytesAllocated);
            value.WriteField("allocations").SetUnsigned(stats.allocations);
            return Json(200, value);
        }
        if (rest == "api") {
            if (!only("GET")) return Error(405, "GET only");
            if (HostNow().Api() == nullptr) return Error(503, "the plugin is not running");
            BindingProperty description = DescribeApi(*HostNow().Api());
            description.WriteField("name").SetString(HostNow().PluginName());
            return Json(200, description);
        }
        if (rest == "shutdown") {
            if (!only("POST")) return Error(405, "POST only");
            // Only sets the stop flag. The loop exits after the current batch, so the answer is
            // 202, accepted, not 200.
            inbox_.RequestStop();
            return {202, {}, {}, {}, {}};
        }
        constexpr std::string_view kLcds = "lcds/";
        constexpr std::string_view kServiceProxy = "service-proxy/";
        const bool lcds = rest.rfind(kLcds, 0) == 0;
        const bool proxy = rest.rfind(kServiceProxy, 0) == 0;
        if (!lcds && !proxy) return Error(404, "No such host endpoint: " + call.path);
        if (!only("POST")) return Error(405, "POST only");
        // "/host/v1/lcds/foo" names "foo". An empty name or one with a further '/' is answered
        // 404.
        const std::string name(rest.substr(lcds ? kLcds.size() : kServiceProxy.size()));
        if (name.empty() || name.find('/') != std::string::npos)
            return Error(404, "No such host endpoint: " + call.path);
        BindingProperty body;
        // An lcds step always decodes its body, even an empty one. A service-proxy body is decoded
        // only when present and otherwise stays Empty.
        if (!call.body.empty() || lcds) {
            DecodedBody decoded = DecodeBody(call.contentType, call.body);
            if (decoded.value.Failed()) return Error(decoded.status, decoded.value.Message());
            body = std::move(decoded.value.Value());
        }
        BindingProperty step;
        if (lcds) {
            step.WriteField("lcds").SetString(name);
            step.WriteField("body") = std::move(body);
        } else {
            if (body.Kind() != BindingKind::Structure && body.Kind() != BindingKind::Empty)
                return Error(400, "a service-proxy message is an object");
            BindingProperty& message = step.WriteField("serviceProxy");
            message.MakeStructure();
            // The body's fields are copied first and "event" is written last, so the name from the
            // path is what the step's "event" field ends up holding.
            for (const auto& field : body.Fields()) message.WriteField(field.Name()) = field.Value();
            message.WriteField("event").SetString(name);
        }
        return PlayStep(step);
    }

    HttpAnswer PluginOrPeer(const HttpCall& call) {
        Host::PluginHost& host = HostNow();
        // An exact method and path match calls the plugin. A path the plugin serves under another
        // method gets 405 rather than falling through to a peer resource of the same path.
        if (host.FindFunction(call.method, call.path) != nullptr) return CallPlugin(call);
        for (std::string_view method : {"GET", "POST", "PUT", "PATCH", "DELETE"})
            if (host.FindFunction(method, call.path) != nullptr)
                return Error(405, "The plugin's " + call.path + " does not take " + call.method);
        return Peer(call);
    }

    HttpAnswer CallPlugin(const HttpCall& call) {
        // After a step shut the plugin down, its functions are answered 503.
        if (HostNow().State() != Host::HostState::kInitialized)
            return Error(503, "The plugin is not running");
        Host::PluginCall plugin;
        plugin.method = call.method;
        plugin.path = call.path;
        plugin.arguments = call.query;
        if (!call.body.empty()) {
            plugin.body = call.body;
            // A body sent without a content type is passed to the plugin as JSON.
            plugin.contentType = call.contentType.empty() ? "application/json" : call.contentType;
        }
        const Host::CallResult result = player_.Call(plugin);
        const int status = static_cast<int>(Host::EffectiveStatus(result.status, result.error));
        if (!result.error.empty()) return Error(status, result.error);
        HttpAnswer answer;
        answer.status = status;
        for (const auto& [name, value] : result.headers) {
            std::string lower = LowerMediaType(name);
            // Header names are compared lowercased. Content-Type goes to its own slot, and framing
            // headers are dropped because the server frames the answer itself.
            if (lower == "content-type") {
                answer.contentType = value;
            } else if (lower != "content-length" && lower != "transfer-encoding" && lower != "connection") {
                answer.headers.emplace_back(name, value);
            }
        }
        if (result.streamed) {
            // A stream that failed part way is reported as 502 with the byte count reached,
            // instead of a truncated body.
            if (result.streamFailed)
                return Error(502, "the plugin's stream failed after " +
                                      std::to_string(result.streamBody.size()) + " bytes");
            answer.body = result.streamBody;
            if (answer.contentType.empty()) answer.contentType = "application/octet-stream";
        } else if (result.value.Kind() != BindingKind::Empty) {
            answer.body = Encodings::WriteJson(result.value);
            answer.contentType = "application/json";
        } else if (answer.status == 200) {
            answer.status = 204;
        }
        return answer;
    }

    HttpAnswer Peer(const HttpCall& call) {
        // GET returns the resource as it stands. DELETE, PUT, POST and PATCH each become a
        // scenario step, so the plugin sees the change as it would from the client.
        const BindingProperty current = player_.Peer(call.path);
        const bool present = current.Kind() != BindingKind::Empty;
        if (call.method == "GET") {
            if (!present) return Error(404, "No function or peer resource at " + call.path);
            return Json(200, current);
        }
        BindingProperty step;
        if (call.method == "DELETE") {
            if (!present) return Error(404, "No peer resource at " + call.path);
            step.WriteField("delete").SetString(call.path);
            return PlayStep(step);
        }
        if (call.method != "PUT" && call.method != "POST" && call.method != "PATCH")
            return Error(405, call.method + " is not an operation on a peer resource");
        if (call.body.empty()) return Error(400, call.method + " of a peer resource needs a body");
        DecodedBody decoded = DecodeBody(call.contentType, call.body);
        if (decoded.value.Failed()) return Error(decoded.status, decoded.value.Message());
        BindingProperty data = std::move(decoded.value.Value());
        // PUT sets the value as the client's plugins announce a change (an Update, present before
        // or not); POST announces a new resource (a Create).
        const int status = call.method == "POST" ? 201 : 200;
        if (call.method == "PATCH") {
            // PATCH merges with RFC 7386 into the current value, so the resource must already
            // exist. PUT and POST need no existing resource.
            if (!present) return Error(404, "No peer resource at " + call.path);
            BindingProperty merged;
            MergePatchInto(merged, current, data);
            data = std::move(merged);
        }
        // A PUT or POST of JSON null, or a PATCH whose patch is itself null, leaves nothing to
        // store and is refused.
        if (data.Kind() == BindingKind::Empty) return Error(400, "A peer resource cannot be null");
        step.WriteField(status == 201 ? "create" : "update").SetString(call.path);
        step.WriteField("data") = data;
        // On success the answer carries the stored value: 201 for POST, 200 for PUT and PATCH.
        return PlayStep(step, Json(status, data));
    }

    ScenarioPlayer& player_;
    LoopInbox& inbox_;
    TranscriptLines& transcript_;
    std::string lastFault_;
};

// A body with no content type is sent as text/plain. Every answer gets nosniff and a sandboxing
// policy; PageResponse swaps that policy for its own.
Http::Response ToResponse(HttpAnswer answer) {
    Http::Response response;
    response.status = answer.status;
    response.contentType = std::move(answer.contentType);
    response.body = std::move(answer.body);
    if (!response.body.empty() && response.contentType.empty()) response.contentType = "text/plain";
    response.sharedBody = std::move(answer.sharedBody);
    response.fields = std::move(answer.headers);
    response.fields.emplace_back("X-Content-Type-Options", "nosniff");
    // Nothing but the page is a document: whatever a function answers (HTML of the plugin's, say)
    // runs no script on this origin.
    response.fields.emplace_back("Content-Security-Policy", "default-src 'none'; sandbox");
    return response;
}

Http::Response ErrorResponse(int status, std::string_view message) {
    return ToResponse(Error(status, message));
}

// The end-of-game page, whose own style and script alone run: they carry the answer's nonce.
Http::Response PageResponse(const std::string& nonce) {
    std::string text(kEndOfGamePage);
    for (const std::string_view tag : {std::string_view("<style>"), std::string_view("<script>")}) {
        const std::size_t at = text.find(tag);
        // Inserts before the tag's '>', so "<script>" becomes "<script nonce=\"...\">". Only the
        // first occurrence of each tag gets a nonce.
        if (at != std::string::npos) text.insert(at + tag.size() - 1, " nonce=\"" + nonce + "\"");
    }
    Http::Response page = ToResponse({200, "text/html; charset=utf-8", std::move(text), {}, {}});
    // The generic sandboxing policy would stop the page's own script, so it is removed before the
    // page's nonce policy is added.
    std::erase_if(page.fields, [](const auto& field) { return field.first == "Content-Security-Policy"; });
    page.fields.emplace_back("Cache-Control", "no-store");
    page.fields.emplace_back("Content-Security-Policy",
                             "default-src 'none'; script-src 'nonce-" + nonce + "'; style-src 'nonce-" +
                                 nonce +
                                 "'; connect-src 'self'; base-uri 'none'; form-action 'none'; "
                                 "frame-ancestors 'none'");
    page.fields.emplace_back("X-Frame-Options", "DENY");
    page.fields.emplace_back("Referrer-Policy", "no-referrer");
    return page;
}

// Who may come in, checked on the head of every request before anything else of it is read: the
// Host it names (a page of another site reaching 127.0.0.1 through a name of its own, by DNS
// rebinding, names its own), its credentials, and for a change made with the page's cookie,
// proof that the page itself sent it.
class Gatekeeper {
public:
    explicit Gatekeeper(ServeAccess& access) : access_(access) {}

    // A request under the page's prefix, with the prefix taken off its path and target; whether
    // it was there.
    bool TakePagePrefix(Http::Request& request) const {
        if (!UnderPagePrefix(request.path)) return false;
        request.path.erase(0, access_.PagePrefix().size());
        request.target.erase(0, access_.PagePrefix().size());
        return true;
    }

    void Listening(const std::string& address, std::uint16_t port) {
        const std::string suffix = ":" + std::to_string(port);
        for (const std::string& host :
             {std::string("127.0.0.1"), std::string("localhost"), Http::BracketedHost(address)}) {
            hosts_.insert(host + suffix);
            origins_.insert("http://" + host + suffix);
        }
    }

    // Checks are made in order: Host, then sign-in links (checked later by their code), then the
    // Authorization header, then the page cookie. Anything left is 401.
    std::optional<Http::Response> Admit(const Http::Request& request) const {
        const std::string_view host = request.Field("Host");
        // The echoed Host is cut to 200 characters.
        if (hosts_.count(std::string(host)) == 0)
            return ErrorResponse(421, "This server answers to 127.0.0.1 and localhost on its port, not to '" +
                                          std::string(host.substr(0, 200)) + "'");
        if (IsSignIn(request)) return std::nullopt;
        const std::string_view authorization = request.Field("Authorization");
        if (!authorization.empty() && access_.AllowsAuthorization(authorization)) return std::nullopt;
        // The cookie counts only where it is scoped: a browser sends it nowhere else.
        if (authorization.empty() && UnderPagePrefix(request.path) &&
            access_.AllowsCookie(request.Field("Cookie"))) {
            const std::string_view site = request.Field("Sec-Fetch-Site");
            // Fetch metadata marks "same-site" as another site too, since it covers other ports
            // and subdomains.
            const bool fromAnotherSite = site == "same-site" || site == "cross-site";
            if (fromAnotherSite && !IsNavigationToThePage(request))
                return ErrorResponse(403, "The page's cookie is taken from the page itself only");
            // Reads with the cookie are allowed. A cookie-bearing change, such as a POST, must
            // also pass FromThePage.
            if (request.method == "GET" || request.method == "HEAD" || FromThePage(request))
                return std::nullopt;
            return ErrorResponse(403, "A change made with the page's cookie must come from the page itself");
        }
        Http::Response refused = ErrorResponse(
            401,
            "Authentication required: the secret of the lockfile, as a bearer token or as the password "
            "of user 'mox'");
        // Bearer, not Basic: a browser asked for Basic would offer a login box and then send what was
        // typed there with requests that other pages make.
        refused.fields.emplace_back("WWW-Authenticate", "Bearer realm=\"mox-host\"");
        return refused;
    }

    // Any GET of "/" with a query, e.g. "/?token=...", counts as sign-in. It skips the credential
    // check and is settled by the code in the handler.
    static bool IsSignIn(const Http::Request& request) {
        return request.method == "GET" && request.path == "/" && request.target.size() > 1;
    }

private:
    bool UnderPagePrefix(std::string_view path) const {
        const std::string& prefix = access_.PagePrefix();
        // The path must continue with '/' after the prefix, so the prefix alone, or a longer name
        // that merely starts with it, does not count.
        return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
               path[prefix.size()] == '/';
    }

    // A link to the page followed from another site: it shows the page, which then asks for
    // everything itself.
    bool IsNavigationToThePage(const Http::Request& request) const {
        return (request.method == "GET" || request.method == "HEAD") &&
               request.path == access_.PagePrefix() + "/" && request.Field("Sec-Fetch-Mode") == "navigate";
    }

    // Fetch metadata where the browser sends it, else the Origin, else the header only the page adds.
    bool FromThePage(const Http::Request& request) const {
        const std::string_view site = request.Field("Sec-Fetch-Site");
        const std::string_view origin = request.Field("Origin");
        if (!site.empty() && site != "same-origin") return false;
        if (!origin.empty() && origins_.count(std::string(origin)) == 0) return false;
        // A cross-site Sec-Fetch-Site or a foreign Origin refuses. Otherwise the request passes on
        // "same-origin", on a known Origin, or, when a browser sends neither, on the page's own
        // header.
        return site == "same-origin" || !origin.empty() || !request.Field(kPageHeader).empty();
    }

    ServeAccess& access_;
    std::set<std::string> hosts_;
    std::set<std::string> origins_;
};

// Only name, flag and payload of an event record reach the event stream.
BindingProperty EventMessage(const BindingProperty& record) {
    BindingProperty message;
    message.WriteField("name") = record.Field("name");
    message.WriteField("flag") = record.Field("flag");
    message.WriteField("payload") = record.Field("payload");
    return message;
}

}  // namespace

// Returns a scenario exit status. kScenarioUnusable is also returned for setup failures such as no
// randomness, a bad listen address, a refused port or an unwritable lockfile.
int Serve(const ServeOptions& options) {
    BindingResult scenario = ReadScenario(options.scenarioPath);
    if (scenario.Failed()) {
        std::cerr << "mox-host: " << scenario.Message() << "\n";
        return kScenarioUnusable;
    }
    // Without a file the client is logged in and waiting for a game: the built-in match is left
    // for the caller to play.
    if (options.scenarioPath.empty()) {
        BindingProperty none;
        none.MakeCollection();
        scenario.Value().WriteField("steps") = std::move(none);
    }

    std::optional<ServeAccess> made = ServeAccess::Make();
    if (!made) {
        std::cerr << "mox-host: the system gave no random bytes for the secret; not serving\n";
        return kScenarioUnusable;
    }
    ServeAccess& access = *made;
    const std::string listen = options.listen == "localhost" ? "127.0.0.1" : options.listen;
    if (!Http::IsIpAddress(listen)) {
        std::cerr << "mox-host: --listen needs an IP address, not " << options.listen << "\n";
        return kScenarioUnusable;
    }
    if (!Http::IsLoopbackAddress(listen)) {
        std::cerr << "mox-host: warning: listening on " << listen
                  << ", which other machines may reach; the secret is all that guards the plugin\n";
    }

    LoopInbox inbox;
    // Before any thread starts, so that every thread but the signals' own has them blocked.
    Platform::StopSignals signals([&inbox] { inbox.RequestStop(); });
    EventStream events;
    TranscriptLines transcript;
    Lockfile lockfile;
    // Stays null while Start plays the steps. Faults seen then are printed but not noted, because
    // no dispatcher exists yet.
    Dispatcher* dispatcher = nullptr;
    ScenarioPlayer player(std::move(scenario.Value()), options.pluginPath,
                          [&](const BindingProperty& object) {
                              transcript.Add(TranscriptLine(object));
                              const std::string_view kind = object.Field("kind").GetString();
                              if (kind == "event") {
                                  events.Publish(Encodings::WriteJson(EventMessage(object)));
                              } else if (kind == "fault") {
                                  std::cerr << "mox-host: the plugin misbehaved: "
                                            << TerminalSafe(object.Field("text").GetString()) << "\n";
                                  if (dispatcher != nullptr)
                                      dispatcher->NoteFault(std::string(object.Field("text").GetString()));
                              }
                          });
    player.OnStuck([&] {
        lockfile.RemoveNow();
        std::cout.flush();
        // _Exit runs no destructors, so the lockfile is removed and stdout flushed by hand first.
        std::_Exit(kPluginFault);
    });
    if (options.watch) options.watch(player);

    std::string problem;
    // Serving uses the real clock, so plugin timers fire on wall time.
    int status = player.Start(problem, Host::ClockMode::kReal);
    if (status != kScenarioPassed) {
        if (!problem.empty()) std::cerr << "mox-host: " << problem << "\n";
        const int finished = player.Finish();
        // The step's own status is kept unless it is not kScenarioUnusable and Finish found a
        // plugin fault, in which case the fault status is returned.
        return status == kScenarioUnusable || finished != kPluginFault ? status : finished;
    }
    if (player.RunningHost()->State() != Host::HostState::kInitialized) {
        std::cerr << "mox-host: the scenario shut the plugin down: nothing left to serve\n";
        return player.Finish();
    }
    // Expectations are not checked while serving. The sink already got every line, so the player's
    // own copy is dropped here and again after each batch of requests.
    player.ForgetTranscript();
    // While serving, the loop waits for the plugin's external requests: a spectator address that
    // never answers may hold it up for less than a second only.
    player.RunningHost()->Externals().SetDefault(
        [](const Host::ExternalCall& call) { return FetchOverHttp(call, kServeHttpTimeoutMilliseconds); });
    Dispatcher dispatch(player, inbox, transcript);
    // From here on, fault records also reach the dispatcher.
    dispatcher = &dispatch;

    Gatekeeper gatekeeper(access);
    std::string url;
    Http::Handlers handlers;
    // Runs on the head of each request, before its body is read.
    handlers.admit = [&gatekeeper](const Http::Request& request) { return gatekeeper.Admit(request); };
    // On the server's thread: what needs no plugin is answered there, the rest goes to the loop.
    handlers.handle = [&](Http::Request request, std::shared_ptr<Http::Reply> reply) {
        if (Gatekeeper::IsSignIn(request)) {
            // The link's one-time code becomes a session's cookie, which only the page's own
            // requests carry, and the address bar loses the code.
            const auto query = QueryOf(request.target);
            const auto code =
                std::find_if(query.begin(), query.end(), [](const auto& p) { return p.first == "token"; });
            const std::optional<std::string> session =
                code == query.end() ? std::nullopt : access.SignIn(code->second);
            if (!session) {
                // The connection goes with the refusal: guesses cost a connection each.
                Http::Response refused = ErrorResponse(
                    401,
                    "This sign-in link is used up, expired or wrong; POST /host/v1/sign-in with the secret "
                    "gives a new one");
                // Closing the connection makes each wrong guess cost a new connection.
                refused.close = true;
                return reply->Answer(std::move(refused));
            }
            // The redirect to the page drops the code from the address bar.
            Http::Response signedIn = ToResponse({303, {}, {}, {}, {}});
            signedIn.fields.emplace_back("Location", access.PagePrefix() + "/");
            signedIn.fields.emplace_back("Set-Cookie", access.CookieFor(*session));
            signedIn.fields.emplace_back("Cache-Control", "no-store");
            signedIn.fields.emplace_back("Referrer-Policy", "no-referrer");
            return reply->Answer(std::move(signedIn));
        }
        // Paths under the page prefix lose it here, so the routes below and the Dispatcher see the
        // same paths whether reached by cookie or by bearer token.
        const bool underPagePrefix = gatekeeper.TakePagePrefix(request);
        if (underPagePrefix && request.method == "GET" && request.path == "/") {
            const std::string nonce = access.NewNonce();
            // An empty nonce means no random bytes were available. The page is not served without
            // a real one.
            if (nonce.empty()) return reply->Answer(ErrorResponse(500, "the system gave no random bytes"));
            return reply->Answer(PageResponse(nonce));
        }
        if (request.path == "/host/v1/sign-out") {
            if (request.method != "POST") return reply->Answer(ErrorResponse(405, "POST only"));
            // A bearer-token sign-out ends every session. A cookie sign-out ends only its own, and
            // either way a cookie for no session replaces the browser's.
            if (!request.Field("Authorization").empty()) {
                access.SignEveryoneOut();
            } else {
                access.SignOut(request.Field("Cookie"));
            }
            Http::Response signedOut = ToResponse({204, {}, {}, {}, {}});
            signedOut.fields.emplace_back("Set-Cookie", access.CookieFor(""));
            return reply->Answer(std::move(signedOut));
        }
        if (request.method == "GET" && request.path == "/host/v1/events") {
            std::shared_ptr<Http::StreamSource> stream = events.Open();
            if (!stream) return reply->Answer(ErrorResponse(503, "Too many event streams are open"));
            Http::Response head = ToResponse({200, "text/event-stream", {}, {}, {}});
            head.fields.emplace_back("Cache-Control", "no-store");
            // ":\n\n" is an SSE comment, sent when the stream is idle for the heartbeat interval;
            // a failed write finds clients that went away.
            return reply->Stream(std::move(head), std::move(stream), ":\n\n",
                                 std::chrono::duration_cast<std::chrono::milliseconds>(kStreamHeartbeat));
        }
        if (request.path == "/host/v1/sign-in") {
            if (request.method != "POST") return reply->Answer(ErrorResponse(405, "POST only"));
            const std::string code = access.NewSignInCode();
            if (code.empty()) return reply->Answer(ErrorResponse(500, "the system gave no random bytes"));
            BindingProperty link;
            // `url` is filled in after Listen, and requests are only handled after server.Start,
            // so it is set by the time this runs.
            link.WriteField("url").SetString(url + "?token=" + code);
            return reply->Answer(ToResponse(Json(200, link)));
        }
        HttpCall call;
        call.method = std::move(request.method);
        call.path = std::move(request.path);
        call.query = QueryOf(request.target);
        call.contentType = std::string(request.Field("Content-Type"));
        call.body = std::move(request.body);
        // The reply is held by shared pointer and answered from the loop thread once the task
        // runs. The call is moved into the task.
        const bool posted = inbox.Post([&dispatch, call = std::move(call), reply] {
            HttpAnswer answer;
            try {
                answer = dispatch.Dispatch(call);
            } catch (...) {
                answer = Error(500, "mox-host failed");
            }
            reply->Answer(ToResponse(std::move(answer)));
        });
        // Once the inbox is closed for shutdown, new requests are refused at once.
        if (!posted) reply->Answer(ErrorResponse(503, "mox-host is stopping"));
    };
    Http::Server server(ServeLimits(), std::move(handlers));

    std::string refusal;
    const std::optional<std::uint16_t> port =
        server.Listen(listen, static_cast<std::uint16_t>(options.port), refusal);
    if (!port) {
        std::cerr << "mox-host: " << refusal << "\n";
        player.Finish();
        return kScenarioUnusable;
    }
    // Known hosts and origins depend on the port actually bound, so they are set only now.
    gatekeeper.Listening(listen, *port);
    url = "http://" + Http::BracketedHost(listen) + ":" + std::to_string(*port) + "/";
    // The lockfile carries pid, port, user, secret and url, for local tools to find and
    // authenticate to this server.
    const Host::HostResult locked = lockfile.Write(
        options.lockfilePath, "pid=" + std::to_string(Platform::CurrentProcessId()) +
                                  "\nport=" + std::to_string(*port) + "\nuser=" + ServeAccess::kUserName +
                                  "\nsecret=" + access.Secret() + "\nurl=" + url + "\n");
    if (locked.Failed()) {
        std::cerr << "mox-host: " << locked.Message() << "\n";
        player.Finish();
        return kScenarioUnusable;
    }
    // Started only after the lockfile is written and the gatekeeper knows its hosts.
    server.Start();
    std::cout << "mox-host: serving " << player.RunningHost()->PluginName() << " on " << url << " (lockfile "
              << options.lockfilePath << ")\n"
              << "mox-host: end-of-game page (the link signs one browser in, once, within 5 minutes): " << url
              << "?token=" << access.NewSignInCode() << std::endl;

    Host::PluginHost& plugin = *player.RunningHost();
    while (!inbox.StopRequested()) {
        auto wait = std::chrono::duration_cast<std::chrono::steady_clock::duration>(kLongestWait);
        if (std::optional<double> due = plugin.Loop().NextDue()) {
            // Waits until the plugin's next timer is due, never less than zero and never more than
            // 250 ms. A timer due in 0.1 s gives a 100 ms wait.
            const double seconds = std::max(0.0, *due - plugin.Loop().Now());
            wait = std::min(wait, std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                      std::chrono::duration<double>(seconds)));
        }
        std::deque<LoopInbox::Task> tasks = inbox.Take(wait);
        // Tasks run one after another on this thread; each answers its own reply.
        for (LoopInbox::Task& task : tasks) task();
        // Runs what the tasks and timers queued. Skipped once a step shut the plugin down, though
        // requests are still answered.
        if (plugin.State() == Host::HostState::kInitialized) plugin.RunUntilIdle();
        if (!tasks.empty()) player.ForgetTranscript();
    }

    // Shutdown order: streams end first, then tasks already posted still run and answer, then the
    // server stops. Only after that is the plugin finished and the lockfile removed.
    events.Close();
    for (LoopInbox::Task& task : inbox.Close()) task();
    server.Stop();
    status = player.Finish();
    lockfile.Remove();
    std::cout << "mox-host: stopped" << std::endl;
    return status;
}

}  // namespace Zarn::MoxHost
