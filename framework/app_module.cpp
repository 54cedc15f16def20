/*
 * Implements the plugin's life with the host. Start runs first: it checks the host version,
 * prepares and runs type and route registration, and fills the entry table with this module as
 * context. The initialize callback then runs Connect, which stores the host interface, routes
 * logging to the host and calls Initialize. The shutdown callback finalizes and deletes the
 * module. Until Connect stores hostInterface_, every service forward does nothing. SendEvent
 * flattens resource events for the host, and Await polls a future while yielding to the host.
 */
#include "framework/app_module.h"

#include <chrono>
#include <exception>
#include <source_location>
#include <utility>

#include "binding/builtin_types.h"
#include "binding/flat_binding_property.h"
#include "binding/fnv1a.h"
#include "binding/static_type.h"
#include "framework/identifier.h"
#include "framework/memory_counters.h"
#include "logging/assertion_report.h"
#include "logging/logger.h"
#include "logging/message_format.h"

namespace Zarn::Framework {
namespace {

// The spelling is hashed to make the type's id and also shown as its name, so editing it changes
// both.
constexpr std::string_view kAwaitedResultSpelling = "class Zarn::MaybeType<class Zarn::Failure,void>";

// Named as the host's tools have always shown it, so wait labels read the same in every build.
const Binding::StaticType& AwaitedResultType() {
    // A function-local static is built once, on first use, and the language makes that first build
    // thread-safe.
    static const Binding::StaticType type(Binding::Fnv1a32(kAwaitedResultSpelling), kAwaitedResultSpelling);
    return type;
}

// Being noexcept, a throw from logging inside a catch handler ends the process rather than
// escaping the C callback.
void LogCallbackFailure(const char* callback, const char* what) noexcept {
    Logging::Log(Logging::kLevelError, Logging::kGroupDbg, "Plugin %s failed: %s", callback, what);
}

// Keeps a flat value for the duration of a host call and releases it on every way out.
struct FlatHolder {
    // Value-initialized, so the destructor runs correctly even when ToFlat failed or was never
    // reached.
    FlatBindingProperty flat{};
    ~FlatHolder() { Binding::ReleaseFlat(flat); }
};

}  // namespace

// Members are built in declaration order: routes_ needs the registry, and serviceProxy_ needs
// moduleRequests_, which is built from this module.
AppModule::AppModule(PluginKind kind)
    : kind_(std::move(kind)),
      bindingRegistry_(std::make_unique<Binding::BindingRegistry>()),
      routes_(std::make_unique<RouteTable>(*bindingRegistry_)),
      moduleRequests_(MakeModuleRequests(*this)),
      serviceProxy_(std::make_unique<ServiceProxy>(*moduleRequests_)) {
    // Gives the base class the registry and proxy, so Registry() works for RegisterBuiltins and
    // the calls that follow.
    SetRegistry(*bindingRegistry_);
    SetServiceProxy(*serviceProxy_);
    Binding::RegisterBuiltins(*bindingRegistry_);
    // The callbacks are static and find the module through the context pointer that Start puts in
    // the table.
    callbacks_.initialize = &AppModule::InitializeCallback;
    callbacks_.shutdown = &AppModule::ShutdownCallback;
    callbacks_.queryMemoryStats = &AppModule::QueryMemoryStatsCallback;
    // Creates the process-wide logger now, so logging during Start has a logger.
    Logging::Logger::Instance();
}

AppModule::~AppModule() = default;

void AppModule::RegisterApi() {}

bool AppModule::Initialize() { return true; }

bool AppModule::Start(PluginEntryTable& table, std::string_view shortName) noexcept {
    try {
        // Only major, minor and patch come from the host; the other two version fields stay empty.
        const SemanticVersion host{table.version.major, table.version.minor, table.version.patch, {}, {}};
        // Fatal reports pass their location explicitly: clang 14 (the fuzzing build) cannot
        // evaluate ReportFatal's default argument.
        if (!IsCompatible(kPluginApiVersion, host)) {
            // Reporting fatal ends the process, so an incompatible host never reaches the lines
            // below.
            Logging::ReportFatal("ALE-EECF0606", {}, std::source_location::current());
        }
        // Stored here because Connect later builds the user agent from it.
        hostVersion_ = host;
        names_ = GetFullNameFromShortNameAndType(shortName, kind_);
        // Must run before RegisterApi, because RegisterApiStruct and RegisterApiEnum read the
        // prefix and the tags it sets.
        PrepareRegistration();
        RegisterApi();
        // Read after RegisterApi, so every route the plugin added is in the description.
        const auto [functions, functionCount] = FunctionRecords();
        apiDescription_.Build(Registry(), functions, functionCount);

        // The table is written only after every step has succeeded; on an exception the host's
        // values stay.
        table.version = {kPluginApiVersion.major, kPluginApiVersion.minor, kPluginApiVersion.patch};
        table.callbacks = &callbacks_;
        table.context = this;
        // These point into members, so they stay valid until shutdown deletes the module.
        table.name = names_.shortName.c_str();
        table.api = &apiDescription_.Description();
        return true;
    } catch (const std::exception& error) {
        LogCallbackFailure("entry", error.what());
    } catch (...) {
        LogCallbackFailure("entry", "unknown exception");
    }
    return false;
}

void AppModule::PrepareRegistration() {
    // With the short name "EndOfGame", the tags are "Plugins" and "Plugin EndOfGame".
    registrationTags_ = {"Plugins", "Plugin " + names_.shortName};
    routes_->SetTags(registrationTags_);
    apiNamePrefix_ = Identifier(names_.shortName);
    RegisterHostTypes(Registry(), registrationTags_);
}

std::pair<const ApiFunctionRecord*, std::uint32_t> AppModule::FunctionRecords() const {
    const std::span<const ApiFunctionRecord> records = routes_->FunctionRecords();
    // An empty route list is passed as a null pointer with a count of 0, not as an empty span's
    // data().
    return {records.empty() ? nullptr : records.data(), static_cast<std::uint32_t>(records.size())};
}

// Returns 1 or 0 over the C boundary; exceptions are logged and never cross it.
std::uint8_t MOX_CDECL AppModule::InitializeCallback(void* context, const HostInterface* host) {
    if (context == nullptr || host == nullptr) return 0;
    try {
        return static_cast<AppModule*>(context)->Connect(*host) ? 1 : 0;
    } catch (const std::exception& error) {
        LogCallbackFailure("initialize", error.what());
    } catch (...) {
        LogCallbackFailure("initialize", "unknown exception");
    }
    return 0;
}

bool AppModule::Connect(const HostInterface& host) {
    // On this early return hostInterface_ stays null, so every forward remains a no-op.
    if (host.services == nullptr) return false;
    // Set before the subscriptions below, because SubscribeHostEvent forwards only once
    // hostInterface_ is set.
    hostInterface_ = &host;
    InstallLogTarget(host.services);
    userAgent_ = Logging::FormatMessage("ZarnClient/%1 (%2)", hostVersion_.Text(), names_.shortName);
    handle_ = host.handle;
    shortName_ = names_.shortName;
    // Built only here, which is why Telemetry() returns null before initialize.
    telemetrySender_ = std::make_unique<TelemetrySender>(*moduleRequests_);
    // The three subscriptions differ only in the event kind they pass to OnServiceProxyEvent.
    SubscribeToHostEvent<PluginServiceProxyResponse>(
        "OnServiceProxyUuidEvent",
        [this](const PluginServiceProxyResponse& reply) {
            OnServiceProxyEvent(ServiceProxyEvent::Uuid, reply);
        },
        1);
    SubscribeToHostEvent<PluginServiceProxyResponse>(
        "OnServiceProxyMethodEvent",
        [this](const PluginServiceProxyResponse& reply) {
            OnServiceProxyEvent(ServiceProxyEvent::Method, reply);
        },
        1);
    SubscribeToHostEvent<PluginServiceProxyResponse>(
        "OnServiceProxyAsyncEvent",
        [this](const PluginServiceProxyResponse& reply) {
            OnServiceProxyEvent(ServiceProxyEvent::Async, reply);
        },
        1);
    // The plugin's own Initialize result becomes the initialize callback's result.
    return Initialize();
}

void AppModule::InstallLogTarget(const HostServices* services) {
    Logging::Logger& logger = Logging::Logger::Instance();
    // If a plugin target already exists on the shared logger, the setup is skipped and not
    // repeated.
    if (logger.FindTarget(PluginLogTarget::kClassName) != nullptr) return;
    const Logging::LogTargetFunctions& functions = Logging::LogTarget::Functions();
    // Removes the stderr, stdout and debugger targets, so output goes only through the host log
    // service.
    functions.unregisterTarget(&logger.StdErrTarget());
    functions.unregisterTarget(&logger.StdOutTarget());
    functions.unregisterTarget(&logger.DebuggerTarget());
    logger.SetMinimumLevel(Logging::kLevelOkay);
    logger.SetDisabledGroups(Logging::kGroupXtr);
    logTarget_ = std::make_unique<PluginLogTarget>(services);
    Logging::LogTargetSettings settings;
    settings.minimumLevel = Logging::kLevelOkay;
    settings.lineFormat = "#D| #L| #G| #M";
    Logging::ConfigureTarget(*logTarget_, settings);
}

void MOX_CDECL AppModule::ShutdownCallback(void* context) {
    if (context == nullptr) return;
    auto* module = static_cast<AppModule*>(context);
    // A plugin shut down before it was initialized (a host that only read its API description)
    // has no host log service yet: its orderly farewell lines would land on the host's standard
    // error. Failures are still reported.
    Logging::Logger& logger = Logging::Logger::Instance();
    // The earlier mute state is put back on every path, including after a failed Finalize.
    const bool wasMuted = logger.Muted();
    if (module->hostInterface_ == nullptr) logger.SetMuted(true);
    try {
        // Set before Finalize, so code running during finalization can see that the module is
        // shutting down.
        module->finalizing_ = true;
        module->Finalize();
    } catch (const std::exception& error) {
        // Unmuted before logging, so a failure is reported even when the module was never
        // connected.
        logger.SetMuted(wasMuted);
        LogCallbackFailure("shutdown", error.what());
    } catch (...) {
        logger.SetMuted(wasMuted);
        LogCallbackFailure("shutdown", "unknown exception");
    }
    logger.SetMuted(wasMuted);
    // After this the context pointer is dangling, and the host must not pass it again.
    delete module;
}

// The context is ignored because the counters cover the whole library, not one module.
void MOX_CDECL AppModule::QueryMemoryStatsCallback(void* /*context*/, MemoryStats* stats) {
    if (stats == nullptr) return;
    const MemoryCounters::Snapshot counters = LibraryMemoryCounters().Read();
    stats->peakBytes = counters[MemoryCounters::kPeakBytes];
    stats->allocationsAtPeak = counters[MemoryCounters::kLiveBlocksAtPeak];
    stats->bytesAllocated = counters[MemoryCounters::kBytesAllocated];
    stats->allocations = counters[MemoryCounters::kAllocations];
    stats->bytesFreed = counters[MemoryCounters::kBytesFreed];
    stats->frees = counters[MemoryCounters::kFrees];
    stats->reserved = 0;
}

// The forwards do nothing before `initialize` connected the module, instead of following a null
// table; requests report that case as a failure.
void AppModule::SendRequest(ApiResponse* response, const ApiRequest* request) {
    // Every forward follows this pattern: it calls only when both the services table and the slot
    // are non-null.
    if (const HostServices* services = hostInterface_ ? hostInterface_->services : nullptr;
        services && services->sendRequest)
        services->sendRequest(services, response, request);
}

void AppModule::SendExternalRequest(ExternalResponseRecord* response, const ExternalRequestRecord* request) {
    if (const HostServices* services = hostInterface_ ? hostInterface_->services : nullptr;
        services && services->sendExternalRequest)
        services->sendExternalRequest(services, response, request);
}

void AppModule::SendEvent(const HostEvent* event) {
    if (const HostServices* services = hostInterface_ ? hostInterface_->services : nullptr;
        services && services->sendEvent)
        services->sendEvent(services, event);
}

void AppModule::SubscribeHostEvent(const char* name, PluginHandle handle, HostEventCallback callback,
                                   void* userData, std::uint32_t flag) {
    if (const HostServices* services = hostInterface_ ? hostInterface_->services : nullptr;
        services && services->subscribeEvent)
        services->subscribeEvent(services, name, handle, callback, userData, flag);
}

void AppModule::UnsubscribeHostEvent(const char* name, PluginHandle handle) {
    if (const HostServices* services = hostInterface_ ? hostInterface_->services : nullptr;
        services && services->unsubscribeEvent)
        services->unsubscribeEvent(services, name, handle);
}

void AppModule::ScheduleHostCallback(const char* label, TimerCallback callback, void* userData,
                                     double delaySeconds, std::uint32_t flag) {
    if (const HostServices* services = hostInterface_ ? hostInterface_->services : nullptr;
        services && services->scheduleCallback)
        services->scheduleCallback(services, label, callback, userData, delaySeconds, flag);
}

void AppModule::Yield() {
    if (const HostServices* services = hostInterface_ ? hostInterface_->services : nullptr;
        services && services->yield)
        services->yield(services);
}

void AppModule::BeginWait(const std::string& label, std::uint32_t word) {
    if (const HostServices* services = hostInterface_ ? hostInterface_->services : nullptr;
        services && services->beginWait)
        services->beginWait(services, label.c_str(), word);
}

void AppModule::EndWait() {
    if (const HostServices* services = hostInterface_ ? hostInterface_->services : nullptr;
        services && services->endWait)
        services->endWait(services);
}

Binding::BindingResult AppModule::SendEvent(std::string_view name, const PluginResourceEvent& payload,
                                            std::uint32_t flag) {
    // Copies the payload and then uses the moving overload, because conversion takes the payload's
    // documents.
    PluginResourceEvent copy = payload;
    return SendEvent(name, std::move(copy), flag);
}

Binding::BindingResult AppModule::SendEvent(std::string_view name, PluginResourceEvent&& payload,
                                            std::uint32_t flag) {
    Binding::BindingResult result;
    Binding::BindingProperty value;
    Binding::ConvertTakingDocuments(Registry(), payload, value, result);
    if (result.Failed()) return result;
    // The resource-specific event name is derived from the payload's uri.
    const std::string resourceName = Boundary::ResourceEventName(payload.uri);
    // Declared before ToFlat, so the flat value is released on the failure return and after both
    // sends.
    FlatHolder holder;
    result = Binding::ToFlat(value, holder.flat, &Registry());
    if (result.Failed()) return result;
    HostEvent event{resourceName.c_str(), holder.flat, flag, nullptr};
    SendEvent(&event);
    // With name "OnJsonApiEvent" and a different resource name, the event goes out twice; if the
    // names match, it goes out once.
    if (name != resourceName) {
        // A string_view need not end in a null character, so a std::string supplies the C string.
        const std::string given(name);
        event.name = given.c_str();
        SendEvent(&event);
    }
    // The host's send functions report nothing back, so success here means only that the
    // conversion succeeded.
    return Binding::BindingResult::MakeSuccess();
}

void AppModule::PublishResourceDeleted(std::string_view address) {
    PluginResourceEvent event;
    event.uri = address;
    event.eventType = PluginResourceEventType::Delete;
    // Uses the copying overload with the general resource event name and a flag of 0.
    SendEvent("OnJsonApiEvent", event, 0);
}

AppModule::AwaitResult AppModule::Await(std::future<AwaitResult> future) {
    // Makes BeginWait run once and EndWait run only if BeginWait did.
    bool waiting = false;
    try {
        // A deferred future becomes ready only when taken, so it counts as ready.
        while (future.wait_for(std::chrono::seconds(0)) == std::future_status::timeout) {
            if (!waiting) {
                BeginWait(Logging::FormatMessage("Wait: future<%1>", AwaitedResultType().Name()), 0);
                waiting = true;
            }
            Yield();
        }
    } catch (const std::future_error&) {
        // wait_for throws future_error only when the future has no shared state; that case is
        // treated as fatal.
        Logging::ReportFatal("ALE-6D828C10", {}, std::source_location::current());
    } catch (...) {
        // Any other exception, from BeginWait or Yield for example, closes the wait before being
        // rethrown.
        if (waiting) EndWait();
        throw;
    }
    if (waiting) EndWait();
    try {
        // get() rethrows an exception stored in the future to the caller, after the wait has
        // already closed.
        return future.get();
    } catch (const std::future_error&) {
        Logging::ReportFatal("ALE-6D828C10", {}, std::source_location::current());
    }
}

}  // namespace Zarn::Framework
