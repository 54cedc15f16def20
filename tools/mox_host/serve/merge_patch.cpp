/*
 * Builds the merged value recursively: for a structure patch, the target's fields the patch does
 * not name are copied first, then each non-null patch field is merged with target.Field of the
 * same name, and the fields are sorted once at the end.
 */
#include "tools/mox_host/serve/merge_patch.h"

namespace Zarn::MoxHost {

using Binding::BindingKind;
using Binding::BindingProperty;

void MergePatchInto(BindingProperty& out, const BindingProperty& target, const BindingProperty& patch) {
    if (patch.Kind() != BindingKind::Structure) {
        out = patch;
        return;
    }
    out.MakeStructure();
    if (target.Kind() == BindingKind::Structure) {
        for (const auto& field : target.Fields())
            if (!patch.HasField(field.Name())) out.AppendFieldUnsorted(field.Name()) = field.Value();
    }
    for (const auto& field : patch.Fields()) {
        // An Empty value stands for JSON null: its key is neither copied nor merged, so it is
        // removed.
        if (field.Value().Kind() == BindingKind::Empty) continue;
        MergePatchInto(out.AppendFieldUnsorted(field.Name()), target.Field(field.Name()), field.Value());
    }
    out.SortFields();
}

}  // namespace Zarn::MoxHost
