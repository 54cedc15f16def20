/*
 * Checks MatchesAddressPattern against a table of pattern and address pairs. A "*" matches
 * characters inside one path segment and never crosses a "/". It may match nothing before a "/",
 * but not at the end of the address. A pattern without "*" must equal the whole address, and two
 * empty strings match.
 */
#include "framework/address_pattern.h"

#include <gtest/gtest.h>

namespace Zarn::Framework {
namespace {

TEST(AddressPatternTest, StarMatchesWithinOneSegment) {
    struct Case {
        const char* pattern;
        const char* address;
        bool matches;
    };
    const Case cases[] = {
        {"/mox-x/v1/items/*", "/mox-x/v1/items/42", true},
        {"/mox-x/v1/items/*", "/mox-x/v1/items/42/detail", false},
        {"/mox-x/v1/items/*", "/mox-x/v1/items/", false},  // a final "*" needs a character
        {"/mox-x/v1/items/*", "/mox-x/v1/items", false},
        {"/mox-x/v1/*/state", "/mox-x/v1/abc/state", true},
        {"/mox-x/v1/*/state", "/mox-x/v1//state", true},  // empty before a "/"
        {"/mox-x/v1/*/state", "/mox-x/v1/a/b/state", false},
        {"/mox-x/*/*", "/mox-x/v1/z", true},
        {"/mox-x/v1/b", "/mox-x/v1/b", true},
        {"/mox-x/v1/b", "/mox-x/v1/bc", false},
        {"/mox-x/v1/b", "/mox-x/v1/", false},
        {"*", "", false},
        {"", "", true},
    };
    for (const Case& c : cases) {
        // The streamed pattern and address name the failing row, because every row runs inside
        // this one test.
        EXPECT_EQ(MatchesAddressPattern(c.pattern, c.address), c.matches) << c.pattern << " vs " << c.address;
    }
}

}  // namespace
}  // namespace Zarn::Framework
