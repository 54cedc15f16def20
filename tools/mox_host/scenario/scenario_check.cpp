/*
 * Checks a parsed scenario before it runs, collecting every problem instead of stopping at the
 * first. CheckScenario builds a Checker over the SourceMap, lets Scenario walk the top-level
 * sections and then each step, and returns the problems sorted by where they sit in the file. Each
 * check names the place it looks at with a pointer built by SourceMap::Child, such as
 * /steps/0/call, and the map turns that pointer into a position. Messages are worded for a person;
 * for an unknown key they suggest the nearest allowed name found by NearestName. ParseVersion and
 * DecodeHex do the text checks for host.version and bodyHex.
 */
#include "tools/mox_host/scenario/scenario_check.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "encodings/json_writer.h"

namespace Zarn::MoxHost {

using Binding::BindingKind;
using Binding::BindingProperty;
using Encodings::SourceMap;
using Encodings::SourcePosition;

namespace {

// The only keys allowed at the top of a scenario; any other key is reported, with a suggestion
// when one is close enough.
constexpr std::string_view kTopKeys[] = {"name",         "host",      "peers", "responses",
                                         "serviceProxy", "spectator", "steps"};
// Compared exactly, so "create" in lower case is rejected.
constexpr std::string_view kEventTypes[] = {"Create", "Update", "Delete"};

bool IsNumber(const BindingProperty& value) {
    return value.Kind() == BindingKind::Signed || value.Kind() == BindingKind::Unsigned ||
           value.Kind() == BindingKind::Float;
}

// Empty values and containers are not scalars, so a missing or list-valued name or query argument
// is reported.
bool IsScalar(const BindingProperty& value) {
    return IsNumber(value) || value.Kind() == BindingKind::String || value.Kind() == BindingKind::Bool;
}

// How a value is named in a message: texts and numbers as written, containers by their kind.
std::string Describe(const BindingProperty& value) {
    // Scalars are shown as JSON, so a text appears in quotes and a number as written, while
    // containers are named by their kind.
    switch (value.Kind()) {
        case BindingKind::Empty:
            return "nothing";
        case BindingKind::Collection:
            return "a list";
        case BindingKind::Structure:
            return "a mapping";
        default:
            return Encodings::WriteJson(value);
    }
}

using Names = std::vector<std::string_view>;

// Joins names with a comma and a space, so {"a","b"} gives "a, b" and no names give an empty text.
std::string Join(const Names& names) {
    std::string text;
    for (std::string_view name : names) {
        if (!text.empty()) text += ", ";
        text += name;
    }
    return text;
}

// Caps both the length difference NearestName will consider at all and the distance it allows for
// names longer than eight letters.
constexpr std::size_t kMostEditsOfATypo = 3;

// Edits between two names, case aside: letters added, dropped, changed, or two neighbours swapped.
std::size_t Distance(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    // d[i][j] holds the edits between the first i letters of a and the first j of b, so the table
    // has (|a|+1) times (|b|+1) cells and the answer sits in the last one.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    // Turning a prefix into an empty name takes as many deletions as the prefix has letters, which
    // seeds the first column and row.
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            // Two swapped neighbours count as one edit instead of two, so "stpes" against "steps"
            // gives 1.
            if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

// Gathers problems in problems_ as the walk finds them. Each section's check stops only its own
// section at the first blocking problem, so later sections are still checked and a single run
// reports them all.
class Checker {
public:
    explicit Checker(const SourceMap& map) : map_(map) {}

    // Callable only on an rvalue, because it moves problems_ out and leaves the checker empty.
    std::vector<ScenarioProblem> Problems() && {
        // Fields come sorted by name; a person reads the file from the top.
        std::stable_sort(problems_.begin(), problems_.end(), [](const auto& a, const auto& b) {
            const auto key = [](const SourcePosition& at) {
                // Problems without a known position sort after all known ones through SIZE_MAX,
                // and the stable sort keeps walk order among equal positions.
                return std::pair(at.Known() ? at.line : SIZE_MAX, at.column);
            };
            return key(a.at) < key(b.at);
        });
        return std::move(problems_);
    }

    void Scenario(const BindingProperty& scenario) {
        // An empty or non-mapping scenario gives one problem at the root pointer and no further
        // checks.
        if (scenario.Kind() == BindingKind::Empty) {
            Value({}, "", "the scenario is empty; it is a mapping with 'steps' (see scenarios/README.md)");
            return;
        }
        if (scenario.Kind() != BindingKind::Structure) {
            Value({}, "", "the scenario is a mapping with 'steps' and more, not " + Describe(scenario));
            return;
        }
        // The empty where leaves these messages without a prefix.
        Keys(scenario, "", {}, Names(std::begin(kTopKeys), std::end(kTopKeys)), "at the top of the scenario");
        if (scenario.HasField("name") && !IsScalar(scenario.Field("name")))
            Value({}, "/name", "'name' is a title, not " + Describe(scenario.Field("name")));
        Host(scenario);
        Peers(scenario);
        Responses(scenario);
        ServiceProxyReplies(scenario);
        Spectator(scenario);
        Steps(scenario);
    }

private:
    void Add(SourcePosition at, std::string_view where, const std::string& text) {
        // A non-empty where becomes a prefix, for example "step 3 (call): 'method' is written in
        // capitals ...".
        problems_.push_back({at, where.empty() ? text : std::string(where) + ": " + text});
    }
    // A problem with the value at `pointer`, or with its key.
    void Value(std::string_view where, const std::string& pointer, const std::string& text) {
        Add(map_.ValueAt(pointer), where, text);
    }
    void Key(std::string_view where, const std::string& pointer, const std::string& text) {
        Add(map_.KeyAt(pointer), where, text);
    }

    // Reports each field not in names at the position of its key. The message suggests the nearest
    // allowed name when one is close, and otherwise lists all of them. For example, "stpes" at the
    // top gives "unknown key 'stpes' at the top of the scenario; did you mean 'steps'?".
    void Keys(const BindingProperty& value, const std::string& pointer, std::string_view where,
              const Names& names, std::string_view in = {}) {
        for (const auto& field : value.Fields()) {
            if (std::find(names.begin(), names.end(), field.Name()) != names.end()) continue;
            std::string text = "unknown key '" + std::string(field.Name()) + "'";
            if (!in.empty()) text += " " + std::string(in);
            const std::string_view nearest = NearestName(field.Name(), names);
            if (!nearest.empty()) {
                text += "; did you mean '" + std::string(nearest) + "'?";
            } else {
                text += "; the keys there are " + Join(names);
            }
            Key(where, SourceMap::Child(pointer, field.Name()), text);
        }
    }

    // Whether the value is a mapping; a problem when not.
    bool Mapping(const BindingProperty& value, const std::string& pointer, std::string_view where,
                 std::string_view what, std::string_view example) {
        // The return value tells callers whether they may look inside; on false the problem has
        // already been added.
        if (value.Kind() == BindingKind::Structure) return true;
        Value(
            where, pointer,
            "'" + std::string(what) + "' is a mapping, " + std::string(example) + ", not " + Describe(value));
        return false;
    }

    // Optional fields of `parent` that must be texts.
    void Texts(const BindingProperty& parent, const std::string& pointer, std::string_view where,
               const Names& names) {
        // Absent names are fine; only a present value of another kind is reported.
        for (std::string_view name : names) {
            if (!parent.HasField(name)) continue;
            const BindingProperty& value = parent.Field(name);
            if (value.Kind() != BindingKind::String)
                Value(where, SourceMap::Child(pointer, name),
                      "'" + std::string(name) + "' is a text, not " + Describe(value));
        }
    }

    // A text beginning with '/', as addresses and paths are.
    void Address(const BindingProperty& value, const std::string& pointer, std::string_view where,
                 std::string_view what) {
        // An empty text, a text without a leading '/' and any non-text all fail.
        if (value.Kind() == BindingKind::String && value.GetString().starts_with('/')) return;
        Value(where, pointer,
              "'" + std::string(what) + "' needs an address beginning with '/', not " + Describe(value));
    }

    void Status(const BindingProperty& parent, const std::string& pointer, std::string_view where) {
        if (!parent.HasField("status")) return;
        const BindingProperty& status = parent.Field("status");
        // Only the Unsigned kind within 100 to 599 passes, so a Signed or Float value is rejected
        // even when in range; an absent status is fine.
        if (status.Kind() == BindingKind::Unsigned && status.GetUnsigned() >= 100 &&
            status.GetUnsigned() <= 599)
            return;
        Value(where, SourceMap::Child(pointer, "status"),
              "'status' is an HTTP status, a whole number from 100 to 599, not " + Describe(status));
    }

    void Host(const BindingProperty& scenario) {
        if (!scenario.HasField("host")) return;
        const BindingProperty& host = scenario.Field("host");
        if (!Mapping(host, "/host", {}, "host", "{ version: \"18.2.0\" }")) return;
        Keys(host, "/host", {}, Names{"version"}, "in \'host\'");
        if (!host.HasField("version")) return;
        const BindingProperty& version = host.Field("version");
        // Only a text is parsed, so a version given as a number is rejected whatever its value.
        if (version.Kind() != BindingKind::String || !ParseVersion(version.GetString()))
            Value({}, "/host/version",
                  "'host.version' is \"major.minor.patch\" in quotes, such as \"18.2.0\", not " +
                      Describe(version));
    }

    void Peers(const BindingProperty& scenario) {
        if (!scenario.HasField("peers")) return;
        const BindingProperty& peers = scenario.Field("peers");
        if (!Mapping(peers, "/peers", {}, "peers", "resources by address")) return;
        // Only the addresses are checked; the resources under them are not looked at here.
        for (const auto& field : peers.Fields()) {
            if (!field.Name().starts_with('/'))
                Key({}, SourceMap::Child("/peers", field.Name()),
                    "the peer address '" + std::string(field.Name()) + "' does not begin with '/'");
        }
    }

    void Responses(const BindingProperty& scenario) {
        if (!scenario.HasField("responses")) return;
        const BindingProperty& responses = scenario.Field("responses");
        if (responses.Kind() != BindingKind::Collection) {
            Value({}, "/responses",
                  "'responses' is a list of { match: { method, path }, respond: { status, error, body } }, "
                  "not " +
                      Describe(responses));
            return;
        }
        for (std::size_t i = 0; i < responses.Size(); ++i) {
            const std::string pointer = SourceMap::Child("/responses", i);
            // Responses are numbered from 1 in messages, while pointers use the zero-based index.
            const std::string where = "response " + std::to_string(i + 1);
            const BindingProperty& rule = responses.Element(i);
            if (!Mapping(rule, pointer, where, "a response",
                         "{ match: { method, path }, respond: { status, error, body } }"))
                continue;
            Keys(rule, pointer, where, Names{"match", "respond"});
            // Without both parts, one problem is raised at the rule itself and the rest of that
            // rule is skipped.
            if (!rule.HasField("match") || !rule.HasField("respond")) {
                Value(where, pointer, "a response needs 'match' and 'respond'");
                continue;
            }
            const std::string match = SourceMap::Child(pointer, "match");
            if (Mapping(rule.Field("match"), match, where, "match", "{ method, path }")) {
                Keys(rule.Field("match"), match, where, Names{"method", "path"}, "in \'match\'");
                Texts(rule.Field("match"), match, where, {"method", "path"});
            }
            const std::string respond = SourceMap::Child(pointer, "respond");
            if (Mapping(rule.Field("respond"), respond, where, "respond", "{ status, error, body }")) {
                Keys(rule.Field("respond"), respond, where, Names{"status", "error", "body"},
                     "in \'respond\'");
                Status(rule.Field("respond"), respond, where);
                Texts(rule.Field("respond"), respond, where, {"error"});
            }
        }
    }

    void ServiceProxyReplies(const BindingProperty& scenario) {
        if (!scenario.HasField("serviceProxy")) return;
        const BindingProperty& replies = scenario.Field("serviceProxy");
        if (!Mapping(replies, "/serviceProxy", {}, "serviceProxy", "replies by \"service.method\"")) return;
        for (const auto& field : replies.Fields()) {
            const std::string pointer = SourceMap::Child("/serviceProxy", field.Name());
            const std::string where = "serviceProxy '" + std::string(field.Name()) + "'";
            // A name without a dot is reported, but the reply's value is still checked.
            if (field.Name().find('.') == std::string_view::npos)
                Key({}, pointer,
                    "the service-proxy reply '" + std::string(field.Name()) +
                        "' is not named \"service.method\"");
            if (!Mapping(field.Value(), pointer, where, "a reply", "{ status, payload, error, withheld }"))
                continue;
            Keys(field.Value(), pointer, where, Names{"status", "payload", "error", "withheld"});
            Texts(field.Value(), pointer, where, {"status", "payload", "error"});
            // 'withheld' must be a Bool; status, payload and error must be texts.
            if (field.Value().HasField("withheld") &&
                field.Value().Field("withheld").Kind() != BindingKind::Bool)
                Value(where, SourceMap::Child(pointer, "withheld"),
                      "'withheld' is true or false, not " + Describe(field.Value().Field("withheld")));
        }
    }

    void Spectator(const BindingProperty& scenario) {
        if (!scenario.HasField("spectator")) return;
        const BindingProperty& games = scenario.Field("spectator");
        if (!Mapping(games, "/spectator", {}, "spectator", "{ \"PLATFORM/GAME\": { status, body } }")) return;
        for (const auto& field : games.Fields()) {
            const std::string pointer = SourceMap::Child("/spectator", field.Name());
            const std::string where = "spectator '" + std::string(field.Name()) + "'";
            // A name without '/' is reported, but the game's value is still checked.
            if (field.Name().find('/') == std::string_view::npos)
                Key({}, pointer,
                    "the spectator game '" + std::string(field.Name()) + "' is not named \"PLATFORM/GAME\"");
            if (!Mapping(field.Value(), pointer, where, "a game", "{ status, body }")) continue;
            Keys(field.Value(), pointer, where, Names{"status", "body"});
            Status(field.Value(), pointer, where);
        }
    }

    void Steps(const BindingProperty& scenario) {
        if (!scenario.HasField("steps")) return;
        const BindingProperty& steps = scenario.Field("steps");
        // An Empty 'steps' is accepted without a problem.
        if (steps.Kind() == BindingKind::Empty) return;
        if (steps.Kind() != BindingKind::Collection) {
            Value({}, "/steps", "'steps' is a list of steps (\"- update: ...\"), not " + Describe(steps));
            return;
        }
        for (std::size_t i = 0; i < steps.Size(); ++i)
            Step(steps.Element(i), SourceMap::Child("/steps", i), i);
    }

    void Step(const BindingProperty& step, const std::string& pointer, std::size_t index) {
        std::string where = "step " + std::to_string(index + 1);
        if (step.Kind() != BindingKind::Structure) {
            Value(where, pointer, "a step is a mapping such as { advance: 1 }, not " + Describe(step));
            return;
        }
        std::vector<std::string_view> operations;
        // Only fields named in kStepOperations count as operations; other keys are left to Keys or
        // NoOperation.
        for (const auto& field : step.Fields()) {
            if (std::find(std::begin(kStepOperations), std::end(kStepOperations), field.Name()) !=
                std::end(kStepOperations)) {
                operations.push_back(field.Name());
            }
        }
        if (operations.empty()) {
            NoOperation(step, pointer, where);
            return;
        }
        // Two or more operations give one problem naming the first two in field order, and the
        // step gets no further checks.
        if (operations.size() > 1) {
            Value(where, pointer,
                  "one operation a step, not " + std::to_string(operations.size()) + " (" +
                      std::string(operations[0]) + " and " + std::string(operations[1]) + ")");
            return;
        }
        const std::string_view op = operations.front();
        where += " (" + std::string(op) + ")";
        // Besides its operation, a step may carry only data (update, create), body (lcds) or
        // expect (call). For example, data next to call is reported as an unknown key.
        std::vector<std::string_view> allowed{op};
        if (op == "update" || op == "create") allowed.push_back("data");
        if (op == "lcds") allowed.push_back("body");
        if (op == "call") allowed.push_back("expect");
        Keys(step, pointer, where, allowed);
        Operation(op, step, pointer, where);
    }

    void NoOperation(const BindingProperty& step, const std::string& pointer, const std::string& where) {
        const Names names(std::begin(kStepOperations), std::end(kStepOperations));
        const std::string all = Join(names);
        // Skips the companion keys and reports only the first other field, with a suggestion when
        // one is close. If every field is a companion, or there are none, the step gets the single
        // "no operation" problem.
        for (const auto& field : step.Fields()) {
            if (field.Name() == "data" || field.Name() == "body" || field.Name() == "expect") continue;
            const std::string_view nearest = NearestName(field.Name(), names);
            Key(where, SourceMap::Child(pointer, field.Name()),
                "unknown operation '" + std::string(field.Name()) + "'" +
                    (nearest.empty() ? "; a step is one of " + all
                                     : "; did you mean '" + std::string(nearest) + "'?"));
            return;
        }
        Value(where, pointer, "no operation; a step is one of " + all);
    }

    void Operation(std::string_view op, const BindingProperty& step, const std::string& pointer,
                   const std::string& where) {
        // op came from this step's own fields, so the field is present.
        const BindingProperty& value = step.Field(op);
        const std::string at = SourceMap::Child(pointer, op);
        if (op == "update" || op == "create" || op == "delete") {
            Address(value, at, where, op);
            // delete takes no data; update and create without data are reported at the step, not
            // at the operation.
            if (op != "delete" && !step.HasField("data"))
                Value(where, pointer, "'" + std::string(op) + "' needs 'data', the resource's new value");
        } else if (op == "lcds") {
            if (value.Kind() != BindingKind::String || value.GetString().empty())
                Value(where, at, "'lcds' needs the message's class name, not " + Describe(value));
        } else if (op == "serviceProxy") {
            if (!Mapping(value, at, where, "serviceProxy", "{ serviceName, methodName, payload }")) return;
            const Names keys{"event", "serviceName", "methodName", "payload", "uuid", "status", "error"};
            Keys(value, at, where, keys, "in \'serviceProxy\'");
            Texts(value, at, where, keys);
        } else if (op == "call") {
            Call(step, pointer, where);
        } else if (op == "expectEvent") {
            if (!Mapping(value, at, where, "expectEvent", "{ uri, eventType, data }")) return;
            // Events other than resource events (given by name) have payloads of any shape.
            if (!value.HasField("name"))
                Keys(value, at, where, Names{"name", "uri", "eventType", "data"}, "in \'expectEvent\'");
            Texts(value, at, where, {"name", "uri"});
            if (value.HasField("eventType")) {
                const BindingProperty& type = value.Field("eventType");
                if (type.Kind() != BindingKind::String ||
                    std::find(std::begin(kEventTypes), std::end(kEventTypes), type.GetString()) ==
                        std::end(kEventTypes))
                    Value(where, SourceMap::Child(at, "eventType"),
                          "'eventType' is Create, Update or Delete, not " + Describe(type));
            }
        } else if (op == "expectRequest") {
            if (!Mapping(value, at, where, "expectRequest", "{ method, path, contains, body }")) return;
            Keys(value, at, where, Names{"method", "path", "contains", "status", "body"},
                 "in \'expectRequest\'");
            Texts(value, at, where, {"method", "path", "contains"});
            Status(value, at, where);
        } else if (op == "expectLog") {
            // A non-empty text passes at once; an empty text falls through and is reported by the
            // next check as not a structure.
            if (value.Kind() == BindingKind::String && !value.GetString().empty()) return;
            if (value.Kind() != BindingKind::Structure) {
                Value(where, at, "'expectLog' needs the text a log line contains, not " + Describe(value));
                return;
            }
            Keys(value, at, where, Names{"text", "level"}, "in \'expectLog\'");
            // Requires 'text' to be a String kind.
            if (value.Field("text").Kind() != BindingKind::String)
                Value(where, at, "'expectLog' needs a 'text'");
            if (value.HasField("level") && value.Field("level").Kind() != BindingKind::Unsigned)
                Value(where, SourceMap::Child(at, "level"),
                      "'level' is a whole number, not " + Describe(value.Field("level")));
        } else if (op == "advance") {
            // Non-numbers map to -1 so the range test fails. A NaN also fails, because every
            // comparison with it is false. For example, 1.5 passes and a Signed -2 is rejected.
            const double seconds =
                value.Kind() == BindingKind::Float      ? value.GetFloat()
                : value.Kind() == BindingKind::Unsigned ? static_cast<double>(value.GetUnsigned())
                : value.Kind() == BindingKind::Signed   ? static_cast<double>(value.GetSigned())
                                                        : -1;
            if (!IsNumber(value) || !(seconds >= 0 && seconds <= kMaxAdvanceSeconds))
                Value(where, at, "'advance' needs seconds, a number from 0 to 86400, not " + Describe(value));
        } else if (op == "shutdown") {
            // Only an Empty value or an empty mapping passes, so shutdown: 0 or shutdown: [] is
            // reported.
            if (value.Kind() != BindingKind::Empty &&
                !(value.Kind() == BindingKind::Structure && value.Size() == 0))
                Value(where, at, "'shutdown' takes nothing: write shutdown: {}, not " + Describe(value));
        }
    }

    void Call(const BindingProperty& step, const std::string& pointer, const std::string& where) {
        const BindingProperty& call = step.Field("call");
        const std::string at = SourceMap::Child(pointer, "call");
        // When 'call' is not a mapping its inner checks are skipped, but 'expect' below is still
        // checked.
        if (Mapping(call, at, where, "call", "{ method, path, body }")) {
            Keys(call, at, where,
                 Names{"method", "path", "body", "bodyText", "bodyHex", "contentType", "params", "query"},
                 "in \'call\'");
            // Address runs whether or not 'path' is present, so only a text starting with '/'
            // passes.
            Address(call.Field("path"), SourceMap::Child(at, "path"), where, "path");
            Texts(call, at, where, {"method", "bodyText", "bodyHex", "contentType"});
            const BindingProperty& method = call.Field("method");
            // A method must be non-empty and all ASCII capitals, so "get" and "Get" fail; a method
            // that is not a text is left to Texts.
            if (method.Kind() == BindingKind::String &&
                (method.GetString().empty() ||
                 !std::all_of(method.GetString().begin(), method.GetString().end(),
                              [](char c) { return c >= 'A' && c <= 'Z'; })))
                Value(where, SourceMap::Child(at, "method"),
                      "'method' is written in capitals, such as GET or POST, not " + Describe(method));
            // Each bool adds 0 or 1, so giving body and bodyHex together gives 2 and one problem.
            const int bodies = call.HasField("body") + call.HasField("bodyText") + call.HasField("bodyHex");
            if (bodies > 1)
                Value(where, at, "one of 'body', 'bodyText' and 'bodyHex', not " + std::to_string(bodies));
            if ((call.HasField("bodyText") || call.HasField("bodyHex")) && !call.HasField("contentType"))
                Value(where, at, "'bodyText' and 'bodyHex' need a 'contentType', such as application/x-yaml");
            // The decoded bytes are thrown away; only whether DecodeHex succeeds matters here.
            if (call.Field("bodyHex").Kind() == BindingKind::String &&
                !DecodeHex(call.Field("bodyHex").GetString()))
                Value(where, SourceMap::Child(at, "bodyHex"),
                      "'bodyHex' is not an even run of hexadecimal digits");
            // Only params' kind is checked; its values may be anything.
            if (call.HasField("params"))
                Mapping(call.Field("params"), SourceMap::Child(at, "params"), where, "params",
                        "values by name");
            if (call.HasField("query") && Mapping(call.Field("query"), SourceMap::Child(at, "query"), where,
                                                  "query", "texts by name")) {
                for (const auto& field : call.Field("query").Fields()) {
                    if (!IsScalar(field.Value()))
                        Value(where, SourceMap::Child(SourceMap::Child(at, "query"), field.Name()),
                              "a query argument is a text or a number, not " + Describe(field.Value()));
                }
            }
        }
        if (!step.HasField("expect")) return;
        const std::string expectAt = SourceMap::Child(pointer, "expect");
        const BindingProperty& expect = step.Field("expect");
        if (!Mapping(expect, expectAt, where, "expect", "{ status, result, error }")) return;
        Keys(expect, expectAt, where, Names{"status", "result", "error"}, "in \'expect\'");
        Status(expect, expectAt, where);
        Texts(expect, expectAt, where, {"error"});
    }

    const SourceMap& map_;
    std::vector<ScenarioProblem> problems_;
};

}  // namespace

// An empty result means no problems were found.
std::vector<ScenarioProblem> CheckScenario(const BindingProperty& scenario, const SourceMap& map) {
    Checker checker(map);
    checker.Scenario(scenario);
    return std::move(checker).Problems();
}

// Accepts exactly three dot-separated decimal parts, each fitting std::uint32_t, with nothing
// before, between or after them. "18.2.0" gives 18, 2 and 0. "18.2" fails for the missing third
// part, and "18.2.0-x" fails on the trailing text.
std::optional<PluginApiVersion> ParseVersion(std::string_view text) {
    PluginApiVersion version{0, 0, 0};
    std::uint32_t* parts[] = {&version.major, &version.minor, &version.patch};
    const char* at = text.data();
    const char* end = text.data() + text.size();
    for (std::size_t i = 0; i < 3; ++i) {
        // from_chars accepts no sign, spaces or plus, and a part too large for the type returns an
        // error, so all of these give nullopt.
        auto [next, error] = std::from_chars(at, end, *parts[i]);
        if (error != std::errc()) return std::nullopt;
        at = next;
        if (i < 2) {
            if (at == end || *at != '.') return std::nullopt;
            ++at;
        }
    }
    if (at != end) return std::nullopt;
    return version;
}

// Spaces, newlines and tabs are dropped anywhere, even between the two digits of one byte, so "0a
// 1B" gives two bytes. An odd digit count gives nullopt, and empty input gives an empty byte
// string.
std::optional<std::string> DecodeHex(std::string_view hex) {
    std::string bytes;
    std::string digits;
    for (char c : hex)
        if (c != ' ' && c != '\n' && c != '\t') digits.push_back(c);
    if (digits.size() % 2 != 0) return std::nullopt;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        unsigned value = 0;
        auto [next, error] = std::from_chars(digits.data() + i, digits.data() + i + 2, value, 16);
        // Checking next as well as the error catches a pair whose second character is not a hex
        // digit, such as "ag", which from_chars would read as one digit.
        if (error != std::errc() || next != digits.data() + i + 2) return std::nullopt;
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

// Returns the candidate with the fewest edits, keeping the earlier one on ties, or an empty view
// when even the best is too far; no candidates also give an empty view.
std::string_view NearestName(std::string_view name, const std::vector<std::string_view>& candidates) {
    std::string_view nearest;
    std::size_t best = SIZE_MAX;
    for (std::string_view candidate : candidates) {
        // Lengths that differ by more than any allowed distance cannot match; skipping them also
        // keeps a long key from the file from costing its length times each name's.
        const std::size_t longer = std::max(name.size(), candidate.size());
        if (longer - std::min(name.size(), candidate.size()) > kMostEditsOfATypo) continue;
        const std::size_t distance = Distance(name, candidate);
        if (distance < best) {
            best = distance;
            nearest = candidate;
        }
    }
    // A typo changes a few letters: one in a short name, two in a longer one, three in a long one.
    const std::size_t allowed = nearest.size() <= 4 ? 1 : nearest.size() <= 8 ? 2 : kMostEditsOfATypo;
    return best <= allowed ? nearest : std::string_view();
}

}  // namespace Zarn::MoxHost
