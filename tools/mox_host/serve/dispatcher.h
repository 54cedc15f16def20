// The routes of `mox-host serve` that need the plugin, answered on the loop thread: the host's
// own endpoints under /host/v1/ (transcript, memory, API description, LCDS and service-proxy
// messages, shutdown), the plugin's functions, and the simulated peer resources at every other
// address (see serve.h for the list). Loop thread only.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "binding/binding_property.h"
#include "tools/mox_host/scenario/scenario_player.h"
#include "tools/mox_host/serve/loop_inbox.h"
#include "tools/mox_host/serve/serve_answer.h"
#include "tools/mox_host/serve/transcript_lines.h"

namespace Zarn::Host {
class PluginHost;
}

namespace Zarn::MoxHost {

// A request as the loop thread sees it.
struct HttpCall {
    std::string method;
    std::string path;
    std::vector<std::pair<std::string, std::string>> query;
    std::string contentType;
    std::string body;
};

class Dispatcher {
public:
    Dispatcher(ScenarioPlayer& player, LoopInbox& inbox, TranscriptLines& transcript)
        : player_(player), inbox_(inbox), transcript_(transcript) {}

    HttpAnswer Dispatch(const HttpCall& call);

    // The plugin's latest fault, named in the answer to a request it failed.
    void NoteFault(std::string text) { lastFault_ = std::move(text); }

private:
    Host::PluginHost& HostNow();
    HttpAnswer PlayStep(const Binding::BindingProperty& step, HttpAnswer done = {204, {}, {}, {}, {}});
    HttpAnswer HostEndpoint(const HttpCall& call);
    HttpAnswer PluginOrPeer(const HttpCall& call);
    HttpAnswer CallPlugin(const HttpCall& call);
    HttpAnswer Peer(const HttpCall& call);

    ScenarioPlayer& player_;
    LoopInbox& inbox_;
    TranscriptLines& transcript_;
    std::string lastFault_;
};

}  // namespace Zarn::MoxHost
