// What the files of PluginHost share: the scope every call into the plugin runs in, the storage that
// keeps the last external answer alive for the plugin, and the table of the ten services (made in
// host_services.cpp, installed by the constructor).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/plugin_host.h"
#include "mox/plugin_abi.h"

namespace Zarn::Host {

// Every call into the plugin runs inside one: it counts the plugin frames on the stack, checks
// that the waits the call opened are closed when it returns, and runs a shutdown that was asked
// for meanwhile once the outermost call has returned.
class PluginHost::PluginCallScope {
public:
    explicit PluginCallScope(PluginHost& host) : host_(host), waits_(host.waits_.size()) { ++host_.depth_; }
    ~PluginCallScope() {
        auto& waits = host_.waits_;
        if (waits.size() > waits_) {
            try {
                for (std::size_t i = waits_; i < waits.size(); ++i) {
                    host_.RecordFault("the wait '" + waits[i].label +
                                      "' was still open when the plugin's call returned");
                }
            } catch (...) {
                ++host_.faults_;
            }
            waits.erase(waits.begin() + static_cast<std::ptrdiff_t>(waits_), waits.end());
        }
        host_.LeaveCall();
    }
    PluginCallScope(const PluginCallScope&) = delete;
    PluginCallScope& operator=(const PluginCallScope&) = delete;

private:
    PluginHost& host_;
    std::size_t waits_;
};

struct PluginHost::ExternalStorage {
    std::vector<std::string> texts;
    std::vector<TextPair> headers;
    std::string body;
};

namespace detail {

HostServices HostServiceTable();

}  // namespace detail

}  // namespace Zarn::Host
