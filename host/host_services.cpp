/*
 * Implements the ten C services the plugin calls back into the host, each a static function of
 * ServiceCalls that HostServiceTable packs into the table the constructor installs. Every service
 * recovers its PluginHost from the table pointer and runs its body through Guard, which drops the
 * call when there is no host or the services are closed and turns any exception into a fault.
 * Requests and events are copied out of their flat C form before they reach the host's handlers or
 * subscribers, and each service records a BoundaryRecord of its kind. Answers are written back
 * into records the plugin provides; the storage of an external answer stays with the host until
 * the next one replaces it. Waits and timer callbacks work with PluginCallScope through the host's
 * depth_ and wait stack.
 */
#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "binding/flat_binding_property.h"
#include "host/detail/plugin_host_internals.h"
#include "host/detail/response_records.h"
#include "host/plugin_host.h"

namespace Zarn::Host {

using Binding::BindingProperty;

// The ten services. Each recovers its host from the table, catches everything (nothing may cross
// the C boundary) and turns a malformed argument into a fault.
class ServiceCalls {
public:
    // Casts the table pointer back to the host's ServiceTable to read its host. A null table gives
    // null, and Guard then ignores the call.
    static PluginHost* HostOf(const HostServices* services) {
        if (services == nullptr) return nullptr;
        return reinterpret_cast<const PluginHost::ServiceTable*>(services)->host;
    }

    // Marked noexcept because the services are called from C, so a body that throws becomes a
    // fault naming the service. ServicesOpen decides whether the host still takes the service at
    // all.
    template <typename Body>
    static void Guard(PluginHost* host, const char* service, Body&& body) noexcept {
        if (host == nullptr) return;
        try {
            if (!host->ServicesOpen(service)) return;
            body(*host);
        } catch (const std::exception& error) {
            Fault(*host, std::string(service) + " failed in the host: " + error.what());
        } catch (...) {
            Fault(*host, std::string(service) + " failed in the host");
        }
    }

    // Recording can itself throw, for instance when it allocates. The fault is then only counted,
    // so faults_ still rises.
    static void Fault(PluginHost& host, std::string text) noexcept {
        try {
            host.RecordFault(std::move(text));
        } catch (...) {
            ++host.faults_;
        }
    }

    // Copies a flat request into host types. A method code above kApiMethodCustom is read as 0. A
    // parameter count of zero leaves params untouched; otherwise params becomes a structure with
    // one field per parameter, read under that parameter's name. The function returns at the first
    // malformed part, so out may be partly filled.
    static HostResult ReadRequest(const ApiRequest& request, HostRequest& out) {
        out.method = request.method <= kApiMethodCustom ? request.method : 0u;
        if (out.method == kApiMethodCustom) {
            if (request.customMethod == nullptr)
                return HostResult::Failure("a custom method without its name");
            out.methodName = request.customMethod;
        } else {
            out.methodName = ApiMethodName(out.method);
        }
        if (request.path == nullptr) return HostResult::Failure("the path is null");
        out.path = request.path;
        if (request.parameterCount != 0) {
            if (request.parameters == nullptr) return HostResult::Failure("the parameter array is null");
            out.params.MakeStructure();
            for (std::uint32_t i = 0; i < request.parameterCount; ++i) {
                const ApiParameter& parameter = request.parameters[i];
                if (parameter.name == nullptr) return HostResult::Failure("a parameter has no name");
                Binding::BindingResult read =
                    Binding::FromFlat(parameter.value, out.params.WriteField(parameter.name), parameter.name);
                if (read.Failed()) return HostResult::Failure(std::string(read.Message()));
            }
        }
        if (HostResult pairs = detail::ReadTextPairs(request.arguments, request.argumentCount, out.arguments);
            pairs.Failed()) {
            return pairs;
        }
        if (request.contentType != nullptr) out.contentType = request.contentType;
        // A body with length 0 is read as a NUL-terminated string: bytes "ab\0" with bodyLength 0
        // give "ab", while bodyLength 3 keeps all three bytes.
        if (request.body != nullptr) {
            const char* body = reinterpret_cast<const char*>(request.body);
            out.body = request.bodyLength != 0 ? std::string(body, request.bodyLength) : std::string(body);
        }
        out.caller = request.caller;
        return HostResult::Success();
    }

    // Answers a request the plugin sends to the host. A malformed request is both a fault and a
    // 400 answer, an unknown method and path get 404, and a handler that throws a std::exception
    // gets 500. Each of these branches fills the response; null records are only a fault and fill
    // nothing.
    static void MOX_CDECL SendRequest(const HostServices* services, ApiResponse* response,
                                      const ApiRequest* request) {
        Guard(HostOf(services), "sendRequest", [&](PluginHost& host) {
            if (response == nullptr || request == nullptr) {
                return Fault(host, "sendRequest with a null record");
            }
            BoundaryRecord record;
            record.kind = BoundaryKind::kRequest;
            HostRequest copy;
            HostResult read = ReadRequest(*request, copy);
            record.method = copy.methodName;
            record.path = copy.path;
            // The record is written only after the handler has run, so anything the handler
            // records appears before this request in the transcript.
            HostReply reply;
            if (read.Failed()) {
                Fault(host, "sendRequest with a malformed request: " + read.Message());
                reply = HostReply::Status(400, "Malformed request: " + read.Message());
            } else if (const auto* handler = host.requests_.Find(copy.methodName, copy.path)) {
                try {
                    reply = (*handler)(copy);
                } catch (const std::exception& error) {
                    Fault(host,
                          "the handler of " + copy.methodName + " " + copy.path + " failed: " + error.what());
                    reply = HostReply::Status(500, "Host handler failed");
                }
            } else {
                reply = HostReply::Status(404, "No handler for " + copy.methodName + " " + copy.path);
            }
            record.params = std::move(copy.params);
            record.contentType = std::move(copy.contentType);
            record.body = std::move(copy.body);
            record.status = reply.status;
            record.error = reply.error;
            host.Record(std::move(record));
            detail::FillResponse(*response, reply);
        });
    }

    static void MOX_CDECL SendExternalRequest(const HostServices* services, ExternalResponseRecord* response,
                                              const ExternalRequestRecord* request) {
        Guard(HostOf(services), "sendExternalRequest", [&](PluginHost& host) {
            if (response == nullptr || request == nullptr) {
                return Fault(host, "sendExternalRequest with a null record");
            }
            // Zeroes the answer first, so the fields the branches below leave alone read as zero
            // or null for the plugin.
            std::memset(static_cast<void*>(response), 0, sizeof(ExternalResponseRecord));
            ExternalCall call;
            call.method = request->method <= kApiMethodCustom ? request->method : 0u;
            call.methodName = call.method == kApiMethodCustom && request->customMethod != nullptr
                                  ? std::string(request->customMethod)
                                  : std::string(ApiMethodName(call.method));
            // The checks run in order and keep only the first problem: a null URL, then a body
            // length without a body, then malformed headers.
            std::string problem;
            if (request->url == nullptr) problem = "the URL is null";
            if (problem.empty() && request->bodyLength != 0 && request->body == nullptr)
                problem = "the body is null";
            if (problem.empty()) {
                HostResult headers =
                    detail::ReadTextPairs(request->headers, request->headerCount, call.headers);
                if (headers.Failed()) problem = headers.Message();
            }
            // The URL is copied even for a malformed request so the record still shows it. The
            // body is copied only when nothing is wrong, and with length 0 it stays empty, unlike
            // the body of a host request.
            if (request->url != nullptr) call.url = request->url;
            if (problem.empty() && request->body != nullptr) {
                call.body.assign(reinterpret_cast<const char*>(request->body), request->bodyLength);
            }
            call.timeoutMilliseconds = request->timeoutMilliseconds;

            ExternalReply reply;
            if (!problem.empty()) {
                Fault(host, "sendExternalRequest with a malformed request: " + problem);
                reply = ExternalReply::Failure("Malformed request: " + problem);
            } else if (const auto* handler = host.externals_.Find(call.methodName, call.url)) {
                try {
                    reply = (*handler)(call);
                } catch (const std::exception& error) {
                    Fault(host,
                          "the handler of " + call.methodName + " " + call.url + " failed: " + error.what());
                    reply = ExternalReply::Failure("Host handler failed");
                }
            } else {
                reply = ExternalReply::Failure("No handler for " + call.methodName + " " + call.url);
            }

            BoundaryRecord record;
            record.kind = BoundaryKind::kExternal;
            record.method = call.methodName;
            record.url = call.url;
            record.headers = call.headers;
            record.body = call.body;
            // A failed reply is recorded with status 0 and its message as the error; a successful
            // one is recorded with its status and no error.
            record.status = reply.failed ? 0 : reply.status;
            record.error = reply.failed ? reply.message : std::string();
            host.Record(std::move(record));

            // The previous answer's storage goes now: the plugin copied it before calling again.
            auto storage = std::make_unique<PluginHost::ExternalStorage>();
            // On failure the message travels as the body and failed tells the plugin to read it
            // that way; no headers are given.
            if (reply.failed) {
                storage->body = std::move(reply.message);
                response->failed = 1;
            } else {
                response->status = reply.status;
                storage->texts.reserve(reply.headers.size() * 2);
                for (auto& [name, value] : reply.headers) {
                    storage->texts.push_back(std::move(name));
                    storage->texts.push_back(std::move(value));
                }
                // Headers are paired only after all texts are in place, so their c_str pointers no
                // longer move. For example, two headers give texts 0 to 3 and the pairs (0,1) and
                // (2,3).
                for (std::size_t i = 0; i < storage->texts.size(); i += 2) {
                    storage->headers.push_back({storage->texts[i].c_str(), storage->texts[i + 1].c_str()});
                }
                storage->body = std::move(reply.body);
                response->headers = storage->headers.empty() ? nullptr : storage->headers.data();
                response->headerCount = static_cast<std::uint32_t>(storage->headers.size());
            }
            response->body = reinterpret_cast<const std::uint8_t*>(storage->body.data());
            response->bodyLength = static_cast<std::uint32_t>(storage->body.size());
            host.external_ = std::move(storage);
        });
    }

    // A malformed payload is a fault and is neither delivered nor recorded. Delivery comes before
    // recording, so records caused by subscribers come first in the transcript; the payload is
    // copied into the record only when the options ask for it.
    static void MOX_CDECL SendEvent(const HostServices* services, const HostEvent* event) {
        Guard(HostOf(services), "sendEvent", [&](PluginHost& host) {
            if (event == nullptr || event->name == nullptr)
                return Fault(host, "sendEvent without an event name");
            BoundaryRecord record;
            record.kind = BoundaryKind::kEvent;
            record.name = event->name;
            record.flag = event->flag;
            BindingProperty payload;
            Binding::BindingResult read = Binding::FromFlat(event->payload, payload, "<payload>");
            if (read.Failed()) {
                return Fault(host, "sendEvent " + record.name +
                                       " with a malformed payload: " + std::string(read.Message()));
            }
            if (host.options_.recordEventPayloads) record.payload = payload;
            host.Deliver(record.name, std::move(payload), record.flag);
            host.Record(std::move(record));
        });
    }

    static void MOX_CDECL SubscribeEvent(const HostServices* services, const char* name, PluginHandle handle,
                                         HostEventCallback callback, void* userData, std::uint32_t flag) {
        Guard(HostOf(services), "subscribeEvent", [&](PluginHost& host) {
            if (name == nullptr || callback == nullptr)
                return Fault(host, "subscribeEvent without a name or callback");
            // Only the host's own handle may subscribe.
            if (handle != host.options_.handle)
                return Fault(host, std::string("subscribeEvent ") + name + " with a foreign handle");
            BoundaryRecord record;
            record.kind = BoundaryKind::kSubscribe;
            record.name = name;
            record.flag = flag;
            // One subscription per name and plugin: subscribing again replaces it.
            auto& list = host.subscriptions_;
            auto it = std::find_if(list.begin(), list.end(), [&](const Subscription& s) {
                return s.name == name && s.handle == handle;
            });
            // A replaced subscription keeps its id and its place in the list; only a new one takes
            // the next id.
            if (it == list.end()) {
                list.push_back({host.nextSubscription_++, name, handle, callback, userData, flag});
            } else {
                it->callback = callback;
                it->userData = userData;
                it->flag = flag;
            }
            host.Record(std::move(record));
        });
    }

    static void MOX_CDECL UnsubscribeEvent(const HostServices* services, const char* name,
                                           PluginHandle handle) {
        Guard(HostOf(services), "unsubscribeEvent", [&](PluginHost& host) {
            if (name == nullptr) return Fault(host, "unsubscribeEvent without a name");
            BoundaryRecord record;
            record.kind = BoundaryKind::kUnsubscribe;
            record.name = name;
            auto& list = host.subscriptions_;
            // Removes only the subscriptions with this name and handle. Removing none is no fault
            // and is still recorded.
            std::erase_if(list, [&](const Subscription& s) { return s.name == name && s.handle == handle; });
            host.Record(std::move(record));
        });
    }

    // The flag is ignored, and the record is written when the timer is scheduled, before its delay
    // starts.
    static void MOX_CDECL ScheduleCallback(const HostServices* services, const char* label,
                                           TimerCallback callback, void* userData, double delaySeconds,
                                           std::uint32_t /*flag*/) {
        Guard(HostOf(services), "scheduleCallback", [&](PluginHost& host) {
            if (callback == nullptr) return Fault(host, "scheduleCallback without a callback");
            BoundaryRecord record;
            record.kind = BoundaryKind::kTimer;
            record.label = label != nullptr ? label : "";
            record.delay = delaySeconds;
            host.Record(std::move(record));
            // The callback runs only if the host is initialized when the timer fires. It runs
            // inside its own call scope, so waits it leaves open are faults and a shutdown asked
            // for meanwhile waits for it to return.
            host.loop_.Schedule(delaySeconds, [&host, callback, userData] {
                if (host.state_ != HostState::kInitialized) return;
                PluginHost::PluginCallScope scope(host);
                callback(userData);
            });
        });
    }

    static void MOX_CDECL Yield(const HostServices* services) {
        Guard(HostOf(services), "yield", [&](PluginHost& host) {
            BoundaryRecord record;
            record.kind = BoundaryKind::kYield;
            host.Record(std::move(record));
            // Whatever loop_.Turn runs happens inside the plugin call that yielded, so call scopes
            // opened meanwhile nest inside it.
            host.loop_.Turn();
        });
    }

    static void MOX_CDECL BeginWait(const HostServices* services, const char* label, std::uint32_t /*word*/) {
        Guard(HostOf(services), "beginWait", [&](PluginHost& host) {
            BoundaryRecord record;
            record.kind = BoundaryKind::kWait;
            record.label = label != nullptr ? label : "";
            // Each wait remembers the call depth it was opened at, so PluginCallScope can fault
            // the waits a call left open.
            host.waits_.push_back({record.label, host.depth_});
            host.Record(std::move(record));
        });
    }

    static void MOX_CDECL EndWait(const HostServices* services) {
        Guard(HostOf(services), "endWait", [&](PluginHost& host) {
            // Only the innermost wait, and only one opened at the current depth, can be closed. A
            // callback run through yield at a deeper depth cannot end a wait its outer call began.
            if (host.waits_.empty() || host.waits_.back().depth != host.depth_) {
                return Fault(host, "endWait without a matching beginWait");
            }
            BoundaryRecord record;
            record.kind = BoundaryKind::kEndWait;
            record.label = std::move(host.waits_.back().label);
            host.waits_.pop_back();
            host.Record(std::move(record));
        });
    }

    // Returns 1 only when the text was recorded. A null text, a null table, closed services or a
    // failure all give 0.
    static std::uint8_t MOX_CDECL Log(const HostServices* services, std::uint32_t level, const char* text) {
        bool taken = false;
        Guard(HostOf(services), "log", [&](PluginHost& host) {
            if (text == nullptr) return Fault(host, "log without a text");
            BoundaryRecord record;
            record.kind = BoundaryKind::kLog;
            record.level = level;
            record.text = text;
            host.Record(std::move(record));
            taken = true;
        });
        return taken ? 1 : 0;
    }
};

// The initialization is positional, so the order must follow the fields of HostServices.
HostServices detail::HostServiceTable() {
    return HostServices{&ServiceCalls::SendRequest,
                        &ServiceCalls::SendExternalRequest,
                        &ServiceCalls::SendEvent,
                        &ServiceCalls::SubscribeEvent,
                        &ServiceCalls::UnsubscribeEvent,
                        &ServiceCalls::ScheduleCallback,
                        &ServiceCalls::Yield,
                        &ServiceCalls::BeginWait,
                        &ServiceCalls::EndWait,
                        &ServiceCalls::Log};
}

}  // namespace Zarn::Host
