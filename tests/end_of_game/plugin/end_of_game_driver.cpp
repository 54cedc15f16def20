/*
 * Stands in for the client around one loaded end-of-game plugin. The driver owns a plugin host,
 * plus a login peer and peer resources bound to it. It answers every POST the plugin makes with
 * 204 and every external call with a reply the test sets. Peers given to SetPeer must be in place
 * before Start loads and initializes the plugin. Each stimulus (Update, Delete, Lcds, Call,
 * Shutdown) runs the host loop until idle, so its effects are in the transcript on return. The
 * read-back methods then filter that transcript by record kind.
 */
#include "tests/end_of_game/plugin/end_of_game_driver.h"

#include <gtest/gtest.h>

#include <utility>

#include "boundary/host_event_name.h"
#include "encodings/json_reader.h"
#include "encodings/json_writer.h"

namespace Zarn::Client::EndOfGame::Testing {

using Binding::BindingProperty;
using Host::BoundaryKind;
using Host::BoundaryRecord;
using Host::HostReply;
using Host::HostRequest;

// A parse failure is recorded as a non-fatal test failure naming the text, and the test goes on
// with whatever value the failed read holds.
BindingProperty Json(std::string_view text) {
    Binding::BindingResult read = Encodings::ReadJson(text);
    EXPECT_TRUE(read.Succeeded()) << read.Message() << " in " << text;
    return std::move(read.Value());
}

std::string ToJson(const BindingProperty& value) { return Encodings::WriteJson(value); }

// login_ and peers_ take a reference to the host, so host_ must be built first; the member order
// in the class gives that.
EndOfGameDriver::EndOfGameDriver()
    : host_(std::make_unique<Host::PluginHost>()),
      login_(std::make_unique<Host::LoginPeer>(*host_)),
      peers_(std::make_unique<Host::PeerResources>(*host_)) {
    // Posts the client accepts; a task set for the path runs before the reply, while the plugin waits.
    host_->Requests().Add("POST", "*", [this](const HostRequest& request) {
        // Looked up by exact path; a POST to a path with no task only gets the reply below.
        const auto task = onNextRequest_.find(request.path);
        if (task != onNextRequest_.end()) {
            // The task is taken out and erased before it runs, so it fires once. A task that makes
            // the plugin post the same path again, or that registers a new task for it, does not
            // find itself or wipe out the new one.
            std::function<void()> run = std::move(task->second);
            onNextRequest_.erase(task);
            run();
        }
        // Every POST, with or without a task, gets 204 with no body.
        return HostReply::Status(204);
    });
    // Reads the status and body as each call arrives, so SetExternalReply takes effect at any
    // time; until then every external call gets 404 with an empty body.
    host_->Externals().SetDefault([this](const Host::ExternalCall&) {
        Host::ExternalReply reply;
        reply.status = externalStatus_;
        reply.body = externalBody_;
        return reply;
    });
}

// Destroys the host first, while the login peer and peer resources bound to it still exist; left
// to the members alone, the host would be destroyed last.
EndOfGameDriver::~EndOfGameDriver() { host_.reset(); }

void EndOfGameDriver::SetPeer(std::string_view address, std::string_view json) {
    peers_->Set(address, Json(json));
}

// ASSERT_TRUE only returns from this function, so a failed load or initialization is recorded but
// does not stop the calling test.
void EndOfGameDriver::Start() {
    ASSERT_TRUE(host_->Load(MOX_END_OF_GAME_PLUGIN).Succeeded());
    ASSERT_TRUE(host_->Initialize());
    host_->RunUntilIdle();
}

// The event type is passed through as given; the loop then runs so the plugin's reactions are
// recorded before returning.
void EndOfGameDriver::Update(std::string_view address, std::string_view json, std::string_view type) {
    peers_->Change(address, Json(json), type);
    host_->RunUntilIdle();
}

void EndOfGameDriver::Delete(std::string_view address) {
    peers_->Delete(address);
    host_->RunUntilIdle();
}

// The plugin receives an event named after the class, carrying the class name under "typeName" and
// the parsed JSON under "body".
void EndOfGameDriver::Lcds(std::string_view className, std::string_view json) {
    BindingProperty event;
    event.WriteField("typeName").SetString(className);
    event.WriteField("body") = Json(json);
    host_->Deliver(Boundary::LcdsEventName(className), std::move(event), 1);
    host_->RunUntilIdle();
}

Host::CallResult EndOfGameDriver::Call(std::string_view method, std::string_view path, std::string_view body,
                                       std::string_view contentType) {
    Host::PluginCall call;
    call.method = std::string(method);
    call.path = std::string(path);
    // An empty body sends neither body nor content type, so the default "application/json" only
    // applies when there is a body.
    if (!body.empty()) {
        call.body = std::string(body);
        call.contentType = std::string(contentType);
    }
    // The result is taken before the loop runs, so work the call queues happens afterwards and
    // does not change what is returned.
    Host::CallResult result = host_->Call(call);
    host_->RunUntilIdle();
    return result;
}

void EndOfGameDriver::Shutdown() {
    host_->Shutdown();
    host_->RunUntilIdle();
}

void EndOfGameDriver::OnNextRequest(std::string_view path, std::function<void()> task) {
    // A second task for the same path replaces the first one.
    onNextRequest_[std::string(path)] = std::move(task);
}

void EndOfGameDriver::SetExternalReply(std::uint32_t status, std::string body) {
    externalStatus_ = status;
    externalBody_ = std::move(body);
}

// The pointers refer to records the host owns, kept in transcript order.
std::vector<const BoundaryRecord*> EndOfGameDriver::Records(BoundaryKind kind) const {
    std::vector<const BoundaryRecord*> found;
    for (const BoundaryRecord& record : host_->Transcript())
        if (record.kind == kind) found.push_back(&record);
    return found;
}

std::vector<std::string> EndOfGameDriver::Logs() const {
    std::vector<std::string> texts;
    for (const BoundaryRecord* record : Records(BoundaryKind::kLog)) texts.push_back(record->text);
    return texts;
}

// For each log line the markers are tried in order, and the first one found keeps the line from
// that marker on: a line with text before "Entering state 'StatsReady'" yields just that part.
// Lines with no marker are dropped.
std::vector<std::string> EndOfGameDriver::Traces() const {
    std::vector<std::string> traces;
    for (const std::string& line : Logs()) {
        for (const std::string_view marker :
             {"Entering state '", "Exiting state '", "Resetting end of game."}) {
            const std::size_t at = line.find(marker);
            if (at != std::string::npos) {
                traces.push_back(line.substr(at));
                break;
            }
        }
    }
    return traces;
}

// Only "OnJsonApiEvent" events count; each gives its eventType and uri joined by a space, e.g.
// "Create /mox-end-of-game/v1/eog-stats-block".
std::vector<std::string> EndOfGameDriver::Published() const {
    std::vector<std::string> published;
    for (const BoundaryRecord* record : Records(BoundaryKind::kEvent)) {
        if (record->name != "OnJsonApiEvent") continue;
        published.push_back(std::string(record->payload.Field("eventType").GetString()) + " " +
                            std::string(record->payload.Field("uri").GetString()));
    }
    return published;
}

// Later matches overwrite earlier ones, so the last event wins; with no match the
// default-constructed value is returned.
BindingProperty EndOfGameDriver::LastPublished(std::string_view uri) const {
    BindingProperty last;
    for (const BoundaryRecord* record : Records(BoundaryKind::kEvent)) {
        if (record->name == "OnJsonApiEvent" && record->payload.Field("uri").GetString() == uri)
            last = record->payload.Field("data");
    }
    return last;
}

// Bodies come back in the order they were posted.
std::vector<std::string> EndOfGameDriver::Posted(std::string_view path) const {
    std::vector<std::string> bodies;
    for (const BoundaryRecord* record : Records(BoundaryKind::kRequest))
        if (record->method == "POST" && record->path == path) bodies.push_back(record->body);
    return bodies;
}

}  // namespace Zarn::Client::EndOfGame::Testing
