/*
 * Builds one transcript entry from a Host::BoundaryRecord. TranscriptObject writes the kind's
 * name, then uses the switch to write only the record fields that this kind uses, so unused fields
 * never appear. TranscriptLine encodes such an object as compact JSON. Texts and numbers are set
 * field by field. Values that are already BindingProperty trees (result, payload, params) are
 * assigned into the object as they are.
 */
#include "tools/mox_host/report/transcript_line.h"

#include "encodings/json_writer.h"

namespace Zarn::MoxHost {

using Binding::BindingProperty;
using Host::BoundaryKind;

namespace {

// Each pair becomes a two-element list rather than a named field. For example, a header Accept:
// text/plain is written as ["Accept","text/plain"].
void SetPairs(BindingProperty& target, const Host::TextPairs& pairs) {
    // The target is made a collection first, so an empty set of pairs is written as an empty list
    // rather than left Empty.
    target.MakeCollection();
    for (const auto& [name, value] : pairs) {
        BindingProperty& pair = target.AppendElement();
        pair.AppendElement().SetString(name);
        pair.AppendElement().SetString(value);
    }
}

}  // namespace

BindingProperty TranscriptObject(const Host::BoundaryRecord& record) {
    BindingProperty line;
    line.WriteField("kind").SetString(Host::BoundaryKindName(record.kind));
    switch (record.kind) {
        case BoundaryKind::kLoad: {
            BindingProperty& version = line.WriteField("version");
            // Each version part is an unsigned element in order; a version of 18, 2 and 0 is
            // written as [18,2,0].
            version.MakeCollection();
            for (std::uint32_t part : record.version) version.AppendElement().SetUnsigned(part);
            line.WriteField("name").SetString(record.name);
            // The "file" field is left out entirely when the path is empty, while every other load
            // field is always written.
            if (!record.path.empty()) line.WriteField("file").SetString(record.path);
            BindingProperty& functions = line.WriteField("functions");
            functions.MakeCollection();
            for (const std::string& name : record.functions) functions.AppendElement().SetString(name);
            break;
        }
        case BoundaryKind::kInitialize:
            line.WriteField("result") = record.result;
            break;
        case BoundaryKind::kDeliver:
            line.WriteField("name").SetString(record.name);
            line.WriteField("payload") = record.payload;
            break;
        // Subscribe and unsubscribe share one layout, a name and a flag; only the kind text tells
        // them apart.
        case BoundaryKind::kSubscribe:
        case BoundaryKind::kUnsubscribe:
            line.WriteField("name").SetString(record.name);
            line.WriteField("flag").SetUnsigned(record.flag);
            break;
        case BoundaryKind::kEvent:
            line.WriteField("name").SetString(record.name);
            line.WriteField("flag").SetUnsigned(record.flag);
            line.WriteField("payload") = record.payload;
            break;
        // Every request field is written even when empty, so a request without an error still
        // carries "error" as an empty text and "status" as a number.
        case BoundaryKind::kRequest:
            line.WriteField("method").SetString(record.method);
            line.WriteField("path").SetString(record.path);
            line.WriteField("params") = record.params;
            line.WriteField("contentType").SetString(record.contentType);
            line.WriteField("body").SetString(record.body);
            line.WriteField("status").SetUnsigned(record.status);
            line.WriteField("error").SetString(record.error);
            break;
        case BoundaryKind::kExternal:
            line.WriteField("method").SetString(record.method);
            line.WriteField("url").SetString(record.url);
            SetPairs(line.WriteField("headers"), record.headers);
            line.WriteField("status").SetUnsigned(record.status);
            line.WriteField("error").SetString(record.error);
            break;
        case BoundaryKind::kTimer:
            line.WriteField("label").SetString(record.label);
            line.WriteField("delay").SetFloat(record.delay);
            break;
        // A wait and its end carry only the label, which is what ties the two records together in
        // a transcript.
        case BoundaryKind::kWait:
        case BoundaryKind::kEndWait:
            line.WriteField("label").SetString(record.label);
            break;
        case BoundaryKind::kLog:
            line.WriteField("level").SetUnsigned(record.level);
            line.WriteField("text").SetString(record.text);
            break;
        case BoundaryKind::kCall:
            line.WriteField("method").SetString(record.method);
            line.WriteField("path").SetString(record.path);
            line.WriteField("status").SetUnsigned(record.status);
            line.WriteField("result") = record.result;
            line.WriteField("error").SetString(record.error);
            break;
        case BoundaryKind::kFault:
            line.WriteField("text").SetString(record.text);
            break;
        // These kinds carry nothing beyond "kind".
        case BoundaryKind::kYield:
        case BoundaryKind::kShutdown:
            break;
    }
    return line;
}

// Takes any finished object, not only one from TranscriptObject, and returns it without a trailing
// line break; the caller adds the break when writing.
std::string TranscriptLine(const BindingProperty& object) { return Encodings::WriteJson(object); }

}  // namespace Zarn::MoxHost
