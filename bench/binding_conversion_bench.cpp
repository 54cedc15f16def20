// Cost of moving the end-of-game statistics records (the match of bench/make_inputs.py: about 60 scalar
// fields, two teams of five players with 70 named statistics each) through the binding layer the way an
// event travels: native -> value -> flat host record -> value -> native. Measured for the LCDS message
// record the server sends and for the block the plugin publishes. Reports time and heap traffic (bytes
// and allocations, every malloc and operator new of the process) per round trip and per leg.
#include <benchmark/benchmark.h>

#include <type_traits>

#include "allocation_counting.h"
#include "binding/flat_binding_property.h"
#include "binding/native_conversion.h"
#include "match_records.h"

namespace {

using Zarn::Bench::AllocationCounters;
using Zarn::Bench::MatchRecords;
using Zarn::Binding::BindingProperty;
using Zarn::Binding::BindingResult;
namespace Lcds = Zarn::Client::EndOfGame::Lcds;
namespace Api = Zarn::Client::EndOfGame::Api;

template <typename Record>
const Record& Native(const MatchRecords& records) {
    if constexpr (std::is_same_v<Record, Lcds::EndOfGameStats>) {
        return records.lcds;
    } else {
        return records.stats;
    }
}

// native -> value -> flat -> value -> native; false when a step fails.
template <typename Record>
bool RoundTrip(const MatchRecords& records, Record& back) {
    BindingResult result;
    BindingProperty value;
    Zarn::Binding::Convert(records.registry, Native<Record>(records), value, result);
    FlatBindingProperty flat{};
    if (result.Succeeded()) result = Zarn::Binding::ToFlat(value, flat, &records.registry);
    BindingProperty received;
    if (result.Succeeded()) result = Zarn::Binding::FromFlat(flat, received, "<value>");
    Zarn::Binding::ReleaseFlat(flat);
    Zarn::Binding::Assign(records.registry, received, back, "<value>", result);
    return result.Succeeded();
}

template <typename Record>
void BM_RoundTrip(benchmark::State& state) {
    const MatchRecords& records = Zarn::Bench::SharedMatchRecords();
    if (!records.ok) return state.SkipWithError("inputs missing or not converted");
    {
        Record check;
        BindingProperty original;
        BindingProperty again;
        BindingResult result;
        if (!RoundTrip(records, check)) return state.SkipWithError("round trip failed");
        Zarn::Binding::Convert(records.registry, Native<Record>(records), original, result);
        Zarn::Binding::Convert(records.registry, check, again, result);
        if (!(original == again)) return state.SkipWithError("round trip changed the record");
    }
    AllocationCounters counters;
    for (auto _ : state) {
        Record back;
        if (!RoundTrip(records, back)) return state.SkipWithError("round trip failed");
        benchmark::DoNotOptimize(back);
    }
    counters.Report(state);
}
BENCHMARK_TEMPLATE(BM_RoundTrip, Lcds::EndOfGameStats);
BENCHMARK_TEMPLATE(BM_RoundTrip, Api::EndOfGameStats);

template <typename Record>
void BM_NativeToValue(benchmark::State& state) {
    const MatchRecords& records = Zarn::Bench::SharedMatchRecords();
    if (!records.ok) return state.SkipWithError("inputs missing or not converted");
    AllocationCounters counters;
    for (auto _ : state) {
        BindingProperty value;
        BindingResult result;
        Zarn::Binding::Convert(records.registry, Native<Record>(records), value, result);
        benchmark::DoNotOptimize(value);
    }
    counters.Report(state);
}
BENCHMARK_TEMPLATE(BM_NativeToValue, Lcds::EndOfGameStats);
BENCHMARK_TEMPLATE(BM_NativeToValue, Api::EndOfGameStats);

template <typename Record>
void BM_ValueToNative(benchmark::State& state) {
    const MatchRecords& records = Zarn::Bench::SharedMatchRecords();
    if (!records.ok) return state.SkipWithError("inputs missing or not converted");
    BindingProperty value;
    BindingResult result;
    Zarn::Binding::Convert(records.registry, Native<Record>(records), value, result);
    AllocationCounters counters;
    for (auto _ : state) {
        Record back;
        Zarn::Binding::Assign(records.registry, value, back, "<value>", result);
        benchmark::DoNotOptimize(back);
    }
    counters.Report(state);
}
BENCHMARK_TEMPLATE(BM_ValueToNative, Lcds::EndOfGameStats);
BENCHMARK_TEMPLATE(BM_ValueToNative, Api::EndOfGameStats);

}  // namespace

BENCHMARK_MAIN();
