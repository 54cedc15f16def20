/*
 * Compares an expected scenario value with an actual one by recursive descent. Structures need
 * every expected field present and matching, while extra actual fields are ignored. Collections
 * need the same length and matching elements in order. Numbers compare by value across kinds, and
 * other scalars must be equal. The first mismatch stops the walk and is written as its dotted or
 * indexed path, the expected value and the actual value.
 */
#include "tools/mox_host/scenario/value_match.h"

#include "encodings/json_writer.h"

namespace Zarn::MoxHost {

using Binding::BindingKind;
using Binding::BindingProperty;

namespace {

bool IsNumber(BindingKind kind) {
    return kind == BindingKind::Signed || kind == BindingKind::Unsigned || kind == BindingKind::Float;
}

bool NumbersEqual(const BindingProperty& a, const BindingProperty& b) {
    // When either side is a float, both are converted to double, so 3 (unsigned) equals 3.0.
    // Integers above 2^53 may convert to the same double without being equal as integers.
    if (a.Kind() == BindingKind::Float || b.Kind() == BindingKind::Float) {
        const auto asDouble = [](const BindingProperty& v) {
            if (v.Kind() == BindingKind::Float) return v.GetFloat();
            if (v.Kind() == BindingKind::Signed) return static_cast<double>(v.GetSigned());
            return static_cast<double>(v.GetUnsigned());
        };
        return asDouble(a) == asDouble(b);
    }
    // Same integer kind: plain equality.
    if (a.Kind() == b.Kind()) return a == b;
    // One signed and one unsigned: equal only when the signed one is not negative.
    const BindingProperty& s = a.Kind() == BindingKind::Signed ? a : b;
    const BindingProperty& u = a.Kind() == BindingKind::Signed ? b : a;
    // Signed -1 never equals unsigned 18446744073709551615, even though the cast alone would make
    // them equal; that is why the sign is checked first.
    return s.GetSigned() >= 0 && static_cast<std::uint64_t>(s.GetSigned()) == u.GetUnsigned();
}

// Values longer than 200 characters of JSON are cut there and end in "...", keeping mismatch
// messages short. A value that writes as no text is shown as "nothing".
std::string Shown(const BindingProperty& value) {
    std::string text = Encodings::WriteJson(value);
    if (text.empty()) text = "nothing";
    constexpr std::size_t kShownLength = 200;
    if (text.size() > kShownLength) text = text.substr(0, kShownLength) + "...";
    return text;
}

// Always returns false so callers can write `ok || Fail(...)`. An empty path, meaning the
// top-level value, is named "value".
bool Fail(const std::string& where, const BindingProperty& expected, const BindingProperty& actual,
          std::string& detail) {
    detail = (where.empty() ? std::string("value") : where) + ": expected " + Shown(expected) + ", got " +
             Shown(actual);
    return false;
}

bool Match(const BindingProperty& expected, const BindingProperty& actual, const std::string& where,
           std::string& detail) {
    switch (expected.Kind()) {
        case BindingKind::Structure:
            if (actual.Kind() != BindingKind::Structure) return Fail(where, expected, actual, detail);
            for (const auto& field : expected.Fields()) {
                const std::string at =
                    where.empty() ? std::string(field.Name()) : where + "." + std::string(field.Name());
                // A missing field gets its own message, "path: missing", instead of an
                // expected/got pair.
                if (!actual.HasField(field.Name())) {
                    detail = at + ": missing";
                    return false;
                }
                if (!Match(field.Value(), actual.Field(field.Name()), at, detail)) return false;
            }
            return true;
        case BindingKind::Collection:
            // A length difference fails the whole collection at once, so no element paths are
            // reported.
            if (actual.Kind() != BindingKind::Collection || actual.Size() != expected.Size()) {
                return Fail(where, expected, actual, detail);
            }
            for (std::size_t i = 0; i < expected.Size(); ++i) {
                if (!Match(expected.Element(i), actual.Element(i), where + "[" + std::to_string(i) + "]",
                           detail)) {
                    return false;
                }
            }
            return true;
        default:
            // Numbers of any kinds go to NumbersEqual; every other pair, including a number
            // against a string, must be equal as BindingProperty values.
            if (IsNumber(expected.Kind()) && IsNumber(actual.Kind())) {
                return NumbersEqual(expected, actual) || Fail(where, expected, actual, detail);
            }
            return expected == actual || Fail(where, expected, actual, detail);
    }
}

}  // namespace

bool ValueMatches(const BindingProperty& expected, const BindingProperty& actual, std::string& detail) {
    return Match(expected, actual, "", detail);
}

}  // namespace Zarn::MoxHost
