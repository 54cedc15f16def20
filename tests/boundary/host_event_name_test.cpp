/*
 * Checks the two functions that turn host event addresses into event names. Resource addresses
 * become "OnJsonApiEvent" followed by their slash-separated pieces joined with underscores. LCDS
 * type names become "OnLcdsEvent_" followed by the name with each dot turned into an underscore.
 */
#include "boundary/host_event_name.h"

#include <gtest/gtest.h>

namespace Zarn::Boundary {
namespace {

TEST(HostEventNameTest, ResourceAddressesKeepThreePiecesOrFiveUnderPlatformConfig) {
    struct Case {
        const char* address;
        const char* name;
    };
    // Empty pieces from leading, repeated or trailing slashes are dropped. Only the first three
    // pieces are kept, or five when the first piece is mox-platform-config, so mox-platform-config
    // as a later piece earns nothing extra. An address with no pieces gives the bare prefix with
    // no underscore.
    const Case cases[] = {
        {"/mox-gameflow/v1/gameflow-phase", "OnJsonApiEvent_mox-gameflow_v1_gameflow-phase"},
        {"/mox-end-of-game/v1/eog-stats-block/extra", "OnJsonApiEvent_mox-end-of-game_v1_eog-stats-block"},
        {"/mox-platform-config/v1/namespaces/p/q/r", "OnJsonApiEvent_mox-platform-config_v1_namespaces_p_q"},
        {"/mox-platform-config/v1", "OnJsonApiEvent_mox-platform-config_v1"},
        {"/x/mox-platform-config/a/b/c", "OnJsonApiEvent_x_mox-platform-config_a"},
        {"mox-a/v1/b", "OnJsonApiEvent_mox-a_v1_b"},
        {"//mox-a///v1//b//", "OnJsonApiEvent_mox-a_v1_b"},
        {"/", "OnJsonApiEvent"},
        {"", "OnJsonApiEvent"},
    };
    for (const Case& c : cases) EXPECT_EQ(ResourceEventName(c.address), c.name) << c.address;
}

TEST(HostEventNameTest, LcdsTypeNamesReplaceEveryDot) {
    EXPECT_EQ(LcdsEventName("com.zarngames.platform.game.GameDTO"),
              "OnLcdsEvent_com_zarngames_platform_game_GameDTO");
    // Unlike resource names, the prefix keeps its underscore even when the type name is empty.
    EXPECT_EQ(LcdsEventName(""), "OnLcdsEvent_");
}

}  // namespace
}  // namespace Zarn::Boundary
