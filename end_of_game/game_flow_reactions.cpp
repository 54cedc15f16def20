// What the plugin learns from the rest of the client: the login, the game flow, champion select, the
// messaging service and the reroll points, each kept current in the plugin's members; and the
// champion summary, loaded once at start.
#include <cstdint>
#include <string>
#include <vector>

#include "encodings/json_reader.h"
#include "end_of_game/ascii_lower_case.h"
#include "end_of_game/end_of_game_plugin.h"
#include "end_of_game/experience_merge.h"
#include "logging/logger.h"

namespace Zarn::Client::EndOfGame {
namespace {

// Class names under which each message type is subscribed.
constexpr std::string_view kEndOfGameStatsClass = "com.zarngames.platform.statistics.EndOfGameStats";
constexpr std::string_view kGameClass = "com.zarngames.platform.game.GameDTO";
constexpr std::string_view kDialogMessageClass =
    "com.zarngames.platform.messaging.persistence.SimpleDialogMessage";
// In the login data, only simple messages of this type are passed on as mastery notifications.
constexpr std::string_view kChampionMasteryType = "championMastery";

// Handlers using this test ignore Delete and any other event type.
bool IsCreateOrUpdate(PluginResourceEventType type) {
    return type == PluginResourceEventType::Create || type == PluginResourceEventType::Update;
}

}  // namespace

// Each source is wired to one Receive method. Server messages are matched by class name, client
// resources by path, and the reroll data by service and method name of the service proxy.
void EndOfGamePlugin::Subscribe() {
    SubscribeLcds<Lcds::EndOfGameStats>(
        kEndOfGameStatsClass, [this](const Lcds::EndOfGameStats& stats) { ReceiveStatistics(stats); });
    SubscribeLcds<Lcds::GameDTO>(kGameClass, [this](const Lcds::GameDTO& game) { ReceiveGameState(game); });
    SubscribeLcds<Lcds::SimpleDialogMessage>(
        kDialogMessageClass,
        [this](const Lcds::SimpleDialogMessage& message) { ReceiveMasteryNotification(message); });
    ObserveResource<Api::LoginSession>("/mox-login/v1/session",
                                       [this](const auto& event) { ReceiveLoginSession(event); });
    ObserveResource<Api::LoginDataPacket>("/mox-login/v1/login-data-packet",
                                          [this](const auto& event) { ReceiveLoginData(event); });
    ObserveResource<Api::GameflowAvailability>("/mox-gameflow/v1/availability",
                                               [this](const auto& event) { ReceiveAvailability(event); });
    ObserveResource<Api::GameflowSession>("/mox-gameflow/v1/session",
                                          [this](const auto& event) { ReceiveGameflowSession(event); });
    ObserveResource<bool>("/mox-gameflow/v1/spectate", [this](const auto& event) { ReceiveSpectate(event); });
    ObserveResource<Api::TeamBoost>("/mox-champ-select/v1/team-boost",
                                    [this](const auto& event) { ReceiveTeamBoost(event); });
    RegisterAsyncServiceProxyHandler(
        "teambuilder-draft", "gameloopPlayerInfoV1",
        [this](const PluginServiceProxyResponse& message) { ReceiveRerollPoints(message); });
    ObserveResource<Api::ZMSMessage>("/zarn-messaging-service/v1/message/summoner/v1/xp",
                                     [this](const auto& event) { ReceiveExperience(event); });
}

// Maps each champion's lowercased alias to its id. FixUpChampions looks up players by lowercased
// skin name in this map.
void EndOfGamePlugin::LoadChampionSummary() {
    const auto summary = RequestValue<std::vector<Api::GameDataChampionSummary>>(
        kApiMethodGet, "/mox-game-data/assets/v1/champion-summary.json");
    if (summary.Failed()) {
        Logging::Log(2, Logging::kGroupDbg, "Error requesting champion summary data: %s",
                     summary.Error().message.c_str());
        // On failure the map stays empty, and every later player lookup logs "No champion found".
        return;
    }
    for (const Api::GameDataChampionSummary& champion : summary.Value()) {
        // Empty aliases are skipped. When two aliases are equal after lowercasing, the later
        // champion wins.
        if (!champion.alias.empty()) championIdsByAlias_[AsciiLowerCase(champion.alias)] = champion.id;
    }
}

void EndOfGamePlugin::ReceiveLoginSession(const Framework::TypedResourceEvent<Api::LoginSession>& event) {
    // A deleted session means logout: the summoner id is cleared and the logout event is raised.
    if (event.eventType == PluginResourceEventType::Delete) {
        loggedIn_ = false;
        summonerId_ = 0;
        RaiseEvent(kEventLogout);
        return;
    }
    if (!IsCreateOrUpdate(event.eventType)) return;
    const Api::LoginSession& session = event.data;
    // The session counts as logged in only when it has succeeded and both ids are non-zero.
    const bool loggedIn = session.state == Api::LoginSessionStates::SUCCEEDED && session.summonerId != 0 &&
                          session.accountId != 0;
    // The summoner id is taken only on the step into logged in. Later updates while still logged
    // in keep the first id.
    if (loggedIn && !loggedIn_) summonerId_ = session.summonerId;
    loggedIn_ = loggedIn;
}

void EndOfGamePlugin::ReceiveLoginData(const Framework::TypedResourceEvent<Api::LoginDataPacket>& event) {
    if (!IsCreateOrUpdate(event.eventType)) return;
    const Api::LoginDataPacket& packet = event.data;
    const Api::LoginSummonerLevelAndPoints& level = packet.allSummonerData.summonerLevelAndPoints;
    // These values are the baseline that ReceiveStatistics falls back on when no experience
    // message has arrived.
    previousLevel_ = level.summonerLevel;
    previousExperienceTotal_ = level.expPoints;
    previousNextLevelExperience_ = level.expToNextLevel;
    platformId_ = packet.platformId;
    for (const Api::SimpleMessage& message : packet.simpleMessages) {
        if (message.type != kChampionMasteryType) continue;
        // Mastery messages delivered in the login data go through the same handler as live ones.
        ReceiveMasteryNotification(
            Lcds::SimpleDialogMessage{message.accountId, message.msgId, message.type, message.params});
    }
}

void EndOfGamePlugin::ReceiveAvailability(
    const Framework::TypedResourceEvent<Api::GameflowAvailability>& event) {
    // Only an update to "InGameFlow" starts a new game flow; creation and other states are
    // ignored.
    if (event.eventType == PluginResourceEventType::Update && event.data.state == "InGameFlow")
        RaiseEvent(kEventNewGameFlow);
}

void EndOfGamePlugin::ReceiveGameflowSession(
    const Framework::TypedResourceEvent<Api::GameflowSession>& event) {
    if (event.eventType != PluginResourceEventType::Update) return;
    const bool wasRunning = gameClientRunning_;
    const Api::GameflowClient& client = event.data.gameClient;
    // Observer address, port, running flag and game id are stored on every update, even without a
    // change, so FetchSpectatorStatistics uses the latest values.
    observerServerAddress_ = client.observerServerIp;
    observerServerPort_ = client.observerServerPort;
    gameClientRunning_ = client.running;
    gameId_ = event.data.gameData.gameId;
    // The steps below run only when the running flag changes.
    if (wasRunning == client.running) return;

    Logging::Log(3, Logging::kGroupDbg, "Game client is now %s", client.running ? "running" : "not running");
    if (client.running) {
        // A starting client marks a game in progress. ReceiveGameState ignores terminations unless
        // this is set.
        inGame_ = true;
    } else if (spectating_ && inGame_) {
        // A spectated game that stops is treated as terminated: a TERMINATED game is made up, and
        // ReceiveGameState uses it to fetch the spectator statistics.
        Lcds::GameDTO game;
        game.id = gameId_;
        game.gameState = "TERMINATED";
        ReceiveGameState(game);
    } else if (statistics_) {
        // When the statistics came while the client ran, they are reported ready now.
        // ReceiveStatistics covers the opposite order.
        RaiseEvent(kEventStatsReady);
    }
}

void EndOfGamePlugin::ReceiveSpectate(const Framework::TypedResourceEvent<bool>& event) {
    if (event.eventType == PluginResourceEventType::Update) spectating_ = event.data;
}

void EndOfGamePlugin::ReceiveTeamBoost(const Framework::TypedResourceEvent<Api::TeamBoost>& event) {
    if (IsCreateOrUpdate(event.eventType)) teamBoost_ = event.data;
}

void EndOfGamePlugin::ReceiveRerollPoints(const PluginServiceProxyResponse& message) {
    const Binding::BindingResult parsed = Encodings::ReadJson(message.payload);
    // A payload that fails to parse or bind is dropped, and the previous reroll points stay.
    if (parsed.Failed()) return;
    Api::GameloopPlayerInfoV1 info;
    Binding::BindingResult converted;
    Binding::Assign(Registry(), parsed.Value(), info, "<value>", converted);
    if (converted.Failed()) return;
    const Api::RerollDataBagForClientV1& bag = info.rerollDataBag;
    // The counters are stored as signed 32-bit values.
    rerollPoints_.pointChangeFromGameplay = static_cast<std::int32_t>(bag.pointsGainedLastGame);
    rerollPoints_.pointsUntilNextReroll = static_cast<std::int32_t>(bag.pointsUntilNextReroll);
    rerollPoints_.rerollCount = bag.rerollCount;
    rerollPoints_.totalPoints = static_cast<std::int32_t>(bag.totalPoints);
    // Without statistics the points wait in rerollPoints_, and ReceiveStatistics copies them in.
    if (!statistics_) return;
    statistics_->rerollData = rerollPoints_;
    PublishStatisticsUpdate();
}

void EndOfGamePlugin::ReceiveExperience(const Framework::TypedResourceEvent<Api::ZMSMessage>& event) {
    // Only newly created messages count, so an update of a message already seen is not added
    // twice.
    if (event.eventType != PluginResourceEventType::Create) return;
    const Binding::BindingResult parsed = Encodings::ReadJson(event.data.payload);
    if (parsed.Failed()) return;
    Logging::Log(3, Logging::kGroupDbg, "Received end-of-game experience points message.");
    const Api::ExperienceProgress next = Api::ReadExperienceProgress(parsed.Value());
    if (experienceProgress_) {
        // Each later message is added to the first one. AccumulateExperience does the adding.
        AccumulateExperience(*experienceProgress_, next);
    } else {
        experienceProgress_ = std::make_unique<Api::ExperienceProgress>(next);
    }
    // The progress is merged into the statistics only once they exist; ReceiveStatistics merges it
    // otherwise.
    if (!statistics_) return;
    MergeExperience(*experienceProgress_, *statistics_);
    PublishStatisticsUpdate();
}

// Both callers check statistics_ before this call, since it is dereferenced here.
void EndOfGamePlugin::PublishStatisticsUpdate() {
    // Also before StatsReady: the block can be read while the game client still runs, so its
    // readers are told of every change, not only of those after it is shown.
    PublishResource(PluginResourceEventType::Update, kStatsBlockAddress, *statistics_);
}

}  // namespace Zarn::Client::EndOfGame
