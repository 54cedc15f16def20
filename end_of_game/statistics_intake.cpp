// Statistics intake and game termination: the server's statistics become the plugin's
// EndOfGameStats, completed with what the plugin knows locally; a terminated game moves the machine
// on and, for a spectated game, fetches the statistics from the spectator service.
#include <algorithm>
#include <cstdint>
#include <string>

#include "binding/native_conversion.h"
#include "encodings/json_reader.h"
#include "end_of_game/ascii_lower_case.h"
#include "end_of_game/end_of_game_plugin.h"
#include "end_of_game/experience_merge.h"
#include "end_of_game/lcds/lcds_stats_conversion.h"
#include "end_of_game/observer_stats_address.h"
#include "logging/logger.h"

namespace Zarn::Client::EndOfGame {
namespace {

// Statistics of games carrying this mutator are ignored.
constexpr std::string_view kTutorialMutator = "BasicTutorial";

}  // namespace

void EndOfGamePlugin::ReceiveStatistics(const Lcds::EndOfGameStats& lcdsStats) {
    Logging::Log(3, Logging::kGroupDbg, "Received end-of-game stats.");
    const auto& mutators = lcdsStats.gameMutators;
    if (std::find(mutators.begin(), mutators.end(), kTutorialMutator) != mutators.end()) {
        Logging::Log(3, Logging::kGroupDbg, "Skip end-of-game stats for tutorial game.");
        return;
    }

    // Each call replaces any earlier statistics with a freshly converted set.
    statistics_ = std::make_unique<Api::EndOfGameStats>();
    Api::EndOfGameStats& stats = *statistics_;
    ConvertLcdsEndOfGameStats(stats, lcdsStats);
    stats.summonerId = summonerId_;
    stats.rerollData = rerollPoints_;
    if (experienceProgress_) {
        MergeExperience(*experienceProgress_, stats);
    } else {
        // The stored total keeps only its low 32 bits, read as signed.
        stats.experienceTotal =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(previousExperienceTotal_));
        // The next-level amount is cut to 32 bits and sign-extended. For example, 4294967295
        // becomes -1 and then 2^64 - 1.
        stats.nextLevelXp = static_cast<std::uint64_t>(static_cast<std::int64_t>(
            static_cast<std::int32_t>(static_cast<std::uint32_t>(previousNextLevelExperience_))));
        stats.currentLevel = previousLevel_;
    }
    // A team boost is attached only when the player is not spectating.
    if (teamBoost_ && !spectating_) stats.teamBoost = teamBoost_;
    for (Api::EndOfGameTeam& team : stats.teams) FixUpChampions(team);

    // The ready event is raised here only when the client has already stopped; otherwise
    // ReceiveGameflowSession raises it when the client stops.
    if (!gameClientRunning_ && statistics_) RaiseEvent(kEventStatsReady);
}

void EndOfGamePlugin::FixUpChampions(Api::EndOfGameTeam& team) {
    // statistics_ must be set, as ReceiveStatistics ensures before this call.
    Api::EndOfGameStats& stats = *statistics_;
    for (Api::EndOfGamePlayer& player : team.players) {
        const auto found = championIdsByAlias_.find(AsciiLowerCase(player.skinName));
        if (found == championIdsByAlias_.end()) {
            Logging::Log(2, Logging::kGroupDbg, "No champion found with skin name: %s",
                         player.skinName.c_str());
            continue;
        }
        player.championId = found->second;
        if (player.userId == summonerId_) {
            stats.championId = found->second;
            // The skin id is the champion id times 1000 plus the skin index. For example, champion
            // 103 with skin index 2 gives 103002.
            stats.skinId = static_cast<std::int32_t>(static_cast<std::uint32_t>(found->second) * 1000u +
                                                     static_cast<std::uint32_t>(stats.skinIndex));
            stats.summonerName = player.summonerName;
        }
    }
    // Bans are attached only if ReceiveGameState has filled bannedChampions_ before the statistics
    // were converted.
    const auto bans = bannedChampions_.find(team.teamId);
    if (bans != bannedChampions_.end()) team.championBans = bans->second;
}

void EndOfGamePlugin::ReceiveGameState(const Lcds::GameDTO& game) {
    // Clearing inGame_ below makes any later termination message a no-op until the client runs
    // again.
    if (!inGame_) return;
    if (game.gameState != "TERMINATED" && game.gameState != "TERMINATED_IN_ERROR") return;
    RaiseEvent(kEventGameTerminated);
    inGame_ = false;

    // The bans of the previous game are dropped before this game's bans are grouped by team id.
    bannedChampions_.clear();
    bannedChampions_.rehash(8);
    for (const Lcds::BannedChampion& ban : game.bannedChampions)
        bannedChampions_[ban.teamId].push_back(ban.championId);

    if (!spectating_) return;
    FetchSpectatorStatistics(game.id);
}

// Any failure leads to the log line and DismissStatistics: an invalid address, a failed request, a
// status outside 200 to 299, or JSON that does not parse or bind. Success hands the statistics to
// ReceiveStatistics.
void EndOfGamePlugin::FetchSpectatorStatistics(std::uint64_t gameId) {
    const ObserverStatsAddress address =
        BuildObserverStatsAddress(observerServerAddress_, observerServerPort_, platformId_, gameId);
    if (address.valid) {
        Framework::HttpRequest request;
        request.url = address.url;
        request.headers.emplace_back("Accept", "application/json");
        const auto response = ExternalRequest(request);
        if (response.Succeeded() && response.Value().status >= 200 && response.Value().status <= 299) {
            Lcds::EndOfGameStats lcdsStats;
            Binding::BindingResult read = Encodings::ReadJson(response.Value().body);
            if (read.Succeeded()) {
                Binding::BindingResult converted;
                Binding::Assign(Registry(), read.Value(), lcdsStats, "<value>", converted);
                // The bind result replaces the parse result, so one check below covers both steps.
                read = std::move(converted);
            }
            if (read.Succeeded()) {
                ReceiveStatistics(lcdsStats);
                return;
            }
            Logging::Log(3, Logging::kGroupDbg, "Couldn't convert eog spectator stats: %s",
                         response.Value().body.c_str());
        }
    }
    Logging::Log(0, Logging::kGroupGen, "No stats available at url %s", address.url.c_str());
    DismissStatistics();
}

}  // namespace Zarn::Client::EndOfGame
