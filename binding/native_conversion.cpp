/*
 * Converts one BindingProperty into the native storage of a single field. The target can be a
 * bool, a 64-bit integer checked against the caller's limits, a double checked against a
 * magnitude, a string, a byte vector, a copied property or a registered 32-bit enumerator. Each
 * Assign function returns at once if the result has already failed, so the first failure is the
 * one kept. Each writes the native value only on success; otherwise it records a formatted message
 * through Fail. Text input goes through parse helpers that demand the whole text be consumed.
 */
#include "binding/native_conversion.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "binding/binding_registry.h"
#include "binding/detail/conversion_failure.h"
#include "binding/type_record.h"

namespace Zarn::Binding::detail {
namespace {

// Templates take positional arguments in the order they are passed to Fail; note that kBoolFormat
// puts the text before the field name.
constexpr std::string_view kBoolFormat =
    "Value %1 for '%2' of type bool is in an incorrect format. Options are \"true\", \"false\", \"1\", "
    "\"0\".";
constexpr std::string_view kBoolInvalidType =
    "Couldn't assign value to '%1' of type bool because the input is of an invalid type %2.";
constexpr std::string_view kInvalidType =
    "Couldn't assign value to '%1' of type %2 because the input is of an invalid type %3.";
constexpr std::string_view kIncorrectFormat = "Value %1 for '%2' of type %3 is in an incorrect format";
constexpr std::string_view kOutOfRange = "Value %1 for '%2' of type %3 is out of range";
constexpr std::string_view kUnknownEnumerator = "%1 is not a valid enumeration value for '%2'.";
constexpr std::string_view kNotAString = "Couldn't assign value to '%1' because the input is not a string.";
constexpr std::string_view kInvalidEnumValue = "%1 is not a valid %2 enumeration value for '%3'.";
constexpr std::string_view kEnumInvalidType =
    "Couldn't assign value to '%1' of enum type because the input is of an invalid type %2.";

// Integers parsed from text: strtoll/strtoull with automatic base, so "0x10" is 16 and "010" is 8. The
// text is copied because values may hold any byte and the parsers need a terminator; a NUL inside the
// text therefore counts as a trailing character.
enum class ParseOutcome { Ok, Format, Range };

// An outcome plus a value; the value is 0 unless the outcome is Ok.
struct ParsedSigned {
    ParseOutcome outcome;
    std::int64_t value;
};

ParsedSigned ParseSigned(std::string_view text) {
    const std::string copy(text);
    char* end = nullptr;
    // strtoll sets errno only on failure, so errno is cleared first to keep a stale ERANGE from an
    // earlier call from reading as overflow.
    errno = 0;
    const long long value = std::strtoll(copy.c_str(), &end, 0);
    // strtoll skips leading white space but not trailing characters, so " 5" parses and "5 " is a
    // format error. The format test comes first, so "99999999999999999999x" is a format error, not
    // a range error.
    if (end != copy.c_str() + copy.size()) return {ParseOutcome::Format, 0};
    if (errno == ERANGE) return {ParseOutcome::Range, 0};
    return {ParseOutcome::Ok, static_cast<std::int64_t>(value)};
}

struct ParsedUnsigned {
    ParseOutcome outcome;
    std::uint64_t value;
};

ParsedUnsigned ParseUnsigned(std::string_view text) {
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(copy.c_str(), &end, 0);
    if (end != copy.c_str() + copy.size()) return {ParseOutcome::Format, 0};
    // strtoull accepts a minus sign and wraps the number around; a negative number is out of range
    // even after leading white space.
    const std::size_t first = copy.find_first_not_of(" \t\n\v\f\r");
    // For example, with "-1" strtoull returns UINT64_MAX, leaves errno untouched and ends at the
    // end of the text, so only the sign check rejects it.
    if (errno == ERANGE || (first != std::string::npos && copy[first] == '-'))
        return {ParseOutcome::Range, 0};
    return {ParseOutcome::Ok, static_cast<std::uint64_t>(value)};
}

struct ParsedDouble {
    ParseOutcome outcome;
    double value;
};

ParsedDouble ParseDouble(std::string_view text) {
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    // strtod also accepts the usual spellings of infinity and NaN and hexadecimal floats. These
    // pass here and are left to the caller's range test.
    const double value = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size()) return {ParseOutcome::Format, 0};
    // For example, "1e400" overflows a double and is a range error.
    if (errno == ERANGE) return {ParseOutcome::Range, 0};
    return {ParseOutcome::Ok, value};
}

// 2^63 and 2^64: the first doubles beyond the 64-bit ranges. The largest 64-bit integers round up to them
// as doubles, so a plain "v <= max" would let a value through whose conversion is undefined.
constexpr double kTwoTo63 = 9223372036854775808.0;
constexpr double kTwoTo64 = 18446744073709551616.0;

// A null record means no values are registered, so every number is rejected. The 32-bit bounds are
// tested before narrowing, so 4294967297 cannot wrap to 1 and match a registered 1.
bool IsRegisteredValue(const TypeRecord* record, std::int64_t value) {
    return record != nullptr && value >= INT32_MIN && value <= INT32_MAX &&
           record->FindValue(static_cast<std::int32_t>(value)) != nullptr;
}

// Returns -1 for '=' as well, so padding is accepted only at the positions DecodeBase64 counts as
// padding.
int Base64Digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Standard Base64 with padding, the form blobs take as text; anything else is rejected.
std::optional<std::vector<std::uint8_t>> DecodeBase64(std::string_view text) {
    // Empty text passes and decodes to no bytes.
    if (text.size() % 4 != 0) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        // Padding is counted only in the last group: one trailing '=' counts 1 and two count 2. A
        // '=' anywhere else reaches Base64Digit and rejects the text, as in "AB=C".
        const int padding = last ? (text[i + 3] == '=') + (text[i + 2] == '=' && text[i + 3] == '=') : 0;
        std::uint32_t group = 0;
        for (int j = 0; j < 4; ++j) {
            // Padded positions contribute zero bits.
            const int digit = j >= 4 - padding ? 0 : Base64Digit(text[i + j]);
            if (digit < 0) return std::nullopt;
            group = (group << 6) | static_cast<std::uint32_t>(digit);
        }
        // Each group gives three bytes minus one per padding character, so 8 characters ending in
        // "==" give 3 + 1 = 4 bytes.
        bytes.push_back(static_cast<std::uint8_t>(group >> 16));
        if (padding < 2) bytes.push_back(static_cast<std::uint8_t>(group >> 8));
        if (padding < 1) bytes.push_back(static_cast<std::uint8_t>(group));
    }
    return bytes;
}

}  // namespace

void AssignBool(const BindingProperty& input, bool& native, std::string_view name, BindingResult& result) {
    if (result.Failed()) return;
    switch (input.Kind()) {
        case BindingKind::Empty:
            return Fail(result, kRequired, name);
        case BindingKind::Bool:
            native = input.GetBool();
            return;
        case BindingKind::String: {
            const std::string_view text = input.GetString();
            // Only these four texts are accepted. Numbers fall to the invalid-type failure below,
            // unlike AsBool, which reads any non-zero number as true.
            if (text == "true" || text == "1") {
                native = true;
            } else if (text == "false" || text == "0") {
                native = false;
            } else {
                Fail(result, kBoolFormat, text, name);
            }
            return;
        }
        default:
            return Fail(result, kBoolInvalidType, name, KindName(input));
    }
}

void AssignSignedInteger(const BindingProperty& input, std::int64_t& native, std::int64_t min,
                         std::int64_t max, NativeTypeKind kind, std::string_view name,
                         BindingResult& result) {
    if (result.Failed()) return;
    const std::string_view typeName = NativeTypeKindName(kind);
    // min and max bound the accepted value. With -128 and 127, 200 fails and -5 is stored.
    const auto inRange = [&](std::int64_t value) { return value >= min && value <= max; };
    switch (input.Kind()) {
        case BindingKind::Empty:
            return Fail(result, kRequired, name);
        case BindingKind::Signed:
        case BindingKind::Enum: {
            const std::int64_t value =
                input.Kind() == BindingKind::Signed ? input.GetSigned() : input.GetEnum().value;
            if (!inRange(value)) return Fail(result, kOutOfRange, value, name, typeName);
            native = value;
            return;
        }
        case BindingKind::Unsigned: {
            const std::uint64_t value = input.GetUnsigned();
            // Only the upper bound is tested, and casting max to unsigned assumes it is not
            // negative. With max 127, an Unsigned 300 fails.
            if (value > static_cast<std::uint64_t>(max))
                return Fail(result, kOutOfRange, value, name, typeName);
            native = static_cast<std::int64_t>(value);
            return;
        }
        case BindingKind::Float: {
            // The extra test against 2^63 covers max = INT64_MAX, which converts to exactly 2^63
            // as a double. Without it, 2^63 would pass the max test even though its conversion to
            // int64 is undefined.
            const double value = input.GetFloat();
            // NaN fails both comparisons.
            if (!(value >= static_cast<double>(min) && value <= static_cast<double>(max) &&
                  value < kTwoTo63)) {
                return Fail(result, kOutOfRange, value, name, typeName);
            }
            // The cast truncates toward zero without error, so 3.9 stores 3 and -3.9 stores -3.
            native = static_cast<std::int64_t>(value);
            return;
        }
        case BindingKind::String: {
            const std::string_view text = input.GetString();
            const ParsedSigned parsed = ParseSigned(text);
            if (parsed.outcome == ParseOutcome::Format)
                return Fail(result, kIncorrectFormat, text, name, typeName);
            // Failures for text quote the original text. A parse overflow and a parsed value
            // outside min..max give the same out-of-range message.
            if (parsed.outcome == ParseOutcome::Range || !inRange(parsed.value)) {
                return Fail(result, kOutOfRange, text, name, typeName);
            }
            native = parsed.value;
            return;
        }
        default:
            return Fail(result, kInvalidType, name, typeName, KindName(input));
    }
}

void AssignUnsignedInteger(const BindingProperty& input, std::uint64_t& native, std::uint64_t max,
                           NativeTypeKind kind, std::string_view name, BindingResult& result) {
    if (result.Failed()) return;
    const std::string_view typeName = NativeTypeKindName(kind);
    switch (input.Kind()) {
        case BindingKind::Empty:
            return Fail(result, kRequired, name);
        case BindingKind::Signed:
        case BindingKind::Enum: {
            const std::int64_t value =
                input.Kind() == BindingKind::Signed ? input.GetSigned() : input.GetEnum().value;
            // Negatives are rejected before the cast, since the cast would turn -1 into
            // UINT64_MAX.
            if (value < 0 || static_cast<std::uint64_t>(value) > max) {
                return Fail(result, kOutOfRange, value, name, typeName);
            }
            native = static_cast<std::uint64_t>(value);
            return;
        }
        case BindingKind::Unsigned: {
            const std::uint64_t value = input.GetUnsigned();
            if (value > max) return Fail(result, kOutOfRange, value, name, typeName);
            native = value;
            return;
        }
        case BindingKind::Float: {
            const double value = input.GetFloat();
            // The 2^64 test covers max = UINT64_MAX, which converts to 2^64 as a double. For an
            // exact 32-bit max of 4294967295, 4294967295.5 fails and 4294967295.0 passes. -0.0 is
            // not below 0 and stores 0, and fractions are dropped, so 2.7 stores 2.
            if (value < 0 || value > static_cast<double>(max) || value >= kTwoTo64) {
                return Fail(result, kOutOfRange, value, name, typeName);
            }
            // A NaN passes the range test; it has no integer value, so it assigns 0.
            native = std::isnan(value) ? 0 : static_cast<std::uint64_t>(value);
            return;
        }
        case BindingKind::String: {
            const std::string_view text = input.GetString();
            const ParsedUnsigned parsed = ParseUnsigned(text);
            if (parsed.outcome == ParseOutcome::Format)
                return Fail(result, kIncorrectFormat, text, name, typeName);
            // ParseUnsigned already makes any minus sign a range error, so "-0" fails here too.
            if (parsed.outcome == ParseOutcome::Range || parsed.value > max) {
                return Fail(result, kOutOfRange, text, name, typeName);
            }
            native = parsed.value;
            return;
        }
        default:
            return Fail(result, kInvalidType, name, typeName, KindName(input));
    }
}

void AssignFloatingPoint(const BindingProperty& input, double& native, double max, NativeTypeKind kind,
                         std::string_view name, BindingResult& result) {
    if (result.Failed()) return;
    const std::string_view typeName = NativeTypeKindName(kind);
    switch (input.Kind()) {
        case BindingKind::Empty:
            return Fail(result, kRequired, name);
        // Every 64-bit integer lies inside the range of float and of double.
        case BindingKind::Signed:
            // Large integers may round without error: 2^53 + 1 becomes 2^53 as a double.
            native = static_cast<double>(input.GetSigned());
            return;
        case BindingKind::Unsigned:
            native = static_cast<double>(input.GetUnsigned());
            return;
        case BindingKind::Enum:
            native = input.GetEnum().value;
            return;
        case BindingKind::Float: {
            const double value = input.GetFloat();
            // max is the largest magnitude accepted, with a symmetric range. Infinities exceed it
            // and fail, while NaN fails neither comparison and is assigned as it is.
            if (value < -max || value > max) return Fail(result, kOutOfRange, value, name, typeName);
            native = value;
            return;
        }
        case BindingKind::String: {
            const std::string_view text = input.GetString();
            const ParsedDouble parsed = ParseDouble(text);
            if (parsed.outcome == ParseOutcome::Format)
                return Fail(result, kIncorrectFormat, text, name, typeName);
            // strtod's "inf" parses but then exceeds max, while "nan" passes both bounds and is
            // stored.
            if (parsed.outcome == ParseOutcome::Range || parsed.value < -max || parsed.value > max) {
                return Fail(result, kOutOfRange, text, name, typeName);
            }
            native = parsed.value;
            return;
        }
        default:
            return Fail(result, kInvalidType, name, typeName, KindName(input));
    }
}

void AssignString(const BindingRegistry& registry, const BindingProperty& input, std::string& native,
                  std::string_view name, BindingResult& result) {
    if (result.Failed()) return;
    switch (input.Kind()) {
        case BindingKind::Empty:
            return Fail(result, kRequired, name);
        case BindingKind::String:
            native.assign(input.GetString());
            return;
        case BindingKind::Enum: {
            const BindingEnum value = input.GetEnum();
            // An Enum is written as its enumerator's name, looked up by type id and value. A value
            // with no name in that type fails.
            const char* enumeratorName = registry.EnumeratorName(value.typeId, value.value);
            if (enumeratorName == nullptr) return Fail(result, kUnknownEnumerator, value.value, name);
            native.assign(enumeratorName);
            return;
        }
        // Numbers and bools are not turned into text here.
        default:
            return Fail(result, kNotAString, name);
    }
}

void AssignBlob(const BindingProperty& input, std::vector<std::uint8_t>& native, std::string_view name,
                BindingResult& result) {
    if (result.Failed()) return;
    const std::string_view typeName = NativeTypeKindName(NativeTypeKind::Blob);
    switch (input.Kind()) {
        case BindingKind::Empty:
            return Fail(result, kRequired, name);
        case BindingKind::Blob:
            native = input.GetBlob();
            return;
        // Text encodings carry blobs as Base64, which is also how they are written.
        case BindingKind::String: {
            const std::string_view text = input.GetString();
            // Decoding goes into a temporary, so malformed text leaves native unchanged.
            std::optional<std::vector<std::uint8_t>> bytes = DecodeBase64(text);
            if (!bytes) return Fail(result, kIncorrectFormat, text, name, typeName);
            native = std::move(*bytes);
            return;
        }
        default:
            return Fail(result, kInvalidType, name, typeName, KindName(input));
    }
}

void AssignObject(const BindingProperty& input, BindingProperty& native, BindingResult& result) {
    if (result.Failed()) return;
    // Takes the property whole, whatever its kind, including Empty; this function never fails on
    // its own.
    native = input;
}

void AssignEnumValue(const TypeDescriptor& type, const BindingProperty& input, std::int32_t& native,
                     std::string_view name, BindingResult& result) {
    if (result.Failed()) return;
    const TypeRecord* record = type.Record();
    // The messages name the enum type by its native name.
    const std::string typeName = type.NativeName();
    // accept writes native only for a registered value, so a rejected value leaves it unchanged.
    const auto accept = [&](std::int64_t value) {
        if (!IsRegisteredValue(record, value)) return false;
        native = static_cast<std::int32_t>(value);
        return true;
    };
    switch (input.Kind()) {
        case BindingKind::Empty:
            return Fail(result, kRequired, name);
        // A number must be a registered value as it stands: a wider number is not cut to 32 bits.
        case BindingKind::Signed:
            if (!accept(input.GetSigned()))
                Fail(result, kInvalidEnumValue, input.GetSigned(), typeName, name);
            return;
        case BindingKind::Unsigned: {
            const std::uint64_t value = input.GetUnsigned();
            // The bound is tested before the cast. Without it, UINT64_MAX would become -1 as an
            // int64 and could match a registered -1.
            if (value > static_cast<std::uint64_t>(INT32_MAX) || !accept(static_cast<std::int64_t>(value))) {
                Fail(result, kInvalidEnumValue, value, typeName, name);
            }
            return;
        }
        // The type id an "enum" value carries is not compared: values of a twin enumeration are accepted.
        case BindingKind::Enum:
            if (!accept(input.GetEnum().value))
                Fail(result, kInvalidEnumValue, input.GetEnum().value, typeName, name);
            return;
        case BindingKind::String: {
            const std::string_view text = input.GetString();
            if (record != nullptr) {
                // Enumerator names are tried before numbers, so text that names an enumerator is
                // never parsed as a number.
                if (const EnumeratorRecord* enumerator = record->FindValue(text)) {
                    native = enumerator->value;
                    return;
                }
            }
            // Otherwise the text must be a whole integer in the ParseSigned forms (for example
            // "0x2" is 2) and must be registered. Format and range errors share the invalid-value
            // message.
            const ParsedSigned parsed = ParseSigned(text);
            if (parsed.outcome != ParseOutcome::Ok || !accept(parsed.value)) {
                Fail(result, kInvalidEnumValue, text, typeName, name);
            }
            return;
        }
        // Bool, Float, Blob and the containers are rejected.
        default:
            return Fail(result, kEnumInvalidType, name, KindName(input));
    }
}

}  // namespace Zarn::Binding::detail
