/*
 * Implements a 16-byte tagged value. Scalars live in the payload itself; strings, blobs, enum
 * pairs and element or field arrays live in a BindingStore found by the value's store id, and id 0
 * means no store. A value with counted_ set holds a reference on its store, while slots inside a
 * container carry the container's store id without one. Copying and releasing whole trees run over
 * explicit work lists instead of recursion. Structures keep fields ordered by key (prefix, then
 * name) so lookups are binary searches; WriteField keeps that order, and AppendFieldUnsorted
 * defers it to SortFields.
 */
#include "binding/binding_property.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <numeric>
#include <stdexcept>
#include <utility>

#include "binding/binding_store.h"
#include "binding/detail/interned_string.h"
#include "binding/detail/store_ids.h"
#include "binding/detail/value_storage.h"

namespace Zarn::Binding {
namespace {

// Element and Field return this for a missing index or name, so lookups can be chained without
// checks.
const BindingProperty& SharedEmptyValue() noexcept {
    static const BindingProperty empty;
    return empty;
}

}  // namespace

// Payload, store id, kind and name id: 16 bytes on 64-bit and 32-bit builds alike, and a field
// no more than its value.
static_assert(sizeof(BindingProperty) == 16);
static_assert(sizeof(BindingField) == sizeof(BindingProperty));

// An id of 0 means the value has no store; EnsureStore and the move paths test for it before
// asking for the store.
inline BindingStore* BindingProperty::StoreOf() const noexcept { return detail::StoreWithId(StoreId()); }

const BindingStore* BindingProperty::Store() const noexcept { return StoreOf(); }

// A container payload lifted off its slot onto the release work list, together with the store its
// blocks live in.
struct BindingProperty::Detached {
    Payload payload;
    BindingStore* store;
    BindingKind kind;
    bool counted;  // a marker of kind "empty" with this set drops the reference after the subtree
};

// Tells whether a payload points into a store, which move-assignment uses to decide whether the
// incoming value must bring its store along. A string entry with a zero count belongs to no store;
// ReleaseStoredPayload never releases it either.
bool BindingProperty::NeedsStore(BindingKind kind, const Payload& payload) noexcept {
    switch (kind) {
        case BindingKind::String:
            return payload.string->references != 0;
        case BindingKind::Blob:
        case BindingKind::Enum:
        case BindingKind::Collection:
        case BindingKind::Structure:
            return true;
        default:
            return false;
    }
}

// Only containers with items go onto the release work list; empty ones are released inline.
bool BindingProperty::IsFilledContainer(const BindingProperty& value) noexcept {
    return (value.Kind() == BindingKind::Collection && value.payload_.elements->size != 0) ||
           (value.Kind() == BindingKind::Structure && value.payload_.fields->size != 0);
}

// An empty container: a header alone, counted among the store's blocks.
template <typename T>
detail::ValueArray<T>* BindingProperty::NewArray(BindingStore& store) {
    // containers_ counts live container blocks in the store; ReleaseContainerBlock decrements it
    // when a block is freed.
    auto* array = static_cast<detail::ValueArray<T>*>(store.AllocateChunk(detail::ValueArray<T>::Bytes(0)));
    array->size = 0;
    array->capacity = 0;
    ++store.containers_;
    return array;
}

// Moves the container into a chunk of `capacity` items and points `array` at it.
template <typename T>
void BindingProperty::GrowArray(BindingStore& store, detail::ValueArray<T>*& array, std::size_t capacity) {
    // The first test keeps the count within the uint32 size and capacity fields; the second keeps
    // the byte count of the chunk from wrapping.
    if (capacity > std::numeric_limits<std::uint32_t>::max() ||
        capacity > (std::numeric_limits<std::size_t>::max() - 8) / sizeof(T)) {
        throw std::length_error("BindingProperty: too many elements");
    }
    using Array = detail::ValueArray<T>;
    // Bytes(size) covers the header and the live items, so size travels with the copy and only
    // capacity needs setting. ShrinkArray reuses this with capacity equal to size: for example,
    // size 3 and capacity 8 become a 3-item chunk.
    auto* grown = static_cast<Array*>(store.AllocateChunk(Array::Bytes(capacity)));
    // Values hold no pointers to themselves, so moving their bytes relocates them.
    std::memcpy(static_cast<void*>(grown), static_cast<const void*>(array), Array::Bytes(array->size));
    store.FreeChunk(array, Array::Bytes(array->capacity));
    grown->capacity = static_cast<std::uint32_t>(capacity);
    array = grown;
}

// Gives a container a chunk sized exactly to its items. It skips the move when the container is
// already tight, or when the store would hand back a chunk of the same size anyway.
template <typename T>
void BindingProperty::ShrinkArray(BindingStore& store, detail::ValueArray<T>*& array) noexcept {
    using Array = detail::ValueArray<T>;
    if (array->capacity == array->size ||
        store.SameChunkSize(Array::Bytes(array->capacity), Array::Bytes(array->size)))
        return;
    try {
        GrowArray(store, array, array->size);
    } catch (const std::bad_alloc&) {
        // Keeping the spare room is harmless.
    }
}

// Room for one more item: doubling, starting at two.
template <typename T>
void BindingProperty::ReserveOneMore(BindingStore& store, detail::ValueArray<T>*& array) {
    // Capacities run 0, 2, 4, 8 and so on, so appending n items moves the array about log2(n)
    // times.
    if (array->size == array->capacity)
        GrowArray(store, array, array->capacity == 0 ? 2 : std::size_t{array->capacity} * 2);
}

BindingProperty::~BindingProperty() {
    if (counted_) {
        BindingStore* store = StoreOf();
        // The last holder frees the store whole: no walk over the tree.
        if (store->SoleHolder()) {
            store->DropReference();
            return;
        }
        // Other holders still use the store, so only this value's payload goes back before the
        // reference is dropped.
        ReleasePayload();
        store->DropReference();
        return;
    }
    // No reference is held here: the value is storeless or a slot inside a container, and its
    // payload goes back to the shared store.
    ReleasePayload();
}

BindingProperty::BindingProperty(const BindingProperty& other) { CopyFrom(other); }

BindingProperty& BindingProperty::operator=(const BindingProperty& other) {
    if (this == &other) return *this;
    // Built aside first: `other` may be nested inside this value, or this inside `other`.
    BindingProperty copy(StoreId());
    copy.CopyFrom(other);
    ReleasePayload();
    payload_ = copy.payload_;
    SetKind(copy.Kind());
    // Emptying the copy leaves its destructor nothing to free now that its payload belongs to this
    // value.
    copy.SetKind(BindingKind::Empty);
    // The ids differ only when this value had no store and CopyFrom created one for the copy. Its
    // reference is moved over here.
    if (copy.StoreId() != StoreId()) AdoptStore(copy.TakeStoreReference());
    return *this;
}

BindingProperty::BindingProperty(BindingProperty&& other) noexcept
    : payload_(other.payload_),
      storeIdLow_(other.storeIdLow_),
      storeIdHigh_(other.storeIdHigh_),
      kind_(other.kind_),
      counted_(other.counted_) {
    // The source is left as an empty value. If it was a slot, it keeps its store id so its
    // container stays consistent.
    other.SetKind(BindingKind::Empty);
    other.payload_.unsignedValue = 0;
    // A counted source hands its reference over and becomes storeless.
    if (other.counted_) {
        other.SetStoreId(0);
        other.counted_ = false;
    } else if (StoreId() != 0) {
        // Out of a container: the new value must keep the store alive on its own.
        StoreOf()->AddReference();
        counted_ = true;
    }
}

BindingProperty& BindingProperty::operator=(BindingProperty&& other) noexcept {
    if (this == &other) return *this;
    // A payload held in another store brings that store along; a scalar keeps this value's
    // store, if it has one.
    const bool adopt =
        other.StoreId() != StoreId() && (StoreId() == 0 || NeedsStore(other.Kind(), other.payload_));
    BindingStore* incoming = adopt ? other.TakeStoreReference() : nullptr;
    // Detached before the release: `other` may be nested inside this value.
    const Payload payload = other.payload_;
    const BindingKind kind = other.Kind();
    other.SetKind(BindingKind::Empty);
    other.payload_.unsignedValue = 0;
    // This value's old payload is released only after the incoming payload has been copied out of
    // `other`.
    ReleasePayload();
    payload_ = payload;
    SetKind(kind);
    if (adopt) AdoptStore(incoming);
    return *this;
}

// The caller always ends up owning one reference: a counted value gives up its own and becomes
// storeless, and a slot adds a new one and stays in place.
BindingStore* BindingProperty::TakeStoreReference() noexcept {
    BindingStore* store = StoreOf();
    if (counted_) {
        SetStoreId(0);
        counted_ = false;
    } else {
        store->AddReference();
    }
    return store;
}

// Any reference this value held is dropped first. A slot that is re-pointed marks its own store
// with hasForeignSubtrees_ before the id is overwritten.
void BindingProperty::AdoptStore(BindingStore* store) noexcept {
    if (counted_) {
        StoreOf()->DropReference();
    } else if (StoreId() != 0) {
        // This is a slot of its store's tree: that tree now holds a subtree of another store.
        StoreOf()->hasForeignSubtrees_ = true;
    }
    SetStoreId(store->id_);
    counted_ = true;
}

// A storeless value creates a store on first need and holds its first reference, which the
// destructor later drops.
BindingStore& BindingProperty::EnsureStore() {
    if (StoreId() == 0) {
        BindingStore* store = BindingStore::Create();
        store->AddReference();
        SetStoreId(store->id_);
        counted_ = true;
        return *store;
    }
    return *StoreOf();
}

void BindingProperty::Reset() noexcept {
    // When this value is the store's only holder, ReleaseAll empties the whole store at once
    // instead of walking the tree. The value keeps the store and its reference for reuse.
    if (counted_ && Kind() != BindingKind::Empty && StoreOf()->SoleHolder()) {
        StoreOf()->ReleaseAll();
        SetKind(BindingKind::Empty);
        payload_.unsignedValue = 0;
        return;
    }
    ReleasePayload();
}

// Returns a stored payload to its store by kind. Scalars have nothing to return.
void BindingProperty::ReleaseStoredPayload() noexcept {
    switch (Kind()) {
        case BindingKind::String:
            if (payload_.string->references != 0) StoreOf()->Release(payload_.string);
            break;
        case BindingKind::Blob:
            StoreOf()->DeleteBlob(payload_.blob);
            break;
        case BindingKind::Enum:
            StoreOf()->enumPool_.Free(payload_.enumPair);
            break;
        case BindingKind::Collection:
        case BindingKind::Structure:
            ReleaseContainers();
            break;
        default:
            break;
    }
}

void BindingProperty::ReleaseContainers() noexcept {
    // Nested containers go to a work list instead of being released from here, so the depth of
    // a tree never turns into depth of the call stack.
    std::vector<Detached> pending;
    // The root goes in uncounted because this value's own reference is handled by the caller, the
    // destructor or Reset.
    ReleaseContainerBlock({payload_, StoreOf(), Kind(), false}, pending);
    while (!pending.empty()) {
        const Detached item = pending.back();
        pending.pop_back();
        // Empty-kind entries are deferred reference drops. Each is pushed before its subtree's
        // children, so it is popped after them, and a foreign subtree's store outlives the blocks
        // it still holds.
        if (item.kind == BindingKind::Empty) {
            item.store->DropReference();
            continue;
        }
        if (item.counted) {
            // A subtree whose slot is its store's only holder is freed with that store in one
            // drop, without walking its blocks.
            if (item.store->SoleHolder()) {
                item.store->DropReference();
                continue;
            }
            pending.push_back({{}, item.store, BindingKind::Empty, true});
        }
        ReleaseContainerBlock(item, pending);
    }
}

// Frees one container: for each item it releases the field name, if any, and the value; then it
// returns the chunk. A filled nested container is deferred to the work list. Any other slot is
// released inline and drops the reference it held.
void BindingProperty::ReleaseContainerBlock(const Detached& item, std::vector<Detached>& pending) noexcept {
    auto releaseSlot = [&pending](BindingProperty& slot) {
        if (IsFilledContainer(slot)) {
            pending.push_back({slot.payload_, slot.StoreOf(), slot.Kind(), slot.counted_ != 0});
            return;
        }
        slot.ReleasePayload();
        if (slot.counted_) slot.StoreOf()->DropReference();
    };
    BindingStore& store = *item.store;
    if (item.kind == BindingKind::Collection) {
        ElementArray* elements = item.payload.elements;
        for (std::size_t i = 0; i < elements->size; ++i) releaseSlot(elements->Items()[i]);
        store.FreeChunk(elements, ElementArray::Bytes(elements->capacity));
        --store.containers_;
    } else {
        FieldArray* fields = item.payload.fields;
        for (std::size_t i = 0; i < fields->size; ++i) {
            store.Release(fields->Items()[i].NameEntry());
            releaseSlot(fields->Items()[i].value_);
        }
        store.FreeChunk(fields, FieldArray::Bytes(fields->capacity));
        --store.containers_;
    }
}

// Copies a scalar into an empty slot on the spot, so that only values holding stored payloads
// go through the copy's work list; false for those.
bool BindingProperty::CopyScalar(const BindingProperty& source, BindingProperty& slot) noexcept {
    // Kinds ordered at or below Float (Empty, Bool, Signed, Unsigned, Float) are copied by bits;
    // all later kinds have stored payloads.
    if (source.Kind() > BindingKind::Float) return false;
    slot.payload_ = source.payload_;
    slot.SetKind(source.Kind());
    return true;
}

void BindingProperty::CopyFrom(const BindingProperty& other) {
    // Depth-first with an explicit stack of (source, target) pairs. A container's target
    // slots are all created before any is pushed, so the pointers stay valid.
    struct Job {
        const BindingProperty* source;
        BindingProperty* target;
    };
    std::vector<Job> jobs;
    jobs.push_back({&other, this});
    while (!jobs.empty()) {
        const Job job = jobs.back();
        jobs.pop_back();
        const BindingProperty& source = *job.source;
        BindingProperty& target = *job.target;
        switch (source.Kind()) {
            case BindingKind::Empty:
            case BindingKind::Bool:
            case BindingKind::Signed:
            case BindingKind::Unsigned:
            case BindingKind::Float:
                target.ReleasePayload();
                CopyScalar(source, target);
                break;
            case BindingKind::String:
                // When source and target share a store, the interned entry gets one more reference
                // instead of being interned again. The reference is added before the release in
                // case the target already held that entry.
                if (source.StoreId() == target.StoreId() && source.StoreId() != 0) {
                    target.StoreOf()->AddReference(source.payload_.string);
                    target.ReleasePayload();
                    target.payload_.string = source.payload_.string;
                    target.SetKind(BindingKind::String);
                } else {
                    // Across stores, or from a storeless source, the text is interned into the
                    // target's store.
                    target.SetString(source.payload_.string->View());
                }
                break;
            case BindingKind::Blob:
                target.SetBlob(*source.payload_.blob);
                break;
            case BindingKind::Enum:
                target.SetEnum(source.payload_.enumPair->value, source.payload_.enumPair->typeId);
                break;
            case BindingKind::Collection: {
                target.ReleasePayload();
                target.MakeCollection();
                const ElementArray& from = *source.payload_.elements;
                // One grow to the exact size, done before any slot pointer is taken, because
                // GrowArray moves the array.
                if (from.size != 0) GrowArray(*target.StoreOf(), target.payload_.elements, from.size);
                ElementArray& to = *target.payload_.elements;
                for (std::size_t i = 0; i < from.size; ++i)
                    new (&to.Items()[i]) BindingProperty(target.StoreId());
                to.size = from.size;
                // Jobs are pushed in reverse so they pop in index order, and scalars are finished
                // on the spot without a job.
                for (std::size_t i = from.size; i-- > 0;) {
                    if (!CopyScalar(from.Items()[i], to.Items()[i]))
                        jobs.push_back({&from.Items()[i], &to.Items()[i]});
                }
                break;
            }
            case BindingKind::Structure: {
                target.ReleasePayload();
                target.MakeStructure();
                const FieldArray& from = *source.payload_.fields;
                if (from.size != 0) GrowArray(*target.StoreOf(), target.payload_.fields, from.size);
                FieldArray& to = *target.payload_.fields;
                // Field names are shared by reference within one store and interned again, with
                // the same prefix, in another.
                const bool sameStore = source.StoreId() == target.StoreId();
                for (std::size_t i = 0; i < from.size; ++i) {
                    detail::InternedString* name = from.Items()[i].NameEntry();
                    if (sameStore) {
                        target.StoreOf()->AddReference(name);
                    } else {
                        name = target.StoreOf()->InternName(name->View(), name->prefix);
                    }
                    new (&to.Items()[i]) BindingField(name, target.StoreId());
                    // size grows field by field, so each field is counted as soon as it is built.
                    ++to.size;
                }
                for (std::size_t i = from.size; i-- > 0;) {
                    if (!CopyScalar(from.Items()[i].value_, to.Items()[i].value_))
                        jobs.push_back({&from.Items()[i].value_, &to.Items()[i].value_});
                }
                break;
            }
        }
    }
}

void BindingProperty::SetString(const char* text) {
    SetString(text == nullptr ? std::string_view() : std::string_view(text));
}

void BindingProperty::SetString(std::string_view text) {
    // Interned before the old payload goes, so setting a value to its own text is safe.
    detail::InternedString* entry = text.empty() ? detail::SharedEmptyString() : EnsureStore().Intern(text);
    ReleasePayload();
    payload_.string = entry;
    SetKind(BindingKind::String);
}

void BindingProperty::SetBlob(const Blob& bytes) { SetBlob(bytes.data(), bytes.size()); }

void BindingProperty::SetBlob(const std::uint8_t* bytes, std::size_t size) {
    Blob copy(bytes, bytes + size);
    SetBlob(std::move(copy));
}

void BindingProperty::SetBlob(Blob&& bytes) {
    // The caller's blob is cleared after the move, so it is left empty whatever the move left in
    // it.
    Blob taken = std::move(bytes);
    bytes.clear();
    // The new payload is made before the old one goes, so a throwing allocation leaves the value
    // as it was. SetEnum, MakeCollection and MakeStructure follow the same order.
    Blob* blob = EnsureStore().NewBlob(std::move(taken));
    ReleasePayload();
    payload_.blob = blob;
    SetKind(BindingKind::Blob);
}

void BindingProperty::SetEnum(std::int32_t value, std::uint32_t typeId) {
    void* block = EnsureStore().enumPool_.Allocate();
    ReleasePayload();
    payload_.enumPair = new (block) BindingEnum{value, typeId};
    SetKind(BindingKind::Enum);
}

void BindingProperty::MakeCollection() {
    // An existing collection keeps its items; WriteElement and AppendElement rely on this to add
    // to it.
    if (Kind() == BindingKind::Collection) return;
    ElementArray* elements = NewArray<BindingProperty>(EnsureStore());
    ReleasePayload();
    payload_.elements = elements;
    SetKind(BindingKind::Collection);
}

void BindingProperty::MakeStructure() {
    if (Kind() == BindingKind::Structure) return;
    FieldArray* fields = NewArray<BindingField>(EnsureStore());
    ReleasePayload();
    payload_.fields = fields;
    SetKind(BindingKind::Structure);
}

const BindingProperty& BindingProperty::Element(std::size_t index) const noexcept {
    if (Kind() == BindingKind::Collection && index < payload_.elements->size)
        return payload_.elements->Items()[index];
    return SharedEmptyValue();
}

// Grows to the larger of index + 1 and twice the capacity, and fills the gap with empty slots. For
// example, size 2, capacity 2 and index 5 give capacity 6, new slots 2 through 5 and size 6.
BindingProperty& BindingProperty::WriteElement(std::size_t index) {
    MakeCollection();
    if (index >= payload_.elements->size) {
        if (index >= payload_.elements->capacity) {
            GrowArray(*StoreOf(), payload_.elements,
                      std::max(index + 1, std::size_t{payload_.elements->capacity} * 2));
        }
        ElementArray& elements = *payload_.elements;
        for (std::size_t i = elements.size; i <= index; ++i)
            new (&elements.Items()[i]) BindingProperty(StoreId());
        elements.size = static_cast<std::uint32_t>(index + 1);
    }
    return payload_.elements->Items()[index];
}

BindingProperty& BindingProperty::AppendElement() {
    MakeCollection();
    // Reserving first means the placement below never runs past the chunk.
    ReserveOneMore(*StoreOf(), payload_.elements);
    ElementArray& elements = *payload_.elements;
    return *new (&elements.Items()[elements.size++]) BindingProperty(StoreId());
}

// Reserve is ignored for non-collections, never shrinks, and throws above kMaxCollectionReserve.
void BindingProperty::Reserve(std::size_t count) {
    if (Kind() != BindingKind::Collection) return;
    if (count > kMaxCollectionReserve) throw std::length_error("BindingProperty::Reserve: too many elements");
    if (count > payload_.elements->capacity) GrowArray(*StoreOf(), payload_.elements, count);
}

void BindingProperty::ShrinkToFit() noexcept {
    if (Kind() == BindingKind::Collection) {
        ShrinkArray(*StoreOf(), payload_.elements);
    } else if (Kind() == BindingKind::Structure) {
        ShrinkArray(*StoreOf(), payload_.fields);
    }
}

std::span<const BindingProperty> BindingProperty::Elements() const noexcept {
    if (Kind() != BindingKind::Collection) return {};
    return {payload_.elements->Items(), payload_.elements->size};
}

std::span<BindingProperty> BindingProperty::Elements() noexcept {
    if (Kind() != BindingKind::Collection) return {};
    return {payload_.elements->Items(), payload_.elements->size};
}

// A binary search for the first field whose key is not less than (prefix, name). For count 5, half
// is 2: if field 2 is smaller, the search goes on in fields 3 and 4, otherwise in fields 0 and 1.
const BindingField* BindingProperty::LowerBound(const BindingField* first, std::size_t count,
                                                std::uint64_t prefix, std::string_view name) noexcept {
    while (count > 0) {
        const std::size_t half = count / 2;
        if (detail::CompareKeys(first[half].NameEntry(), prefix, name) < 0) {
            first += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return first;
}

const BindingField* BindingProperty::FindField(std::string_view name) const noexcept {
    if (Kind() != BindingKind::Structure) return nullptr;
    const FieldArray& fields = *payload_.fields;
    const std::uint64_t prefix = detail::KeyPrefix(name.data(), name.size());
    const BindingField* end = fields.Items() + fields.size;
    const BindingField* found = LowerBound(fields.Items(), fields.size, prefix, name);
    // The prefix is compared first, so the full name comparison runs only on a likely match.
    if (found == end || found->NameEntry()->prefix != prefix || found->Name() != name) return nullptr;
    return found;
}

const BindingProperty& BindingProperty::Field(std::string_view name) const noexcept {
    const BindingField* found = FindField(name);
    return found != nullptr ? found->value_ : SharedEmptyValue();
}

bool BindingProperty::HasField(std::string_view name) const noexcept { return FindField(name) != nullptr; }

BindingProperty& BindingProperty::WriteField(std::string_view name) {
    MakeStructure();
    FieldArray& fields = *payload_.fields;
    const std::uint64_t prefix = detail::KeyPrefix(name.data(), name.size());
    std::size_t at = fields.size;
    // Decoders and copies insert names in ascending order: the last field decides.
    if (fields.size != 0) {
        const int order = detail::CompareKeys(fields.Items()[fields.size - 1].NameEntry(), prefix, name);
        if (order == 0) return fields.Items()[fields.size - 1].value_;
        if (order > 0) {
            const BindingField* found = LowerBound(fields.Items(), fields.size, prefix, name);
            if (found->NameEntry()->prefix == prefix && found->Name() == name) {
                return const_cast<BindingField*>(found)->value_;
            }
            at = static_cast<std::size_t>(found - fields.Items());
        }
    }
    return InsertField(at, name, prefix);
}

BindingProperty& BindingProperty::InsertField(std::size_t at, std::string_view name, std::uint64_t prefix) {
    BindingStore& store = *StoreOf();
    // Room first, so that nothing can fail once the name is counted.
    ReserveOneMore(store, payload_.fields);
    FieldArray& fields = *payload_.fields;
    detail::InternedString* entry = store.InternName(name, prefix);
    BindingField* slot = fields.Items() + at;
    if (at != fields.size) {
        // Later fields shift up by one slot; moving their bytes is enough to relocate them, as in
        // GrowArray.
        std::memmove(static_cast<void*>(slot + 1), static_cast<const void*>(slot),
                     (fields.size - at) * sizeof(BindingField));
    }
    new (slot) BindingField(entry, StoreId());
    ++fields.size;
    return slot->value_;
}

// Appends at the end whatever the order, which suits decoders whose input is not sorted. Only a
// repeat of the last name is merged here; earlier duplicates stay until SortFields removes them.
BindingProperty& BindingProperty::AppendFieldUnsorted(std::string_view name) {
    MakeStructure();
    FieldArray& fields = *payload_.fields;
    const std::uint64_t prefix = detail::KeyPrefix(name.data(), name.size());
    if (fields.size != 0 &&
        detail::CompareKeys(fields.Items()[fields.size - 1].NameEntry(), prefix, name) == 0)
        return fields.Items()[fields.size - 1].value_;
    return InsertField(fields.size, name, prefix);
}

void BindingProperty::SortFields() {
    if (Kind() != BindingKind::Structure) return;
    FieldArray& fields = *payload_.fields;
    const auto compare = [&fields](std::uint32_t a, std::uint32_t b) noexcept {
        const detail::InternedString* right = fields.Items()[b].NameEntry();
        return detail::CompareKeys(fields.Items()[a].NameEntry(), right->prefix, right->View());
    };
    // Scans for a strictly ascending run from the start. If it covers every field, the structure
    // is already sorted with no duplicates, and nothing is allocated.
    std::uint32_t ordered = 1;
    while (ordered < fields.size && compare(ordered - 1, ordered) < 0) ++ordered;
    if (ordered >= fields.size) return;

    // Indices sorted stably: of one name, the field appended last ends its run.
    std::vector<std::uint32_t> order(fields.size);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&compare](std::uint32_t a, std::uint32_t b) { return compare(a, b) < 0; });
    // A sorted position is superseded when the next one has the same key, so only the last field
    // of each run survives. For example, appending x, y, x (with x before y) sorts to x0, x2, y1,
    // keeping x2 and y1.
    const auto superseded = [&](std::size_t i) {
        return i + 1 < order.size() && compare(order[i], order[i + 1]) == 0;
    };
    std::size_t kept = 0;
    for (std::size_t i = 0; i < order.size(); ++i) kept += superseded(i) ? 0 : 1;
    // The new chunk is allocated before anything changes, so a throwing allocation leaves the
    // structure untouched.
    auto* sortedArray = static_cast<FieldArray*>(StoreOf()->AllocateChunk(FieldArray::Bytes(kept)));
    BindingField* sorted = sortedArray->Items();

    // Nothing fails from here on.
    std::size_t at = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        BindingField& field = fields.Items()[order[i]];
        // Dropped duplicates give back their name, their payload and any store reference of their
        // own.
        if (superseded(i)) {
            StoreOf()->Release(field.NameEntry());
            field.value_.ReleasePayload();
            if (field.value_.counted_) field.value_.StoreOf()->DropReference();
            continue;
        }
        // Values hold no pointers to themselves, so moving their bytes relocates them.
        std::memcpy(static_cast<void*>(sorted + at++), static_cast<const void*>(&field),
                    sizeof(BindingField));
    }
    // The old chunk goes back to the store, and capacity ends equal to size.
    StoreOf()->FreeChunk(&fields, FieldArray::Bytes(fields.capacity));
    sortedArray->size = static_cast<std::uint32_t>(kept);
    sortedArray->capacity = static_cast<std::uint32_t>(kept);
    payload_.fields = sortedArray;
}

std::span<const BindingField> BindingProperty::Fields() const noexcept {
    if (Kind() != BindingKind::Structure) return {};
    return {payload_.fields->Items(), payload_.fields->size};
}

}  // namespace Zarn::Binding
