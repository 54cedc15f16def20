/*
 * Compares two binding property trees for deep equality without recursion. Nested collections and
 * structures push their child pairs onto an explicit stack, and the loop pops and compares them
 * one at a time until the stack is empty or a difference turns up. Kinds must match exactly, so a
 * Signed 1 and an Unsigned 1 are different.
 */
#include <new>
#include <tuple>
#include <utility>
#include <vector>

#include "binding/binding_property.h"
#include "binding/detail/interned_string.h"
#include "binding/detail/value_storage.h"

namespace Zarn::Binding {

bool operator==(const BindingProperty& a, const BindingProperty& b) noexcept {
    // Iterative, like the copy; a failed allocation of the work list reads as "different".
    using Pair = std::pair<const BindingProperty*, const BindingProperty*>;
    // Holds the child pairs still to be compared. Pairs are popped from the back, so the walk is
    // depth-first, and deep nesting costs heap memory rather than stack frames.
    std::vector<Pair> pending;
    const BindingProperty* left = &a;
    const BindingProperty* right = &b;
    try {
        for (;;) {
            if (left->Kind() != right->Kind()) return false;
            switch (left->Kind()) {
                case BindingKind::Empty:
                    break;
                case BindingKind::Bool:
                    if (left->payload_.boolean != right->payload_.boolean) return false;
                    break;
                case BindingKind::Signed:
                case BindingKind::Unsigned:
                    // Both integer kinds are compared through the unsigned member. The kind check
                    // above means a Signed never meets an Unsigned here.
                    if (left->payload_.unsignedValue != right->payload_.unsignedValue) return false;
                    break;
                case BindingKind::Float:
                    // This is plain double equality. NaN never equals itself, so a property
                    // holding NaN compares unequal even to itself, while 0.0 and -0.0 compare
                    // equal.
                    if (!(left->payload_.floatValue == right->payload_.floatValue)) return false;
                    break;
                case BindingKind::String:
                    // The same interned pointer means the text is equal; otherwise the characters
                    // are compared.
                    if (left->payload_.string != right->payload_.string &&
                        left->payload_.string->View() != right->payload_.string->View()) {
                        return false;
                    }
                    break;
                case BindingKind::Blob:
                    if (*left->payload_.blob != *right->payload_.blob) return false;
                    break;
                case BindingKind::Enum:
                    if (!(*left->payload_.enumPair == *right->payload_.enumPair)) return false;
                    break;
                case BindingKind::Collection: {
                    const BindingProperty::ElementArray& x = *left->payload_.elements;
                    const BindingProperty::ElementArray& y = *right->payload_.elements;
                    if (x.size != y.size) return false;
                    for (std::size_t i = 0; i < x.size; ++i)
                        pending.emplace_back(&x.Items()[i], &y.Items()[i]);
                    break;
                }
                case BindingKind::Structure: {
                    const BindingProperty::FieldArray& x = *left->payload_.fields;
                    const BindingProperty::FieldArray& y = *right->payload_.fields;
                    if (x.size != y.size) return false;
                    for (std::size_t i = 0; i < x.size; ++i) {
                        // Fields are matched by position, so two structures with the same fields
                        // in a different order compare unequal.
                        if (x.Items()[i].Name() != y.Items()[i].Name()) return false;
                        pending.emplace_back(&x.Items()[i].Value(), &y.Items()[i].Value());
                    }
                    break;
                }
            }
            if (pending.empty()) return true;
            std::tie(left, right) = pending.back();
            pending.pop_back();
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace Zarn::Binding
