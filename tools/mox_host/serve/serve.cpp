/*
 * Runs the serve command from start to end. It reads the scenario, makes the access secret, plays
 * the scenario through ScenarioPlayer on the real clock, and starts the HTTP server with the
 * gatekeeper as its admit hook and ServerThreadRoutes as its handler. It then writes the lockfile
 * and makes the calling thread the plugin's loop. Other threads reach the plugin only through the
 * LoopInbox, whose tasks the loop runs between its timers until a signal or a shutdown asks it to
 * stop.
 */
#include "tools/mox_host/serve/serve.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <iostream>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "encodings/json_writer.h"
#include "host/plugin_host.h"
#include "platform/process.h"
#include "platform/stop_signals.h"
#include "tools/mox_host/http/http_client.h"
#include "tools/mox_host/http/http_server.h"
#include "tools/mox_host/peers/http_fetch.h"
#include "tools/mox_host/report/account.h"
#include "tools/mox_host/report/transcript_line.h"
#include "tools/mox_host/scenario/scenario_file.h"
#include "tools/mox_host/serve/dispatcher.h"
#include "tools/mox_host/serve/event_stream.h"
#include "tools/mox_host/serve/gatekeeper.h"
#include "tools/mox_host/serve/lockfile.h"
#include "tools/mox_host/serve/loop_inbox.h"
#include "tools/mox_host/serve/serve_access.h"
#include "tools/mox_host/serve/server_thread_routes.h"
#include "tools/mox_host/serve/transcript_lines.h"

namespace Zarn::MoxHost {

namespace {

using Binding::BindingProperty;
using Binding::BindingResult;

// The loop looks at its timers at least this often.
constexpr auto kLongestWait = std::chrono::milliseconds(250);

// The plugin's external requests while serving give up after this long.
constexpr unsigned kServeHttpTimeoutMilliseconds = 900;

// The limits every request meets before its credentials are looked at.
Http::Limits ServeLimits() {
    // At most 64 connections, a head of 16 KiB in 64 fields and a body of kMaxServeBodyBytes, with
    // a 10-second request deadline and a 30-second answer deadline.
    Http::Limits limits;
    limits.connections = 64;
    limits.headerBytes = 16 * 1024;
    limits.headerFields = 64;
    limits.bodyBytes = kMaxServeBodyBytes;
    limits.requestDeadline = std::chrono::seconds(10);
    limits.answerDeadline = std::chrono::seconds(30);
    return limits;
}

// Only name, flag and payload of a transcript record go to event listeners; its kind and any other
// field are left out.
BindingProperty EventMessage(const BindingProperty& record) {
    BindingProperty message;
    message.WriteField("name") = record.Field("name");
    message.WriteField("flag") = record.Field("flag");
    message.WriteField("payload") = record.Field("payload");
    return message;
}

}  // namespace

int Serve(const ServeOptions& options) {
    BindingResult scenario = ReadScenario(options.scenarioPath);
    if (scenario.Failed()) {
        std::cerr << "mox-host: " << scenario.Message() << "\n";
        return kScenarioUnusable;
    }
    // Without a file the client is logged in and waiting for a game: the built-in match is left
    // for the caller to play.
    if (options.scenarioPath.empty()) {
        // Steps become an empty collection, so Start only brings the plugin up with the built-in
        // scenario's peers.
        BindingProperty none;
        none.MakeCollection();
        scenario.Value().WriteField("steps") = std::move(none);
    }

    std::optional<ServeAccess> made = ServeAccess::Make();
    if (!made) {
        std::cerr << "mox-host: the system gave no random bytes for the secret; not serving\n";
        return kScenarioUnusable;
    }
    ServeAccess& access = *made;
    const std::string listen = options.listen == "localhost" ? "127.0.0.1" : options.listen;
    if (!Http::IsIpAddress(listen)) {
        std::cerr << "mox-host: --listen needs an IP address, not " << options.listen << "\n";
        return kScenarioUnusable;
    }
    if (!Http::IsLoopbackAddress(listen)) {
        std::cerr << "mox-host: warning: listening on " << listen
                  << ", which other machines may reach; the secret is all that guards the plugin\n";
    }

    LoopInbox inbox;
    // Before any thread starts, so that every thread but the signals' own has them blocked.
    Platform::StopSignals signals([&inbox] { inbox.RequestStop(); });
    EventStream events;
    TranscriptLines transcript(kMaxServeTranscriptBytes);
    Lockfile lockfile;
    // Null until the Dispatcher exists: the player's callback can fire during Start, when there is
    // no dispatcher yet to note faults to.
    Dispatcher* dispatcher = nullptr;
    ScenarioPlayer player(std::move(scenario.Value()), options.pluginPath,
                          [&](const BindingProperty& object) {
                              transcript.Add(TranscriptLine(object));
                              const std::string_view kind = object.Field("kind").GetString();
                              if (kind == "event") {
                                  events.Publish(Encodings::WriteJson(EventMessage(object)));
                              } else if (kind == "fault") {
                                  std::cerr << "mox-host: the plugin misbehaved: "
                                            << TerminalSafe(object.Field("text").GetString()) << "\n";
                                  if (dispatcher != nullptr)
                                      dispatcher->NoteFault(std::string(object.Field("text").GetString()));
                              }
                          });
    // A stuck plugin ends the process at once with kPluginFault. RemoveNow, which allocates
    // nothing, still takes the lockfile away, and stdout is flushed because _Exit does not flush
    // it.
    player.OnStuck([&] {
        lockfile.RemoveNow();
        std::cout.flush();
        std::_Exit(kPluginFault);
    });
    if (options.watch) options.watch(player);

    std::string problem;
    int status = player.Start(problem, Host::ClockMode::kReal);
    if (status != kScenarioPassed) {
        if (!problem.empty()) std::cerr << "mox-host: " << problem << "\n";
        const int finished = player.Finish();
        // A plugin fault found while finishing overrides a failed start, unless the scenario was
        // unusable: a failed step followed by a fault in Finish returns kPluginFault.
        return status == kScenarioUnusable || finished != kPluginFault ? status : finished;
    }
    if (player.RunningHost()->State() != Host::HostState::kInitialized) {
        std::cerr << "mox-host: the scenario shut the plugin down: nothing left to serve\n";
        return player.Finish();
    }
    // The player's own record is cleared here and after each turn that ran tasks; the transcript
    // serve answers with is the one the callback fills, bounded by kMaxServeTranscriptBytes.
    player.ForgetTranscript();
    // While serving, the loop waits for the plugin's external requests: a spectator address that
    // never answers may hold it up for less than a second only.
    player.RunningHost()->Externals().SetDefault(
        [](const Host::ExternalCall& call) { return FetchOverHttp(call, kServeHttpTimeoutMilliseconds); });
    // From here on, faults the callback sees are noted to this dispatcher.
    Dispatcher dispatch(player, inbox, transcript);
    dispatcher = &dispatch;

    Gatekeeper gatekeeper(access);
    Http::Handlers handlers;
    handlers.admit = [&gatekeeper](const Http::Request& request) { return gatekeeper.Admit(request); };
    // On the server's thread: what needs no plugin is answered there, the rest goes to the loop.
    ServerThreadRoutes routes(access, gatekeeper, events, inbox, dispatch);
    handlers.handle = [&routes](Http::Request request, std::shared_ptr<Http::Reply> reply) {
        routes.Handle(std::move(request), std::move(reply));
    };
    Http::Server server(ServeLimits(), std::move(handlers));

    std::string refusal;
    // With port 0 the system picks the port. The returned port is the one actually bound, and the
    // gatekeeper's Host check, the URL and the lockfile all use it.
    const std::optional<std::uint16_t> port =
        server.Listen(listen, static_cast<std::uint16_t>(options.port), refusal);
    if (!port) {
        std::cerr << "mox-host: " << refusal << "\n";
        player.Finish();
        return kScenarioUnusable;
    }
    gatekeeper.Listening(listen, *port);
    const std::string url = "http://" + Http::BracketedHost(listen) + ":" + std::to_string(*port) + "/";
    routes.Listening(url);
    // Written after Listen, once the real port is known, and before Start; if writing fails, the
    // run ends before any request is served.
    const Host::HostResult locked = lockfile.Write(
        options.lockfilePath, "pid=" + std::to_string(Platform::CurrentProcessId()) +
                                  "\nport=" + std::to_string(*port) + "\nuser=" + ServeAccess::kUserName +
                                  "\nsecret=" + access.Secret() + "\nurl=" + url + "\n");
    if (locked.Failed()) {
        std::cerr << "mox-host: " << locked.Message() << "\n";
        player.Finish();
        return kScenarioUnusable;
    }
    server.Start();
    std::cout << "mox-host: serving " << player.RunningHost()->PluginName() << " on " << url << " (lockfile "
              << options.lockfilePath << ")\n"
              << "mox-host: end-of-game page (the link signs one browser in, once, within 5 minutes): " << url
              << "?token=" << access.NewSignInCode() << std::endl;

    Host::PluginHost& plugin = *player.RunningHost();
    while (!inbox.StopRequested()) {
        // Waits at most 250 ms, and less when a timer is due sooner: a timer due in 0.1 s gives a
        // 100 ms wait, an overdue one gives zero.
        auto wait = std::chrono::duration_cast<std::chrono::steady_clock::duration>(kLongestWait);
        if (std::optional<double> due = plugin.Loop().NextDue()) {
            const double seconds = std::max(0.0, *due - plugin.Loop().Now());
            wait = std::min(wait, std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                      std::chrono::duration<double>(seconds)));
        }
        std::deque<LoopInbox::Task> tasks = inbox.Take(wait);
        for (LoopInbox::Task& task : tasks) task();
        // Timers and any work the tasks queued run here, only while the plugin is still
        // initialized.
        if (plugin.State() == Host::HostState::kInitialized) plugin.RunUntilIdle();
        if (!tasks.empty()) player.ForgetTranscript();
    }

    // The event stream is closed first, then every task still queued runs so that no poster waits
    // for ever, and only then does the server stop. The lockfile is removed after the plugin is
    // finished.
    events.Close();
    for (LoopInbox::Task& task : inbox.Close()) task();
    server.Stop();
    status = player.Finish();
    lockfile.Remove();
    std::cout << "mox-host: stopped" << std::endl;
    return status;
}

}  // namespace Zarn::MoxHost
