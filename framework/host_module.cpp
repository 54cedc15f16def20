/*
 * Keeps a module's host-event subscriptions and handlers and runs them. Resource addresses are
 * reference-counted: the host event for an address is subscribed on its first Subscribe and
 * dropped on its last Unsubscribe. Incoming resource events go to exact and wildcard handlers,
 * LCDS events run later through ScheduleCallback, and service-proxy replies are forwarded to the
 * service proxy. A timer lives in timers_ under timerLock_ from ScheduleCallback until FireTimer
 * finishes it. Finalize drops every host subscription and handler the module holds.
 */
#include "framework/host_module.h"

#include <mutex>
#include <utility>
#include <vector>

#include "boundary/host_event_name.h"
#include "framework/address_pattern.h"
#include "framework/service_proxy.h"
#include "logging/logger.h"
#include "logging/message_format.h"

namespace Zarn::Framework {

HostModule::~HostModule() = default;

void HostModule::Subscribe(std::string_view address) {
    const std::string name = Boundary::ResourceEventName(address);
    std::uint32_t& count = subscriptionCounts_[name];
    // Only the count's step from 0 to 1 subscribes with the host. For example, two Subscribe calls
    // followed by one Unsubscribe leave the subscription in place.
    if (++count == 1) {
        SubscribeToHostEvent<PluginResourceEvent>(
            name, [this](const PluginResourceEvent& event) { DispatchResourceEvent(event); }, 0);
    }
}

void HostModule::Unsubscribe(std::string_view address) {
    const std::string name = Boundary::ResourceEventName(address);
    auto found = subscriptionCounts_.find(name);
    // Unknown names and counts already at zero are ignored, so an extra Unsubscribe cannot wrap
    // the count or unsubscribe twice.
    if (found == subscriptionCounts_.end() || found->second == 0) return;
    // The entry stays in the map at zero, and SubscriptionCount then reports 0, as it does for an
    // unknown name.
    if (--found->second == 0) {
        UnsubscribeHostEvent(name.c_str(), handle_);
        hostEventHandlers_.erase(name);
    }
}

void HostModule::Finalize() {
    for (const auto& [name, handler] : hostEventHandlers_) UnsubscribeHostEvent(name.c_str(), handle_);
    hostEventHandlers_.clear();
    lcdsHandlers_.clear();
    if (serviceProxy_ != nullptr) serviceProxy_->Clear();
    resourceHandlers_.clear();
    patternHandlers_.clear();
}

void HostModule::StoreHostEventHandler(std::string_view name, std::shared_ptr<HostEventHandler> handler) {
    auto found = hostEventHandlers_.find(name);
    if (found != hostEventHandlers_.end()) {
        found->second = std::move(handler);
    } else {
        hostEventHandlers_.emplace(std::string(name), std::move(handler));
    }
}

// Returns a copy of the shared pointer, which keeps the handler alive for the caller even if it is
// replaced or erased meanwhile. A nameless event finds nothing.
std::shared_ptr<HostModule::HostEventHandler> HostModule::FindHostEventHandler(const HostEvent* event) const {
    if (event->name == nullptr) return nullptr;
    auto found = hostEventHandlers_.find(std::string_view(event->name));
    return found != hostEventHandlers_.end() ? found->second : nullptr;
}

void HostModule::SetResourceHandler(std::string_view address, ResourceHandler handler) {
    // An address containing '*' anywhere is a pattern, tried against every event URI in
    // DispatchResourceEvent; any other address matches only exactly. Setting the same address
    // again replaces its handler.
    TextHashMap<ResourceHandler>& handlers =
        address.find('*') != std::string_view::npos ? patternHandlers_ : resourceHandlers_;
    auto found = handlers.find(address);
    if (found != handlers.end()) {
        found->second = std::move(handler);
    } else {
        handlers.emplace(std::string(address), std::move(handler));
    }
}

void HostModule::SetLcdsHandler(std::string_view typeName, LcdsHandler handler) {
    auto found = lcdsHandlers_.find(typeName);
    if (found != lcdsHandlers_.end()) {
        found->second = std::move(handler);
    } else {
        lcdsHandlers_.emplace(std::string(typeName), std::move(handler));
    }
}

// Handlers are copied before any of them runs: a handler may observe further resources or
// replace itself, which changes the maps being walked.
void HostModule::DispatchResourceEvent(const PluginResourceEvent& received) {
    const PluginResourceEvent* event = &received;
    PluginResourceEvent rooted;
    // Handlers are keyed by rooted URIs. A URI without a leading '/', the empty one included, is
    // matched as a rooted copy, so "a/b" becomes "/a/b" and "" becomes "/".
    if (received.uri.empty() || received.uri.front() != '/') {
        rooted.uri = "/" + received.uri;
        rooted.eventType = received.eventType;
        rooted.data = received.data;
        event = &rooted;
    }
    std::vector<ResourceHandler> matched;
    // The exact handler, if any, runs before the pattern handlers, whose order follows the map's
    // iteration.
    if (auto exact = resourceHandlers_.find(event->uri); exact != resourceHandlers_.end()) {
        matched.push_back(exact->second);
    }
    for (const auto& [pattern, handler] : patternHandlers_) {
        if (MatchesAddressPattern(pattern, event->uri)) matched.push_back(handler);
    }
    for (const ResourceHandler& handler : matched) handler(*event);
}

void HostModule::ReceiveLcdsEvent(PluginLcdsEvent& event) {
    // Events of a type with no handler are dropped before anything is scheduled. Otherwise the
    // event is moved into the callback, which leaves the caller's object moved-from.
    if (lcdsHandlers_.find(event.typeName) == lcdsHandlers_.end()) return;
    std::string label = Logging::FormatMessage("Event: OnLcdsEvent (%1)", event.typeName);
    ScheduleCallback(
        label,
        [this, received = std::move(event)] {
            // Looked up again when the callback runs, since Finalize or a new SetLcdsHandler may
            // have changed the entry after scheduling. The local copy keeps the handler alive
            // while it runs.
            auto found = lcdsHandlers_.find(received.typeName);
            if (found == lcdsHandlers_.end()) return;
            const LcdsHandler handler = found->second;
            handler(received);
        },
        Clock::now());
}

void HostModule::OnServiceProxyEvent(ServiceProxyEvent kind, const PluginServiceProxyResponse& reply) {
    if (serviceProxy_ == nullptr) return;
    switch (kind) {
        case ServiceProxyEvent::Uuid:
            return serviceProxy_->OnUuidReply(reply);
        case ServiceProxyEvent::Method:
            return serviceProxy_->OnMethodReply(reply);
        case ServiceProxyEvent::Async:
            return serviceProxy_->OnAsyncReply(reply);
    }
}

void HostModule::ScheduleCallback(std::string_view label, std::function<void()> function,
                                  Clock::time_point deadline) {
    // The delay is the deadline's distance from now in seconds, so a deadline 250 ms ahead gives
    // 0.25, and a deadline now or in the past gives 0.
    const auto nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()).count();
    const double delay = nanoseconds > 0 ? static_cast<double>(nanoseconds) * 1e-9 : 0.0;
    TimerEntry* entry = nullptr;
    {
        // timers_ owns the entry under a fresh id, and the host receives it as a raw pointer. The
        // lock is released before the host call.
        std::lock_guard lock(timerLock_);
        const std::uint64_t id = nextTimerId_++;
        auto owned = std::make_unique<TimerEntry>(TimerEntry{this, id, std::move(function)});
        entry = owned.get();
        timers_.emplace(id, std::move(owned));
    }
    const std::string text(label);
    ScheduleHostCallback(text.c_str(), &HostModule::FireTimer, entry, delay, 0);
}

void MOX_CDECL HostModule::FireTimer(void* userData) {
    if (userData == nullptr) return;
    auto* entry = static_cast<TimerEntry*>(userData);
    // Exceptions are logged here instead of crossing the host's C callback.
    try {
        entry->function();
    } catch (const std::exception& error) {
        return ReportCallbackFailure("timer", error.what());
    } catch (...) {
        return ReportCallbackFailure("timer", "unknown exception");
    }
    HostModule& module = *entry->module;
    // The entry leaves the map under the lock but is destroyed only when this function returns,
    // after the lock is released. An id no longer in the map is left alone.
    std::unique_ptr<TimerEntry> finished;
    {
        std::lock_guard lock(module.timerLock_);
        auto found = module.timers_.find(entry->id);
        if (found == module.timers_.end()) return;
        finished = std::move(found->second);
        module.timers_.erase(found);
    }
}

void HostModule::YieldOnce() {
    BeginWait("Wait: yield", 0);
    Yield();
    EndWait();
}

std::uint32_t HostModule::SubscriptionCount(std::string_view hostEventName) const {
    auto found = subscriptionCounts_.find(hostEventName);
    return found != subscriptionCounts_.end() ? found->second : 0;
}

std::size_t HostModule::PendingTimerCount() const {
    std::lock_guard lock(timerLock_);
    return timers_.size();
}

void HostModule::ReportCallbackFailure(const char* callback, const char* what) noexcept {
    Logging::Log(Logging::kLevelError, Logging::kGroupDbg, "Plugin %s failed: %s", callback, what);
}

}  // namespace Zarn::Framework
