/*
 * Judges one expectation step against the boundary records collected since a given index.
 * UnmetExpectation wraps the transcript and that index in a Window, whose Of returns pointers to
 * the records of one kind in transcript order. It then passes the window to the check for the
 * operation. Each check returns an empty string at the first record that satisfies the
 * expectation, and otherwise a message saying why none did.
 */
#include "tools/mox_host/scenario/expectations.h"

#include "encodings/json_reader.h"
#include "tools/mox_host/scenario/value_match.h"

namespace Zarn::MoxHost {

using Binding::BindingKind;
using Binding::BindingProperty;
using Host::BoundaryKind;
using Host::BoundaryRecord;

namespace {

// The records of one kind in the transcript from `since` on.
class Window {
public:
    // Holds a reference, so the transcript must outlive the window, and pointers from Of stay
    // valid only while the vector is not changed; a since past the end gives no records.
    Window(const std::vector<BoundaryRecord>& transcript, std::size_t since)
        : transcript_(transcript), since_(since) {}

    // Rescans from since on every call, so a caller that calls it twice gets two separate vectors.
    std::vector<const BoundaryRecord*> Of(BoundaryKind kind) const {
        std::vector<const BoundaryRecord*> found;
        for (std::size_t i = since_; i < transcript_.size(); ++i)
            if (transcript_[i].kind == kind) found.push_back(&transcript_[i]);
        return found;
    }

private:
    const std::vector<BoundaryRecord>& transcript_;
    std::size_t since_;
};

// Every field except "name" goes into payloadExpected and is matched against each event's payload
// with ValueMatches. Without a name, only records named OnJsonApiEvent are candidates. For
// example, { uri: "/a" } is tried against OnJsonApiEvent payloads only.
std::string ExpectEvent(const Window& window, const BindingProperty& expected) {
    const bool named = expected.HasField("name");
    BindingProperty payloadExpected;
    payloadExpected.MakeStructure();
    for (const auto& field : expected.Fields())
        if (field.Name() != "name") payloadExpected.WriteField(field.Name()) = field.Value();
    std::string closest;
    for (const BoundaryRecord* record : window.Of(BoundaryKind::kEvent)) {
        if (named ? record->name != expected.Field("name").GetString() : record->name != "OnJsonApiEvent")
            continue;
        std::string detail;
        if (ValueMatches(payloadExpected, record->payload, detail)) return {};
        // Only the first candidate's mismatch detail is kept for the message; later mismatches are
        // dropped.
        if (closest.empty()) closest = detail;
    }
    return "no such event was published" +
           (closest.empty() ? std::string() : " (first one: " + closest + ")");
}

// Each field that is given narrows the candidates, and absent fields are not checked. The body is
// parsed as JSON only for candidates still left. A body that fails to parse counts as a mismatch,
// not as an error.
std::string ExpectRequest(const Window& window, const BindingProperty& expected) {
    for (const BoundaryRecord* record : window.Of(BoundaryKind::kRequest)) {
        if (expected.HasField("method") && record->method != expected.Field("method").GetString()) continue;
        if (expected.HasField("path") && record->path != expected.Field("path").GetString()) continue;
        if (expected.HasField("contains") &&
            record->body.find(expected.Field("contains").GetString()) == std::string::npos) {
            continue;
        }
        if (expected.HasField("status") && record->status != expected.Field("status").AsUnsigned()) continue;
        if (expected.HasField("body")) {
            Binding::BindingResult body = Encodings::ReadJson(record->body);
            std::string detail;
            if (body.Failed() || !ValueMatches(expected.Field("body"), body.Value(), detail)) continue;
        }
        return {};
    }
    // The count covers every request in the window, not the ones that were filtered out; three
    // requests that all fail give "no matching request among 3 ...".
    return "no matching request among " + std::to_string(window.Of(BoundaryKind::kRequest).size()) +
           " since the previous expectation";
}

std::string ExpectLog(const Window& window, const BindingProperty& expected) {
    // The expectation is either a bare text or a structure with "text". The match is by substring,
    // so an empty text matches any log line that passes the level filter.
    const std::string text(expected.Kind() == BindingKind::String ? expected.GetString()
                                                                  : expected.Field("text").GetString());
    for (const BoundaryRecord* record : window.Of(BoundaryKind::kLog)) {
        if (expected.HasField("level") && record->level != expected.Field("level").AsUnsigned()) continue;
        if (record->text.find(text) != std::string::npos) return {};
    }
    return "no log line contains \"" + text + "\"";
}

}  // namespace

std::string UnmetExpectation(std::string_view op, const BindingProperty& expected,
                             const std::vector<BoundaryRecord>& transcript, std::size_t since) {
    const Window window(transcript, since);
    // Any op other than expectEvent and expectRequest is judged as expectLog, so the caller must
    // pass only the three expectation operations.
    return op == "expectEvent"     ? ExpectEvent(window, expected)
           : op == "expectRequest" ? ExpectRequest(window, expected)
                                   : ExpectLog(window, expected);
}

}  // namespace Zarn::MoxHost
