/*
 * Reads BindingProperty values in two ways. The Get accessors return the payload only when the
 * kind matches exactly, and the caller's default otherwise. The As accessors convert between kinds
 * (numbers, text, Base64 for blobs) and fall back to the default only for kinds with no
 * conversion. Float-to-integer conversion saturates through TruncateToSigned.
 */
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "binding/binding_property.h"
#include "binding/detail/interned_string.h"
#include "binding/detail/value_storage.h"

namespace Zarn::Binding {
namespace {

// 2^63 and 2^64 written as doubles; both are exact, so the comparisons below are precise at the
// 64-bit limits.
constexpr double kTwoTo63 = 9223372036854775808.0;
constexpr double kTwoTo64 = 18446744073709551616.0;

// Truncation toward zero that saturates instead of overflowing; NaN reads as 0.
std::int64_t TruncateToSigned(double value) noexcept {
    if (std::isnan(value)) return 0;
    // For example, 1e19 returns INT64_MAX and -1e19 returns INT64_MIN, while -2^63 itself passes
    // both checks and converts exactly.
    if (value >= kTwoTo63) return std::numeric_limits<std::int64_t>::max();
    if (value < -kTwoTo63) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

std::string Base64(const std::uint8_t* bytes, std::size_t size) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // Four characters are reserved for each started group of three bytes, so 4 bytes reserve 8.
    text.reserve((size + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const std::uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += kAlphabet[(group >> 6) & 63];
        text += kAlphabet[group & 63];
    }
    // One leftover byte yields two characters and "==", and two leftover bytes yield three
    // characters and "=".
    if (i < size) {
        const bool two = i + 1 < size;
        const std::uint32_t group = (bytes[i] << 16) | (two ? bytes[i + 1] << 8 : 0);
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += two ? kAlphabet[(group >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}
}  // namespace

std::size_t BindingProperty::Size() const noexcept {
    switch (Kind()) {
        case BindingKind::Empty:
            return 0;
        case BindingKind::String:
            return payload_.string->length;
        case BindingKind::Blob:
            return payload_.blob->size();
        case BindingKind::Collection:
            return payload_.elements->size;
        case BindingKind::Structure:
            return payload_.fields->size;
        default:
            // Bool, Signed, Unsigned, Float and Enum each count as one value.
            return 1;
    }
}

bool BindingProperty::GetBool(bool defaultValue) const noexcept {
    return Kind() == BindingKind::Bool ? payload_.boolean : defaultValue;
}

// This is strict like the other Get accessors: only kind Signed is returned, so an Unsigned 5
// yields the default.
std::int64_t BindingProperty::GetSigned(std::int64_t defaultValue) const noexcept {
    return Kind() == BindingKind::Signed ? payload_.signedValue : defaultValue;
}

std::uint64_t BindingProperty::GetUnsigned(std::uint64_t defaultValue) const noexcept {
    return Kind() == BindingKind::Unsigned ? payload_.unsignedValue : defaultValue;
}

double BindingProperty::GetFloat(double defaultValue) const noexcept {
    return Kind() == BindingKind::Float ? payload_.floatValue : defaultValue;
}

std::string_view BindingProperty::GetString(std::string_view defaultValue) const noexcept {
    return Kind() == BindingKind::String ? payload_.string->View() : defaultValue;
}

const BindingProperty::Blob& BindingProperty::GetBlob() const noexcept {
    // A function-local static, so the returned reference stays valid after the call.
    static const Blob empty;
    return GetBlob(empty);
}

const BindingProperty::Blob& BindingProperty::GetBlob(const Blob& defaultValue) const noexcept {
    return Kind() == BindingKind::Blob ? *payload_.blob : defaultValue;
}

BindingEnum BindingProperty::GetEnum(BindingEnum defaultValue) const noexcept {
    return Kind() == BindingKind::Enum ? *payload_.enumPair : defaultValue;
}

bool BindingProperty::AsBool(bool defaultValue) const noexcept {
    switch (Kind()) {
        case BindingKind::Empty:
            return defaultValue;
        case BindingKind::Bool:
            return payload_.boolean;
        case BindingKind::Signed:
        case BindingKind::Unsigned:
            return payload_.unsignedValue != 0;
        case BindingKind::Float:
            return payload_.floatValue != 0.0;
        case BindingKind::String: {
            const std::string_view text = payload_.string->View();
            // Only these two texts are true. Any other text, including "false" and "yes", is false
            // rather than the default.
            return text == "true" || text == "1";
        }
        case BindingKind::Enum:
            return payload_.enumPair->value != 0;
        default:
            // Blob, Collection and Structure are true when they are not empty.
            return Size() != 0;
    }
}

std::int64_t BindingProperty::AsSigned(std::int64_t defaultValue) const noexcept {
    switch (Kind()) {
        case BindingKind::Bool:
            return payload_.boolean ? 1 : 0;
        case BindingKind::Signed:
        case BindingKind::Unsigned:
            // Both integer kinds are read through the signed member.
            return payload_.signedValue;
        case BindingKind::Float:
            return TruncateToSigned(payload_.floatValue);
        // Base 0, as in the parsers: "0x10" gives 16 and "010" gives 8. Parsing stops at the first
        // bad character, so "12abc" gives 12 and text with no digits gives 0.
        case BindingKind::String:
            // strtoll gives the nearest limit on overflow; the text always ends with a NUL.
            return std::strtoll(payload_.string->Text(), nullptr, 0);
        case BindingKind::Enum:
            return payload_.enumPair->value;
        default:
            return defaultValue;
    }
}

std::uint64_t BindingProperty::AsUnsigned(std::uint64_t defaultValue) const noexcept {
    switch (Kind()) {
        case BindingKind::Float: {
            // Above 2^64 the value saturates, and from 2^63 up to 2^64 the direct cast is defined.
            // Below 2^63 it goes through TruncateToSigned, so negative values wrap: -1.0 gives
            // UINT64_MAX, and NaN gives 0.
            const double value = payload_.floatValue;
            if (value >= kTwoTo64) return std::numeric_limits<std::uint64_t>::max();
            if (value >= kTwoTo63) return static_cast<std::uint64_t>(value);
            return static_cast<std::uint64_t>(TruncateToSigned(value));
        }
        case BindingKind::String:
            // strtoull accepts a minus sign and negates in unsigned arithmetic, so "-1" gives
            // UINT64_MAX.
            return std::strtoull(payload_.string->Text(), nullptr, 0);
        case BindingKind::Bool:
        case BindingKind::Signed:
        case BindingKind::Unsigned:
        case BindingKind::Enum:
            // The bits of the signed result are reinterpreted, so a Signed -1 gives UINT64_MAX and
            // a Bool true gives 1.
            return static_cast<std::uint64_t>(AsSigned(0));
        default:
            return defaultValue;
    }
}

std::string BindingProperty::AsString(std::string_view defaultValue) const {
    switch (Kind()) {
        case BindingKind::Bool:
            return payload_.boolean ? "true" : "false";
        case BindingKind::Signed:
            return std::to_string(payload_.signedValue);
        case BindingKind::Unsigned:
            return std::to_string(payload_.unsignedValue);
        case BindingKind::Enum:
            return std::to_string(payload_.enumPair->value);
        case BindingKind::Float: {
            // Two passes: the first call only measures, and the second writes into a string of
            // exactly that length. "%f" gives six decimals, so 1.5 becomes "1.500000".
            const int length = std::snprintf(nullptr, 0, "%f", payload_.floatValue);
            std::string text(static_cast<std::size_t>(length), '\0');
            std::snprintf(text.data(), text.size() + 1, "%f", payload_.floatValue);
            return text;
        }
        case BindingKind::String:
            return std::string(payload_.string->View());
        case BindingKind::Blob:
            // This is the same Base64 form that AssignBlob decodes from text.
            return Base64(payload_.blob->data(), payload_.blob->size());
        default:
            // Empty, Collection and Structure have no text form.
            return std::string(defaultValue);
    }
}

}  // namespace Zarn::Binding
