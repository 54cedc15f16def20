/*
 * Loads a plugin. The library overload opens a shared library and passes its entry to the function
 * overload, which calls the entry with a table holding the host's version and then validates what
 * the entry wrote. Accept checks the callbacks, the version and the required pointers, and
 * CheckApi walks the API description's function, type and event arrays. Only when every check
 * passes does the state become kLoaded and a load record list the function names. A failed check
 * moves the host to kRefused and records a fault, and no plugin callback is called.
 */
#include <string>
#include <utility>

#include "host/plugin_host.h"

namespace Zarn::Host {

HostResult PluginHost::Load(const std::string& libraryPath, const std::string& symbol) {
    // Any state but kEmpty refuses, including kRefused and kShutDown, so a host loads at most one
    // plugin in its life.
    if (state_ != HostState::kEmpty) return HostResult::Failure("a plugin is already loaded");
    HostResult opened = library_.Open(libraryPath, symbol);
    // A library that cannot be opened leaves the state kEmpty and records no fault, since no
    // plugin code ran.
    if (opened.Failed()) return opened;
    return Load(library_.Entry());
}

HostResult PluginHost::Load(PluginEntryFunction entry) {
    if (state_ != HostState::kEmpty) return HostResult::Failure("a plugin is already loaded");
    if (entry == nullptr) return HostResult::Failure("the entry function is null");
    PluginEntryTable table{};
    // The entry reads the host's version from the table and writes its own version in its place.
    table.version = options_.version;
    entry(&table);
    // The table is stored even when it is refused, so EntryTable shows what the entry wrote.
    table_ = table;
    HostResult accepted = Accept(table);
    if (accepted.Failed()) {
        state_ = HostState::kRefused;
        RecordFault(accepted.Message());
        return accepted;
    }
    state_ = HostState::kLoaded;
    BoundaryRecord record;
    record.kind = BoundaryKind::kLoad;
    record.version = {table.version.major, table.version.minor, table.version.patch};
    record.name = name_;
    record.path = library_.Path();
    for (const ApiFunctionRecord* function : functions_)
        record.functions.push_back(std::string(function->name));
    Record(std::move(record));
    return HostResult::Success();
}

HostResult PluginHost::Accept(const PluginEntryTable& table) {
    if (table.callbacks == nullptr) return HostResult::Failure("The plugin's entry returned no callbacks");
    // The callbacks are copied, so the plugin's table is not read again after loading.
    callbacks_ = *table.callbacks;
    if (callbacks_.initialize == nullptr || callbacks_.shutdown == nullptr ||
        callbacks_.queryMemoryStats == nullptr) {
        return HostResult::Failure("The plugin's callback table has a null function");
    }
    const PluginApiVersion& plugin = table.version;
    const PluginApiVersion& host = options_.version;
    // With host 18.0.0, plugin 18.0.0 is accepted, while 18.0.1, 18.1.0 and 17.9.0 are refused.
    // With host 18.2.1, plugin 18.1.9 is accepted because a lower minor ignores the patch.
    bool compatible =
        plugin.major == host.major &&
        (plugin.minor < host.minor || (plugin.minor == host.minor && plugin.patch <= host.patch));
    if (!compatible) {
        return HostResult::Failure("The plugin's interface version " + std::to_string(plugin.major) + "." +
                                   std::to_string(plugin.minor) + "." + std::to_string(plugin.patch) +
                                   " is not compatible with the host's");
    }
    if (table.context == nullptr) return HostResult::Failure("The plugin's entry returned no context");
    if (table.name == nullptr) return HostResult::Failure("The plugin's entry returned no name");
    if (table.api == nullptr) return HostResult::Failure("The plugin's entry returned no API description");
    // The name is copied into the host's own string.
    name_ = table.name;
    return CheckApi(*table.api);
}

HostResult PluginHost::CheckApi(const ApiDescription& api) {
    auto fail = [](const std::string& what) {
        return HostResult::Failure("The plugin's API description " + what);
    };
    // A zero count with a null array passes; a nonzero count needs an array.
    if (api.functionCount != 0 && api.functions == nullptr) return fail("has a null function array");
    if (api.typeCount != 0 && api.types == nullptr) return fail("has a null type array");
    if (api.eventCount != 0 && api.events == nullptr) return fail("has a null event array");
    for (std::uint32_t i = 0; i < api.functionCount; ++i) {
        const ApiFunctionRecord& function = api.functions[i];
        // Records must be consecutive array elements chained by next in order. For three
        // functions, [0].next is &[1], [1].next is &[2], and [2].next is null.
        const ApiFunctionRecord* next = i + 1 < api.functionCount ? &api.functions[i + 1] : nullptr;
        std::string at = "function " + std::to_string(i);
        if (function.next != next) return fail(at + " does not link to the next record");
        if (function.name == nullptr || function.path == nullptr) return fail(at + " has no name or path");
        if (function.invoker == nullptr) return fail(at + " has no invoker");
        // Arguments and locations share one count, so both arrays must exist together.
        if (function.argumentCount != 0 && (function.arguments == nullptr || function.locations == nullptr)) {
            return fail(at + " has null argument arrays");
        }
        for (std::uint32_t a = 0; a < function.argumentCount; ++a) {
            if (function.arguments[a].name == nullptr || function.locations[a].name == nullptr) {
                return fail(at + " has an argument without a name");
            }
        }
        if (function.segmentCount != 0 && function.segments == nullptr)
            return fail(at + " has a null segment array");
        if (function.tagCount != 0 && function.tags == nullptr) return fail(at + " has a null tag array");
    }
    for (std::uint32_t i = 0; i < api.typeCount; ++i) {
        const ApiTypeRecord& type = api.types[i];
        const ApiTypeRecord* next = i + 1 < api.typeCount ? &api.types[i + 1] : nullptr;
        std::string at = "type " + std::to_string(i);
        if (type.next != next) return fail(at + " does not link to the next record");
        if (type.name == nullptr) return fail(at + " has no name");
        if (type.memberCount != 0 && type.members == nullptr) return fail(at + " has a null member array");
        for (std::uint32_t m = 0; m < type.memberCount; ++m) {
            if (type.members[m].name == nullptr) return fail(at + " has a member without a name");
        }
        if (type.tagCount != 0 && type.tags == nullptr) return fail(at + " has a null tag array");
    }
    for (std::uint32_t i = 0; i < api.eventCount; ++i) {
        const ApiEventRecord& event = api.events[i];
        const ApiEventRecord* next = i + 1 < api.eventCount ? &api.events[i + 1] : nullptr;
        std::string at = "event " + std::to_string(i);
        if (event.next != next) return fail(at + " does not link to the next record");
        if (event.name == nullptr) return fail(at + " has no name");
        if (event.tagCount != 0 && event.tags == nullptr) return fail(at + " has a null tag array");
    }
    // functions_ is filled only after every check passes. It points into the plugin's own array,
    // which stays valid while its library is loaded.
    functions_.clear();
    for (std::uint32_t i = 0; i < api.functionCount; ++i) functions_.push_back(&api.functions[i]);
    return HostResult::Success();
}

}  // namespace Zarn::Host
