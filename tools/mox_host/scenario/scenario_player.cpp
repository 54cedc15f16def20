/*
 * Plays a decoded scenario against a plugin loaded into a PluginHost and sends every boundary
 * record, step and expectation outcome to the sink as one object each. Start builds the host with
 * the scenario's interface version and installs an observer that emits records and watches for
 * endless idle waits. Under Guarded, it then sets up the peers, loads and initializes the plugin,
 * and plays the steps in order until one does not pass. Perform plays further steps one at a time,
 * and Call makes calls outside the scenario. Finish shuts the plugin down and turns faults and
 * response-release counts into the final status. State holds what all of these share: the fault
 * counters, the start of the expectation window and the next step number.
 */
#include "tools/mox_host/scenario/scenario_player.h"

#include <cmath>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "boundary/host_event_name.h"
#include "encodings/json_writer.h"
#include "host/login_peer.h"
#include "host/peer_resources.h"
#include "host/plugin_host.h"
#include "tools/mox_host/peers/http_fetch.h"
#include "tools/mox_host/peers/observer_server.h"
#include "tools/mox_host/report/transcript_line.h"
#include "tools/mox_host/scenario/expectations.h"
#include "tools/mox_host/scenario/scenario_check.h"
#include "tools/mox_host/scenario/scenario_variables.h"
#include "tools/mox_host/scenario/value_match.h"

namespace Zarn::MoxHost {

using Binding::BindingKind;
using Binding::BindingProperty;
using Host::BoundaryKind;
using Host::BoundaryRecord;
using Host::HostReply;
using Host::HostRequest;

namespace {

// Yields in a row with nothing due before the wait is taken as one that can never end; a few idle
// turns may be a plugin polling once more before it gives up.
constexpr std::size_t kIdleYieldLimit = 1000;

// POSTs the client's own plugins accept without a body in reply.
constexpr std::string_view kAcceptedPosts[] = {"/mox-gameflow/*", "/mox-suggested-players/*", "/telemetry/*"};

// Thrown for a scenario that cannot be played as written; Guarded turns it into kScenarioUnusable
// with this text as the problem.
struct ScenarioError {
    std::string text;
};

// Strings come out without quotes and anything else as JSON, so a query value of 5 becomes "5".
std::string Text(const BindingProperty& value) {
    if (value.Kind() == BindingKind::String) return std::string(value.GetString());
    return Encodings::WriteJson(value);
}

}  // namespace

// Everything the player keeps between calls; ScenarioPlayer only forwards to it.
struct ScenarioPlayer::State {
    BindingProperty scenario;
    std::string pluginPath;
    Sink sink;
    std::unique_ptr<Host::PluginHost> host;
    std::unique_ptr<Host::LoginPeer> login;
    std::unique_ptr<Host::PeerResources> peers;
    ScenarioVariables variables;
    std::unique_ptr<ObserverServer> spectator;
    // Expectations look at the transcript from here: the end of the previous run of expectation
    // steps, so that several expectations in a row check the same happenings.
    std::size_t expectedSince = 0;
    // Set by an expectation step, or by a call that had an expectation; the next step that is not
    // an expectation moves expectedSince to the end of the transcript.
    bool windowEnds = false;
    // The host's fault count at the last Faulted check.
    std::size_t faultsSeen = 0;
    // Sticky: once true it stays true, and Finish reports a plugin fault.
    bool everFaulted = false;
    std::size_t nextStep = 0;  // the index the next step played is given
    // Consecutive yields without due work, counted by the observer installed in Start.
    std::size_t idleYields = 0;
    // Set through OnStuck; called when the plugin crashed a call or waits forever.
    std::function<void()> abandon;

    void Emit(const BindingProperty& object) { sink(object); }

    // `implicit`: the host's own closing shutdown, which no step of the file asked for.
    void EmitStep(std::size_t index, std::string_view op, std::string_view target, bool implicit = false) {
        // The index is counted from 0, one less than the step number used in problem texts.
        BindingProperty line;
        line.WriteField("kind").SetString("step");
        line.WriteField("index").SetUnsigned(index);
        line.WriteField("op").SetString(op);
        line.WriteField("target").SetString(target);
        if (implicit) line.WriteField("implicit").SetBool(true);
        Emit(line);
    }

    // `step` is the index counted from 0; detail is empty for a met expectation.
    void EmitExpect(bool ok, std::size_t step, const std::string& detail) {
        BindingProperty line;
        line.WriteField("kind").SetString("expect");
        line.WriteField("ok").SetBool(ok);
        line.WriteField("step").SetUnsigned(step);
        line.WriteField("detail").SetString(detail);
        Emit(line);
    }

    BindingProperty Substitute(const BindingProperty& value) const {
        return SubstituteVariables(value, variables);
    }

    // Runs only when the scenario has "spectator". A failing server start becomes a ScenarioError.
    // The host and port become variables, so the peers substituted afterwards in SetUpPeers can
    // refer to them.
    void StartSpectator() {
        const BindingProperty& games = scenario.Field("spectator");
        if (games.Kind() == BindingKind::Empty) return;
        try {
            spectator = std::make_unique<ObserverServer>(games);
        } catch (const std::exception& error) {
            throw ScenarioError{error.what()};
        }
        variables["spectator.host"] = ObserverServer::kHost;
        variables["spectator.port"] = std::to_string(spectator->Port());
    }

    void SetUpPeers() {
        StartSpectator();
        // The scenario's own answers come first: the first matching entry wins.
        for (const BindingProperty& rule : scenario.Field("responses").Elements()) {
            const BindingProperty& match = rule.Field("match");
            // A copy, not a reference, so the handler captures its own value and keeps it after
            // the loop ends.
            const BindingProperty respond = rule.Field("respond");
            host->Requests().Add(
                std::string(match.Field("method").GetString()),
                std::string(match.Field("path").GetString("*")), [respond](const HostRequest&) {
                    HostReply reply =
                        HostReply::Status(static_cast<std::uint32_t>(respond.Field("status").AsUnsigned(200)),
                                          std::string(respond.Field("error").GetString()));
                    if (respond.HasField("body")) reply.value = respond.Field("body");
                    return reply;
                });
        }
        login = std::make_unique<Host::LoginPeer>(*host);
        for (const auto& field : scenario.Field("serviceProxy").Fields()) {
            Host::ServiceProxyReply reply;
            // The login peer answers each named service with this reply; the status defaults to
            // "OK".
            reply.status = field.Value().Field("status").GetString("OK");
            reply.payload = field.Value().Field("payload").GetString();
            reply.error = field.Value().Field("error").GetString();
            reply.withheld = field.Value().Field("withheld").GetBool();
            login->SetReply(std::string(field.Name()), std::move(reply));
        }
        peers = std::make_unique<Host::PeerResources>(*host);
        // These are registered before the scenario's own peers are set.
        for (std::string_view pattern : kAcceptedPosts) peers->AcceptPosts(std::string(pattern));
        for (const auto& field : scenario.Field("peers").Fields())
            peers->Set(field.Name(), Substitute(field.Value()));
        // A call to outside the host that nothing else answers goes over HTTP.
        host->Externals().SetDefault([](const Host::ExternalCall& call) { return FetchOverHttp(call); });
    }

    // Whether the plugin misbehaved since the last check; its faults are in the transcript.
    bool Faulted() {
        // Example: the count is 3 and faultsSeen is 2, so this returns true and faultsSeen becomes
        // 3; a second call returns false until another fault is recorded.
        const bool faulted = host->FaultCount() > faultsSeen;
        faultsSeen = host->FaultCount();
        everFaulted = everFaulted || faulted;
        return faulted;
    }

    // Runs `body`, turning what it throws into a status: the scenario's own error, or an
    // exception of the plugin's, out of one of its calls (nothing else on these paths throws).
    template <typename Body>
    int Guarded(std::string& problem, Body&& body) {
        // The plugin's exceptions are recorded as faults in the transcript rather than returned as
        // a problem text.
        try {
            return body();
        } catch (const ScenarioError& error) {
            problem = error.text;
            return kScenarioUnusable;
        } catch (const std::exception& error) {
            host->RecordFault(std::string("a call of the plugin threw: ") + error.what());
            return kPluginFault;
        } catch (...) {
            host->RecordFault("a call of the plugin threw");
            return kPluginFault;
        }
    }

    // Plays the step with this index (its number is one more): its record, the operation, and
    // the expectation's record.
    int PlayStep(std::size_t index, const BindingProperty& step, std::string& problem) {
        // If a step held several operation keys, the first in kStepOperations would win.
        std::string_view op;
        for (std::string_view candidate : kStepOperations)
            if (step.HasField(candidate)) {
                op = candidate;
                break;
            }
        // Set before validation, so a rejected step still uses up its number, and Finish's
        // implicit shutdown takes the next one.
        nextStep = index + 1;
        if (op.empty()) {
            problem =
                "step " + std::to_string(index + 1) + ": no known operation in " + Encodings::WriteJson(step);
            return kScenarioUnusable;
        }
        // Emitted before the operation runs, so the transcript lines the step causes follow its
        // record.
        EmitStep(index, op, Target(op, step));
        std::optional<std::string> mismatch = Step(op, step);
        // A fault outranks a mismatch: a step that both faulted and missed its expectation reports
        // kPluginFault.
        if (Faulted()) return kPluginFault;
        if (mismatch) {
            problem = "step " + std::to_string(index + 1) + " (" + std::string(op) + " " + Target(op, step) +
                      "): " + *mismatch;
            EmitExpect(false, index, problem);
            return kExpectationFailed;
        }
        // A met expectation is recorded only for expect* steps and for calls that carried an
        // "expect".
        if (op.rfind("expect", 0) == 0 || (op == "call" && step.HasField("expect")))
            EmitExpect(true, index, {});
        return kScenarioPassed;
    }

    void RunUntilIdle() { host->RunUntilIdle(); }

    // After the change, RunUntilIdle lets the plugin react before the next step looks at the
    // transcript.
    void Resource(std::string_view op, const BindingProperty& step) {
        const std::string address(step.Field(op).GetString());
        if (address.empty()) throw ScenarioError{"'" + std::string(op) + "' needs a resource address"};
        if (op == "delete")
            peers->Delete(address);
        else
            peers->Change(address, Substitute(step.Field("data")), op == "update" ? "Update" : "Create");
        RunUntilIdle();
    }

    // Delivers {typeName, body} under the event name derived from the class name, with the body's
    // variables substituted.
    void Lcds(const BindingProperty& step) {
        const std::string typeName(step.Field("lcds").GetString());
        if (typeName.empty()) throw ScenarioError{"'lcds' needs the message's class name"};
        BindingProperty event;
        event.WriteField("typeName").SetString(typeName);
        event.WriteField("body") = Substitute(step.Field("body"));
        host->Deliver(Boundary::LcdsEventName(typeName), std::move(event), 1);
        RunUntilIdle();
    }

    void ServiceProxy(const BindingProperty& step) {
        const BindingProperty message = Substitute(step.Field("serviceProxy"));
        // The event name defaults to "OnServiceProxyAsyncEvent"; the payload is built the same way
        // the login peer builds its answers.
        const std::string event(message.Field("event").GetString("OnServiceProxyAsyncEvent"));
        Host::ServiceProxyReply reply;
        reply.status = message.Field("status").GetString("OK");
        reply.payload = message.Field("payload").GetString();
        reply.error = message.Field("error").GetString();
        host->Deliver(event, Host::LoginPeer::ReplyPayload(message.Field("uuid").GetString(),
                                                           message.Field("serviceName").GetString(),
                                                           message.Field("methodName").GetString(), reply));
        RunUntilIdle();
    }

    // The method defaults to GET. Only one body source is used, in the order body, bodyText,
    // bodyHex. A JSON body sets "application/json", which an explicit contentType then overrides.
    Host::PluginCall MakeCall(const BindingProperty& spec) {
        Host::PluginCall call;
        call.method = spec.Field("method").GetString("GET");
        call.path = spec.Field("path").GetString();
        if (call.path.empty()) throw ScenarioError{"'call' needs a path"};
        if (spec.HasField("body")) {
            call.body = Encodings::WriteJson(spec.Field("body"));
            call.contentType = "application/json";
        } else if (spec.HasField("bodyText")) {
            call.body = std::string(spec.Field("bodyText").GetString());
        } else if (spec.HasField("bodyHex")) {
            std::optional<std::string> bytes = DecodeHex(spec.Field("bodyHex").GetString());
            if (!bytes) throw ScenarioError{"'bodyHex' is not an even run of hexadecimal digits"};
            call.body = std::move(*bytes);
        }
        if (spec.HasField("contentType")) call.contentType = spec.Field("contentType").GetString();
        if (spec.HasField("params")) call.params = spec.Field("params");
        for (const auto& field : spec.Field("query").Fields())
            call.arguments.emplace_back(std::string(field.Name()), Text(field.Value()));
        return call;
    }

    // Returns the mismatch, or nothing when the call's expectation holds (or it has none).
    std::optional<std::string> Call(const BindingProperty& step) {
        const BindingProperty spec = Substitute(step.Field("call"));
        const Host::CallResult result = host->Call(MakeCall(spec));
        RunUntilIdle();
        if (!step.HasField("expect")) return std::nullopt;
        BindingProperty actual;
        // The expected value is matched against {status, error, result}, with the status already
        // combined with the error by EffectiveStatus.
        actual.WriteField("status").SetUnsigned(Host::EffectiveStatus(result.status, result.error));
        actual.WriteField("error").SetString(result.error);
        actual.WriteField("result") = result.value;
        std::string detail;
        if (ValueMatches(Substitute(step.Field("expect")), actual, detail)) return std::string();
        return detail;
    }

    // Runs one step; returns the mismatch of its expectation, if any.
    std::optional<std::string> Step(std::string_view op, const BindingProperty& step) {
        // The first action after a run of expectations starts a new window. Actions before it
        // accumulate, so an expectation sees everything that happened since the previous run of
        // expectations.
        if (op.rfind("expect", 0) != 0 && windowEnds) {
            expectedSince = host->Transcript().size();
            windowEnds = false;
        }
        if (op == "update" || op == "create" || op == "delete") {
            Resource(op, step);
        } else if (op == "lcds") {
            Lcds(step);
        } else if (op == "serviceProxy") {
            ServiceProxy(step);
        } else if (op == "call") {
            std::optional<std::string> mismatch = Call(step);
            if (mismatch) windowEnds = true;
            // A met expectation still ends the window; it just reports no mismatch.
            if (mismatch && mismatch->empty()) return std::nullopt;
            return mismatch;
        } else if (op == "advance") {
            // Accepts a float or an unsigned count. "!(seconds >= 0)" also rejects NaN, and
            // isfinite rejects infinity; 1.5 advances the clock by 1.5 seconds.
            const double seconds = step.Field("advance").Kind() == BindingKind::Float
                                       ? step.Field("advance").GetFloat()
                                       : static_cast<double>(step.Field("advance").AsUnsigned());
            if (!(seconds >= 0) || !std::isfinite(seconds))
                throw ScenarioError{"'advance' needs seconds, not negative"};
            host->Advance(seconds);
        } else if (op == "shutdown") {
            host->Shutdown();
            RunUntilIdle();
        } else {
            // The remaining operations are the expect* checks, run against the transcript from
            // expectedSince onward.
            const BindingProperty expected = Substitute(step.Field(op));
            std::string mismatch = UnmetExpectation(op, expected, host->Transcript(), expectedSince);
            windowEnds = true;
            if (mismatch.empty()) return std::nullopt;
            return mismatch;
        }
        return std::nullopt;
    }

    // Yields "POST /path" for a call, "service.method" for a serviceProxy, nothing for shutdown,
    // and otherwise the operation's value as text, e.g. a resource address.
    static std::string Target(std::string_view op, const BindingProperty& step) {
        const BindingProperty& value = step.Field(op);
        if (op == "call")
            return std::string(value.Field("method").GetString("GET")) + " " +
                   std::string(value.Field("path").GetString());
        if (op == "serviceProxy")
            return std::string(value.Field("serviceName").GetString()) + "." +
                   std::string(value.Field("methodName").GetString());
        if (op == "shutdown") return {};
        return Text(value);
    }
};

// Nothing is loaded or started until Start.
ScenarioPlayer::ScenarioPlayer(BindingProperty scenario, std::string pluginPath, Sink sink)
    : state_(std::make_unique<State>()) {
    state_->scenario = std::move(scenario);
    state_->pluginPath = std::move(pluginPath);
    state_->sink = std::move(sink);
}

ScenarioPlayer::~ScenarioPlayer() = default;

void ScenarioPlayer::OnStuck(std::function<void()> abandon) { state_->abandon = std::move(abandon); }

// The fault is recorded only once a host exists; abandon runs in either case.
void ScenarioPlayer::OnCrash(const char* what) {
    if (state_->host) state_->host->RecordFault(std::string("the plugin crashed the call: ") + what);
    if (state_->abandon) state_->abandon();
}

// Returns a copy; it is empty before the peers exist or for an unknown address.
BindingProperty ScenarioPlayer::Peer(const std::string& address) const {
    const BindingProperty* peer = state_->peers ? state_->peers->Find(address) : nullptr;
    return peer ? *peer : BindingProperty();
}

// Finish always runs, so the plugin is shut down even after a failed step. An unusable scenario
// wins outright; otherwise a fault found by Finish replaces Start's status, e.g.
// kExpectationFailed and kPluginFault give kPluginFault.
int ScenarioPlayer::Play(std::string& problem) {
    const int status = Start(problem);
    const int finished = Finish();
    if (status == kScenarioUnusable) return status;
    return finished == kPluginFault ? finished : status;
}

int ScenarioPlayer::Start(std::string& problem, Host::ClockMode clock) {
    State& s = *state_;
    Host::HostOptions options;
    options.clock = clock;
    // A missing or unparseable "host.version" leaves the host's default version.
    if (std::optional<PluginApiVersion> version =
            ParseVersion(s.scenario.Field("host").Field("version").GetString()))
        options.version = *version;
    s.host = std::make_unique<Host::PluginHost>(options);
    // Any record other than a yield, or a yield with work due, resets the count. The check is
    // "==", so the fault and the abandon happen once for each unbroken run of idle yields.
    s.host->SetObserver([&s](const BoundaryRecord& record) {
        s.Emit(TranscriptObject(record));
        if (record.kind != BoundaryKind::kYield || s.host->Loop().HasDueWork()) {
            s.idleYields = 0;
        } else if (++s.idleYields == kIdleYieldLimit) {
            s.host->RecordFault(
                "the plugin waits for something that can never arrive: nothing is queued, "
                "pending or scheduled");
            if (s.abandon) s.abandon();
        }
    });

    return s.Guarded(problem, [&] {
        s.SetUpPeers();
        const Host::HostResult loaded = s.host->Load(s.pluginPath);
        // A load that fails while the host is still empty means no plugin code ran.
        if (loaded.Failed() && s.host->State() == Host::HostState::kEmpty) {
            // Nothing of the plugin ran: a file that is no plugin is a mistake of the command line.
            problem = std::string(loaded.Message());
            return kScenarioUnusable;
        }
        if (loaded.Failed() || !s.host->Initialize()) {
            // Takes in the faults so far; the fault recorded next stays unseen until Finish's
            // check, which then reports it.
            s.Faulted();
            s.host->RecordFault("the plugin did not start");
            return kPluginFault;
        }
        // Lets the work started by initialization settle before the first step.
        s.RunUntilIdle();
        if (s.Faulted()) return kPluginFault;

        const std::span<const BindingProperty> steps = s.scenario.Field("steps").Elements();
        for (std::size_t index = 0; index < steps.size(); ++index) {
            const int status = s.PlayStep(index, steps[index], problem);
            if (status != kScenarioPassed) return status;
        }
        return kScenarioPassed;
    });
}

// Continues the numbering after the steps already played, and works only while the plugin is
// initialized.
int ScenarioPlayer::Perform(const BindingProperty& step, std::string& problem) {
    State& s = *state_;
    if (!s.host || s.host->State() != Host::HostState::kInitialized) {
        problem = "the plugin is not running";
        return kScenarioUnusable;
    }
    return s.Guarded(problem, [&] { return s.PlayStep(s.nextStep, step, problem); });
}

// Any throw becomes a 500 result with a fixed error. Faults are counted, but they do not change
// the result returned.
Host::CallResult ScenarioPlayer::Call(const Host::PluginCall& call) {
    State& s = *state_;
    Host::CallResult result;
    std::string problem;
    const int status = s.Guarded(problem, [&] {
        result = s.host->Call(call);
        s.RunUntilIdle();
        return kScenarioPassed;
    });
    s.Faulted();
    if (status != kScenarioPassed) {
        result = {};
        result.status = 500;
        result.error = "The plugin's call threw";
    }
    return result;
}

// The closing shutdown runs only if the plugin is still initialized, and it is recorded as an
// implicit step under the next number. The release counts are read through the class, not this
// host.
int ScenarioPlayer::Finish() {
    State& s = *state_;
    if (!s.host) return kScenarioPassed;
    int status = kScenarioPassed;
    try {
        if (s.host->State() == Host::HostState::kInitialized) {
            s.EmitStep(s.nextStep, "shutdown", {}, true);
            s.host->Shutdown();
            s.RunUntilIdle();
        }
    } catch (...) {
        s.host->RecordFault("a call of the plugin threw while it shut down");
    }
    s.Faulted();
    if (s.everFaulted) status = kPluginFault;
    if (Host::PluginHost::RepeatedReleases() != 0) {
        s.host->RecordFault(std::to_string(Host::PluginHost::RepeatedReleases()) +
                            " responses were released again after their release");
        status = kPluginFault;
    }
    if (Host::PluginHost::UnreleasedResponses() != 0) {
        s.host->RecordFault(std::to_string(Host::PluginHost::UnreleasedResponses()) +
                            " responses the host filled were never released");
        status = kPluginFault;
    }
    return status;
}

// Declared const, but it advances the fault counters through the state pointer.
bool ScenarioPlayer::HasFaulted() const {
    state_->Faulted();
    return state_->everFaulted;
}

Host::PluginHost* ScenarioPlayer::RunningHost() const noexcept { return state_->host.get(); }

// expectedSince would point past the end of the cleared transcript, so it is reset to 0.
void ScenarioPlayer::ForgetTranscript() {
    if (!state_->host) return;
    state_->host->ClearTranscript();
    state_->expectedSince = 0;
}

}  // namespace Zarn::MoxHost
