/*
 * Keeps a map of resource values keyed by exact address and exposes it to the plugin through the
 * host. A catch-all GET handler registered at construction reads the map; Set, Change and Delete
 * write it. Change and Delete also hand an event to the host's Deliver, so subscribers see it on a
 * later loop turn, not inside the call.
 */
#include "host/peer_resources.h"

#include <utility>

#include "boundary/host_event_name.h"

namespace Zarn::Host {

PeerResources::PeerResources(PluginHost& host) : host_(host) {
    // The lookup is an exact match on the request path, so "/a/" and "/a" are different resources;
    // the handler captures this, so the object must outlive the host's use of it.
    host_.Requests().Add("GET", "*", [this](const HostRequest& request) {
        const auto value = values_.find(request.path);
        if (value == values_.end()) return HostReply::Status(404, "Resource not found");
        return HostReply::Value(value->second);
    });
}

void PeerResources::AcceptPosts(std::string pattern) {
    host_.Requests().Add("POST", std::move(pattern),
                         [](const HostRequest&) { return HostReply::Status(204); });
}

void PeerResources::Set(std::string_view address, Binding::BindingProperty value) {
    values_.insert_or_assign(std::string(address), std::move(value));
}

const Binding::BindingProperty* PeerResources::Find(std::string_view address) const {
    const auto value = values_.find(address);
    return value == values_.end() ? nullptr : &value->second;
}

void PeerResources::Change(std::string_view address, Binding::BindingProperty value,
                           std::string_view eventType) {
    // Set takes its value by copy here, leaving `value` intact to be moved into the event payload.
    Set(address, value);
    host_.Deliver(Boundary::ResourceEventName(address), Event(address, eventType, std::move(value)));
}

void PeerResources::Delete(std::string_view address) {
    const auto value = values_.find(address);
    if (value != values_.end()) values_.erase(value);
    // An address that was never set still gets a "Delete" event.
    host_.Deliver(Boundary::ResourceEventName(address), Event(address, "Delete", Binding::BindingProperty()));
}

Binding::BindingProperty PeerResources::Event(std::string_view uri, std::string_view eventType,
                                              Binding::BindingProperty data) {
    Binding::BindingProperty event;
    event.WriteField("uri").SetString(uri);
    event.WriteField("eventType").SetString(eventType);
    event.WriteField("data") = std::move(data);
    return event;
}

}  // namespace Zarn::Host
