/*
 * Sets up and checks end-of-game conversions. RegisteredRecords fills its registry with the API
 * records and then the LCDS records, through a context whose callback stores each class name in
 * classNames. ReadFixture and ParseJson turn fixture files and JSON text into values; when either
 * goes wrong the current test is marked failed but keeps going. Mismatch walks an actual and an
 * expected value together through Compare, which appends one line per difference under a path such
 * as value.teams[0].stats, and returns the first 20 of those lines.
 */
#include "end_of_game_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <vector>

#include "encodings/json_reader.h"
#include "encodings/json_writer.h"
#include "end_of_game/api/api_registration.h"
#include "end_of_game/lcds/lcds_registration.h"

namespace Zarn::Client::EndOfGame::Testing {

using Binding::BindingKind;
using Binding::BindingProperty;

RegisteredRecords::RegisteredRecords() {
    const RegistrationContext context = Context();
    RegisterApiTypes(context);
    RegisterLcdsTypes(context);
}

// The callback captures this, so the class names reported during registration land in this
// object's classNames.
RegistrationContext RegisteredRecords::Context() {
    return RegistrationContext{
        registry,
        std::string(kApiNamePrefix),
        {"Plugins", "Plugin mox-end-of-game"},
        [this](std::string_view name, std::uint32_t typeId, std::string_view className) {
            classNames.Set(name, typeId, className);
        }};
}

std::string ReadFixture(std::string_view fileName) {
    const std::string path = std::string(MOX_END_OF_GAME_FIXTURES) + "/" + std::string(fileName);
    // Binary mode, so the bytes, line endings included, reach the parser unchanged.
    std::ifstream file(path, std::ios::binary);
    // EXPECT rather than ASSERT: a missing file marks the test failed, and the function still
    // returns whatever text was read.
    EXPECT_TRUE(file) << "cannot read " << path;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

BindingProperty ParseJson(std::string_view text) {
    Binding::BindingResult result = Encodings::ReadJson(text);
    EXPECT_TRUE(result.Succeeded()) << result.Message() << "\n" << text;
    // On failure the error message and the text are already in the test log, and the caller gets a
    // default value to carry on with.
    return result.Succeeded() ? std::move(result.Value()) : BindingProperty();
}

namespace {

bool IsInteger(const BindingProperty& value) {
    return value.Kind() == BindingKind::Signed || value.Kind() == BindingKind::Unsigned;
}

bool SameInteger(const BindingProperty& a, const BindingProperty& b) {
    // Signs are compared first and bit patterns after, so signed 3 matches unsigned 3, but a
    // negative signed value never matches an unsigned one.
    const bool aNegative = a.Kind() == BindingKind::Signed && a.GetSigned() < 0;
    const bool bNegative = b.Kind() == BindingKind::Signed && b.GetSigned() < 0;
    return aNegative == bNegative && a.AsUnsigned() == b.AsUnsigned();
}

std::string Describe(const BindingProperty& value) {
    // The kind name goes before the JSON, so two values whose JSON looks alike still show which
    // kinds they are.
    return std::string(Binding::BindingKindName(value.Kind())) + " " + Encodings::WriteJson(value);
}

// Adds a line for each difference under `path` to `differences`.
void Compare(const BindingProperty& actual, const BindingProperty& expected, bool whole,
             const std::string& path, std::vector<std::string>& differences) {
    const auto differ = [&] {
        differences.push_back(path + ": " + Describe(actual) + ", expected " + Describe(expected));
    };
    // Integers are checked before kinds, so Signed and Unsigned values with the same number count
    // as equal.
    if (IsInteger(actual) && IsInteger(expected)) {
        if (!SameInteger(actual, expected)) differ();
        return;
    }
    // Any other difference of kind gives a single line, and nothing inside those values is
    // compared.
    if (actual.Kind() != expected.Kind()) return differ();
    if (expected.Kind() == BindingKind::Collection) {
        // A length difference is reported once, and only the common prefix is compared. With 3
        // actual and 5 expected elements, elements 0 to 2 are compared, and 3 and 4 show up only
        // in the count line.
        if (actual.Size() != expected.Size()) {
            differences.push_back(path + ": " + std::to_string(actual.Size()) + " elements, expected " +
                                  std::to_string(expected.Size()));
        }
        for (std::size_t i = 0; i < std::min(actual.Size(), expected.Size()); ++i)
            Compare(actual.Element(i), expected.Element(i), whole, path + "[" + std::to_string(i) + "]",
                    differences);
        return;
    }
    if (expected.Kind() == BindingKind::Structure) {
        // Unexpected keys are reported only in whole mode; missing keys are reported in both
        // modes.
        if (whole) {
            for (const Binding::BindingField& field : actual.Fields()) {
                if (!expected.HasField(field.Name()))
                    differences.push_back(path + "." + std::string(field.Name()) + ": unexpected " +
                                          Describe(field.Value()));
            }
        }
        for (const Binding::BindingField& field : expected.Fields()) {
            const std::string at = path + "." + std::string(field.Name());
            if (!actual.HasField(field.Name())) {
                differences.push_back(at + ": missing, expected " + Describe(field.Value()));
                continue;
            }
            // Once whole mode is switched on by stats or pointsPenalties, it stays on for
            // everything inside, because wholeField is passed down to each level below.
            const bool wholeField = whole || field.Name() == "stats" || field.Name() == "pointsPenalties";
            Compare(actual.Field(field.Name()), field.Value(), wholeField, at, differences);
        }
        return;
    }
    // Every remaining kind is compared with operator==.
    if (!(actual == expected)) differ();
}

}  // namespace

std::string Mismatch(const BindingProperty& actual, const BindingProperty& expected, bool wholeValues) {
    std::vector<std::string> differences;
    Compare(actual, expected, wholeValues, "value", differences);
    // Enough to see the pattern of a fault without burying it.
    constexpr std::size_t kShown = 20;
    std::string text;
    for (std::size_t i = 0; i < std::min(differences.size(), kShown); ++i) text += differences[i] + "\n";
    // For example, 23 differences give 20 lines followed by "... and 3 more differences".
    if (differences.size() > kShown)
        text += "... and " + std::to_string(differences.size() - kShown) + " more differences\n";
    return text;
}

}  // namespace Zarn::Client::EndOfGame::Testing
