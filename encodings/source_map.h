// SourceMap: where the values of a decoded document stood in its text, so that a message about a
// value can point a person at its line and column (mox-host's scenario checks). DecodeYaml and
// ReadJson fill one when given it; without one they do no more work than before. Not thread-safe;
// one map per decoding.
//
// Values are named by JSON Pointers (RFC 6901): "" is the root, "/steps/0/call" the field "call"
// of the first element of "steps". Lines and columns count from 1; columns count characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Zarn::Encodings {

struct SourcePosition {
    std::size_t line = 0;  // 0: unknown
    std::size_t column = 0;

    bool Known() const noexcept { return line != 0; }
};

class SourceMap {
public:
    // The pointer of a structure's field or of a collection's element, below `parent`.
    static std::string Child(std::string_view parent, std::string_view key);
    static std::string Child(std::string_view parent, std::size_t index);

    void SetKey(const std::string& pointer, SourcePosition at) { entries_[pointer].key = at; }
    void SetValue(const std::string& pointer, SourcePosition at) { entries_[pointer].value = at; }

    // Where the value at `pointer` began; for a value the text does not hold itself (a copy
    // through a YAML alias, say), where the nearest enclosing one did.
    SourcePosition ValueAt(std::string_view pointer) const;
    // Where the key of the field at `pointer` stood, else its value (ValueAt).
    SourcePosition KeyAt(std::string_view pointer) const;

    // A decoding that failed: the decoder's reason without its position, and the position.
    void SetFailure(std::string reason, SourcePosition at) {
        failure_ = std::move(reason);
        failureAt_ = at;
    }
    const std::string& FailureReason() const noexcept { return failure_; }
    SourcePosition FailureAt() const noexcept { return failureAt_; }

private:
    struct Entry {
        SourcePosition key;
        SourcePosition value;
    };
    std::unordered_map<std::string, Entry> entries_;
    std::string failure_;
    SourcePosition failureAt_;
};

}  // namespace Zarn::Encodings
