// Checks a decoded scenario whole, before a plugin is loaded or a step played: the keys at the top
// and in every step (an unknown one is most often a typo that would silently drop a step or an
// expectation), the kinds of values and their ranges. Each problem names its place: the step by
// its number counted from 1, and the line and column in the file when the decoder noted them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "binding/binding_property.h"
#include "encodings/source_map.h"
#include "mox/plugin_abi.h"

namespace Zarn::MoxHost {

struct ScenarioProblem {
    Encodings::SourcePosition at;  // unknown when the map has none
    std::string text;              // "step 2 (call): unknown key 'expcet'; did you mean 'expect'?"
};

// Every problem, in the order of the file; none when the scenario can be played.
std::vector<ScenarioProblem> CheckScenario(const Binding::BindingProperty& scenario,
                                           const Encodings::SourceMap& map);

// The operations of a step; a step has exactly one of them as a key.
inline constexpr std::string_view kStepOperations[] = {
    "update",      "create",        "delete",    "lcds",    "serviceProxy", "call",
    "expectEvent", "expectRequest", "expectLog", "advance", "shutdown"};

// "major.minor.patch", as `host.version` gives the interface version the host announces.
std::optional<PluginApiVersion> ParseVersion(std::string_view text);

// The bytes of `bodyHex`: pairs of hexadecimal digits, white space between them ignored.
std::optional<std::string> DecodeHex(std::string_view hex);

// The seconds an `advance` step may move the clock at most: a day.
inline constexpr double kMaxAdvanceSeconds = 86400;

// The name among `candidates` closest to `name` when it is close enough to be a typo of it
// (case aside, a few letters added, dropped, changed or swapped); empty otherwise.
std::string_view NearestName(std::string_view name, const std::vector<std::string_view>& candidates);

}  // namespace Zarn::MoxHost
