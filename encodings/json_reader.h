// Reads one JSON text into a BindingProperty. Used for request and response bodies, event
// payloads and statistics documents; any thread, no shared state.
//
// Strict RFC 8259 grammar. Numbers: an integer without sign that fits 64 bits gives "unsigned",
// a negative one that fits gives "signed", anything else "float" (parsed to the nearest double).
// A repeated object key keeps the later value. An empty or white-space text gives an "empty"
// value. Errors fail the result with "Error: <text> at offset <byte offset>."; nesting deeper than
// kMaxDecodeDepth is such an error. A SourceMap, when given, gets every value's line and column
// and the failure's.
#pragma once

#include <string_view>

#include "binding/binding_result.h"
#include "encodings/source_map.h"

namespace Zarn::Encodings {

Binding::BindingResult ReadJson(std::string_view text, SourceMap* map = nullptr);

}  // namespace Zarn::Encodings
