/*
 * Routes a call from the host's side to one of the plugin's registered functions and records it in
 * the transcript. Call picks the function with FindFunction, or answers 404 itself when none
 * matches. Invoke then flattens the parameters and builds the C request, whose pointers borrow
 * from the call and from local vectors. It runs the plugin's invoker inside a PluginCallScope,
 * reads and releases the response, and records one kCall entry whatever the outcome.
 */
#include <string>
#include <vector>

#include "binding/flat_binding_property.h"
#include "host/detail/path_template.h"
#include "host/detail/plugin_host_internals.h"
#include "host/detail/response_records.h"
#include "host/plugin_host.h"

namespace Zarn::Host {

// A function registered with kApiMethodNone takes any method; otherwise the method codes must
// agree, and for custom methods the names too. Among functions whose template matches the path,
// the smallest count from MatchPathTemplate wins. Because the comparison is strict, a tie keeps
// the earlier registered function: counts 2 then 0 choose the second, counts 0 then 0 the first.
const ApiFunctionRecord* PluginHost::FindFunction(std::string_view method, std::string_view path) const {
    const std::uint32_t code = ApiMethodCode(method);
    const ApiFunctionRecord* best = nullptr;
    std::size_t bestCaptured = 0;
    for (const ApiFunctionRecord* function : functions_) {
        if (function->method != kApiMethodNone) {
            if (function->method != code) continue;
            if (code == kApiMethodCustom &&
                (function->customMethod == nullptr || method != std::string_view(function->customMethod))) {
                continue;
            }
        }
        auto captured = detail::MatchPathTemplate(function->path, path);
        if (captured && (best == nullptr || *captured < bestCaptured)) {
            best = function;
            bestCaptured = *captured;
        }
    }
    return best;
}

// An unmatched call never reaches the plugin but is still recorded with status 404, so the
// transcript shows every call asked for.
CallResult PluginHost::Call(const PluginCall& call) {
    if (const ApiFunctionRecord* function = FindFunction(call.method, call.path))
        return Invoke(*function, call);
    CallResult result;
    result.status = 404;
    result.error = "No function takes " + call.method + " " + call.path;
    BoundaryRecord record;
    record.kind = BoundaryKind::kCall;
    record.method = call.method;
    record.path = call.path;
    record.status = result.status;
    record.error = result.error;
    Record(std::move(record));
    return result;
}

CallResult PluginHost::Invoke(const ApiFunctionRecord& function, const PluginCall& call) {
    CallResult result;
    BoundaryRecord record;
    record.kind = BoundaryKind::kCall;
    record.method = call.method;
    record.path = call.path;
    // Only a loaded or initialized plugin is invoked; otherwise the call gets 503 and is recorded
    // without touching the plugin.
    if (state_ != HostState::kLoaded && state_ != HostState::kInitialized) {
        result.status = 503;
        result.error = "The plugin is not running";
    } else {
        // All names are copied before any c_str is taken, because growing the vector while taking
        // pointers could move earlier strings and leave their pointers dangling.
        std::vector<std::string> names;
        std::vector<ApiParameter> parameters;
        bool converted = true;
        for (const Binding::BindingField& field : call.params.Fields()) names.emplace_back(field.Name());
        parameters.resize(names.size());
        std::size_t index = 0;
        for (const Binding::BindingField& field : call.params.Fields()) {
            ApiParameter& parameter = parameters[index];
            parameter.name = names[index++].c_str();
            // The first parameter with no flat form stops the loop and gives 400, and the plugin
            // is then not called at all.
            Binding::BindingResult written = Binding::ToFlat(field.Value(), parameter.value);
            if (written.Failed()) {
                result.status = 400;
                result.error = "Parameter " + std::string(field.Name()) +
                               " has no flat form: " + std::string(written.Message());
                converted = false;
                break;
            }
        }
        // The argument pairs point into call.arguments, which lives for the whole invocation.
        std::vector<TextPair> arguments;
        for (const auto& [name, value] : call.arguments) arguments.push_back({name.c_str(), value.c_str()});
        if (converted) {
            ApiRequest request{};
            request.method = ApiMethodCode(call.method);
            request.customMethod = request.method == kApiMethodCustom ? call.method.c_str() : nullptr;
            request.path = call.path.c_str();
            request.parameters = parameters.empty() ? nullptr : parameters.data();
            request.parameterCount = static_cast<std::uint32_t>(parameters.size());
            request.function = &function;
            request.arguments = arguments.empty() ? nullptr : arguments.data();
            request.argumentCount = static_cast<std::uint32_t>(arguments.size());
            request.contentType = call.contentType.empty() ? nullptr : call.contentType.c_str();
            if (call.body) {
                request.body = reinterpret_cast<const std::uint8_t*>(call.body->data());
                request.bodyLength = static_cast<std::uint32_t>(call.body->size());
            }
            // Zero-initialized, so a plugin that leaves fields untouched hands back no value,
            // error, headers or stream, which the check below relies on.
            ApiResponse response{};
            // One scope for the call, the reading and the release: a shutdown asked for meanwhile
            // waits until the plugin's response is gone.
            PluginCallScope scope(*this);
            function.invoker(&response, &request);
            // A malformed response is recorded as a fault but is still released below, so the
            // plugin's memory goes back either way.
            HostResult read = detail::ReadPluginResponse(response, result);
            if (read.Failed())
                RecordFault("the response of " + std::string(function.name) +
                            " is malformed: " + read.Message());
            // Without a release function the response may only be empty; anything the plugin
            // allocated would never be returned, so that is a fault.
            if (response.release != nullptr) {
                response.release(&response);
            } else if (response.value.tag != kFlatKindEmpty || response.error.message != nullptr ||
                       response.headers != nullptr || response.statusText != nullptr ||
                       response.streamContext != nullptr) {
                RecordFault("the response of " + std::string(function.name) + " has no release function");
            }
        }
        // The flat parameter values belong to the host and are released only after the plugin has
        // returned.
        for (ApiParameter& parameter : parameters) Binding::ReleaseFlat(parameter.value);
    }
    record.status = result.status;
    record.error = result.error;
    record.result = result.value;
    Record(std::move(record));
    return result;
}

}  // namespace Zarn::Host
