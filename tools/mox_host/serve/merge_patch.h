// A JSON merge patch (RFC 7386) applied to a value, as serve's PATCH of a peer resource does it.
// Pure function.
#pragma once

#include "binding/binding_property.h"

namespace Zarn::MoxHost {

// Written into `out` (an empty value in the tree being built): objects merge key by key, null
// removes a key, anything else replaces. Every value is made in place in the tree of `out`, so a
// patch of many small objects costs its own size and not a whole value each; each object's fields
// are put in order once, so a patch of many keys costs O(n log n).
void MergePatchInto(Binding::BindingProperty& out, const Binding::BindingProperty& target,
                    const Binding::BindingProperty& patch);

}  // namespace Zarn::MoxHost
