/*
 * Builds the shared benchmark inputs once. It registers the plugin's API and LCDS types in the
 * registry, reads match.json, decodes it, assigns the LCDS record from the decoded value, reshapes
 * that into the published block and converts the block back to a value. ok ends true only if the
 * text was non-empty and both binding steps succeeded.
 */
#include "match_records.h"

#include <fstream>
#include <sstream>

#include "binding/native_conversion.h"
#include "encodings/json_reader.h"
#include "end_of_game/api/api_registration.h"
#include "end_of_game/lcds/lcds_registration.h"
#include "end_of_game/lcds/lcds_stats_conversion.h"

namespace Zarn::Bench {

namespace EndOfGame = Client::EndOfGame;

MatchRecords::MatchRecords() {
    const EndOfGame::RegistrationContext context{registry, "MoxEndOfGame", {}, {}};
    EndOfGame::RegisterApiTypes(context);
    EndOfGame::RegisterLcdsTypes(context);
    std::ifstream file(std::string(MOX_BENCH_INPUT_DIR) + "/match.json", std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    text = contents.str();
    decoded = Encodings::ReadJson(text).Value();
    Binding::BindingResult result;
    Binding::Assign(registry, decoded, lcds, "<result>", result);
    // An empty file leaves ok false. The later steps still run, and their result is folded in with
    // ok at the end.
    ok = !text.empty() && result.Succeeded();
    EndOfGame::ConvertLcdsEndOfGameStats(stats, lcds);
    Binding::Convert(registry, stats, published, result);
    ok = ok && result.Succeeded();
}

const MatchRecords& SharedMatchRecords() {
    // A function-local static is built on the first call and reused after that, so every benchmark
    // in the program reads and converts the file once.
    static const MatchRecords records;
    return records;
}

}  // namespace Zarn::Bench
