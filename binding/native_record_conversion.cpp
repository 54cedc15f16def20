/*
 * Converts between binding properties and native structs laid out by a TypeRecord: each field is
 * reached at its byte offset and handed to its own converter together with the registry. Every
 * entry point returns at once when the result has already failed, and each field loop checks the
 * result again before the next field, so later steps are skipped after the first failure. The
 * TakingDocuments variants move fields that hold a whole BindingProperty around the plain
 * functions instead of converting them. They put a bool in the slot while the plain function runs
 * and move the document in afterwards.
 */
#include <string_view>

#include "binding/binding_registry.h"
#include "binding/detail/conversion_failure.h"
#include "binding/native_conversion.h"
#include "binding/type_record.h"

namespace Zarn::Binding::detail {
namespace {

// The placeholders take Fail's extra arguments in order: the property name, then the record's type
// name, then the field key.
constexpr std::string_view kUnregisteredStructure =
    "Couldn't assign value to '%1' because the input is an unregistered structure or not a structure at all.";
constexpr std::string_view kNotAStructure =
    "Couldn't assign value to '%1' of type %2 because the input not a structure.";
constexpr std::string_view kMissingRequiredField =
    "Couldn't assign value to '%1' of type %2 because the input structure doesn't have required field '%3'.";
constexpr std::string_view kNotACollection =
    "Couldn't assign value to '%1' of type vector because the input not a collection.";
constexpr std::string_view kConvertUnregistered =
    "Couldn't convert native value because it's an unregistered structure.";

}  // namespace

// The checks run in a fixed order. An empty input fails as required before the record is looked
// at. Then comes a missing or enumeration record, then an input that is not a structure. Fields
// absent from the input leave their native bytes as they were.
void AssignStruct(const BindingRegistry& registry, const TypeDescriptor& type, const BindingProperty& input,
                  void* native, std::string_view name, BindingResult& result) {
    if (result.Failed()) return;
    const TypeRecord* record = type.Record();
    if (input.Kind() == BindingKind::Empty) return Fail(result, kRequired, name);
    if (record == nullptr || record->IsEnumeration()) return Fail(result, kUnregisteredStructure, name);
    if (input.Kind() != BindingKind::Structure) return Fail(result, kNotAStructure, name, record->Name());
    auto* bytes = static_cast<unsigned char*>(native);
    for (const FieldRecord& field : record->Fields()) {
        if (result.Failed()) return;
        const BindingProperty& value = input.Field(field.Key());
        // An empty field value counts as absent. A required one records the failure, and the check
        // at the top of the loop ends the walk before the next field.
        if (value.Kind() == BindingKind::Empty) {
            if (field.Required()) Fail(result, kMissingRequiredField, name, record->Name(), field.Key());
            continue;
        }
        // The converter writes straight into the field's bytes, and the field key, not the outer
        // name, names the value in its errors.
        field.Converter().assign(registry, field.Type(), value, bytes + field.Offset(), field.Key(), result);
    }
}

// The output is reset only after the record check, so an unregistered type leaves it untouched. An
// omit-when-default field holding its default gets no entry in the structure.
void ConvertStruct(const BindingRegistry& registry, const TypeDescriptor& type, const void* native,
                   BindingProperty& output, BindingResult& result) {
    if (result.Failed()) return;
    const TypeRecord* record = type.Record();
    if (record == nullptr || record->IsEnumeration()) return Fail(result, kConvertUnregistered);
    output.Reset();
    output.MakeStructure();
    const auto* bytes = static_cast<const unsigned char*>(native);
    for (const FieldRecord& field : record->Fields()) {
        if (result.Failed()) return;
        const void* fieldValue = bytes + field.Offset();
        if (field.OmitWhenDefault() && field.Converter().isDefault(registry, field.Type(), fieldValue))
            continue;
        field.Converter().convert(registry, field.Type(), fieldValue, output.WriteField(field.Key()), result);
    }
}

namespace {

// The top-level fields of a struct record that hold any value (a BindingProperty member).
bool HoldsDocument(const FieldRecord& field) {
    return field.Type().Kind() == NativeTypeKind::Object && !field.SecondType().has_value();
}

// The record's offset must point at a BindingProperty; both callers pass only fields that
// HoldsDocument accepts.
BindingProperty& MemberAt(void* native, const FieldRecord& field) {
    return *reinterpret_cast<BindingProperty*>(static_cast<unsigned char*>(native) + field.Offset());
}

}  // namespace

void AssignStructTakingDocuments(const BindingRegistry& registry, const TypeDescriptor& type,
                                 BindingProperty& input, void* native, std::string_view name,
                                 BindingResult& result) {
    if (result.Failed()) return;
    const TypeRecord* record = type.Record();
    // Each pair keeps the field and the document moved out of the input. Nothing is taken when the
    // record is missing or the input is not a structure, and AssignStruct then reports those
    // cases.
    std::vector<std::pair<const FieldRecord*, BindingProperty>> taken;
    if (record != nullptr && !record->IsEnumeration() && input.Kind() == BindingKind::Structure) {
        for (const FieldRecord& field : record->Fields()) {
            if (!HoldsDocument(field) || input.Field(field.Key()).Kind() == BindingKind::Empty) continue;
            BindingProperty& slot = input.WriteField(field.Key());
            taken.emplace_back(&field, std::move(slot));
            // A present field stays present, so the required-field rules see what they saw before.
            slot.SetBool(false);
        }
    }
    // AssignStruct converts the false placeholder into each taken member, and the loop below
    // overwrites it with the moved document. On failure the taken documents are dropped, and the
    // input keeps the placeholders.
    AssignStruct(registry, type, input, native, name, result);
    if (result.Failed()) return;
    for (auto& [field, document] : taken) MemberAt(native, *field) = std::move(document);
}

// Moves each non-default document member out of the native struct before conversion and into the
// matching output field after it. The native members keep the true placeholder afterwards, so this
// call changes the native struct.
void ConvertStructTakingDocuments(const BindingRegistry& registry, const TypeDescriptor& type, void* native,
                                  BindingProperty& output, BindingResult& result) {
    if (result.Failed()) return;
    const TypeRecord* record = type.Record();
    std::vector<std::pair<const FieldRecord*, BindingProperty>> taken;
    if (record != nullptr && !record->IsEnumeration()) {
        for (const FieldRecord& field : record->Fields()) {
            if (!HoldsDocument(field)) continue;
            BindingProperty& member = MemberAt(native, field);
            // Values an omit-when-default field leaves out stay where they are (they are small).
            if (IsDefaultValue(member)) continue;
            taken.emplace_back(&field, std::move(member));
            // Not a default either, so the field is written where the document goes.
            member.SetBool(true);
        }
    }
    ConvertStruct(registry, type, native, output, result);
    if (result.Failed()) return;
    // Assigns over the true that ConvertStruct wrote under the same key.
    for (auto& [field, document] : taken) output.WriteField(field->Key()) = std::move(document);
}

// Returns false at the first field that is not omit-when-default or not at its default. A record
// with no fields is therefore default, while a missing or enumeration record never is.
bool IsDefaultStruct(const BindingRegistry& registry, const TypeDescriptor& type, const void* native) {
    // Converts to a structure of size 0 only when every field is left out.
    const TypeRecord* record = type.Record();
    if (record == nullptr || record->IsEnumeration()) return false;
    const auto* bytes = static_cast<const unsigned char*>(native);
    for (const FieldRecord& field : record->Fields()) {
        if (!field.OmitWhenDefault() ||
            !field.Converter().isDefault(registry, field.Type(), bytes + field.Offset())) {
            return false;
        }
    }
    return true;
}

// Empty, false, zero numbers and an enum value of 0 are defaults; every other kind is default when
// its Size() is 0.
bool IsDefaultValue(const BindingProperty& value) {
    switch (value.Kind()) {
        case BindingKind::Empty:
            return true;
        case BindingKind::Bool:
            return !value.GetBool();
        case BindingKind::Signed:
            return value.GetSigned() == 0;
        case BindingKind::Unsigned:
            return value.GetUnsigned() == 0;
        case BindingKind::Float:
            return value.GetFloat() == 0.0;
        case BindingKind::Enum:
            return value.GetEnum().value == 0;
        default:
            return value.Size() == 0;
    }
}

// Both helpers keep an earlier failure rather than adding theirs.
void FailNotCollection(std::string_view name, BindingResult& result) {
    if (!result.Failed()) Fail(result, kNotACollection, name);
}

void FailNotStructure(std::string_view typeName, std::string_view name, BindingResult& result) {
    if (!result.Failed()) Fail(result, kNotAStructure, name, typeName);
}

}  // namespace Zarn::Binding::detail
