/*
 * Renders transcript objects as a readable account, then a scoreboard at the end. Add switches on
 * each object's "kind" and writes a line for it. It also keeps the data of the last non-Delete
 * publication on the end-of-game statistics address. Finish lays those statistics out team by
 * team, with column widths measured over every player. Text from peers, the plugin or the scenario
 * goes through TerminalSafe, and widths are measured by DisplayWidth so that wide characters keep
 * columns aligned. Paint adds SGR escape codes only when colour was asked for.
 */
#include "tools/mox_host/report/account.h"

#include <cstdint>
#include <cwchar>

#include "encodings/json_writer.h"
#include "host/plugin_call.h"

namespace Zarn::MoxHost {

using Binding::BindingKind;
using Binding::BindingProperty;

namespace {

// Only publications on this address feed the scoreboard.
constexpr const char* kStatsBlock = "/mox-end-of-game/v1/eog-stats-block";

// The server's statistics shown for each player, with their column titles. The names are the
// server's data, not ours: this is the one place that knows them.
struct ShownStatistic {
    const char* name;
    const char* title;
};
constexpr ShownStatistic kShownStatistics[] = {
    {"KILLS", "K"}, {"DEATHS", "D"}, {"ASSISTS", "A"}, {"GOLD_EARNED", "GOLD"}};

// Each player row shows this many item columns, filled from elements 0..6 of "items".
constexpr std::size_t kItemSlots = 7;
// Request bodies longer than this many bytes are cut to that length, plus "...". The count is
// taken after escaping.
constexpr std::size_t kLongestShownValue = 300;

// SGR parameters that Paint places between "\033[" and "m".
const char* kBold = "1";
const char* kDim = "2";
const char* kGreen = "32";
const char* kRed = "31";
const char* kYellow = "33";
const char* kCyan = "36";

}  // namespace

// Bytes below 0x20, the byte 0x7F, and the two-byte UTF-8 form of U+0080..U+009F all become \xHH;
// everything else, other UTF-8 included, passes through. For example, ESC (0x1B) becomes "\x1b".
std::string TerminalSafe(std::string_view text) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        // C1 controls are U+0080..U+009F, encoded C2 80..C2 9F.
        const bool c1 = byte == 0xC2 && at + 1 < text.size() &&
                        static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[at + 1]) <= 0x9F;
        if (byte >= 0x20 && byte != 0x7F && !c1) {
            shown.push_back(text[at]);
            continue;
        }
        // For a C1 character the index moves onto the second byte, so the 0xC2 lead is dropped and
        // only the low byte is shown: C2 85 becomes "\x85".
        const unsigned char code = c1 ? static_cast<unsigned char>(text[++at]) : byte;
        shown += "\\x";
        shown.push_back(kDigits[code >> 4]);
        shown.push_back(kDigits[code & 15]);
    }
    return shown;
}

namespace {

std::string Clip(std::string text) {
    if (text.size() > kLongestShownValue) text = text.substr(0, kLongestShownValue) + "...";
    return text;
}

// Width is counted in terminal columns, not bytes, and text already wider than the width is never
// cut. For example, "José" (5 bytes, 4 columns) padded to 6 gets two spaces.
std::string Padded(const std::string& text, std::size_t width, bool right = false) {
    const std::size_t used = DisplayWidth(text);
    const std::string pad(used < width ? width - used : 0, ' ');
    return right ? pad + text : text + pad;
}

// An absent value shows "-" and a string is escaped. Anything else is written as JSON, so the
// number 42 shows as "42".
std::string NumberText(const BindingProperty& value) {
    if (value.Kind() == BindingKind::Empty) return "-";
    if (value.Kind() == BindingKind::String) return TerminalSafe(value.GetString());
    return Encodings::WriteJson(value);
}

// Champions match on id. The fallbacks -1 and -2 differ, so a champion without an id never matches
// a missing championId. With no match the result is "?" when championId is absent, and otherwise
// "#" followed by the id, e.g. "#266".
std::string ChampionAlias(const BindingProperty& champions, const BindingProperty& championId) {
    for (const BindingProperty& champion : champions.Elements()) {
        if (champion.Field("id").AsSigned(-1) == championId.AsSigned(-2)) {
            return TerminalSafe(champion.Field("alias").GetString());
        }
    }
    return championId.Kind() == BindingKind::Empty ? "?" : "#" + NumberText(championId);
}

}  // namespace

#ifdef _WIN32
// Windows has no wcwidth, and its wchar_t holds UTF-16 units: the text is decoded as UTF-8 here,
// with East Asian wide characters taking two columns and combining marks none.
std::size_t DisplayWidth(std::string_view text) {
    std::size_t width = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        // Continuation bytes 0x80..0xBF get length 0, because they cannot start a character.
        const std::size_t length = lead < 0x80    ? 1
                                   : lead >= 0xF0 ? 4
                                   : lead >= 0xE0 ? 3
                                   : lead >= 0xC0 ? 2
                                                  : 0;
        // A stray continuation byte, or a sequence running past the end, counts one column and
        // moves on by one byte.
        if (length == 0 || at + length > text.size()) {
            ++width;  // not UTF-8: one column per byte
            ++at;
            continue;
        }
        // The lead byte keeps its low bits (mask 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes), and each
        // following byte adds six bits. For example, E4 B8 AD gives (0x04<<12)|(0x38<<6)|0x2D =
        // 0x4E2D, which falls in 0x2E80..0xA4CF and takes two columns.
        std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t i = 1; i < length; ++i)
            code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
        at += length;
        // Combining diacritical marks (U+0300..U+036F) and U+200B..U+200F take no column.
        if ((code >= 0x0300 && code <= 0x036F) || (code >= 0x200B && code <= 0x200F)) continue;
        const bool wide = (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
                          (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
                          (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
                          (code >= 0xFFE0 && code <= 0xFFE6) || (code >= 0x1F300 && code <= 0x1F64F) ||
                          (code >= 0x20000 && code <= 0x3FFFD);
        width += wide ? 2 : 1;
    }
    return width;
}
#else
std::size_t DisplayWidth(std::string_view text) {
    std::size_t width = 0;
    std::mbstate_t state{};
    const char* at = text.data();
    const char* end = text.data() + text.size();
    while (at < end) {
        wchar_t c = 0;
        // mbrtowc decodes in the LC_CTYPE locale, which main sets to "C.UTF-8".
        const std::size_t used = std::mbrtowc(&c, at, static_cast<std::size_t>(end - at), &state);
        // A null character (result 0) is counted the same way: one column, one byte.
        if (used == 0 || used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2)) {
            // Not valid in the current encoding: one column per byte, start over.
            state = std::mbstate_t{};
            ++width;
            ++at;
            continue;
        }
        const int columns = ::wcwidth(c);
        // A character wcwidth reports as non-printable (-1) still takes one column.
        width += columns < 0 ? 1 : static_cast<std::size_t>(columns);
        at += used;
    }
    return width;
}
#endif

// With colour on, Paint(kRed, "x") gives "\033[31mx\033[0m". The reset after each piece keeps one
// colour from running into the next text.
std::string Account::Paint(const char* code, const std::string& text) const {
    if (!colour_) return text;
    return "\033[" + std::string(code) + "m" + text + "\033[0m";
}

void Account::Add(const BindingProperty& object) {
    const std::string_view kind = object.Field("kind").GetString();
    // A kind not handled below writes nothing.
    if (kind == "load") {
        out_ << Paint(kBold, "loaded " + TerminalSafe(object.Field("name").GetString())) << " "
             << Encodings::WriteJson(object.Field("version")) << ", " << object.Field("functions").Size()
             << " functions";
        if (object.HasField("file")) out_ << ", from " << TerminalSafe(object.Field("file").GetString());
        out_ << "\n";
    } else if (kind == "step") {
        // People count steps from 1; the host's own closing shutdown is no step of the file.
        const std::string label = object.Field("implicit").GetBool()
                                      ? std::string("end")
                                      : "step " + std::to_string(object.Field("index").GetUnsigned() + 1);
        out_ << Paint(kBold, label + "  " + TerminalSafe(object.Field("op").GetString()));
        if (!object.Field("target").GetString().empty())
            out_ << " " << TerminalSafe(object.Field("target").GetString());
        out_ << "\n";
    } else if (kind == "event") {
        const BindingProperty& payload = object.Field("payload");
        // A bare "OnJsonApiEvent" is shown as published and names starting "OnJsonApiEvent_" are
        // left out; any other event name is shown as sent.
        if (object.Field("name").GetString() == "OnJsonApiEvent") {
            out_ << "  " << Paint(kCyan, "published") << " "
                 << TerminalSafe(payload.Field("eventType").GetString()) << " "
                 << TerminalSafe(payload.Field("uri").GetString()) << "\n";
            // A Delete leaves the previous statistics in place, while each later publication
            // replaces them, so Finish shows the last one.
            if (payload.Field("uri").GetString() == kStatsBlock &&
                payload.Field("eventType").GetString() != "Delete") {
                lastStats_ = payload.Field("data");
            }
        } else if (object.Field("name").GetString().rfind("OnJsonApiEvent_", 0) != 0) {
            out_ << "  " << Paint(kCyan, "sent") << " " << TerminalSafe(object.Field("name").GetString())
                 << "\n";
        }
    } else if (kind == "request") {
        std::string line = "  " + Paint(kYellow, "requested") + " " +
                           TerminalSafe(object.Field("method").GetString()) + " " +
                           TerminalSafe(object.Field("path").GetString());
        if (!object.Field("body").GetString().empty())
            line += " " + Clip(TerminalSafe(object.Field("body").GetString()));
        // The status is shown as recorded, whereas "call" lines below show what
        // Host::EffectiveStatus derives from the status together with the error text.
        line += " -> " + std::to_string(object.Field("status").GetUnsigned());
        if (!object.Field("error").GetString().empty())
            line += " " + TerminalSafe(object.Field("error").GetString());
        out_ << line << "\n";
    } else if (kind == "external") {
        out_ << "  " << Paint(kYellow, "fetched") << " " << TerminalSafe(object.Field("method").GetString())
             << " " << TerminalSafe(object.Field("url").GetString()) << " -> "
             << object.Field("status").GetUnsigned() << " " << TerminalSafe(object.Field("error").GetString())
             << "\n";
    } else if (kind == "log") {
        out_ << "  " << Paint(kDim, "log " + TerminalSafe(object.Field("text").GetString())) << "\n";
    } else if (kind == "call") {
        std::string line = "  called " + TerminalSafe(object.Field("method").GetString()) + " " +
                           TerminalSafe(object.Field("path").GetString()) + " -> " +
                           std::to_string(Host::EffectiveStatus(
                               static_cast<std::uint32_t>(object.Field("status").GetUnsigned()),
                               std::string(object.Field("error").GetString())));
        if (!object.Field("error").GetString().empty())
            line += " " + TerminalSafe(object.Field("error").GetString());
        out_ << line << "\n";
    } else if (kind == "expect") {
        if (object.Field("ok").GetBool()) {
            out_ << "  " << Paint(kGreen, "expectation held") << "\n";
        } else {
            out_ << "  "
                 << Paint(kRed, "expectation failed: " + TerminalSafe(object.Field("detail").GetString()))
                 << "\n";
        }
    } else if (kind == "fault") {
        out_ << "  " << Paint(kRed, "FAULT " + TerminalSafe(object.Field("text").GetString())) << "\n";
    } else if (kind == "shutdown") {
        out_ << Paint(kBold, "shut down") << "\n";
    }
}

void Account::Finish(const BindingProperty& champions) {
    // With no published structure there is no scoreboard at all.
    if (lastStats_.Kind() != BindingKind::Structure) return;
    out_ << "\n"
         << Paint(kBold, "End of game " + NumberText(lastStats_.Field("gameId")) + "  " +
                             TerminalSafe(lastStats_.Field("gameMode").GetString()) + " " +
                             TerminalSafe(lastStats_.Field("queueType").GetString()))
         << "\n";
    // Column widths over every player, so both teams line up.
    std::size_t nameWidth = 6, championWidth = 8;
    // The widths start at 6 and 8, the lengths of "PLAYER" and "CHAMPION", so the titles always
    // fit. Names are escaped before measuring, so the widths match what the rows print.
    for (const BindingProperty& team : lastStats_.Field("teams").Elements()) {
        for (const BindingProperty& player : team.Field("players").Elements()) {
            nameWidth =
                std::max(nameWidth, DisplayWidth(TerminalSafe(player.Field("summonerName").GetString())));
            championWidth =
                std::max(championWidth, DisplayWidth(ChampionAlias(champions, player.Field("championId"))));
        }
    }
    // Built once and repeated above each team's rows.
    std::string header =
        "  " + Padded("PLAYER", nameWidth) + "  " + Padded("CHAMPION", championWidth) + "  LVL";
    // Statistic columns are right-aligned to 6 columns, the level to 3 and items to 5.
    for (const ShownStatistic& statistic : kShownStatistics)
        header += "  " + Padded(statistic.title, 6, true);
    header += "  ITEMS";
    for (const BindingProperty& team : lastStats_.Field("teams").Elements()) {
        const bool won = team.Field("isWinningTeam").GetBool();
        // An unnamed team is titled with its id, e.g. "Team 100".
        std::string title = team.Field("name").GetString().empty()
                                ? "Team " + NumberText(team.Field("teamId"))
                                : TerminalSafe(team.Field("name").GetString());
        out_ << "\n" << Paint(won ? kGreen : kBold, title + (won ? "  * WINNER" : "")) << "\n";
        out_ << Paint(kDim, header) << "\n";
        for (const BindingProperty& player : team.Field("players").Elements()) {
            std::string row =
                "  " + Padded(TerminalSafe(player.Field("summonerName").GetString()), nameWidth) + "  " +
                Padded(ChampionAlias(champions, player.Field("championId")), championWidth) + "  " +
                Padded(NumberText(player.Field("level")), 3, true);
            for (const ShownStatistic& statistic : kShownStatistics)
                row += "  " + Padded(NumberText(player.Field("stats").Field(statistic.name)), 6, true);
            // This space plus the leading space of each item gives two spaces before the first
            // item, matching "  ITEMS" in the header.
            row += " ";
            for (std::size_t slot = 0; slot < kItemSlots; ++slot)
                row += " " + Padded(NumberText(player.Field("items").Element(slot)), 5, true);
            out_ << row << "\n";
        }
    }
}

}  // namespace Zarn::MoxHost
