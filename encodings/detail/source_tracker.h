// Follows a decoder's node events to name each value by its pointer and note its position in a
// SourceMap. Inactive (every call returns at once) when the caller asked for no map.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "encodings/source_map.h"

namespace Zarn::Encodings::detail {

class SourceTracker {
public:
    explicit SourceTracker(SourceMap* map) : map_(map) {}

    bool Active() const noexcept { return map_ != nullptr; }

    // The key of the innermost structure's next field.
    void Key(std::string_view key, SourcePosition at) {
        if (map_ == nullptr) return;
        key_.assign(key);
        map_->SetKey(SourceMap::Child(open_.back().pointer, key_), at);
    }
    // A scalar (or an alias) that fills the next slot.
    void Value(SourcePosition at) {
        if (map_ != nullptr) map_->SetValue(NextPointer(), at);
    }
    void Open(bool structure, SourcePosition at) {
        if (map_ == nullptr) return;
        std::string pointer = NextPointer();
        map_->SetValue(pointer, at);
        open_.push_back(Container{std::move(pointer), structure, 0});
    }
    void Close() {
        if (map_ != nullptr && !open_.empty()) open_.pop_back();
    }
    void Fail(std::string reason, SourcePosition at) {
        if (map_ != nullptr) map_->SetFailure(std::move(reason), at);
    }

private:
    struct Container {
        std::string pointer;
        bool structure;
        std::size_t elements;
    };

    std::string NextPointer() {
        if (open_.empty()) return {};
        Container& container = open_.back();
        if (container.structure) return SourceMap::Child(container.pointer, key_);
        return SourceMap::Child(container.pointer, container.elements++);
    }

    SourceMap* map_;
    std::vector<Container> open_;
    std::string key_;
};

}  // namespace Zarn::Encodings::detail
