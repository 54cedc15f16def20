/*
 * Replaces `${name}` placeholders throughout a scenario value, recursing through collections and
 * structures and rebuilding each string. A string that is exactly one placeholder whose
 * replacement is all decimal digits becomes an unsigned number; every other string stays a string.
 * With no variables the value is returned unchanged.
 */
#include "tools/mox_host/scenario/scenario_variables.h"

#include <charconv>
#include <cstdint>

namespace Zarn::MoxHost {

using Binding::BindingKind;
using Binding::BindingProperty;

BindingProperty SubstituteVariables(const BindingProperty& value, const ScenarioVariables& variables) {
    // Without this early return the whole tree would still be copied node by node for nothing.
    if (variables.empty()) return value;
    switch (value.Kind()) {
        case BindingKind::String: {
            std::string text(value.GetString());
            // Variables are applied in name order, each to the text left by the ones before it.
            for (const auto& [name, replacement] : variables) {
                const std::string pattern = "${" + name + "}";
                // A whole-string match, e.g. "${port}" with "8080", becomes the number 8080. "-1",
                // "", "80a" or a value above the uint64 range fail the parse or leave characters
                // unread, so they stay strings.
                if (text == pattern) {
                    std::uint64_t number = 0;
                    auto [end, error] =
                        std::from_chars(replacement.data(), replacement.data() + replacement.size(), number);
                    BindingProperty result;
                    if (error == std::errc() && end == replacement.data() + replacement.size()) {
                        result.SetUnsigned(number);
                    } else {
                        result.SetString(replacement);
                    }
                    return result;
                }
                // Searching again from after the inserted replacement means a replacement that
                // itself contains the pattern is not expanded again, so the loop ends.
                for (std::size_t at = text.find(pattern); at != std::string::npos;
                     at = text.find(pattern, at + replacement.size())) {
                    text.replace(at, pattern.size(), replacement);
                }
            }
            BindingProperty result;
            result.SetString(text);
            return result;
        }
        case BindingKind::Collection: {
            BindingProperty result;
            result.MakeCollection();
            for (const BindingProperty& element : value.Elements())
                result.AppendElement() = SubstituteVariables(element, variables);
            return result;
        }
        case BindingKind::Structure: {
            BindingProperty result;
            result.MakeStructure();
            for (const auto& field : value.Fields())
                result.WriteField(field.Name()) = SubstituteVariables(field.Value(), variables);
            return result;
        }
        // Numbers, booleans and empty values hold no text and are returned as they are.
        default:
            return value;
    }
}

}  // namespace Zarn::MoxHost
