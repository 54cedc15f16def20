// The `${name}` variables of a scenario (the spectator server's host and port, once it listens),
// put into the values of its peers and steps before they are played. Pure function.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "binding/binding_property.h"

namespace Zarn::MoxHost {

using ScenarioVariables = std::map<std::string, std::string, std::less<>>;

// `value` with ${name} replaced in every string; a string that is a single numeric substitution
// becomes a number.
Binding::BindingProperty SubstituteVariables(const Binding::BindingProperty& value,
                                             const ScenarioVariables& variables);

}  // namespace Zarn::MoxHost
