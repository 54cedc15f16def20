/*
 * Routes each request the loop thread hands over to one of three handlers: paths under /host/v1/
 * go to the host's own endpoints, a path the running plugin exports goes to the plugin, and every
 * other path is a simulated peer resource. Requests that change state (LCDS and service-proxy
 * messages, and peer creates, updates and deletes) become a scenario step played through the
 * player, whose outcome picks the HTTP status. Any std::exception thrown while answering becomes a
 * 500.
 */
#include "tools/mox_host/serve/dispatcher.h"

#include <exception>
#include <string_view>

#include "encodings/json_writer.h"
#include "host/plugin_host.h"
#include "tools/mox_host/report/api_description.h"
#include "tools/mox_host/serve/merge_patch.h"
#include "tools/mox_host/serve/request_decoding.h"

namespace Zarn::MoxHost {

using Binding::BindingKind;
using Binding::BindingProperty;

namespace {

constexpr std::string_view kHostPrefix = "/host/v1/";

}  // namespace

HttpAnswer Dispatcher::Dispatch(const HttpCall& call) {
    try {
        // rfind with position 0 only matches at the start, so "/host/v1/memory" goes to the host
        // endpoints, while "/host/v1" without the trailing slash falls through to the plugin or
        // the peer.
        if (call.path.rfind(kHostPrefix, 0) == 0) return HostEndpoint(call);
        return PluginOrPeer(call);
    } catch (const std::exception& error) {
        return Error(500, std::string("mox-host failed: ") + error.what());
    }
}

// Every caller relies on the player having a running host, since the pointer is dereferenced
// without a null test.
Host::PluginHost& Dispatcher::HostNow() { return *player_.RunningHost(); }

// A step played for a request, answered 204 (or `done` when given) when it went well.
HttpAnswer Dispatcher::PlayStep(const BindingProperty& step, HttpAnswer done) {
    std::string problem;
    // Perform writes the reason for a failed step into problem.
    const int status = player_.Perform(step, problem);
    // A plugin fault is reported with the text last given to NoteFault rather than with problem.
    if (status == kPluginFault) return Error(500, "the plugin misbehaved: " + lastFault_);
    if (status != kScenarioPassed) {
        // A failed step is blamed on the host (503) while it is not initialized, and on the
        // request (400) otherwise.
        if (HostNow().State() != Host::HostState::kInitialized) return Error(503, problem);
        return Error(400, problem);
    }
    return done;
}

HttpAnswer Dispatcher::HostEndpoint(const HttpCall& call) {
    // Dispatch only calls this after the prefix matched, so the substr always has its prefix to
    // skip: "/host/v1/memory" leaves "memory".
    const std::string_view rest = std::string_view(call.path).substr(kHostPrefix.size());
    auto only = [&](std::string_view method) { return call.method == method; };
    if (rest == "transcript") {
        if (!only("GET")) return Error(405, "GET only");
        HttpAnswer answer{200, "application/x-ndjson", {}, {}, transcript_.Lines()};
        answer.headers.emplace_back("X-Transcript-Dropped", std::to_string(transcript_.Dropped()));
        return answer;
    }
    if (rest == "memory") {
        if (!only("GET")) return Error(405, "GET only");
        const MemoryStats stats = HostNow().QueryMemoryStats();
        BindingProperty value;
        // In-use figures are derived from the running totals: 1000 bytes allocated and 400 freed
        // report 600 bytesInUse.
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
        inbox_.RequestStop();
        // RequestStop only asks the inbox to stop, so the answer is 202 with no body rather than a
        // completed 204.
        return {202, {}, {}, {}, {}};
    }
    constexpr std::string_view kLcds = "lcds/";
    constexpr std::string_view kServiceProxy = "service-proxy/";
    const bool lcds = rest.rfind(kLcds, 0) == 0;
    const bool proxy = rest.rfind(kServiceProxy, 0) == 0;
    if (!lcds && !proxy) return Error(404, "No such host endpoint: " + call.path);
    if (!only("POST")) return Error(405, "POST only");
    // "lcds/login" gives the name "login"; "service-proxy/a/b" gives "a/b", which the next test
    // rejects with 404.
    const std::string name(rest.substr(lcds ? kLcds.size() : kServiceProxy.size()));
    if (name.empty() || name.find('/') != std::string::npos)
        return Error(404, "No such host endpoint: " + call.path);
    BindingProperty body;
    // An LCDS body is decoded even when empty, so DecodeBody decides what an empty one means; a
    // service-proxy call without a body keeps body Empty.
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
        // Empty is accepted so that a bodiless service-proxy message becomes just the event name.
        if (body.Kind() != BindingKind::Structure && body.Kind() != BindingKind::Empty)
            return Error(400, "a service-proxy message is an object");
        BindingProperty& message = step.WriteField("serviceProxy");
        message.MakeStructure();
        // The body's fields are copied before "event" is written, so an "event" field in the body
        // is replaced by the name from the path.
        for (const auto& field : body.Fields()) message.WriteField(field.Name()) = field.Value();
        message.WriteField("event").SetString(name);
    }
    return PlayStep(step);
}

HttpAnswer Dispatcher::PluginOrPeer(const HttpCall& call) {
    Host::PluginHost& host = HostNow();
    // An exact method match calls the plugin; failing that, any of the five listed methods
    // existing at the path makes the request a 405 instead of a peer access.
    if (host.FindFunction(call.method, call.path) != nullptr) return CallPlugin(call);
    for (std::string_view method : {"GET", "POST", "PUT", "PATCH", "DELETE"})
        if (host.FindFunction(method, call.path) != nullptr)
            return Error(405, "The plugin's " + call.path + " does not take " + call.method);
    return Peer(call);
}

HttpAnswer Dispatcher::CallPlugin(const HttpCall& call) {
    // A plugin that is not initialized answers 503 before any call is made.
    if (HostNow().State() != Host::HostState::kInitialized) return Error(503, "The plugin is not running");
    Host::PluginCall plugin;
    plugin.method = call.method;
    plugin.path = call.path;
    plugin.arguments = call.query;
    if (!call.body.empty()) {
        plugin.body = call.body;
        plugin.contentType = call.contentType.empty() ? "application/json" : call.contentType;
    }
    const Host::CallResult result = player_.Call(plugin);
    const int status = static_cast<int>(Host::EffectiveStatus(result.status, result.error));
    // An error answer carries only the status and the message, dropping the plugin's headers and
    // value.
    if (!result.error.empty()) return Error(status, result.error);
    HttpAnswer answer;
    answer.status = status;
    // Header names are lowercased for comparison: Content-Type moves into the answer's own field,
    // Content-Length, Transfer-Encoding and Connection are dropped, and every other header passes
    // through under its original name.
    for (const auto& [name, value] : result.headers) {
        std::string lower = LowerMediaType(name);
        if (lower == "content-type") {
            answer.contentType = value;
        } else if (lower != "content-length" && lower != "transfer-encoding" && lower != "connection") {
            answer.headers.emplace_back(name, value);
        }
    }
    if (result.streamed) {
        // A stream that broke partway becomes a 502 naming how many bytes arrived, and what was
        // received is not sent.
        if (result.streamFailed)
            return Error(502, "the plugin's stream failed after " + std::to_string(result.streamBody.size()) +
                                  " bytes");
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

HttpAnswer Dispatcher::Peer(const HttpCall& call) {
    // An Empty result means no resource exists at the path.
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
    // PATCH needs an existing resource and merges the decoded body into a copy of it; the merged
    // result then replaces data.
    if (call.method == "PATCH") {
        if (!present) return Error(404, "No peer resource at " + call.path);
        BindingProperty merged;
        MergePatchInto(merged, current, data);
        data = std::move(merged);
    }
    // Checked after merging, since the body or the merge result may be Empty.
    if (data.Kind() == BindingKind::Empty) return Error(400, "A peer resource cannot be null");
    // PUT and PATCH are both played as an update; only POST is a create.
    step.WriteField(status == 201 ? "create" : "update").SetString(call.path);
    step.WriteField("data") = data;
    // On success the answer echoes the stored data with 201 or 200 instead of the default 204.
    return PlayStep(step, Json(status, data));
}

}  // namespace Zarn::MoxHost
