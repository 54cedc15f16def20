// The match of bench/make_inputs.py as the plugin's own records, for the benchmarks that measure the
// binding and the plugin's conversions: the JSON text of the server message, its decoded value, the
// LCDS record read from it, the published block reshaped from that and the block's value, with the
// registry holding the plugin's registrations. Loaded once per program, on the benchmark thread.
#pragma once

#include <string>

#include "binding/binding_property.h"
#include "binding/binding_registry.h"
#include "end_of_game/api/end_of_game_records.h"
#include "end_of_game/lcds/lcds_records.h"

namespace Zarn::Bench {

struct MatchRecords {
    MatchRecords();

    Binding::BindingRegistry registry;
    std::string text;
    Binding::BindingProperty decoded;
    Client::EndOfGame::Lcds::EndOfGameStats lcds;
    Client::EndOfGame::Api::EndOfGameStats stats;
    Binding::BindingProperty published;
    // False when the input is missing or a conversion failed; the benchmarks then skip with an error.
    bool ok = false;
};

const MatchRecords& SharedMatchRecords();

}  // namespace Zarn::Bench
