// The end-of-game plugin library driven end to end through the host library: played, spectated and
// tutorial games, the machine's traces, logout and shutdown, events delivered while the machine
// waits for the host, reporting, champion mastery, experience and the memory kept across games.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/end_of_game/end_of_game_test_support.h"
#include "tests/end_of_game/plugin/end_of_game_driver.h"

namespace Zarn::Client::EndOfGame::Testing {
namespace {

using Binding::BindingProperty;
using Host::BoundaryKind;
using ::testing::ElementsAre;

// The game-flow session: Session() builds its value, and its running flag turning true and then
// false brackets a played game.
constexpr const char* kSession = "/mox-gameflow/v1/session";
constexpr const char* kLoginSession = "/mox-login/v1/session";
// The statistics block the plugin publishes and serves; dismissing it removes it.
constexpr const char* kStatsBlock = "/mox-end-of-game/v1/eog-stats-block";
// The sorted list of summoner ids reported in the current game; each accepted report's body is
// also posted to kReportedNote.
constexpr const char* kReported = "/mox-end-of-game/v1/reported-players";
constexpr const char* kReportedNote = "/mox-suggested-players/v1/reported-player";
constexpr const char* kMastery = "/mox-end-of-game/v1/champion-mastery-updates";
// The plugin posts JSON strings such as "GAMEFLOW_EVENT.STATS_RECEIVED" here; the driver's
// catch-all POST handler answers them.
constexpr const char* kGameflowEvent = "/mox-gameflow/v1/session/event";
constexpr const char* kComrade = "/mox-suggested-players/v1/victorious-comrade";
// LCDS classes: the statistics message, and the game message whose gameState ends a game.
constexpr const char* kStatsClass = "com.zarngames.platform.statistics.EndOfGameStats";
constexpr const char* kGameClass = "com.zarngames.platform.game.GameDTO";
// Experience messages; only peer events of type Create are counted, as ExperienceMessagesAddUp
// shows.
constexpr const char* kXp = "/zarn-messaging-service/v1/message/summoner/v1/xp";
// A champion-select team boost; when present at a played game's end it appears whole in the
// block's teamBoost field.
constexpr const char* kTeamBoost = R"({"summonerName": "Mossback", "skinUnlockMode": "Team", "price": 95,
    "ipReward": 10, "ipRewardForPurchaser": 20, "availableSkins": [1002, 22001], "unlocked": true})";

// A small statistics message: the local player (userId 42) and a team mate win against one player.
constexpr const char* kSmallStats = R"({
  "gameId": 1234, "gameMutators": [], "skinIndex": 2,
  "myTeamInfo": {"name": "Blue"}, "otherTeamInfo": {"name": "Red"},
  "teamPlayerParticipantStats": [
    {"userId": 42, "summonerName": "Quillfeather", "skinName": "Aurel", "teamId": 100, "level": 31,
     "statistics": [{"statTypeName": "WIN", "value": 1}, {"statTypeName": "KILLS", "value": 7}]},
    {"userId": 43, "summonerName": "Mossback", "skinName": "BRISA", "teamId": 100,
     "statistics": [{"statTypeName": "WIN", "value": 1}]}],
  "otherTeamPlayerParticipantStats": [
    {"userId": 77, "summonerName": "Gravelwit", "skinName": "Unknown", "teamId": 200,
     "statistics": [{"statTypeName": "LOSE", "value": 1}]},
    {"userId": 78, "summonerName": "Tallowmere", "skinName": "Brisa", "teamId": 200,
     "statistics": [{"statTypeName": "ITEM1", "value": 3001}]}]
})";

std::string Session(bool running, std::string_view host = "127.0.0.1", int port = 8088) {
    return R"({"phase": "InProgress", "gameClient": {"observerServerIp": ")" + std::string(host) +
           R"(", "observerServerPort": )" + std::to_string(port) + R"(, "running": )" +
           (running ? "true" : "false") + R"(}, "gameData": {"gameId": 1234}})";
}

// The block kSmallStats becomes once the plugin has completed it with what SetUp gives it, worked out
// by hand; the top-level fields of `changes` replace its own.
BindingProperty SmallStatsBlock(std::string_view changes = "{}") {
    // Only top-level fields are replaced. A change to one nested member must give the whole nested
    // value, or be written afterwards, as the bans are.
    BindingProperty block = Json(ReadFixture("expected_small_stats_block.json"));
    const BindingProperty replacements = Json(changes);
    for (const Binding::BindingField& field : replacements.Fields())
        block.WriteField(field.Name()) = field.Value();
    return block;
}

// A success of an endpoint: no error, and no status or a 2xx one.
bool Ok(const Host::CallResult& result) { return result.error.empty() && result.status < 300; }

// Every test starts from the peers SetUp gives: a logged-in summoner, login data and a champion
// summary.
class EndOfGamePluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Local player: summoner 42 with account 4200; a zero accountId would count as not logged
        // in.
        driver.SetPeer(kLoginSession, R"({"state": "SUCCEEDED", "summonerId": 42, "accountId": 4200})");
        // Platform PLAT1, plus level 30, 100 experience and 2000 to the next level; these fill the
        // block's level fields when no experience message arrives.
        driver.SetPeer("/mox-login/v1/login-data-packet",
                       R"({"platformId": "PLAT1", "allSummonerData": {"summonerLevelAndPoints":
                           {"summonerLevel": 30, "expPoints": 100, "expToNextLevel": 2000}}})");
        // Champion ids by alias: skin names match these in any letter case, so "BRISA" and "Brisa"
        // both give 22 and "Unknown" matches nothing.
        driver.SetPeer("/mox-game-data/assets/v1/champion-summary.json",
                       R"([{"id": 1, "alias": "Aurel"}, {"id": 22, "alias": "Brisa"}])");
    }

    // Checked after every test, but only on this fixture driver's host; drivers a test builds
    // itself are not checked.
    void TearDown() override { EXPECT_EQ(driver.Host().FaultCount(), 0u); }

    // Clears what starting produced, so traces and published events are counted from the first
    // stimulus after start.
    void Start() {
        driver.Start();
        driver.ClearTranscript();
    }

    // Client starts, the game terminates, statistics arrive while it runs, the client stops.
    void PlayGame(std::string_view stats = kSmallStats) {
        // The client starts running, the server reports TERMINATED for game 1234, the statistics
        // arrive, and then the client stops; StatsReady is reached only once both the stats and
        // the stop have come.
        driver.Update(kSession, Session(true));
        driver.Lcds(kGameClass, R"({"id": 1234, "gameState": "TERMINATED"})");
        driver.Lcds(kStatsClass, stats);
        driver.Update(kSession, Session(false));
    }

    std::string CurrentState() const {
        std::string state = "?";
        for (const std::string& trace : driver.Traces()) {
            // "Entering state '" is 16 characters, and the closing quote is one more: "Entering
            // state 'StatsReady'" (27 characters) gives substr(16, 10), which is "StatsReady". The
            // result stays "?" when no state was entered since the last clear.
            if (trace.rfind("Entering state '", 0) == 0) state = trace.substr(16, trace.size() - 17);
        }
        return state;
    }

    EndOfGameDriver driver;
};

// Uses the driver's Start directly, so the traces of starting stay in the transcript.
TEST_F(EndOfGamePluginTest, StartsInBeforeEndOfGameWithTwoTraces) {
    driver.Start();
    EXPECT_THAT(driver.Traces(),
                ElementsAre("Entering state 'EoG_Flow'", "Entering state 'BeforeEndOfGame'"));
}

TEST_F(EndOfGamePluginTest, PlayedGameIsPublishedThenDismissed) {
    Start();
    PlayGame();

    // The TERMINATED message leads into AfterEndOfGame and WaitingForStats; leaving
    // WaitingForStats for StatsReady needs both the statistics and the stop.
    EXPECT_THAT(driver.Traces(),
                ElementsAre("Exiting state 'BeforeEndOfGame'", "Entering state 'AfterEndOfGame'",
                            "Entering state 'WaitingForStats'", "Exiting state 'WaitingForStats'",
                            "Entering state 'StatsReady'"));
    EXPECT_THAT(driver.Published(), ElementsAre(std::string("Create ") + kStatsBlock));
    // Posted bodies are JSON texts, so the event name keeps its quotes.
    EXPECT_THAT(driver.Posted(kGameflowEvent), ElementsAre("\"GAMEFLOW_EVENT.STATS_RECEIVED\""));
    // One post for each winning player of the local team, userIds 42 and 43, in message order; the
    // losing team gets none.
    EXPECT_THAT(driver.Posted(kComrade), ElementsAre(R"({"summonerId":42,"summonerName":"Quillfeather"})",
                                                     R"({"summonerId":43,"summonerName":"Mossback"})"));

    // The local player's champion, skin and name, each player's champion by skin name in any letter
    // case, item slots apart from the statistics (all item slots leave an empty structure, not the
    // empty value), the teams' sums, and the level and experience from the login data.
    const BindingProperty block = driver.LastPublished(kStatsBlock);
    EXPECT_EQ(Mismatch(block, SmallStatsBlock(), true), "");
    const std::vector<std::string> logs = driver.Logs();
    // Gravelwit's skin "Unknown" has no champion in the summary; the miss is logged exactly once
    // for the game.
    EXPECT_EQ(std::count_if(logs.begin(), logs.end(),
                            [](const std::string& line) {
                                return line.find("No champion found with skin name: Unknown") !=
                                       std::string::npos;
                            }),
              1);

    // The endpoint serves the same value that was published.
    const Host::CallResult read = driver.Call("GET", kStatsBlock);
    EXPECT_TRUE(Ok(read));
    EXPECT_EQ(read.value, block);

    // Cleared so that only the dismiss's effects are checked.
    driver.ClearTranscript();
    EXPECT_TRUE(Ok(driver.Call("POST", "/mox-end-of-game/v1/state/dismiss-stats")));
    EXPECT_THAT(driver.Traces(), ElementsAre("Exiting state 'StatsReady'", "Exiting state 'AfterEndOfGame'",
                                             "Resetting end of game.", "Exiting state 'EoG_Flow'",
                                             "Entering state 'BeforeEndOfGame'"));
    EXPECT_THAT(driver.Published(), ElementsAre(std::string("Delete ") + kStatsBlock));
    EXPECT_THAT(driver.Posted(kGameflowEvent), ElementsAre("\"GAMEFLOW_EVENT.STATS_DISMISSED\""));
    // After the dismiss the endpoint answers 404 with this message.
    const Host::CallResult gone = driver.Call("GET", kStatsBlock);
    EXPECT_EQ(gone.status, 404u);
    EXPECT_EQ(gone.error, "No end of game stats available.");
}

// The bans come with the server's TERMINATED, which in a played game may arrive after the client has
// stopped; each game shows its own bans and no others.
TEST_F(EndOfGamePluginTest, EachGameShowsTheBansOfItsOwnTermination) {
    // A spectate value present at start is no Update: this client plays.
    driver.SetPeer("/mox-gameflow/v1/spectate", "true");
    Start();
    // Sent as an update after start and before the game; it appears in this game's block.
    driver.Update("/mox-champ-select/v1/team-boost", kTeamBoost);
    driver.Update(kSession, Session(true));
    driver.Update(kSession, Session(false));
    // Running and stopping without the server's TERMINATED leaves the machine in BeforeEndOfGame,
    // with no traces.
    EXPECT_TRUE(driver.Traces().empty());
    // Bans arrive only now, after the client stopped: team 100 gets [1] and team 200 gets [22, 7],
    // in the order given.
    driver.Lcds(kGameClass, R"({"id": 1234, "gameState": "TERMINATED", "bannedChampions": [
        {"championId": 1, "teamId": 100, "pickTurn": 1}, {"championId": 22, "teamId": 200, "pickTurn": 2},
        {"championId": 7, "teamId": 200, "pickTurn": 3}]})");
    driver.Lcds(kStatsClass, kSmallStats);
    EXPECT_EQ(CurrentState(), "StatsReady");
    // The block also carries the team boost seen before the game.
    BindingProperty banned = SmallStatsBlock(std::string(R"({"teamBoost": )") + kTeamBoost + "}");
    banned.WriteField("teams").WriteElement(0).WriteField("championBans") = Json("[1]");
    banned.WriteField("teams").WriteElement(1).WriteField("championBans") = Json("[22, 7]");
    EXPECT_EQ(Mismatch(driver.LastPublished(kStatsBlock), banned, true), "");

    // The next game, without a team boost: a report that the client runs, which comes with every
    // change of the session, does not open the terminated game again for a second termination.
    driver.Call("POST", "/mox-end-of-game/v1/state/dismiss-stats");
    driver.Update(kSession, Session(true));
    driver.Lcds(kGameClass, R"({"id": 1234, "gameState": "TERMINATED", "bannedChampions": [
        {"championId": 7, "teamId": 100, "pickTurn": 1}]})");
    // Another session update while running, which differs only in the observer address. The game
    // that already terminated stays closed, so the TERMINATED below counts as no second
    // termination, and its empty bans do not replace [7].
    driver.Update(kSession, Session(true, "127.0.0.2"));
    driver.Lcds(kGameClass, R"({"id": 1234, "gameState": "TERMINATED"})");
    driver.Lcds(kStatsClass, kSmallStats);
    driver.Update(kSession, Session(false));
    // The level the local player ended the last game at is where this one starts.
    BindingProperty next = SmallStatsBlock(R"({"previousLevel": 31, "currentLevel": 31})");
    next.WriteField("teams").WriteElement(0).WriteField("championBans") = Json("[7]");
    EXPECT_EQ(Mismatch(driver.LastPublished(kStatsBlock), next, true), "");
}

// The statistics message of tests/end_of_game/fixtures, published whole: its reshaping as the fixture
// expects it, completed with what the plugin knows locally.
TEST_F(EndOfGamePluginTest, TheFixtureMatchIsPublishedWhole) {
    Start();
    PlayGame(ReadFixture("lcds_end_of_game_stats.json"));
    BindingProperty expected = Json(ReadFixture("expected_end_of_game_stats.json"));
    // Completed with SetUp's summoner 42 and, below, the login data's level and experience
    // figures.
    expected.WriteField("summonerId").SetUnsigned(42);
    // From the login data: no experience message came, and the local player is not in this match.
    expected.WriteField("previousLevel").SetUnsigned(30);
    expected.WriteField("currentLevel").SetUnsigned(30);
    expected.WriteField("previousXpTotal").SetUnsigned(100);
    expected.WriteField("experienceTotal").SetSigned(100);
    expected.WriteField("nextLevelXp").SetUnsigned(2000);
    const BindingProperty block = driver.LastPublished(kStatsBlock);
    EXPECT_EQ(Mismatch(block, expected, true), "");
    EXPECT_EQ(driver.Call("GET", kStatsBlock).value, block);
}

// The local player is the summoner of the change to logged in: a session without an account is not
// logged in, and later updates while logged in do not change who plays.
TEST_F(EndOfGamePluginTest, TheLocalPlayerIsTheSummonerWhoLoggedIn) {
    // Present at start with accountId 0, so summoner 43 is not taken as logged in.
    driver.SetPeer(kLoginSession, R"({"state": "SUCCEEDED", "summonerId": 43, "accountId": 0})");
    Start();
    // This change to logged in fixes summoner 42 as the local player.
    driver.Update(kLoginSession, R"({"state": "SUCCEEDED", "summonerId": 42, "accountId": 4200})");
    // A later logged-in update with another summoner does not replace 42; the block below is still
    // the one for 42.
    driver.Update(kLoginSession, R"({"state": "SUCCEEDED", "summonerId": 43, "accountId": 4300})");
    PlayGame();
    EXPECT_EQ(Mismatch(driver.LastPublished(kStatsBlock), SmallStatsBlock(), true), "");
}

TEST_F(EndOfGamePluginTest, DismissBeforeAnyGameOnlyTellsTheGameFlow) {
    Start();
    EXPECT_TRUE(Ok(driver.Call("POST", "/mox-end-of-game/v1/state/dismiss-stats")));
    // Only the exit of BeforeEndOfGame is traced: no game is open, so nothing is reset or
    // published.
    EXPECT_THAT(driver.Traces(), ElementsAre("Exiting state 'BeforeEndOfGame'"));
    EXPECT_THAT(driver.Posted(kGameflowEvent), ElementsAre("\"GAMEFLOW_EVENT.STATS_DISMISSED\""));
    EXPECT_TRUE(driver.Published().empty());
}

TEST_F(EndOfGamePluginTest, GameMessagesThatDoNotEndThisClientsGameAreIgnored) {
    Start();
    // The game has not run on this client yet, so the termination is ignored.
    driver.Lcds(kGameClass, R"({"id": 1234, "gameState": "TERMINATED"})");  // never ran
    driver.Update(kSession, Session(true));
    // The state is matched in exact case, so lowercase "terminated" does not end the game.
    driver.Lcds(kGameClass, R"({"id": 1234, "gameState": "terminated"})");
    driver.Lcds(kGameClass, R"({"id": 1234, "gameState": "IN_PROGRESS"})");
    EXPECT_TRUE(driver.Traces().empty());
    // TERMINATED_IN_ERROR also ends the game.
    driver.Lcds(kGameClass, R"({"id": 1234, "gameState": "TERMINATED_IN_ERROR"})");
    EXPECT_EQ(CurrentState(), "WaitingForStats");
    // The three traces: exit BeforeEndOfGame, enter AfterEndOfGame and enter WaitingForStats.
    EXPECT_EQ(driver.Traces().size(), 3u);
    driver.Lcds(kGameClass, R"({"id": 1234, "gameState": "TERMINATED"})");  // a second one while waiting
    // No fourth trace: a termination while already waiting is ignored.
    EXPECT_EQ(driver.Traces().size(), 3u);
}

TEST_F(EndOfGamePluginTest, TutorialStatisticsAreSkipped) {
    Start();
    driver.Update(kSession, Session(true));
    driver.Lcds(kGameClass, R"({"id": 1234, "gameState": "TERMINATED"})");
    driver.Update(kSession, Session(false));
    // "BasicTutorial" among other mutators is enough to skip the whole message; the machine keeps
    // waiting.
    driver.Lcds(kStatsClass, R"({"gameId": 1234, "gameMutators": ["Fog", "BasicTutorial"]})");
    EXPECT_EQ(CurrentState(), "WaitingForStats");
    EXPECT_TRUE(driver.Published().empty());
    // Nothing is held either, so the endpoint has no block.
    EXPECT_EQ(driver.Call("GET", kStatsBlock).status, 404u);
    const std::vector<std::string> logs = driver.Logs();
    EXPECT_NE(std::find_if(logs.begin(), logs.end(),
                           [](const std::string& line) {
                               return line.find("Skip end-of-game stats for tutorial game.") !=
                                      std::string::npos;
                           }),
              logs.end());
    // The same word in other letter case is no tutorial.
    driver.Lcds(kStatsClass, R"({"gameId": 1234, "gameMutators": ["basictutorial"]})");
    // The client stopped earlier, so these statistics lead straight to StatsReady.
    EXPECT_EQ(CurrentState(), "StatsReady");
}

TEST_F(EndOfGamePluginTest, LogoutWhileWaitingResetsWithoutTellingTheGameFlow) {
    Start();
    driver.Update(kSession, Session(true));
    driver.Lcds(kGameClass, R"({"id": 1234, "gameState": "TERMINATED"})");
    // The client still runs, so the statistics are held and readable while the machine stays in
    // WaitingForStats.
    driver.Lcds(kStatsClass, kSmallStats);  // stored while the client still runs
    EXPECT_TRUE(Ok(driver.Call("GET", kStatsBlock)));
    driver.ClearTranscript();
    // Removing the login session counts as logout.
    driver.Delete(kLoginSession);
    // The reset goes straight back to BeforeEndOfGame, without the exit of EoG_Flow that a dismiss
    // traces.
    EXPECT_THAT(driver.Traces(),
                ElementsAre("Exiting state 'WaitingForStats'", "Exiting state 'AfterEndOfGame'",
                            "Resetting end of game.", "Entering state 'BeforeEndOfGame'"));
    EXPECT_THAT(driver.Published(), ElementsAre(std::string("Delete ") + kStatsBlock));
    // Unlike a dismiss, a logout posts no game-flow event.
    EXPECT_TRUE(driver.Posted(kGameflowEvent).empty());
}

TEST_F(EndOfGamePluginTest, ShutdownWhileStatisticsAreShownAnnouncesTheirRemoval) {
    Start();
    PlayGame();
    driver.ClearTranscript();
    driver.Shutdown();
    // The same exits as a dismiss, but no BeforeEndOfGame is entered afterwards.
    EXPECT_THAT(driver.Traces(), ElementsAre("Exiting state 'StatsReady'", "Exiting state 'AfterEndOfGame'",
                                             "Resetting end of game.", "Exiting state 'EoG_Flow'"));
    EXPECT_THAT(driver.Published(), ElementsAre(std::string("Delete ") + kStatsBlock));
}

// The StatsReady action waits for the host; a game-flow update and a dismiss arrive meanwhile. They
// are processed after the transition, in order, and the dismiss is answered as handled.
TEST_F(EndOfGamePluginTest, EventsRaisedWhileTheMachineWaitsRunAfterTheTransition) {
    Start();
    Host::CallResult dismissed;
    // Runs during the post to kComrade, which the StatsReady action makes while it waits for the
    // host's reply.
    driver.OnNextRequest(kComrade, [&] {
        // A game-flow availability update, delivered and processed while the action still waits.
        driver.Host().Deliver("OnJsonApiEvent_mox-gameflow_v1_availability",
                              Json(R"({"uri": "/mox-gameflow/v1/availability", "eventType": "Update",
                                       "data": {"state": "InGameFlow"}})"));
        driver.Host().RunUntilIdle();
        // Called on the host directly rather than through the driver, so no further loop run
        // follows inside the task; the result is kept for the check below.
        Host::PluginCall dismiss;
        dismiss.method = "POST";
        dismiss.path = "/mox-end-of-game/v1/state/dismiss-stats";
        dismissed = driver.Host().Call(dismiss);
    });
    PlayGame();

    EXPECT_TRUE(Ok(dismissed)) << dismissed.error;
    EXPECT_THAT(
        driver.Traces(),
        ElementsAre("Exiting state 'BeforeEndOfGame'", "Entering state 'AfterEndOfGame'",
                    "Entering state 'WaitingForStats'", "Exiting state 'WaitingForStats'",
                    "Entering state 'StatsReady'",
                    // NEW_GAME_FLOW, then the dismiss (now in BeforeEndOfGame)
                    "Exiting state 'StatsReady'", "Exiting state 'AfterEndOfGame'", "Resetting end of game.",
                    "Entering state 'BeforeEndOfGame'", "Exiting state 'BeforeEndOfGame'"));
    // The block is created once, and deleted by the reset that the availability update brings
    // about.
    EXPECT_THAT(driver.Published(),
                ElementsAre(std::string("Create ") + kStatsBlock, std::string("Delete ") + kStatsBlock));
    // The dismiss, handled in BeforeEndOfGame, still posts STATS_DISMISSED, as it does before any
    // game.
    EXPECT_THAT(driver.Posted(kGameflowEvent),
                ElementsAre("\"GAMEFLOW_EVENT.STATS_RECEIVED\"", "\"GAMEFLOW_EVENT.STATS_DISMISSED\""));
}

TEST_F(EndOfGamePluginTest, SpectatedGameFetchesItsStatistics) {
    // Built from the session's observer address and port, the login data's platform id and game id
    // 1234.
    const std::string url =
        "http://127.0.0.1:8088/observer-mode/rest/consumer/endOfGameStats/PLAT1/1234/token";
    // Each '.' of the platform id takes three bytes in the address, which then no longer fits.
    const std::string longPlatform(1400, '.');
    struct Case {
        const char* name;
        std::uint32_t status;
        std::string body;
        const char* finalState;
        std::vector<std::string> logs;
        std::string platformId = "PLAT1";
    };
    // Statuses 200 through 299 count as served, and 199 and 300 bracket that range. A 200 body
    // that is not JSON, or that is JSON but not statistics, is first logged as not convertible and
    // then as missing.
    const std::vector<Case> cases = {
        {"served", 200, kSmallStats, "StatsReady", {"Received end-of-game stats."}},
        {"served with the last success status",
         299,
         kSmallStats,
         "StatsReady",
         {"Received end-of-game stats."}},
        {"missing", 404, "", "BeforeEndOfGame", {"No stats available at url " + url}},
        {"the status before the successes",
         199,
         kSmallStats,
         "BeforeEndOfGame",
         {"No stats available at url " + url}},
        {"the status after them", 300, kSmallStats, "BeforeEndOfGame", {"No stats available at url " + url}},
        {"not JSON",
         200,
         "<html>",
         "BeforeEndOfGame",
         {"Couldn't convert eog spectator stats: <html>", "No stats available at url " + url}},
        {"not statistics",
         200,
         R"({"gameId": "soon"})",
         "BeforeEndOfGame",
         {"Couldn't convert eog spectator stats: {\"gameId\": \"soon\"}", "No stats available at url "}},
        {"an address too long to send whole",
         200,
         kSmallStats,
         "BeforeEndOfGame",
         {"No stats available at url "
          "http://127.0.0.1:8088/observer-mode/rest/consumer/endOfGameStats/%2E%2E"},
         longPlatform},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh driver for each case, outside the fixture: it has no login session and no
        // champion summary, only the peers set below, and its host's faults are not checked.
        EndOfGameDriver spectator;
        spectator.SetPeer("/mox-login/v1/login-data-packet", R"({"platformId": ")" + c.platformId + "\"}");
        spectator.SetExternalReply(c.status, c.body);
        // Present from the start, so the case can show that a spectated game leaves it out of the
        // block.
        spectator.SetPeer("/mox-champ-select/v1/team-boost", kTeamBoost);
        spectator.Start();
        // A spectate update after start marks this client as a spectator, unlike a spectate value
        // present at start.
        spectator.Update("/mox-gameflow/v1/spectate", "true");
        spectator.Update(kSession, Session(true));
        spectator.Update(kSession, Session(false));  // no LCDS message: the client stopping ends the game

        const auto externals = spectator.Records(BoundaryKind::kExternal);
        // The overlong address is never requested, yet the missing-statistics line still names its
        // start.
        if (c.platformId == longPlatform) {
            EXPECT_TRUE(externals.empty());
        } else {
            // Exactly one request, to the expected URL, with these two headers in this order.
            ASSERT_EQ(externals.size(), 1u);
            EXPECT_EQ(externals[0]->url, url);
            EXPECT_EQ(externals[0]->headers,
                      (Host::TextPairs{{"user-agent", "ZarnClient/18.0.0 (mox-end-of-game)"},
                                       {"Accept", "application/json"}}));
        }
        // The last state entered, found the way CurrentState finds it, but on this driver.
        std::string state = "?";
        for (const std::string& trace : spectator.Traces())
            if (trace.rfind("Entering state '", 0) == 0) state = trace.substr(16, trace.size() - 17);
        EXPECT_EQ(state, c.finalState);
        // A spectator has no team boost of the game.
        if (state == "StatsReady") {
            EXPECT_EQ(spectator.LastPublished(kStatsBlock).Field("teamBoost").Kind(),
                      Binding::BindingKind::Empty);
        }
        // The expected lines, in this order, among the plugin's.
        const std::vector<std::string> logs = spectator.Logs();
        // An ordered search: each expected text must occur in a line after the one that matched
        // the text before it, and other lines may come between.
        auto from = logs.begin();
        for (const std::string& expected : c.logs) {
            from = std::find_if(from, logs.end(), [&](const std::string& line) {
                return line.find(expected) != std::string::npos;
            });
            EXPECT_NE(from, logs.end()) << expected;
            // Stops at the first miss, so the iterator is never advanced past the end.
            if (from == logs.end()) break;
            ++from;
        }
    }
}

TEST_F(EndOfGamePluginTest, ReportingAPlayerOncePerGame) {
    Start();
    PlayGame();
    // Each report names game 1234 and a summoner; only the reported id varies.
    const auto report = [&](std::uint64_t id) {
        return driver.Call("POST", "/mox-end-of-game/v2/player-complaints",
                           R"({"gameId": 1234, "reportedSummonerId": )" + std::to_string(id) +
                               R"(, "offenses": "SPAM", "comment": "x"})");
    };
    // Reported out of order; the list comes back sorted, so 30, 10, 20 gives [10,20,30].
    for (const std::uint64_t id : {30u, 10u, 20u}) EXPECT_TRUE(Ok(report(id)));
    EXPECT_EQ(ToJson(driver.LastPublished(kReported)), "[10,20,30]");
    EXPECT_EQ(ToJson(driver.Call("GET", kReported).value), "[10,20,30]");
    const auto complaint = [](std::uint64_t id) {
        return R"({"comment":"x","gameId":1234,"offenses":"SPAM","reportedSummonerId":)" +
               std::to_string(id) + "}";
    };
    // Each accepted report's body is posted again, in the order the reports were made.
    EXPECT_THAT(driver.Posted(kReportedNote), ElementsAre(complaint(30), complaint(10), complaint(20)));
    ASSERT_FALSE(driver.Login().Requests().empty());
    // The first report goes through the login peer's service proxy as report.reportPlayer, with
    // reportedSummonerId renamed offenderSummonerId and comment renamed comments.
    const Host::LoginPeer::ProxyRequest& first = driver.Login().Requests().front();
    EXPECT_EQ(first.service + "." + first.method, "report.reportPlayer");
    EXPECT_EQ(
        Mismatch(Json(first.payload),
                 Json(R"({"offenderSummonerId": 30, "gameId": 1234, "offenses": "SPAM", "comments": "x"})"),
                 true),
        "");

    // A second report of 20 in the same game is refused with 403 before anything is sent to the
    // service.
    const std::size_t sent = driver.Login().Requests().size();
    const Host::CallResult twice = report(20);
    EXPECT_EQ(twice.status, 403u);
    EXPECT_EQ(twice.error, "Account was already reported.");
    EXPECT_EQ(driver.Login().Requests().size(), sent);

    // Once the service fails, the endpoint answers 500 with a message that joins the id and the
    // service's text.
    driver.Login().SetReply("report.reportPlayer", {"FAILED", "", "Account not found", false});
    const Host::CallResult failed = report(50);
    EXPECT_EQ(failed.status, 500u);
    EXPECT_EQ(failed.error, "Failed to report account 50: Account not found");
    // A failed report is neither noted nor listed.
    EXPECT_EQ(driver.Posted(kReportedNote).size(), 3u);
    EXPECT_EQ(ToJson(driver.LastPublished(kReported)), "[10,20,30]");
    // Back on the default reply, the same report succeeds and returns the complaint as sent.
    driver.Login().SetReply("report.reportPlayer", {});
    const Host::CallResult again = report(50);
    EXPECT_TRUE(Ok(again));
    EXPECT_EQ(ToJson(again.value),
              R"({"comment":"x","gameId":1234,"offenses":"SPAM","reportedSummonerId":50})");
    EXPECT_EQ(driver.Posted(kReportedNote).back(), complaint(50));
    EXPECT_EQ(ToJson(driver.LastPublished(kReported)), "[10,20,30,50]");

    // Dismissing ends the game's reports: the list is published empty, and 20 may be reported
    // again.
    driver.Call("POST", "/mox-end-of-game/v1/state/dismiss-stats");
    EXPECT_EQ(ToJson(driver.LastPublished(kReported)), "[]");
    EXPECT_EQ(ToJson(driver.Call("GET", kReported).value), "[]");
    EXPECT_TRUE(Ok(report(20)));
}

TEST_F(EndOfGamePluginTest, MasteryNotificationsArePublishedAndAcknowledged) {
    // Three queued messages come in the login data. The first is a mastery message whose
    // championId is the largest 64-bit unsigned value. The second is of another type, and the
    // third is a mastery message whose parameter is not JSON.
    driver.SetPeer("/mox-login/v1/login-data-packet", R"({"platformId": "PLAT1", "simpleMessages": [
        {"accountId": 4200, "msgId": "m1", "type": "championMastery",
         "params": ["{\"championId\": 18446744073709551615, \"championLevel\": 5, \"playerGrade\": \"A\"}"]},
        {"accountId": 4200, "msgId": "skip", "type": "other", "params": ["{}"]},
        {"accountId": 4200, "msgId": "m2", "type": "championMastery", "params": ["not json"]}]})");
    driver.Start();
    // A Create for the first mastery message, then a Delete and a Create as the second takes its
    // place; the message of another type publishes nothing.
    EXPECT_THAT(driver.Published(),
                ElementsAre(std::string("Create ") + kMastery, std::string("Delete ") + kMastery,
                            std::string("Create ") + kMastery));
    const auto& acks = driver.Login().Invocations();
    // Two invocations on the login peer; the second acknowledges m2.
    ASSERT_EQ(acks.size(), 2u);
    EXPECT_EQ(acks[0].destination, "clientFacadeService");
    EXPECT_EQ(acks[0].operation, "callPersistenceMessaging");
    EXPECT_NE(ToJson(acks[1].args).find(R"("command":"ack")"), std::string::npos);
    EXPECT_NE(ToJson(acks[1].args).find(R"("msgId":"m2")"), std::string::npos);

    const std::vector<std::string> logs = driver.Logs();
    const auto logged = [&](std::string_view text) {
        return std::any_of(logs.begin(), logs.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    // The champion id is logged in full, so the value is not narrowed on the way.
    EXPECT_TRUE(logged("Received 'championMastery' message for champion 18446744073709551615."));
    EXPECT_TRUE(logged("Acknowledged championMastery notification 'm2'"));

    // The second payload is not JSON: every field but the id reads as zero or empty.
    const Host::CallResult held = driver.Call("GET", kMastery);
    EXPECT_TRUE(Ok(held));
    // m2 is the message held; its level reads 0 and its levelUpList is an empty list.
    EXPECT_EQ(held.value.Field("id").GetString(), "m2");
    EXPECT_EQ(held.value.Field("level").GetSigned(), 0);
    EXPECT_EQ(ToJson(held.value.Field("levelUpList")), "[]");
}

// Messages of another type are left alone. Every member of a mastery payload lands in its own field;
// the acknowledgement names the message.
TEST_F(EndOfGamePluginTest, AMasteryUpdateIsPublishedWhole) {
    Start();
    driver.Lcds("com.zarngames.platform.messaging.persistence.SimpleDialogMessage",
                R"({"accountId": 4200, "msgId": "m6", "type": "other", "params": ["{}"]})");
    EXPECT_TRUE(driver.Published().empty());
    EXPECT_TRUE(driver.Login().Invocations().empty());
    BindingProperty message;
    message.WriteField("accountId").SetUnsigned(4200);
    message.WriteField("msgId").SetString("m7");
    message.WriteField("type").SetString("championMastery");
    // The parameter is a JSON text inside the message, with every mastery member set to a distinct
    // value so that a misplaced field would show.
    message.WriteField("params").WriteElement(0).SetString(R"({"gameId": 1234, "playerId": 42,
        "championId": 22, "championLevelUp": true, "championLevel": 6, "playerGrade": "S-",
        "championPointsBeforeGame": 21000, "championPointsGained": 1300,
        "championPointsGainedIndividualContribution": 1100, "bonusChampionPointsGained": 200,
        "championPointsSinceLastLevelBeforeGame": 9400, "championPointsUntilNextLevelBeforeGame": 300,
        "championPointsUntilNextLevelAfterGame": 8700, "score": 3,
        "levelUpList": [{"playerId": 42, "championId": 22, "championLevel": 6}],
        "memberGrades": [{"playerId": 43, "championId": 1, "grade": "A"}]})");
    // Written out with ToJson because Lcds takes a JSON text.
    driver.Lcds("com.zarngames.platform.messaging.persistence.SimpleDialogMessage", ToJson(message));

    // Member names are mapped: championLevelUp to hasLeveledUp, championLevel to level,
    // playerGrade to grade, and each championPoints name to the matching points name; the two
    // lists are kept as given.
    const BindingProperty expected = Json(R"({"id": "m7", "gameId": 1234, "playerId": 42, "championId": 22,
        "hasLeveledUp": true, "level": 6, "grade": "S-", "pointsBeforeGame": 21000, "pointsGained": 1300,
        "pointsGainedIndividualContribution": 1100, "bonusPointsGained": 200,
        "pointsSinceLastLevelBeforeGame": 9400, "pointsUntilNextLevelBeforeGame": 300,
        "pointsUntilNextLevelAfterGame": 8700, "score": 3,
        "levelUpList": [{"playerId": 42, "championId": 22, "championLevel": 6}],
        "memberGrades": [{"playerId": 43, "championId": 1, "grade": "A"}]})");
    EXPECT_EQ(Mismatch(driver.LastPublished(kMastery), expected, true), "");
    EXPECT_EQ(Mismatch(driver.Call("GET", kMastery).value, expected, true), "");
    ASSERT_EQ(driver.Login().Invocations().size(), 1u);
    const Host::LoginPeer::Invocation& ack = driver.Login().Invocations()[0];
    EXPECT_EQ(ack.destination, "clientFacadeService");
    EXPECT_EQ(ack.operation, "callPersistenceMessaging");
    // The acknowledgement is a one-element array holding a response object for account 4200 and
    // message m7, with command ack.
    EXPECT_EQ(Mismatch(ack.args, Json(R"([{"__class":
        "com.zarngames.platform.messaging.persistence.SimpleDialogMessageResponse",
        "accountId": 4200, "msgId": "m7", "command": "ack"}])"),
                       true),
              "");
}

// The two lists of a mastery payload are converted apart: one that fails keeps what was converted of
// it (a default element where an element failed, and after it) and leaves the other list whole.
TEST_F(EndOfGamePluginTest, MasteryListsAreConvertedApart) {
    struct Row {
        const char* name;
        const char* lists;
        const char* levelUpList;
        const char* memberGrades;
    };
    // The same memberGrades list in every row, so a failure in levelUpList can be seen to leave it
    // whole.
    constexpr const char* kGrades = R"("memberGrades": [{"playerId": 43, "championId": 22, "grade": "S"}])";
    // In the third row the second element fails because its playerId is a list; that element and
    // the valid one after it, playerId 44, both come out as all-zero defaults.
    const std::vector<Row> rows = {
        {"both lists convert", R"("levelUpList": [{"playerId": 42, "championId": 1, "championLevel": 6}], )",
         R"([{"championId":1,"championLevel":6,"playerId":42}])",
         R"([{"championId":22,"grade":"S","playerId":43}])"},
        {"a null levelUpList", R"("levelUpList": null, )", "[]",
         R"([{"championId":22,"grade":"S","playerId":43}])"},
        {"a bad element of levelUpList",
         R"("levelUpList": [{"playerId": 42, "championId": 1, "championLevel": 6}, {"playerId": [1]},
                            {"playerId": 44}], )",
         R"([{"championId":1,"championLevel":6,"playerId":42},)"
         R"({"championId":0,"championLevel":0,"playerId":0},{"championId":0,"championLevel":0,"playerId":0}])",
         R"([{"championId":22,"grade":"S","playerId":43}])"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh driver for each row, so each row's message is the only mastery message it holds.
        EndOfGameDriver mastery;
        mastery.Start();
        BindingProperty message;
        message.WriteField("accountId").SetUnsigned(4200);
        message.WriteField("msgId").SetString("m1");
        message.WriteField("type").SetString("championMastery");
        // The params text is the row's lists followed by kGrades, inside braces.
        message.WriteField("params").WriteElement(0).SetString(std::string("{") + row.lists + kGrades + "}");
        mastery.Lcds("com.zarngames.platform.messaging.persistence.SimpleDialogMessage", ToJson(message));
        const BindingProperty published = mastery.LastPublished(kMastery);
        EXPECT_EQ(ToJson(published.Field("levelUpList")), row.levelUpList);
        EXPECT_EQ(ToJson(published.Field("memberGrades")), row.memberGrades);
    }
    // Both lists failing: each keeps what it converted.
    EndOfGameDriver mastery;
    mastery.Start();
    // Here levelUpList is an object, not a list, so it gives []. memberGrades converts its first
    // element, with the missing championId as 0, and turns the bare 7 into a default element.
    mastery.Lcds("com.zarngames.platform.messaging.persistence.SimpleDialogMessage",
                 R"({"accountId": 4200, "msgId": "m2", "type": "championMastery", "params": [
                     "{\"levelUpList\": {\"a\": 1}, \"memberGrades\": [{\"playerId\": 5, \"grade\": \"B\"}, 7]}"]})");
    const BindingProperty published = mastery.LastPublished(kMastery);
    EXPECT_EQ(ToJson(published.Field("levelUpList")), "[]");
    EXPECT_EQ(ToJson(published.Field("memberGrades")),
              R"([{"championId":0,"grade":"B","playerId":5},{"championId":0,"grade":"","playerId":0}])");
}

// Each kind of experience adds up over the messages of a game; a level-up stays once seen, and the
// experience before it is the last total below the new level. The next game starts where this one ended.
TEST_F(EndOfGamePluginTest, ExperienceMessagesAddUp) {
    Start();
    // Each call delivers an experience message as a Create of the peer resource, with the payload
    // as a JSON text.
    const auto xp = [&](std::string_view payload) {
        BindingProperty message;
        message.WriteField("timestamp").SetSigned(1);
        message.WriteField("payload").SetString(payload);
        driver.Update(kXp, ToJson(message), "Create");
    };
    // Sent before the game is played, yet it still counts toward this game's sums.
    xp(R"({"xp": {"BASE": 100, "LOYALTY": 7, "TIME_BOOST": 5, "GLOBAL_BOOST": 11}, "level": {"initialLevel": 30,
           "finalLevel": 30, "progress": {"initialXp": 100, "finalXp": 200, "initialLevelBoundary": 2000,
           "finalLevelBoundary": 2000}}})");
    PlayGame();
    // This message crosses from level 30 to 31, so its initialXp 200 and initialLevelBoundary 2000
    // become the pre-level-up figures.
    xp(R"({"xp": {"BASE": 50, "LOYALTY": 2, "PER_WIN": 3, "MISSIONS": 13}, "level": {"initialLevel": 30,
           "finalLevel": 31, "progress": {"initialXp": 200, "finalXp": 40, "initialLevelBoundary": 2000,
           "finalLevelBoundary": 2100}}})");
    xp(R"({"xp": {"BASE": 1}, "level": {"initialLevel": 31, "finalLevel": 31, "progress": {"initialXp": 40,
           "finalXp": 60, "initialLevelBoundary": 2100, "finalLevelBoundary": 2100}}})");
    xp("not json");  // ignored without a word
    driver.Update(kXp, R"({"timestamp": 2, "payload": "{\"xp\": {\"BASE\": 1000}}"})");  // only Creates count

    // Sums over the three counted messages: base 100 + 50 + 1 = 151, loyalty 7 + 2 = 9, time boost
    // 5 plus per-win 3 = 8, global boost 11 and missions 13. experienceEarned is 151 + 9 + 8 + 11
    // + 13 = 192, and the totals come from the last message: 60 of 2100 at level 31.
    EXPECT_EQ(Mismatch(driver.LastPublished(kStatsBlock), SmallStatsBlock(R"({"experienceEarned": 192,
        "boostXpEarned": 8, "loyaltyBoostXpEarned": 9, "globalBoostXpEarned": 11, "missionsXpEarned": 13,
        "experienceTotal": 60, "nextLevelXp": 2100, "currentLevel": 31, "leveledUp": true,
        "preLevelUpExperienceTotal": 200, "preLevelUpNextLevelXp": 2000})"),
                       true),
              "");

    // The next game has no experience message, so it starts and ends at the level 31 and 60
    // experience the last one ended with.
    driver.Call("POST", "/mox-end-of-game/v1/state/dismiss-stats");
    PlayGame();
    EXPECT_EQ(Mismatch(driver.LastPublished(kStatsBlock),
                       SmallStatsBlock(R"({"previousLevel": 31, "currentLevel": 31, "previousXpTotal": 60,
                                           "experienceTotal": 60, "nextLevelXp": 2100})"),
                       true),
              "");
}

TEST_F(EndOfGamePluginTest, RerollPointsUpdateThePublishedBlock) {
    Start();
    PlayGame();
    // The reroll data arrives through the login peer outside the driver's stimulus methods, so the
    // loop is run by hand.
    driver.Login().SendAsync(
        "teambuilder-draft", "gameloopPlayerInfoV1",
        R"({"rerollDataBag": {"pointsGainedLastGame": 30, "totalPoints": 250, "rerollCount": 1,
                                 "pointsUntilNextReroll": 50}})");
    driver.Host().RunUntilIdle();
    // pointsGainedLastGame 30 becomes pointChangeFromGameplay; members the message lacks read as
    // 0.
    EXPECT_EQ(Mismatch(driver.LastPublished(kStatsBlock), SmallStatsBlock(R"({"rerollData": {
        "pointChangeFromChampionsOwned": 0, "pointChangeFromGameplay": 30, "pointsUntilNextReroll": 50,
        "pointsUsed": 0, "previousPoints": 0, "rerollCount": 1, "totalPoints": 250}})"),
                       true),
              "");
}

// Statistics can be read while the game client still runs, so their changes are published from the
// intake on: Updates before the Create, and an Update for a change made while the StatsReady action
// waits for the host after its Create.
TEST_F(EndOfGamePluginTest, ChangesOfHeldStatisticsArePublishedBeforeAndAfterTheyAreShown) {
    Start();
    driver.Update(kSession, Session(true));
    driver.Lcds(kGameClass, R"({"id": 1234, "gameState": "TERMINATED"})");
    driver.Lcds(kStatsClass, kSmallStats);
    // The statistics are held while the client runs, so this change and the experience below are
    // each published as an Update before any Create.
    driver.Login().SendAsync("teambuilder-draft", "gameloopPlayerInfoV1",
                             R"({"rerollDataBag": {"totalPoints": 250}})");
    driver.Host().RunUntilIdle();
    EXPECT_EQ(driver.LastPublished(kStatsBlock).Field("rerollData").Field("totalPoints").GetSigned(), 250);
    driver.Update(kXp, R"({"timestamp": 1, "payload": "{\"xp\": {\"BASE\": 100}}"})", "Create");
    EXPECT_EQ(driver.LastPublished(kStatsBlock).Field("experienceEarned").GetSigned(), 100);
    EXPECT_EQ(CurrentState(), "WaitingForStats");

    // Runs during the STATS_RECEIVED post that the StatsReady action makes after its Create,
    // adding 50 base experience while it waits.
    driver.OnNextRequest(kGameflowEvent, [&] {
        driver.Update(kXp, R"({"timestamp": 2, "payload": "{\"xp\": {\"BASE\": 50}}"})", "Create");
    });
    driver.Update(kSession, Session(false));
    // Two Updates while held, the Create when shown, and one Update for the change made inside the
    // post.
    EXPECT_THAT(driver.Published(),
                ElementsAre(std::string("Update ") + kStatsBlock, std::string("Update ") + kStatsBlock,
                            std::string("Create ") + kStatsBlock, std::string("Update ") + kStatsBlock));
    const BindingProperty block = driver.LastPublished(kStatsBlock);
    EXPECT_EQ(block.Field("rerollData").Field("totalPoints").GetSigned(), 250);
    // The 100 from before the stop plus the 50 added during the post.
    EXPECT_EQ(block.Field("experienceEarned").GetSigned(), 150);
    EXPECT_EQ(driver.Call("GET", kStatsBlock).value, block);

    // Statistics announced by Updates alone are also announced gone.
    driver.Call("POST", "/mox-end-of-game/v1/state/dismiss-stats");
    driver.Update(kSession, Session(true));
    driver.Lcds(kGameClass, R"({"id": 1234, "gameState": "TERMINATED"})");
    driver.Lcds(kStatsClass, kSmallStats);
    // Published as an Update, so this game's block is never Created.
    driver.Update(kXp, R"({"timestamp": 3, "payload": "{\"xp\": {\"BASE\": 10}}"})", "Create");
    driver.ClearTranscript();
    // Logout still announces the block gone.
    driver.Delete(kLoginSession);
    EXPECT_THAT(driver.Published(), ElementsAre(std::string("Delete ") + kStatsBlock));
}

TEST_F(EndOfGamePluginTest, TheFixtureMatchKeepsNoMemoryAcrossGames) {
    const std::string stats = ReadFixture("lcds_end_of_game_stats.json");
    Start();
    // The memory in use after the second game is the baseline; the first game is not compared.
    std::uint64_t level = 0;
    for (int game = 0; game < 4; ++game) {
        PlayGame(stats);
        EXPECT_TRUE(Ok(driver.Call("GET", kStatsBlock)));
        driver.Call("POST", "/mox-end-of-game/v2/player-complaints",
                    R"({"gameId": 1, "reportedSummonerId": 9, "offenses": "SPAM", "comment": ""})");
        driver.Call("POST", "/mox-end-of-game/v1/state/dismiss-stats");
        const MemoryStats memory = driver.Memory();
        // Allocated minus freed bytes, taken after each game's dismiss.
        const std::uint64_t inUse = memory.bytesAllocated - memory.bytesFreed;
        if (game == 1) level = inUse;
        if (game > 1) {
            // Games two and three must end with exactly the same bytes in use, including the
            // report made in each game.
            EXPECT_EQ(inUse, level) << "game " << game;
        }
    }
}

TEST_F(EndOfGamePluginTest, DescribesItsRoutesAndTypes) {
    driver.Start();
    std::vector<std::string> functions;
    // Names of the functions the plugin registered with the host; those of its five endpoints must
    // be among them.
    for (const ApiFunctionRecord* function : driver.Host().Functions()) functions.push_back(function->name);
    EXPECT_THAT(functions, ::testing::IsSupersetOf(
                               {"GetMoxEndOfGameV1ReportedPlayers", "PostMoxEndOfGameV2PlayerComplaints",
                                "GetMoxEndOfGameV1EogStatsBlock", "PostMoxEndOfGameV1StateDismissStats",
                                "GetMoxEndOfGameV1ChampionMasteryUpdates"}));
    std::vector<std::string> types;
    const ApiDescription* api = driver.Host().Api();
    // Type names from the API description the plugin gives the host; typeCount bounds the types
    // array.
    for (std::uint32_t i = 0; i < api->typeCount; ++i) types.push_back(api->types[i].name);
    EXPECT_THAT(types,
                ::testing::IsSupersetOf({"MoxEndOfGameEndOfGameStats", "MoxEndOfGameChampionMasteryUpdate",
                                         "MoxEndOfGameLoginSessionStates", "EndOfGameLcdsEndOfGameStats",
                                         "EogLcdsGameDTO"}));
}

}  // namespace
}  // namespace Zarn::Client::EndOfGame::Testing
