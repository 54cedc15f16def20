// The public conformance suites, kept outside the repository: JSON parsing, the MessagePack test
// suite and the YAML test suite. They are looked for at MOX_CONFORMANCE_DIR (the environment's,
// else the one configured, by default ../shared/conformance beside the repository); without them
// each test reports itself skipped and names the variable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "describe.h"
#include "encodings/json_reader.h"
#include "encodings/json_writer.h"
#include "encodings/message_pack_decoder.h"
#include "encodings/yaml_decoder.h"

namespace Zarn::Encodings {
namespace {

namespace fs = std::filesystem;
using Binding::BindingKind;
using Binding::BindingProperty;

// The environment variable wins only when it is set and non-empty; otherwise the folder compiled
// in as MOX_CONFORMANCE_DIR is used.
fs::path Suites() {
    const char* configured = std::getenv("MOX_CONFORMANCE_DIR");
    return configured != nullptr && *configured != '\0' ? fs::path(configured)
                                                        : fs::path(MOX_CONFORMANCE_DIR);
}

// Skips the test when the suite's file or folder is absent.
#define MOX_REQUIRE_SUITE(path)                                   \
    if (!fs::exists(path))                                        \
    GTEST_SKIP() << "no conformance suite at " << (path).string() \
                 << ": set MOX_CONFORMANCE_DIR to the folder of the suites (json/, msgpack/, yaml/)"

// Opens in binary mode, so the bytes reach the readers with no line-ending translation.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool IsNumber(const BindingProperty& v) {
    return v.Kind() == BindingKind::Signed || v.Kind() == BindingKind::Unsigned ||
           v.Kind() == BindingKind::Float;
}

// Numbers compare by value whatever their kind: the suites write 1 where a decoder may give
// "signed", "unsigned" or "float".
bool NumbersEqual(const BindingProperty& a, const BindingProperty& b) {
    // When either side is a float, both become doubles, so Signed 1 equals Float 1.0. Integers
    // beyond 2^53 may round in that conversion, so close big values can compare equal here.
    if (a.Kind() == BindingKind::Float || b.Kind() == BindingKind::Float) {
        auto asDouble = [](const BindingProperty& v) {
            return v.Kind() == BindingKind::Float    ? v.GetFloat()
                   : v.Kind() == BindingKind::Signed ? static_cast<double>(v.GetSigned())
                                                     : static_cast<double>(v.GetUnsigned());
        };
        return asDouble(a) == asDouble(b);
    }
    // With no float involved, a negative signed value can only equal another negative signed
    // value; all other pairs go through AsUnsigned. So Signed 5 equals Unsigned 5, while Signed -1
    // never equals Unsigned 18446744073709551615 although the two share their bits.
    bool aNegative = a.Kind() == BindingKind::Signed && a.GetSigned() < 0;
    bool bNegative = b.Kind() == BindingKind::Signed && b.GetSigned() < 0;
    if (aNegative != bNegative) return false;
    return aNegative ? a.GetSigned() == b.GetSigned() : a.AsUnsigned() == b.AsUnsigned();
}

// Compares decoded values recursively: numbers may differ in kind but not in value, and every
// other kind must match exactly.
bool Equivalent(const BindingProperty& expected, const BindingProperty& actual) {
    if (IsNumber(expected) && IsNumber(actual)) return NumbersEqual(expected, actual);
    if (expected.Kind() != actual.Kind()) return false;
    switch (expected.Kind()) {
        case BindingKind::Collection: {
            auto e = expected.Elements();
            auto a = actual.Elements();
            // Sizes are checked first because std::equal walks the actual range only as far as the
            // expected one.
            return e.size() == a.size() && std::equal(e.begin(), e.end(), a.begin(), Equivalent);
        }
        case BindingKind::Structure: {
            auto e = expected.Fields();
            auto a = actual.Fields();
            // Fields are compared pairwise in the order Fields() gives them, and both name and
            // value must match at every position.
            return e.size() == a.size() &&
                   std::equal(e.begin(), e.end(), a.begin(), [](const auto& x, const auto& y) {
                       return x.Name() == y.Name() && Equivalent(x.Value(), y.Value());
                   });
        }
        default:
            // Every other kind falls back to BindingProperty's own equality.
            return expected == actual;
    }
}

std::vector<fs::path> SortedFiles(const fs::path& directory) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(directory)) files.push_back(entry.path());
    // directory_iterator leaves the order unspecified; sorting makes the list of wrong files read
    // the same on every run.
    std::sort(files.begin(), files.end());
    return files;
}

// Follows the suite's naming. Files starting with y_ must be accepted and survive a write and
// re-read, files starting with n_ must be rejected, and files starting with i_ are only read.
TEST(JsonConformance, AcceptsValidTextsRejectsInvalidOnesAndWritesWhatItReads) {
    const fs::path directory = Suites() / "json" / "test_parsing";
    MOX_REQUIRE_SUITE(directory);
    std::vector<std::string> wrong;
    int accepted = 0, rejected = 0;
    for (const auto& path : SortedFiles(directory)) {
        std::string name = path.filename().string();
        auto result = ReadJson(ReadFile(path));
        if (name.starts_with("y_")) {
            if (result.Failed()) {
                wrong.push_back(name + ": " + std::string(result.Message()));
                continue;
            }
            ++accepted;
            // Numbers may change kind ("-0" is "signed", the 0 written for it "unsigned"), not value.
            auto again = ReadJson(WriteJson(result.Value()));
            // The re-read value is compared with Equivalent rather than ==, because a number's
            // kind may change through the writer.
            if (again.Failed() || !Equivalent(result.Value(), again.Value())) {
                wrong.push_back(name + ": changed by a round trip");
            }
        } else if (name.starts_with("n_")) {
            // An empty or white-space text is this system's way to send no value.
            bool blank = ReadFile(path).find_first_not_of(" \t\r\n") == std::string::npos;
            // A blank n_ file must be accepted and any other n_ file must fail. Either breach is
            // reported as "accepted".
            if (result.Succeeded() != blank) wrong.push_back(name + ": accepted");
            ++rejected;
        }
        // i_ files may go either way; reading them must only not crash.
    }
    // The exact counts tie the test to the suite's contents, so a file that is added, removed or
    // renamed fails the test.
    EXPECT_EQ(accepted, 95);
    EXPECT_EQ(rejected, 188);
    EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
}

std::vector<std::uint8_t> HexBytes(std::string_view hex) {
    std::vector<std::uint8_t> bytes;
    // Reads two hex digits every three characters, skipping the separator between pairs. For
    // example, "00-ff" gives 0x00 from index 0 and 0xff from index 3, and an empty or
    // one-character text gives no bytes.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 3) {
        bytes.push_back(
            static_cast<std::uint8_t>(std::strtoul(std::string(hex.substr(i, 2)).c_str(), nullptr, 16)));
    }
    return bytes;
}

// The suite's expected value, in the form the decoder gives: binaries are "00-ff" texts, big
// numbers come as decimal text beside their approximate JSON number.
BindingProperty ExpectedMessagePackValue(const BindingProperty& testCase) {
    // A case with none of the known keys returns this default-constructed value.
    BindingProperty expected;
    if (testCase.HasField("binary")) {
        expected.SetBlob(HexBytes(testCase.Field("binary").GetString()));
    } else if (testCase.HasField("bignum")) {
        std::string digits(testCase.Field("bignum").GetString());
        // The decimal text is parsed into a 64-bit signed or unsigned integer by its sign, so it
        // compares against the decoder's integer rather than the case's approximate number.
        if (digits.starts_with("-")) {
            expected.SetSigned(std::strtoll(digits.c_str(), nullptr, 10));
        } else {
            expected.SetUnsigned(std::strtoull(digits.c_str(), nullptr, 10));
        }
    } else {
        // If several of these keys are present, the last one in this list wins, since each match
        // overwrites expected.
        for (const char* key : {"nil", "bool", "number", "string", "array", "map"}) {
            if (testCase.HasField(key)) expected = testCase.Field(key);
        }
    }
    return expected;
}

TEST(MessagePackConformance, DecodesEveryRepresentableValueAndRefusesExtensions) {
    const fs::path file = Suites() / "msgpack" / "dist" / "msgpack-test-suite.json";
    MOX_REQUIRE_SUITE(file);
    auto suite = ReadJson(ReadFile(file));
    ASSERT_TRUE(suite.Succeeded()) << file << ": " << suite.Message();
    std::vector<std::string> wrong;
    int decoded = 0, refused = 0;
    for (const auto& group : suite.Value().Fields()) {
        for (const auto& testCase : group.Value().Elements()) {
            // Extension and timestamp cases have no value to compare. Each of their encodings must
            // be refused with exactly the message checked below.
            bool extension = testCase.HasField("ext") || testCase.HasField("timestamp");
            BindingProperty expected = ExpectedMessagePackValue(testCase);
            // A case lists one or more encodings of the same value, and each is decoded and
            // counted on its own.
            for (const auto& hex : testCase.Field("msgpack").Elements()) {
                auto bytes = HexBytes(hex.GetString());
                auto decoding = DecodeMessagePack(bytes.data(), bytes.size());
                std::string label = std::string(group.Name()) + " " + std::string(hex.GetString());
                if (extension) {
                    if (decoding.result.Message() != "Invalid MessagePack data at position 1.") {
                        wrong.push_back(label + ": " + std::string(decoding.result.Message()));
                    }
                    ++refused;
                } else if (decoding.result.Failed() || decoding.consumed != bytes.size() ||
                           !Equivalent(expected, decoding.result.Value())) {
                    wrong.push_back(label + ": " + std::string(decoding.result.Message()) + " " +
                                    Testing::Describe(decoding.result.Value()));
                } else {
                    ++decoded;
                }
            }
        }
    }
    // Successful decodings have only a lower bound, while refusals must number exactly 30.
    EXPECT_GT(decoded, 150);
    EXPECT_EQ(refused, 30);
    EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
}

// How a YAML case of the suite came out, and how its disagreements are explained. Each class of
// disagreement states what must then be true of the decoder's answer, so the checked-in list
// cannot drift from what the decoder does.
struct YamlOutcome {
    // Set when the case's folder holds an error file, meaning the suite expects the decoder to
    // fail.
    bool errorCase = false;
    // For error cases, whether decoding failed; otherwise, whether the value matched in.json.
    bool agrees = false;
    bool severalDocuments = false;  // the suite expects more than one document
    std::string detail;             // the decoder's message, or its value when that differs
    // Whether the decoder failed, whatever the suite expected.
    bool failed = false;
};

// A class not named here, such as one misspelled in the list, explains nothing, so its case stays
// unexplained.
bool ClassExplains(const std::string& cls, const YamlOutcome& outcome) {
    const std::string& m = outcome.detail;
    if (cls == "multi-document") {
        // Succeeding is right when the documents before the last produced nothing.
        return outcome.severalDocuments && (!outcome.failed || m == "Multi-document YAML is not supported.");
    }
    if (cls == "string-keys-only") {
        return outcome.failed &&
               (m.starts_with("Invalid mapping key.") || m.starts_with("Unexpected start of"));
    }
    if (cls == "core-tags-only") return outcome.failed && m.starts_with("Unsupported YAML tag");
    if (cls == "anchors-not-redefined")
        return outcome.failed && m.starts_with("Duplicate occurrence of anchor");
    // These two classes need only a success on a case that expected a value; the differing value
    // itself is accepted.
    if (cls == "scalar-typing" || cls == "parser-value") return !outcome.failed && !outcome.errorCase;
    if (cls == "parser-rejects") return outcome.failed && m.starts_with("YAML parser error:");
    // The converse case: the suite expects an error but the decoder succeeded.
    if (cls == "parser-accepts") return !outcome.failed && outcome.errorCase;
    return false;
}

// Finds every in.yaml under root and records one outcome per folder, keyed by the folder's path
// relative to root with forward slashes. The map keeps the ids sorted for the report.
std::map<std::string, YamlOutcome> RunYamlSuite(const fs::path& root) {
    std::map<std::string, YamlOutcome> outcomes;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.path().filename() != "in.yaml") continue;
        fs::path directory = entry.path().parent_path();
        std::string id = fs::relative(directory, root).generic_string();
        if (id.starts_with("name/") || id.starts_with("tags/")) continue;
        YamlOutcome outcome;
        outcome.errorCase = fs::exists(directory / "error");
        auto result = DecodeYaml(ReadFile(entry.path()));
        outcome.failed = result.Failed();
        outcome.detail = std::string(result.Message());
        if (outcome.errorCase) {
            outcome.agrees = result.Failed();
        } else if (fs::exists(directory / "in.json")) {
            auto expected = ReadJson(ReadFile(directory / "in.json"));
            // The JSON reader's own error about content after the root is how an in.json holding
            // several documents is detected.
            outcome.severalDocuments =
                expected.Message().starts_with("Error: The document root must not be followed");
            outcome.agrees =
                expected.Succeeded() && result.Succeeded() && Equivalent(expected.Value(), result.Value());
            // When the decoder succeeded with a different value, detail holds a description of
            // that value instead of the message.
            if (result.Succeeded() && !outcome.agrees) outcome.detail = Testing::Describe(result.Value());
        } else {
            // Cases with neither an error file nor an in.json are decoded but never recorded.
            continue;  // no expected value: decoding must only not crash
        }
        outcomes[id] = outcome;
    }
    return outcomes;
}

// A case passes if it agrees with the suite, or if it is listed with a class whose conditions its
// outcome meets. A listed case that agrees also fails the test, so its entry must be removed.
TEST(YamlConformance, AgreesWithTheSuiteExceptWhereTheSystemsRulesDiffer) {
    const fs::path root = Suites() / "yaml" / "data";
    MOX_REQUIRE_SUITE(root);
    auto outcomes = RunYamlSuite(root);

    // id -> class, from the checked-in list of explained disagreements.
    std::map<std::string, std::string> listed;
    std::ifstream list(fs::path(MOX_SOURCE_DIR) / "tests" / "encodings" /
                       "yaml_conformance_disagreements.txt");
    for (std::string line; std::getline(list, line);) {
        // Blank lines and lines starting with # are skipped. Any other line gives an id and a
        // class separated by white space, and a later line for the same id replaces the earlier
        // one.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string id, cls;
        fields >> id >> cls;
        listed[id] = cls;
    }

    int pairs = 0, agreeingPairs = 0, errors = 0, rejectedErrors = 0;
    std::vector<std::string> unexplained, stale;
    for (const auto& [id, outcome] : outcomes) {
        (outcome.errorCase ? errors : pairs) += 1;
        if (outcome.agrees) {
            (outcome.errorCase ? rejectedErrors : agreeingPairs) += 1;
            if (listed.contains(id)) stale.push_back(id);
        } else if (!listed.contains(id) || !ClassExplains(listed[id], outcome)) {
            unexplained.push_back(id + " (" + (listed.contains(id) ? listed[id] : "unlisted") +
                                  "): " + outcome.detail);
        }
    }
    // The summary is printed on every run, pass or fail, and listed.size() counts every listed
    // entry, stale ones included.
    std::cout << "YAML suite: " << agreeingPairs << " of " << pairs << " in.yaml/in.json pairs agree, "
              << rejectedErrors << " of " << errors << " error cases rejected, " << listed.size()
              << " disagreements explained\n";
    std::string unexplainedLines;
    for (const auto& line : unexplained) unexplainedLines += line + "\n";
    EXPECT_TRUE(unexplained.empty()) << unexplainedLines;
    EXPECT_TRUE(stale.empty()) << "listed but agreeing now: " << ::testing::PrintToString(stale);
}

}  // namespace
}  // namespace Zarn::Encodings
