// Where the decoders say each value stood: the positions mox-host points a person at.
#include "encodings/source_map.h"

#include <gtest/gtest.h>

#include <string>

#include "encodings/json_reader.h"
#include "encodings/yaml_decoder.h"

namespace Zarn::Encodings {
namespace {

// An expected position: a JSON Pointer, whether to ask for its key or its value, and a line and a
// column, both counted from 1.
struct Place {
    std::string pointer;
    bool key;  // the key's position rather than the value's
    std::size_t line;
    std::size_t column;
};

void ExpectPlaces(const SourceMap& map, std::initializer_list<Place> places) {
    for (const Place& place : places) {
        // The label gives the pointer, plus " (key)" for key lookups, in any failure, since
        // several rows share a pointer and differ only in that flag.
        SCOPED_TRACE(place.pointer + (place.key ? " (key)" : ""));
        const SourcePosition at = place.key ? map.KeyAt(place.pointer) : map.ValueAt(place.pointer);
        EXPECT_EQ(at.line, place.line);
        EXPECT_EQ(at.column, place.column);
    }
}

TEST(SourceMap, YamlGivesEveryKeyAndValueItsLineAndColumnFromOne) {
    SourceMap map;
    // The key "a/b~" is found by its escaped pointer segment a~1b~0, with '/' written ~1 and '~'
    // written ~0 as JSON Pointer requires.
    const auto result = DecodeYaml(
        "name: x\n"
        "steps:\n"
        "  - call: { method: GET, \"a/b~\": 1 }\n"
        "    expect: &e { status: 200 }\n"
        "  - again: *e\n"
        "  - \"\u00e9t\u00e9\": [ 1, 2 ]\n",
        &map);
    ASSERT_TRUE(result.Succeeded()) << result.Message();
    // Worked columns: in "  - call: { method: GET" the key method starts at column 13 and GET at
    // 21, and the absent /steps/0/call/path falls back to the '{' at 11. On the last line the 2
    // sits at column 17; counting the bytes of the two accented letters would give 19.
    ExpectPlaces(map, {
                          {"", false, 1, 1},
                          {"/name", true, 1, 1},
                          {"/name", false, 1, 7},
                          {"/steps/0", false, 3, 5},
                          {"/steps/0/call/method", true, 3, 13},
                          {"/steps/0/call/method", false, 3, 21},
                          {"/steps/0/call/a~1b~0", true, 3, 26},  // a key with '/' and '~'
                          {"/steps/0/expect/status", false, 4, 26},
                          // Inside a copy through an alias: the alias's own place.
                          {"/steps/1/again/status", false, 5, 12},
                          // Columns count characters, not bytes.
                          {"/steps/2/\u00e9t\u00e9/1", false, 6, 17},
                          // Absent: the nearest enclosing value.
                          {"/steps/0/call/path", false, 3, 11},
                          {"/steps/0/call/path", true, 3, 11},
                          // No pointer at all (no leading '/'): the whole document.
                          {"steps", false, 1, 1},
                      });
}

TEST(SourceMap, JsonCountsLinesAndColumnsFromTheBytesOffsets) {
    SourceMap map;
    const auto result = ReadJson(
        "{\"name\": \"x\",\n"
        " \"steps\": [ {\"call\": {\"path\": \"/x\"}, \"expect\": {}},\n"
        "\t[true, null, -1.5e3, \"\u00e9\", \"z\"] ] }",
        &map);
    ASSERT_TRUE(result.Succeeded()) << result.Message();
    // A tab counts as one column, so true on the third line is at column 3. Keys and strings are
    // placed at their opening quote, so the key of /name is at 2 and "z" is at 28, where a byte
    // count would give 29.
    ExpectPlaces(map, {
                          {"", false, 1, 1},
                          {"/name", true, 1, 2},
                          {"/name", false, 1, 10},
                          {"/steps", false, 2, 11},
                          {"/steps/0/call/path", true, 2, 23},
                          {"/steps/0/call/path", false, 2, 31},
                          {"/steps/0/expect", true, 2, 38},  // after a closing bracket
                          {"/steps/0/expect", false, 2, 48},
                          {"/steps/1/0", false, 3, 3},
                          {"/steps/1/1", false, 3, 9},
                          {"/steps/1/2", false, 3, 15},
                          {"/steps/1/4", false, 3, 28},  // after a two-byte character
                      });
}

TEST(SourceMap, FailuresKeepTheDecodersMessageAndGiveTheReasonAtItsPlace) {
    struct Case {
        bool json;
        std::string text;
        std::string message;  // the decoder's own, unchanged
        std::string reason;
        std::size_t line;
        std::size_t column;
    };
    // Worked positions: in the JSON object broken after '{', offset 8 is the 1, and the second
    // line starts at offset 2, giving column 8 - 2 + 1 = 7. libyaml's zero-based "line: 1 col: 0"
    // for the tab becomes 2,1. The bool case has no position in its message, yet it is placed at
    // 2,4, where !!bool begins.
    const Case cases[] = {
        {false, "name: tab\n\tsteps: []\n",
         "YAML parser error: found a tab character that violates indentation. At line: 1 col: 0",
         "YAML parser error: found a tab character that violates indentation.", 2, 1},
        {false, "a: *x", "Undefined alias encountered: \"x\". At line: 1 col: 4",
         "Undefined alias encountered: \"x\".", 1, 4},
        {false, "a: 1\nb: !!bool maybe", "Value maybe for 'yaml' of type bool is in an incorrect format",
         "Value maybe for 'yaml' of type bool is in an incorrect format", 2, 4},
        {true, "{\n  \"a\" 1}", "Error: Missing a colon after a name of object member. at offset 8.",
         "Missing a colon after a name of object member.", 2, 7},
        {true, "[1,\n2,\n]", "Error: Invalid value. at offset 7.", "Invalid value.", 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case gets a fresh map, so a failure position from an earlier case cannot carry
        // over.
        SourceMap map;
        const auto result = c.json ? ReadJson(c.text, &map) : DecodeYaml(c.text, &map);
        ASSERT_TRUE(result.Failed());
        EXPECT_EQ(result.Message(), c.message);
        EXPECT_EQ(map.FailureReason(), c.reason);
        EXPECT_EQ(map.FailureAt().line, c.line);
        EXPECT_EQ(map.FailureAt().column, c.column);
    }
}

}  // namespace
}  // namespace Zarn::Encodings
