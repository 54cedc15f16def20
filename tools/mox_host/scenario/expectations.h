// The expectation steps of a scenario (expectEvent, expectRequest, expectLog), judged against
// the part of the transcript since the previous run of expectations. Pure functions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "binding/binding_property.h"
#include "host/boundary_record.h"

namespace Zarn::MoxHost {

// Empty when the transcript from `since` on holds what `expected` describes; otherwise why not.
// `op` is the expectation's operation, `expected` its value with the variables put in.
std::string UnmetExpectation(std::string_view op, const Binding::BindingProperty& expected,
                             const std::vector<Host::BoundaryRecord>& transcript, std::size_t since);

}  // namespace Zarn::MoxHost
