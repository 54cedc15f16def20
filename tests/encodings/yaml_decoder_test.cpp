/*
 * Checks DecodeYaml on whole texts, comparing either Describe() of the decoded value or the exact
 * failure message. Four groups of cases follow: how plain and tagged scalars are typed, the
 * wording and positions of errors, the caps on what anchors and aliases may copy, and the nesting
 * cap together with a time limit on very deep input. Helpers build the large inputs so that the
 * size of each document can be read from their arguments.
 */
#include "encodings/yaml_decoder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "describe.h"
#include "encodings/decode_limits.h"

namespace Zarn::Encodings {
namespace {

using Testing::Describe;

// In the expected strings, negative integers carry s, other integers u and non-integers f, strings
// that could read as another kind are quoted, and mapping keys appear in byte order, so "B" comes
// before "a".
struct ValueCase {
    std::string text;
    std::string expected;  // Describe() of the value
};

TEST(YamlDecoder, TypesPlainScalarsAndHonoursCoreTags) {
    // Whole numbers become integers whatever their spelling: 1e3 gives u1000, 2.0 gives u2 and -0
    // gives u0, while 1e30 stays a float. Hex is read too, so -0x10 gives s-16. Only the listed
    // spellings of booleans and nulls count, so yEs, nil and any quoted text stay strings. Under
    // tags, !!int 017 reads as 15 and !!int '' as 0. The largest uint64_t value stays an integer,
    // and one more than it becomes a float.
    const ValueCase cases[] = {
        {"", "null"},
        {"# only a comment\n", "null"},
        {"a: 1", "{a:u1}"},
        {"[-1, 1.5, 1e3, +5, .5, 2.0, -0, 0x1F, -0x10, 1e30, -1e30]",
         "[s-1,f1.5,u1000,u5,f0.5,u2,u0,u31,s-16,f1e+30,f-1e+30]"},
        // Integers are read exactly, not through a double.
        {"[5764607523034234887, 18446744073709551615, -9223372036854775808, 18446744073709551616]",
         "[u5764607523034234887,u18446744073709551615,s-9223372036854775808,f18446744073709551616]"},
        {"[yes, On, TRUE, n, off, No, 'yes', \"no\", yEs]",
         "[true,true,true,false,false,false,\"yes\",\"no\",\"yEs\"]"},
        {"[~, null, Null, NULL, '~', nil, '']", "[null,null,null,null,\"~\",\"nil\",\"\"]"},
        {"a: ~\nb:\n", "{a:null,b:null}"},
        {"a: |\n  42\nb: >-\n  x\n  y\n", "{a:u42,b:\"x y\"}"},
        {"[inf, nan, .inf, 1_000, 0x, 12abc, 1.2.3]",
         "[\"inf\",\"nan\",\".inf\",\"1_000\",\"0x\",\"12abc\",\"1.2.3\"]"},
        {"[!!str 1, !!str yes, !!int 0x10, !!int -5, !!int 017, !!int '', !!float 1, !!float -2.5e1, !!bool "
         "yes, "
         "!!bool OFF]",
         "[\"1\",\"yes\",u16,s-5,u15,u0,f1,f-25,true,false]"},
        {"{b: 1, a: {c: [x, {d: e}]}, B: []}", "{B:[],a:{c:[\"x\",{d:\"e\"}]},b:u1}"},
        {"'': 1\n\"k k\": 2", "{:u1,k k:u2}"},
        {"!!str key: 1", "{key:u1}"},
        // A repeated key keeps the later value, containers included.
        {"a: [1, 2]\na: [3]", "{a:[u3]}"},
        {"c: 1\nb: {z: 1, y: 2}\nc: 3\na: 4", "{a:u4,b:{y:u2,z:u1},c:u3}"},
        // Aliases copy their anchor; anchored keys are strings.
        {"a: &x [1, {b: c}]\nb: *x", "{a:[u1,{b:\"c\"}],b:[u1,{b:\"c\"}]}"},
        {"- &s 5\n- *s\n- &m {k: v}\n- *m", "[u5,u5,{k:\"v\"},{k:\"v\"}]"},
        {"{&k key: 1, other: *k, *k : 2}", "{key:u2,other:\"key\"}"},
        {"--- 1\n...\n", "u1"},
        {"--- ~\n--- 2\n", "u2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto result = DecodeYaml(c.text);
        // A case that fails to decode ends the test here, because Value() is only read from a
        // success.
        ASSERT_TRUE(result.Succeeded()) << result.Message();
        EXPECT_EQ(Describe(result.Value()), c.expected);
    }
}

struct ErrorCase {
    std::string text;
    std::string message;
};

TEST(YamlDecoder, ReportsErrorsWithTheirPositions) {
    // Tag errors name the type the text was read into: a !!int beginning with '-' is tried as
    // int64_t and the others as uint64_t, so each of the two long values is out of range for its
    // own type. An empty first document followed by another decodes to the second, as "--- ~" then
    // "--- 2" above shows, but two documents that both hold values are refused.
    const ErrorCase cases[] = {
        {"a: !!int abc", "Value abc for 'yaml' of type uint64_t is in an incorrect format"},
        {"!!int '12 '", "Value 12  for 'yaml' of type uint64_t is in an incorrect format"},
        {"!!int 18446744073709551616",
         "Value 18446744073709551616 for 'yaml' of type uint64_t is out of range"},
        {"!!int -9223372036854775809",
         "Value -9223372036854775809 for 'yaml' of type int64_t is out of range"},
        {"!!int -1x", "Value -1x for 'yaml' of type int64_t is in an incorrect format"},
        {"!!int ' -1'", "Value  -1 for 'yaml' of type uint64_t is out of range"},
        {"!!float 1.5x", "Value 1.5x for 'yaml' of type double is in an incorrect format"},
        {"!!float 1e999", "Value 1e999 for 'yaml' of type double is out of range"},
        // Below the smallest double, as a text assigned to a double is.
        {"!!float 1e-400", "Value 1e-400 for 'yaml' of type double is out of range"},
        {"a: !!float -1e-400", "Value -1e-400 for 'yaml' of type double is out of range"},
        // Reported rather than leaving a null where a boolean was promised.
        {"!!bool maybe", "Value maybe for 'yaml' of type bool is in an incorrect format"},
        {"a: !!timestamp 2001-12-14", "Unsupported YAML tag 'tag:yaml.org,2002:timestamp'."},
        {"!!null ~", "Unsupported YAML tag 'tag:yaml.org,2002:null'."},
        {"! a", "Unsupported YAML tag '!'."},
        {"[a]: b", "Unexpected start of sequence. At line: 1 col: 1"},
        {"x:\n  {a: 1}: b", "Unexpected start of mapping. At line: 2 col: 3"},
        {"!!int 1: b", "Invalid mapping key. Only string scalar keys are allowed. At line: 1 col: 1"},
        {"- &n 1\n- {*n : x}", "Invalid mapping key. Only string scalar keys are allowed. At line: 2 col: 4"},
        {"a: *x", "Undefined alias encountered: \"x\". At line: 1 col: 4"},
        {"&x [1, *x]", "Cannot deserialize cyclic aliases. Alias \"x\". At line: 1 col: 8"},
        {"&x {a: {b: *x}}", "Cannot deserialize cyclic aliases. Alias \"x\". At line: 1 col: 12"},
        {"a: &x 1\nb: &x 2", "Duplicate occurrence of anchor \"x\". At line: 2 col: 4"},
        {"a: &x [1]\nb: &x [2]", "Duplicate occurrence of anchor \"x\". At line: 2 col: 4"},
        {"&x key: &x 1", "Duplicate occurrence of anchor \"x\". At line: 1 col: 9"},
        {"1\n--- 2", "Multi-document YAML is not supported."},
        // libyaml's own marks count from 0; it places the end of the text on a line of its own.
        {"[1, 2", "YAML parser error: did not find expected ',' or ']'. At line: 1 col: 0"},
        {"a: b: c", "YAML parser error: mapping values are not allowed in this context. At line: 0 col: 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto result = DecodeYaml(c.text);
        // EXPECT rather than ASSERT, so every case's message is still checked after one mismatch.
        EXPECT_TRUE(result.Failed());
        EXPECT_EQ(result.Message(), c.message);
    }
}

// A document of `aliases` aliases to one anchored string of `length` bytes.
std::string AliasesOfOneString(std::size_t length, std::size_t aliases) {
    // For example, length 3 and 2 aliases give "a: &s xxx", a newline, "b: [*s, *s]" and a final
    // newline.
    std::string text = "a: &s " + std::string(length, 'x') + "\nb: [";
    // Only the first alias goes without a leading comma.
    for (std::size_t i = 0; i < aliases; ++i) text += i ? ", *s" : "*s";
    return text + "]\n";
}

TEST(YamlDecoder, BoundsWhatAliasesCopy) {
    // Nine levels of ten aliases would expand to a billion values.
    std::string laughs = "a: &a [lol, lol, lol, lol, lol, lol, lol, lol, lol, lol]\n";
    // Levels b to i each list ten aliases of the level before. Since a holds ten plain values,
    // level i stands for 10^9 values against the cap of 1,000,000.
    for (char level = 'b'; level <= 'i'; ++level) {
        // The letter of the level above, which is also the name of its anchor.
        std::string previous(1, static_cast<char>(level - 1));
        laughs += std::string(1, level) + ": &" + level + " [";
        for (int i = 0; i < 10; ++i) laughs += (i ? ", *" : "*") + previous;
        laughs += "]\n";
    }
    // Strings are shared while decoding, so few values can stand for gigabytes once written out.
    // (A key this long must be an explicit one.)
    std::string longKeys = "- ? &k " + std::string(64 * 1024, 'k') + "\n  : 1\n";
    // 80 aliases of the 65,536-byte key copy 5,242,880 bytes, above the 4,194,304-byte cap.
    for (int i = 0; i < 80; ++i) longKeys += "- {*k : 1}\n";
    // Worked sizes: 100 copies of 65,536 bytes are 6,553,600 bytes and exceed 4,194,304, while 60
    // copies are 3,932,160 bytes and stay within it.
    const struct {
        std::string what;
        std::string text;
        std::string failure;  // the message's start; empty when it decodes
    } cases[] = {
        {"billion laughs", laughs, "Anchors and aliases copy more than 1000000 values. At line: "},
        {"aliases of a long string", AliasesOfOneString(64 * 1024, 100),
         "Anchors and aliases copy more than 4194304 bytes of text. At line: 2 col: "},
        {"aliases of a long key", longKeys,
         "Anchors and aliases copy more than 4194304 bytes of text. At line: "},
        {"aliases of a long string, below the bound", AliasesOfOneString(64 * 1024, 60), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto result = DecodeYaml(c.text);
        // An empty failure marks the case that must decode, and its b must then hold all 60
        // copies.
        if (c.failure.empty()) {
            ASSERT_TRUE(result.Succeeded()) << result.Message();
            EXPECT_EQ(result.Value().Field("b").Size(), 60u);
        } else {
            EXPECT_TRUE(result.Failed());
            // Only the start of the message is compared, so the exact place where the copying
            // crossed the cap is left open.
            EXPECT_TRUE(result.Message().starts_with(c.failure)) << result.Message();
        }
    }
}

// Each opener is followed later by one closer. With an empty close this builds openers only, which
// the alias document below uses to wrap the alias.
std::string Nested(std::size_t depth, std::string_view open, std::string_view close) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += open;
    for (std::size_t i = 0; i < depth; ++i) text += close;
    return text;
}

TEST(YamlDecoder, BoundsNestingWithoutExhaustingTheStackOrTheClock) {
    // Exactly kMaxDecodeDepth levels decode. One more fails at column 1001, the '[' that opens the
    // level past the cap.
    EXPECT_TRUE(DecodeYaml(Nested(kMaxDecodeDepth, "[", "]")).Succeeded());
    EXPECT_EQ(DecodeYaml(Nested(kMaxDecodeDepth + 1, "[", "]")).Message(),
              "Nesting deeper than 1000 levels is not supported. At line: 1 col: 1001");

    // Aliases cannot smuggle depth past the bound either.
    std::string deepAnchor =
        "a: &x " + Nested(600, "[", "]") + "\nb: " + Nested(500, "[", "") + "*x" + Nested(500, "]", "");
    // The anchor holds 600 levels and the alias sits under 500. Each is within the cap alone, but
    // the copy would reach 1,100 levels, so the decode must fail.
    EXPECT_TRUE(
        DecodeYaml(deepAnchor).Message().starts_with("Nesting deeper than 1000 levels is not supported."));

    // Three million-level inputs (flow sequences, flow mappings and a one-line block sequence)
    // must each fail. The 10-second limit covers all three together and is checked once at the
    // end.
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(DecodeYaml(Nested(1'000'000, "[", "]")).Failed());
    EXPECT_TRUE(DecodeYaml(Nested(1'000'000, "{a: ", "}")).Failed());
    std::string block;
    // Each "- " opens a block sequence inside the previous one, so the x ends up a million levels
    // deep.
    for (int i = 0; i < 1'000'000; ++i) block += "- ";
    EXPECT_TRUE(DecodeYaml(block + "x").Failed());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
}  // namespace Zarn::Encodings
