// Decimals on the rounding boundaries of doubles (numbers/number_rows.txt, made by
// numbers/make_number_rows.py): midpoints between adjacent doubles and a hair either side,
// subnormals, the extremes, and the shortest forms of random doubles. On every target each decodes,
// in JSON and in YAML, to the nearest double bit for bit, and the JSON writer writes that double as
// the Linux x86-64 build does: the 32-bit builds compute in x87, whose wider registers can round
// twice where SSE2 rounds once.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "encodings/json_reader.h"
#include "encodings/json_writer.h"
#include "encodings/yaml_decoder.h"

namespace Zarn::Encodings {
namespace {

using Binding::BindingKind;
using Binding::BindingResult;

struct Row {
    std::string text;
    std::uint64_t bits = 0;
    std::string written;
};

bool ParseRow(const std::string& line, Row& row) {
    const std::size_t first = line.find('\t');
    const std::size_t second = line.find('\t', first + 1);
    if (first == std::string::npos || second == std::string::npos) return false;
    row.text = line.substr(0, first);
    row.bits = std::strtoull(line.substr(first + 1, second - first - 1).c_str(), nullptr, 16);
    row.written = line.substr(second + 1);
    return true;
}

std::string Hex(std::uint64_t bits) {
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
    return text;
}

std::string Bits(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return Hex(bits);
}

// The decoded value's bits, or what it was instead of a double.
std::string Decoded(const BindingResult& result) {
    if (result.Failed()) return "failed: " + std::string(result.Message());
    if (result.Value().Kind() != BindingKind::Float) return "not a double";
    return Bits(result.Value().GetFloat());
}

// YAML types a plain number of integral value as an integer (negative zero too): it then stands for
// the double of the same value.
std::string DecodedYaml(const BindingResult& result) {
    if (!result.Failed() && result.Value().Kind() == BindingKind::Signed) {
        return Bits(static_cast<double>(result.Value().GetSigned()));
    }
    if (!result.Failed() && result.Value().Kind() == BindingKind::Unsigned) {
        return Bits(static_cast<double>(result.Value().GetUnsigned()));
    }
    return Decoded(result);
}

TEST(NumberRows, DecodeToTheNearestDoubleAndWriteAsTheReferenceBuildOnEveryTarget) {
    std::ifstream file(MOX_SOURCE_DIR "/tests/encodings/numbers/number_rows.txt", std::ios::binary);
    ASSERT_TRUE(file) << "numbers/number_rows.txt is missing";
    std::string line;
    int rows = 0;
    while (std::getline(file, line)) {
        Row row;
        ASSERT_TRUE(ParseRow(line, row)) << "line " << rows + 1 << ": " << line;
        ++rows;
        const std::string expected = Hex(row.bits);
        EXPECT_EQ(Decoded(ReadJson(row.text)), expected) << "JSON " << row.text;
        const BindingResult yaml = DecodeYaml(row.text);
        const bool integral = !yaml.Failed() && yaml.Value().Kind() != BindingKind::Float;
        EXPECT_EQ(DecodedYaml(yaml), integral && row.bits == 0x8000000000000000u ? Hex(0) : expected)
            << "YAML " << row.text;
        const BindingResult decoded = ReadJson(row.text);
        if (decoded.Failed()) continue;
        EXPECT_EQ(WriteJson(decoded.Value()), row.written) << row.text;
        EXPECT_EQ(Decoded(ReadJson(row.written)), expected) << "written " << row.written;
    }
    EXPECT_GE(rows, 300) << "numbers/number_rows.txt lost rows";
}

}  // namespace
}  // namespace Zarn::Encodings
