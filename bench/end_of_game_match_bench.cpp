// Whole matches through the end-of-game plugin library, in-process through the host library, as
// a long-running client session meets them: login, the game client starting, the game ending, the
// server's statistics (the ten-player match of bench/make_inputs.py), the client stopping,
// the block read by the end-of-game screen and dismissed. No transcript is kept; an observer counts
// the boundary records of one match by kind (without event payloads), and the plugin's own
// counters give its bytes and allocations per match.
//
// MOX_MATCH_BENCH_BASELINE=PATH adds WholeMatch/baseline, the same match through another build of
// the plugin library, so an older build and this one are measured side by side in one run.
//
// MatchMemoryLine plays 10,000 matches in one process and reports the plugin's bytes in use after
// each dismiss (first, last, min, max): a flat line means nothing of a match stays behind.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "binding/binding_property.h"
#include "boundary/host_event_name.h"
#include "encodings/json_reader.h"
#include "host/login_peer.h"
#include "host/peer_resources.h"
#include "host/plugin_host.h"

namespace {

using Zarn::Binding::BindingProperty;
using Zarn::Host::BoundaryKind;
using Zarn::Host::BoundaryRecord;
namespace Host = Zarn::Host;

// Resource paths and LCDS class names that name the events and endpoints the plugin is fed in each
// match.
constexpr const char* kLoginSession = "/mox-login/v1/session";
constexpr const char* kLoginData = "/mox-login/v1/login-data-packet";
constexpr const char* kGameflowSession = "/mox-gameflow/v1/session";
constexpr const char* kStatsClass = "com.zarngames.platform.statistics.EndOfGameStats";
constexpr const char* kGameClass = "com.zarngames.platform.game.GameDTO";
// Sized so that every kind up to kShutdown has its own counter slot, indexed by the kind's value.
constexpr std::size_t kKinds = static_cast<std::size_t>(BoundaryKind::kShutdown) + 1;

// The decoded value is moved out of the reader's result instead of being copied.
BindingProperty Json(std::string_view text) { return std::move(Zarn::Encodings::ReadJson(text).Value()); }

// One plugin host for a whole session. The constructor builds every event payload once, and each
// Play replays them, so a match costs the deliveries and the plugin's own work. host_ is declared
// before login_ and peers_, which are constructed with it.
class MatchSession {
public:
    explicit MatchSession(const char* plugin) : host_(Options()), login_(host_), peers_(host_) {
        // The same match.json the conversion benchmarks read, wrapped as an LCDS message: a
        // typeName naming the class, and the decoded JSON as body.
        std::ifstream file(std::string(MOX_BENCH_INPUT_DIR) + "/match.json", std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        stats_.WriteField("typeName").SetString(kStatsClass);
        stats_.WriteField("body") = Json(text.str());
        // The local player is the first of the first team, so the statistics are this client's.
        const std::uint64_t summonerId =
            stats_.Field("body").Field("teamPlayerParticipantStats").Element(0).Field("userId").AsUnsigned();
        // The login session carries the summonerId taken from the statistics, so the plugin sees
        // the local player in the match.
        loginSession_ = Json(R"({"state": "SUCCEEDED", "accountId": 4200})");
        loginSession_.WriteField("summonerId").SetUnsigned(summonerId);
        const BindingProperty loginData = Json(R"({"platformId": "PLAT1", "allSummonerData":
            {"summonerLevelAndPoints": {"summonerLevel": 30, "expPoints": 100, "expToNextLevel": 2000}}})");
        // peers_ is given values for these resource paths before the plugin is loaded.
        peers_.Set(kLoginData, loginData);
        peers_.Set(
            "/mox-game-data/assets/v1/champion-summary.json",
            Json(
                R"([{"id": 1, "alias": "Aurel"}, {"id": 2, "alias": "Brisa"}, {"id": 3, "alias": "Corvo"},
                {"id": 4, "alias": "Dusk"}, {"id": 5, "alias": "Ember"}, {"id": 6, "alias": "Fennec"},
                {"id": 7, "alias": "Galen"}, {"id": 8, "alias": "Hollow"}, {"id": 9, "alias": "Iris"},
                {"id": 10, "alias": "Juno"}])"));
        const BindingProperty running = Json(R"({"phase": "InProgress", "gameClient": {"running": true},
            "gameData": {"gameId": 1}})");
        const BindingProperty stopped = Json(R"({"phase": "EndOfGame", "gameClient": {"running": false},
            "gameData": {"gameId": 1}})");
        // Update events for the game starting and stopping, plus login and login data, built once
        // and delivered in every match.
        runningEvent_ = Host::PeerResources::Event(kGameflowSession, "Update", running);
        stoppedEvent_ = Host::PeerResources::Event(kGameflowSession, "Update", stopped);
        loginEvent_ = Host::PeerResources::Event(kLoginSession, "Update", loginSession_);
        loginDataEvent_ = Host::PeerResources::Event(kLoginData, "Update", loginData);
        // A game record in the terminated state, delivered just before the statistics.
        terminated_.WriteField("typeName").SetString(kGameClass);
        terminated_.WriteField("body") = Json(R"({"id": 1, "gameState": "TERMINATED"})");

        peers_.AcceptPosts("*");
        // The observer counts boundary records by kind over the session's whole life; WholeMatch
        // clears the counts after its warm-up match.
        host_.SetObserver(
            [this](const BoundaryRecord& record) { ++counts_[static_cast<std::size_t>(record.kind)]; });
        // ok_ needs both the load and Initialize to succeed, and RunUntilIdle drains the work that
        // initialization queued.
        ok_ = host_.Load(plugin).Succeeded() && host_.Initialize();
        host_.RunUntilIdle();
        read_.method = "GET";
        read_.path = "/mox-end-of-game/v1/eog-stats-block";
        dismiss_.method = "POST";
        dismiss_.path = "/mox-end-of-game/v1/state/dismiss-stats";
    }

    // Also false once the host has recorded any fault, which MatchMemoryLine checks again after
    // its matches.
    bool Ok() const { return ok_ && host_.FaultCount() == 0; }

    // Login to dismiss; false when the block was not served or not dismissed.
    bool Play() {
        Deliver(Zarn::Boundary::ResourceEventName(kLoginSession), loginEvent_);
        Deliver(Zarn::Boundary::ResourceEventName(kLoginData), loginDataEvent_);
        Deliver(Zarn::Boundary::ResourceEventName(kGameflowSession), runningEvent_);
        // The two LCDS records are delivered with flag 1; the resource events take the default 0.
        Deliver(Zarn::Boundary::LcdsEventName(kGameClass), terminated_, 1);
        Deliver(Zarn::Boundary::LcdsEventName(kStatsClass), stats_, 1);
        Deliver(Zarn::Boundary::ResourceEventName(kGameflowSession), stoppedEvent_);
        const Host::CallResult read = host_.Call(read_);
        const Host::CallResult dismissed = host_.Call(dismiss_);
        // Draining after the dismiss lets its work finish before memory is queried.
        host_.RunUntilIdle();
        // The read must return no error and a status below 300; the dismiss only needs no error.
        return read.error.empty() && read.status < 300 && dismissed.error.empty();
    }

    MemoryStats Memory() { return host_.QueryMemoryStats(); }
    std::array<std::uint64_t, kKinds>& Counts() { return counts_; }

private:
    // No transcript and no event payloads are kept, so the host records nothing of a match and the
    // observer sees only record kinds.
    static Host::HostOptions Options() {
        Host::HostOptions options;
        options.keepTranscript = false;
        options.recordEventPayloads = false;
        return options;
    }

    // Deliver moves the name into the host and runs it to idle, so every event is handled in full
    // before the next arrives.
    void Deliver(std::string name, const BindingProperty& payload, std::uint32_t flag = 0) {
        host_.Deliver(std::move(name), payload, flag);
        host_.RunUntilIdle();
    }

    Host::PluginHost host_;
    Host::LoginPeer login_;
    Host::PeerResources peers_;
    BindingProperty loginSession_, loginEvent_, loginDataEvent_, runningEvent_, stoppedEvent_, terminated_,
        stats_;
    Host::PluginCall read_, dismiss_;
    std::array<std::uint64_t, kKinds> counts_{};
    bool ok_ = false;
};

// Bytes the plugin still holds: everything allocated minus everything freed.
std::uint64_t InUse(const MemoryStats& stats) { return stats.bytesAllocated - stats.bytesFreed; }

void WholeMatch(benchmark::State& state, const char* plugin) {
    MatchSession session(plugin);
    // One warm-up match runs before timing, so start-up work stays out of the per-match numbers.
    // The counts it left are then cleared.
    if (!session.Ok() || !session.Play()) return state.SkipWithError("the match did not run through");
    session.Counts().fill(0);
    const MemoryStats before = session.Memory();
    std::int64_t matches = 0;
    for (auto _ : state) {
        if (!session.Play()) return state.SkipWithError("a match did not run through");
        ++matches;
    }
    const MemoryStats after = session.Memory();
    // Every per-match counter divides by the number of matches played in the timed loop.
    const double n = static_cast<double>(matches);
    state.counters["plugin_bytes_per_match"] =
        static_cast<double>(after.bytesAllocated - before.bytesAllocated) / n;
    state.counters["plugin_allocs_per_match"] =
        static_cast<double>(after.allocations - before.allocations) / n;
    state.counters["plugin_peak_bytes"] = static_cast<double>(after.peakBytes);
    // How far the peak rose above the bytes still held at the end.
    state.counters["plugin_peak_above_rest"] = static_cast<double>(after.peakBytes - InUse(after));
    std::uint64_t calls = 0;
    for (std::size_t kind = 0; kind < kKinds; ++kind) {
        const std::uint64_t count = session.Counts()[kind];
        calls += count;
        // Kinds with no records get no counter.
        if (count == 0) continue;
        const std::string name(Host::BoundaryKindName(static_cast<BoundaryKind>(kind)));
        state.counters["records_" + name] = static_cast<double>(count) / n;
    }
    state.counters["records_per_match"] = static_cast<double>(calls) / n;
    // A plugin whose counters show no allocations at all cannot be measured, so the run is marked
    // as an error.
    if (session.Memory().bytesAllocated == 0) state.SkipWithError("the plugin counts no allocations");
}

// Runs a single iteration, Iterations(1), on a fresh session and samples the bytes in use after
// each of 10,000 matches. first is taken after match 0, so start-up allocations count in every
// sample.
void MatchMemoryLine(benchmark::State& state) {
    constexpr int kMatches = 10000;
    for (auto _ : state) {
        MatchSession session(MOX_END_OF_GAME_PLUGIN);
        if (!session.Ok()) return state.SkipWithError("the plugin did not start");
        std::uint64_t first = 0, last = 0, low = UINT64_MAX, high = 0;
        for (int match = 0; match < kMatches; ++match) {
            if (!session.Play()) return state.SkipWithError("a match did not run through");
            last = InUse(session.Memory());
            if (match == 0) first = last;
            low = std::min(low, last);
            high = std::max(high, last);
        }
        state.counters["matches"] = kMatches;
        state.counters["in_use_first"] = static_cast<double>(first);
        state.counters["in_use_last"] = static_cast<double>(last);
        state.counters["in_use_min"] = static_cast<double>(low);
        state.counters["in_use_max"] = static_cast<double>(high);
        if (!session.Ok()) state.SkipWithError("the host recorded a fault");
    }
}
BENCHMARK(MatchMemoryLine)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // WholeMatch is registered by hand because the plugin path is passed as an argument. The
    // baseline entry is added only when the variable is set and non-empty.
    benchmark::RegisterBenchmark("WholeMatch", WholeMatch, MOX_END_OF_GAME_PLUGIN)
        ->Unit(benchmark::kMicrosecond);
    if (const char* baseline = std::getenv("MOX_MATCH_BENCH_BASELINE"); baseline && *baseline)
        benchmark::RegisterBenchmark("WholeMatch/baseline", WholeMatch, baseline)
            ->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    // Unrecognised arguments end the program with status 1 before anything runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
