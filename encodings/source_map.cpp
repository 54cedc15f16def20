/*
 * Builds JSON Pointers for fields and elements and looks up the positions recorded under them.
 * ValueAt trims one segment at a time towards the root until it finds an entry with a known value
 * position; KeyAt prefers the recorded key position and otherwise falls back to that walk.
 */
#include "encodings/source_map.h"

namespace Zarn::Encodings {

std::string SourceMap::Child(std::string_view parent, std::string_view key) {
    std::string pointer(parent);
    pointer.reserve(parent.size() + key.size() + 1);
    pointer.push_back('/');
    // Escapes as RFC 6901 requires, so key "a/b" under "/x" gives "/x/a~1b".
    for (char c : key) {
        if (c == '~') {
            pointer += "~0";
        } else if (c == '/') {
            pointer += "~1";
        } else {
            pointer.push_back(c);
        }
    }
    return pointer;
}

std::string SourceMap::Child(std::string_view parent, std::size_t index) {
    return std::string(parent) + "/" + std::to_string(index);
}

SourcePosition SourceMap::ValueAt(std::string_view pointer) const {
    for (;;) {
        const auto found = entries_.find(std::string(pointer));
        if (found != entries_.end() && found->second.value.Known()) return found->second.value;
        if (pointer.empty()) return {};
        // Up to the parent; a pointer without '/' has only the root above it.
        const std::size_t slash = pointer.rfind('/');
        pointer = slash == std::string_view::npos ? std::string_view() : pointer.substr(0, slash);
    }
}

SourcePosition SourceMap::KeyAt(std::string_view pointer) const {
    const auto found = entries_.find(std::string(pointer));
    if (found != entries_.end() && found->second.key.Known()) return found->second.key;
    return ValueAt(pointer);
}

}  // namespace Zarn::Encodings
