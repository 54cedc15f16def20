// Champion-mastery progress: a dialog message of type "championMastery" (by LCDS or in the login
// data) becomes the published ChampionMasteryUpdate and is acknowledged to the server.
#include <cstdint>
#include <string>

#include "binding/native_conversion.h"
#include "encodings/json_reader.h"
#include "end_of_game/end_of_game_plugin.h"
#include "logging/logger.h"

namespace Zarn::Client::EndOfGame {
namespace {

// The payload's members are read leniently: missing or malformed ones read as 0, false or empty.
Api::ChampionMasteryUpdate ReadMasteryUpdate(const Binding::BindingRegistry& registry,
                                             std::string_view messageId,
                                             const Binding::BindingProperty& payload) {
    // The message's id becomes the update's id and is also the msgId the server gets back in the
    // acknowledgement below.
    Api::ChampionMasteryUpdate update;
    update.id = std::string(messageId);
    update.gameId = payload.Field("gameId").AsUnsigned();
    update.playerId = payload.Field("playerId").AsUnsigned();
    // The 64-bit signed reading is narrowed to the update's 32-bit championId.
    update.championId = static_cast<std::int32_t>(payload.Field("championId").AsSigned());
    update.hasLeveledUp = payload.Field("championLevelUp").AsBool();
    update.level = payload.Field("championLevel").AsSigned();
    update.grade = payload.Field("playerGrade").AsString();
    update.pointsBeforeGame = payload.Field("championPointsBeforeGame").AsSigned();
    update.pointsGained = payload.Field("championPointsGained").AsSigned();
    update.pointsGainedIndividualContribution =
        payload.Field("championPointsGainedIndividualContribution").AsSigned();
    update.bonusPointsGained = payload.Field("bonusChampionPointsGained").AsSigned();
    update.pointsSinceLastLevelBeforeGame =
        payload.Field("championPointsSinceLastLevelBeforeGame").AsSigned();
    update.pointsUntilNextLevelBeforeGame =
        payload.Field("championPointsUntilNextLevelBeforeGame").AsSigned();
    update.pointsUntilNextLevelAfterGame = payload.Field("championPointsUntilNextLevelAfterGame").AsSigned();
    update.score = payload.Field("score").AsSigned();
    // A list that does not convert keeps what was converted of it; each list has its own result, so
    // one list's failure does not stop the other's conversion.
    if (payload.HasField("levelUpList")) {
        // The result is dropped, so a list that converts only partly still leaves the update
        // published with the elements converted so far.
        Binding::BindingResult ignored;
        Binding::Assign(registry, payload.Field("levelUpList"), update.levelUpList, "<value>", ignored);
    }
    if (payload.HasField("memberGrades")) {
        Binding::BindingResult ignored;
        Binding::Assign(registry, payload.Field("memberGrades"), update.memberGrades, "<value>", ignored);
    }
    return update;
}

}  // namespace

void EndOfGamePlugin::ReceiveMasteryNotification(const Lcds::SimpleDialogMessage& message) {
    // Only the first parameter is read; a message without parameters is neither published nor
    // acknowledged.
    if (message.params.empty()) return;
    // The first parameter is parsed even for messages of other types, which return just below
    // without using it.
    Binding::BindingResult parsed = Encodings::ReadJson(message.params.front());
    // A text that fails to parse gives an empty payload, so every field reads its default, and the
    // update is still published and acknowledged.
    const Binding::BindingProperty payload =
        parsed.Succeeded() ? std::move(parsed.Value()) : Binding::BindingProperty();
    if (message.type != "championMastery") return;

    Logging::Log(3, Logging::kGroupDbg, "Received 'championMastery' message for champion %llu.",
                 static_cast<unsigned long long>(payload.Field("championId").AsUnsigned()));
    // An earlier update is removed and its deletion published before the new one is created, so
    // subscribers see a delete followed by a create rather than a change in place.
    if (championMastery_) {
        championMastery_.reset();
        PublishResourceDeleted(kChampionMasteryAddress);
    }
    championMastery_ =
        std::make_unique<Api::ChampionMasteryUpdate>(ReadMasteryUpdate(Registry(), message.msgId, payload));
    // The held object is what gets published; it stays until the next mastery message replaces it.
    PublishResource(PluginResourceEventType::Create, kChampionMasteryAddress, *championMastery_);

    // The acknowledgement echoes the message's account and message ids with the command "ack".
    Lcds::SimpleDialogMessageResponse acknowledgement;
    acknowledgement.accountId = message.accountId;
    acknowledgement.msgId = message.msgId;
    acknowledgement.command = "ack";
    // This call waits for the host and yields to it, so other handlers of the plugin may run
    // meanwhile; the update is already published by then.
    const AwaitResult acknowledged =
        InvokeLcdsAndWait("clientFacadeService", "callPersistenceMessaging", acknowledgement);
    // A failed acknowledgement is only logged; the published update stays in place.
    if (acknowledged.Failed()) {
        Logging::Log(2, Logging::kGroupDbg,
                     "Failed to acknowledge championMastery notification '%s': %d - %s",
                     message.msgId.c_str(), static_cast<int>(acknowledged.Error().status),
                     acknowledged.Error().message.c_str());
    } else {
        Logging::Log(3, Logging::kGroupDbg, "Acknowledged championMastery notification '%s'",
                     message.msgId.c_str());
    }
}

}  // namespace Zarn::Client::EndOfGame
