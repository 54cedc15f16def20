// The client's other plugins as the resources they serve to the plugin: its GETs are answered
// from a map of values by exact address (404 when there is none), its POSTs to the accepted paths
// get 204 without a body, and a change of a resource reaches it as the client sends one: an event
// named after the address (boundary/host_event_name.h) carrying {uri, eventType, data}. What the
// plugin posted is not kept here; the host's transcript has it.
//
// Threads: the host's one thread, like the host it is attached to, which must outlive it.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "binding/binding_property.h"
#include "host/plugin_host.h"

namespace Zarn::Host {

class PeerResources {
public:
    // Registers a GET of every path in `host`'s request table; handlers added earlier take
    // precedence.
    explicit PeerResources(PluginHost& host);
    PeerResources(const PeerResources&) = delete;
    PeerResources& operator=(const PeerResources&) = delete;

    // POSTs matching `pattern` (as the request table matches it) are answered 204.
    void AcceptPosts(std::string pattern);

    // The value a GET of `address` is answered with, set without telling the plugin: a resource
    // present before it starts.
    void Set(std::string_view address, Binding::BindingProperty value);
    // The resource's value; null when there is none.
    const Binding::BindingProperty* Find(std::string_view address) const;

    // Sets the value and delivers the change ("Create" or "Update").
    void Change(std::string_view address, Binding::BindingProperty value,
                std::string_view eventType = "Update");
    // Removes the resource and delivers "Delete", without data.
    void Delete(std::string_view address);

    // The payload of a resource event, as the host delivers it.
    static Binding::BindingProperty Event(std::string_view uri, std::string_view eventType,
                                          Binding::BindingProperty data);

private:
    PluginHost& host_;
    std::map<std::string, Binding::BindingProperty, std::less<>> values_;
};

}  // namespace Zarn::Host
