/*
 * Implements the host's lifecycle, event delivery and recording. State moves from kLoaded to
 * kInitialized to kShutDown, and servicesOpen_ gates the host services around those steps.
 * LeaveCall lowers depth_, and a Shutdown asked for while depth_ is nonzero only sets
 * shutdownPending_; the LeaveCall that brings depth_ to zero runs it. Deliver queues a task on the
 * loop, and DeliverNow later flattens the payload once and calls each matching subscriber. Every
 * crossing and fault goes through Record to the transcript, the observer, or both.
 */
#include "host/plugin_host.h"

#include <algorithm>
#include <string>
#include <utility>

#include "binding/flat_binding_property.h"
#include "host/detail/plugin_host_internals.h"
#include "host/detail/response_records.h"

namespace Zarn::Host {

using Binding::BindingProperty;

PluginHost::PluginHost(HostOptions options)
    : options_(options),
      loop_(options.clock),
      services_{detail::HostServiceTable(), this},
      interface_{&services_.services, options.handle} {}

PluginHost::~PluginHost() {
    // Only a loaded or initialized plugin is shut down, and not while a plugin call is still on
    // the stack.
    if ((state_ == HostState::kLoaded || state_ == HostState::kInitialized) && depth_ == 0) DoShutdown();
}

bool PluginHost::Initialize() {
    if (state_ != HostState::kLoaded) {
        RecordFault("initialize asked for a plugin that is not freshly loaded");
        return false;
    }
    // State and the service gate change before initialize runs, so the plugin may already call
    // host services from inside it.
    state_ = HostState::kInitialized;
    servicesOpen_ = true;
    PluginCallScope scope(*this);
    // Any nonzero return counts as started.
    bool started = callbacks_.initialize(table_.context, &interface_) != 0;
    BoundaryRecord record;
    record.kind = BoundaryKind::kInitialize;
    record.result.SetBool(started);
    Record(std::move(record));
    return started;
}

void PluginHost::Shutdown() {
    if (state_ != HostState::kLoaded && state_ != HostState::kInitialized) return;
    // From inside a plugin call, or from inside the plugin's own shutdown, this only marks the
    // shutdown as pending.
    if (depth_ != 0 || shuttingDown_) {
        shutdownPending_ = true;
        return;
    }
    DoShutdown();
}

void PluginHost::LeaveCall() noexcept {
    --depth_;
    // With two nested plugin calls, a Shutdown sets pending; the inner return leaves depth_ at 1
    // and does nothing, and the outer return reaches 0 and shuts down.
    if (depth_ == 0 && shutdownPending_ && !shuttingDown_) DoShutdown();
}

void PluginHost::DoShutdown() noexcept {
    shutdownPending_ = false;
    shuttingDown_ = true;
    servicesOpen_ = true;  // Finalizing unsubscribes and may log.
    // Raising depth_ makes a Shutdown requested from within the plugin's shutdown only mark it
    // pending.
    ++depth_;
    callbacks_.shutdown(table_.context);
    --depth_;
    servicesOpen_ = false;
    shuttingDown_ = false;
    // A shutdown requested during the plugin's own shutdown is dropped here rather than run twice.
    shutdownPending_ = false;
    state_ = HostState::kShutDown;
    // Recording allocates and may throw; in this noexcept function any exception is only counted
    // as a fault, without a record.
    try {
        BoundaryRecord record;
        record.kind = BoundaryKind::kShutdown;
        Record(std::move(record));
        // Each wait still open at shutdown becomes its own fault record.
        for (const OpenWait& wait : waits_) RecordFault("the wait '" + wait.label + "' was never ended");
    } catch (...) {
        ++faults_;
    }
    // Whatever is still queued refers to the plugin, which is gone.
    waits_.clear();
    subscriptions_.clear();
    loop_.Clear();
    external_.reset();
    functions_.clear();
}

MemoryStats PluginHost::QueryMemoryStats() {
    MemoryStats stats{};
    if (state_ != HostState::kLoaded && state_ != HostState::kInitialized) return stats;
    PluginCallScope scope(*this);
    callbacks_.queryMemoryStats(table_.context, &stats);
    return stats;
}

bool PluginHost::IsSubscribed(std::string_view name) const {
    return std::any_of(subscriptions_.begin(), subscriptions_.end(),
                       [&](const Subscription& s) { return s.name == name; });
}

void PluginHost::Deliver(std::string name, BindingProperty payload, std::uint32_t flag) {
    // The name and payload are moved into the task, so the subscribers are matched at delivery
    // time, not at the time of this call.
    loop_.QueueDelivery([this, name = std::move(name), payload = std::move(payload), flag] {
        DeliverNow(name, payload, flag);
    });
}

void PluginHost::DeliverNow(const std::string& name, const BindingProperty& payload, std::uint32_t flag) {
    // Ids are collected first because a callback may add or remove subscriptions, which would
    // invalidate an iterator; each id is looked up again before its call.
    std::vector<std::uint64_t> targets;
    for (const Subscription& subscription : subscriptions_) {
        if (subscription.name == name) targets.push_back(subscription.id);
    }
    // With no subscriber, nothing is flattened or recorded.
    if (targets.empty()) return;
    FlatBindingProperty flat{};
    Binding::BindingResult written = Binding::ToFlat(payload, flat);
    // A payload without a flat form yields one fault and no subscriber is called.
    if (written.Failed())
        return RecordFault("the event " + name + " has no flat form: " + std::string(written.Message()));
    for (std::uint64_t id : targets) {
        // If the plugin is no longer initialized, for instance after a subscriber's call led to
        // shutdown, the remaining subscribers are skipped, but the flat payload is still released
        // below.
        if (state_ != HostState::kInitialized) break;
        auto it = std::find_if(subscriptions_.begin(), subscriptions_.end(),
                               [&](const Subscription& s) { return s.id == id; });
        // A subscriber called earlier may have ended this subscription.
        if (it == subscriptions_.end()) continue;
        HostEvent event{};
        event.name = name.c_str();
        event.payload = flat;
        event.flag = flag;
        event.userData = it->userData;
        // The callback and its user data are copied out first, since the subscription may be
        // erased during the call.
        HostEventCallback callback = it->callback;
        BoundaryRecord record;
        record.kind = BoundaryKind::kDeliver;
        record.name = name;
        record.flag = flag;
        if (options_.recordEventPayloads) record.payload = payload;
        Record(std::move(record));
        PluginCallScope scope(*this);
        callback(&event);
    }
    // A single flat copy serves every subscriber and is released only after the last call.
    Binding::ReleaseFlat(flat);
}

bool PluginHost::RunUntilIdle() {
    // A false return from the loop means it did not settle.
    if (loop_.RunUntilIdle()) return true;
    RecordFault("the host's loop never went idle");
    return false;
}

bool PluginHost::Advance(double seconds) {
    if (loop_.Advance(seconds)) return true;
    RecordFault("the host's loop never went idle");
    return false;
}

void PluginHost::Post(EventLoop::Task task) { loop_.Post(std::move(task)); }

void PluginHost::RecordFault(std::string text) {
    ++faults_;
    BoundaryRecord record;
    record.kind = BoundaryKind::kFault;
    record.text = std::move(text);
    Record(std::move(record));
}

void PluginHost::Record(BoundaryRecord record) {
    // Without a transcript, the observer sees a temporary that is discarded afterwards.
    if (!options_.keepTranscript) {
        if (observer_) observer_(record);
        return;
    }
    transcript_.push_back(std::move(record));
    // The observer gets a reference to the stored record.
    if (observer_) observer_(transcript_.back());
}

bool PluginHost::ServicesOpen(const char* service) {
    // A service called outside the gate is recorded as a fault, and the false return tells the
    // caller to ignore the call.
    if (servicesOpen_) return true;
    RecordFault(std::string(service) + " called while the plugin is not connected");
    return false;
}

// Both counters are kept in detail and are process-wide, shared by every host.
std::size_t PluginHost::UnreleasedResponses() noexcept { return detail::LiveHostResponses(); }
std::size_t PluginHost::RepeatedReleases() noexcept { return detail::RepeatedHostReleases(); }

}  // namespace Zarn::Host
