// How the conversions between values and native records fail, shared by native_conversion.cpp (one
// field) and native_record_conversion.cpp (whole records): the message every kind of field gives for a
// missing value, and the one way a message is written into a result.
#pragma once

#include <string_view>

#include "binding/binding_kind.h"
#include "binding/binding_property.h"
#include "binding/binding_result.h"
#include "logging/message_format.h"

namespace Zarn::Binding::detail {

constexpr std::string_view kRequired = "A value for '%1' is required.";

template <class... Args>
void Fail(BindingResult& result, std::string_view text, const Args&... arguments) {
    result.Fail(Logging::FormatMessage(text, arguments...));
}

inline std::string_view KindName(const BindingProperty& value) { return BindingKindName(value.Kind()); }

}  // namespace Zarn::Binding::detail
