// The spectator statistics address is built from other plugins' values; none of them may lead the
// request to another host or path than the template's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "end_of_game/observer_stats_address.h"

namespace Zarn::Client::EndOfGame {
namespace {

TEST(ObserverStatsAddressTest, OnlyHostNamesAndAddressesReachTheRequest) {
    struct Case {
        std::string host;
        std::string platformId;
        bool valid;
        std::string url;
    };
    const std::string tail = "/observer-mode/rest/consumer/endOfGameStats/";
    const std::vector<Case> cases = {
        {"spectator.example", "PLAT1", true, "http://spectator.example:8088" + tail + "PLAT1/99/token"},
        {"10.0.0.7", "PLAT1", true, "http://10.0.0.7:8088" + tail + "PLAT1/99/token"},
        {"[::1]", "PLAT1", true, "http://[::1]:8088" + tail + "PLAT1/99/token"},
        // The platform id stays one path segment, dots included.
        {"10.0.0.7", "../../admin?x=1#", true,
         "http://10.0.0.7:8088" + tail + "%2E%2E%2F%2E%2E%2Fadmin%3Fx%3D1%23/99/token"},
        {"10.0.0.7", "..", true, "http://10.0.0.7:8088" + tail + "%2E%2E/99/token"},
        // Letters, digits and "-_~" stay as they are.
        {"10.0.0.7", "Az09-_~.", true, "http://10.0.0.7:8088" + tail + "Az09-_~%2E/99/token"},
        // Anything that would change the host, the port or the path is refused.
        {"evil.example/steal?", "PLAT1", false,
         "http://evil%2Eexample%2Fsteal%3F:8088" + tail + "PLAT1/99/token"},
        {"user@evil.example", "PLAT1", false, "http://user%40evil%2Eexample:8088" + tail + "PLAT1/99/token"},
        {"evil.example:9", "PLAT1", false, "http://evil%2Eexample%3A9:8088" + tail + "PLAT1/99/token"},
        {"a b", "PLAT1", false, "http://a%20b:8088" + tail + "PLAT1/99/token"},
        {"", "PLAT1", false, "http://:8088" + tail + "PLAT1/99/token"},
        {"-bad.example", "PLAT1", false, "http://-bad%2Eexample:8088" + tail + "PLAT1/99/token"},
        {"[::1]/x", "PLAT1", false, "http://%5B%3A%3A1%5D%2Fx:8088" + tail + "PLAT1/99/token"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host + " " + c.platformId);
        const ObserverStatsAddress address = BuildObserverStatsAddress(c.host, 8088, c.platformId, 99);
        EXPECT_EQ(address.valid, c.valid);
        EXPECT_EQ(address.url, c.url);
    }
}

// A cut address would ask for another resource: one that does not fit whole is not valid.
TEST(ObserverStatsAddressTest, AddressesAreValidOnlyWhenTheyFitWhole) {
    const std::string rest = "http://10.0.0.7:8088/observer-mode/rest/consumer/endOfGameStats//99/token";
    constexpr std::size_t kLongest = 4095;
    const std::string fits(kLongest - rest.size(), 'P');
    const ObserverStatsAddress whole = BuildObserverStatsAddress("10.0.0.7", 8088, fits, 99);
    EXPECT_TRUE(whole.valid);
    EXPECT_EQ(whole.url.size(), kLongest);
    EXPECT_FALSE(BuildObserverStatsAddress("10.0.0.7", 8088, fits + "P", 99).valid);
    // Percent-encoding triples a byte: 1,400 dots need 4,200 bytes.
    EXPECT_FALSE(BuildObserverStatsAddress("10.0.0.7", 8088, std::string(1400, '.'), 99).valid);
}

// A DNS name of `length` bytes in labels of 63 bytes, the longest there are.
std::string NameOfLength(std::size_t length) {
    std::string name(length, 'a');
    for (std::size_t dot = 63; dot + 1 < length; dot += 64) name[dot] = '.';
    return name;
}

TEST(ObserverStatsAddressTest, HostLimitsHoldAtTheirEdgeAndLongNamesAreRefusedInLinearTime) {
    struct Case {
        const char* what;
        std::string host;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"a label of 63 bytes", std::string(63, 'a') + ".b", true},
        {"a label of 64 bytes", std::string(64, 'a') + ".b", false},
        {"a last label of 64 bytes", "b." + std::string(64, 'a'), false},
        {"a name of 253 bytes", NameOfLength(253), true},
        {"a name of 254 bytes", NameOfLength(254), false},
        {"a name of 1 MiB", std::string(1 << 20, 'a'), false},
        {"the shortest bracketed address", "[::]", true},
        {"brackets around one colon", "[:]", false},
        {"a bracketed address of 47 bytes", "[0:0:" + std::string(41, 'a') + "]", true},
        {"a bracketed address of 48 bytes", "[0:0:" + std::string(42, 'a') + "]", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidHost(c.host), c.valid) << c.what;
    }
}

}  // namespace
}  // namespace Zarn::Client::EndOfGame
