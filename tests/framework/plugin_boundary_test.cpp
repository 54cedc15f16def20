// The framework driven through the host library: the test plugin is loaded from its own shared
// library, so every entry, callback, service call and record crosses the real boundary.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "binding/binding_property.h"
#include "host/peer_resources.h"
#include "host/plugin_host.h"
#include "mox/plugin_abi.h"
#include "platform/process.h"
#include "tests/death_test_style.h"
#include "tests/framework/test_plugin/test_plugin.h"

namespace Zarn::Framework::Testing {
namespace {

using Binding::BindingProperty;
using Host::BoundaryKind;
using Host::BoundaryRecord;
using Host::HostReply;
using Host::HostRequest;
using Host::PeerResources;
using Host::PluginHost;

// The build defines this path; every Load in this file opens this same shared library, so every
// host here drives the same plugin code.
constexpr const char* kPluginPath = MOX_FRAMEWORK_TEST_PLUGIN;
// Host event for addresses under /mox-items/v1/items. The name joins the address's first three
// segments with underscores, as /mox-a/v1/b and /mox-a/v1/b/c both give OnJsonApiEvent_mox-a_v1_b
// in the subscription test.
constexpr const char* kItemsEvent = "OnJsonApiEvent_mox-items_v1_items";

// One report the plugin posts to kReportPath. kind says what happened, and detail and id carry its
// text and number. The defaulted == lets EXPECT_EQ compare whole vectors of reports.
struct Report {
    std::string kind;
    std::string detail;
    std::int64_t id = 0;

    bool operator==(const Report&) const = default;
};

// Lets gtest print a Report that fails a comparison as its three fields.
std::ostream& operator<<(std::ostream& out, const Report& report) {
    return out << "{" << report.kind << ", \"" << report.detail << "\", " << report.id << "}";
}

// The payload shape the test plugin converts to its item type: a signed "id" and a string "name".
// An "id" given as a string, as in badItem below, fails that conversion.
BindingProperty Item(std::int64_t id, std::string_view name) {
    BindingProperty item;
    item.WriteField("id").SetSigned(id);
    item.WriteField("name").SetString(name);
    return item;
}

// Each test starts with the plugin loaded and initialized. reports collects what the plugin posts
// back, and the host's transcript holds one record per crossing of the boundary.
class PluginBoundaryTest : public ::testing::Test {
protected:
    void SetUp() override { StartPlugin(); }

    // Loads and initializes the plugin; `prepare` adds host handlers the start-up needs.
    void StartPlugin(PluginApiVersion version = {18, 0, 0},
                     const std::function<void(PluginHost&)>& prepare = {}) {
        Host::HostOptions options;
        options.version = version;
        // On a second call, as in the user-agent test, this assignment destroys the earlier host
        // once the new one exists.
        host = std::make_unique<PluginHost>(options);
        // Registered before Load, so that reports sent during Initialize, such as an observer's
        // current value, are caught too. Each report is read from the request's kind, detail and
        // id fields and answered with 200.
        host->Requests().Add("POST", kReportPath, [this](const HostRequest& request) {
            reports.push_back({std::string(request.params.Field("kind").GetString()),
                               std::string(request.params.Field("detail").GetString()),
                               request.params.Field("id").AsSigned()});
            return HostReply::Status(200);
        });
        // Runs after the report handler and before Load, so any handler it adds is in place when
        // Initialize sends its first requests.
        if (prepare) prepare(*host);
        ASSERT_TRUE(host->Load(kPluginPath).Succeeded());
        ASSERT_TRUE(host->Initialize());
        // Drains the work Initialize queued, for example the GET for an observed address's current
        // value, so each test starts from a settled host.
        host->RunUntilIdle();
    }

    // Sends one command to the plugin as an "Update" resource event on kCommandAddress, then runs
    // until idle, so its reports and records exist when this returns. id also carries a number
    // argument: a timeout, a block size or a log level.
    void Command(std::string_view action, std::string_view address = {}, std::string_view text = {},
                 std::int64_t id = 0) {
        BindingProperty command;
        command.WriteField("action").SetString(action);
        command.WriteField("address").SetString(address);
        command.WriteField("text").SetString(text);
        command.WriteField("id").SetSigned(id);
        host->Deliver(kCommandEvent, PeerResources::Event(kCommandAddress, "Update", std::move(command)));
        host->RunUntilIdle();
    }

    // Returns the transcript's records of the given kinds, in the order they were made, as
    // pointers to the host's own records.
    std::vector<const BoundaryRecord*> Records(std::initializer_list<BoundaryKind> kinds) const {
        std::vector<const BoundaryRecord*> found;
        for (const BoundaryRecord& record : host->Transcript()) {
            if (std::find(kinds.begin(), kinds.end(), record.kind) != kinds.end()) found.push_back(&record);
        }
        return found;
    }

    // Names of the records of one kind, in transcript order.
    std::vector<std::string> Names(BoundaryKind kind) const {
        std::vector<std::string> names;
        for (const BoundaryRecord* record : Records({kind})) names.push_back(record->name);
        return names;
    }

    // Starts afresh: only what the next steps do is looked at.
    void Forget() {
        // Both are cleared together, so a later check sees only what follows this call.
        host->ClearTranscript();
        reports.clear();
    }

    std::unique_ptr<PluginHost> host;
    std::vector<Report> reports;
};

// Any host with major version 18 loads the plugin, whatever its minor and patch. The table still
// reports the plugin's own 18.0.0, and every entry the plugin fills in is present.
TEST_F(PluginBoundaryTest, CompatibleHostsGetTheEntryTableFilledWithThePluginsSide) {
    const PluginApiVersion versions[] = {{18, 0, 0}, {18, 5, 0}, {18, 0, 9}};
    for (const PluginApiVersion& version : versions) {
        Host::HostOptions options;
        options.version = version;
        PluginHost other(options);
        // The minor and patch in the message name the version that failed.
        ASSERT_TRUE(other.Load(kPluginPath).Succeeded()) << version.minor << "." << version.patch;
        const PluginEntryTable& table = other.EntryTable();
        EXPECT_EQ(table.version.major, 18u);
        EXPECT_EQ(table.version.minor, 0u);
        EXPECT_EQ(table.version.patch, 0u);
        EXPECT_STREQ(table.name, kTestPluginShortName);
        // Packed members are copied out before gtest takes them by reference.
        const PluginCallbacks* callbacks = table.callbacks;
        ASSERT_NE(callbacks, nullptr);
        EXPECT_NE(callbacks->initialize, nullptr);
        EXPECT_NE(callbacks->shutdown, nullptr);
        EXPECT_NE(callbacks->queryMemoryStats, nullptr);
        EXPECT_NE(static_cast<void*>(table.context), nullptr);
        EXPECT_NE(static_cast<const void*>(table.api), nullptr);
    }
}

// A host with a lower (17.9.9) or higher (19.0.0) major version ends the process while it is built
// or while Load runs. The output must contain the code.
TEST(PluginEntryDeathTest, AnIncompatibleHostEndsTheProcessWithTheCode) {
    ::Zarn::Testing::UseThreadSafeDeathTestsWherePossible();
    const PluginApiVersion versions[] = {{17, 9, 9}, {19, 0, 0}};
    for (const PluginApiVersion& version : versions) {
        EXPECT_DEATH(
            {
                Host::HostOptions options;
                options.version = version;
                PluginHost host(options);
                host.Load(kPluginPath);
            },
            "Expression: ALE-EECF0606")
            << version.major << "." << version.minor << "." << version.patch;
    }
}

TEST_F(PluginBoundaryTest, InitializeSubscribesTheServiceProxyEventsAndObservesWithACurrentValue) {
    // Restarts the plugin with a GET handler for /mox-items/v1/items/7 in place, because an
    // observer on that exact address asks for its value while the plugin starts up.
    StartPlugin({18, 0, 0}, [](PluginHost& next) {
        next.Requests().Add("GET", "/mox-items/v1/items/7",
                            [](const HostRequest&) { return HostReply::Value(Item(7, "seven")); });
    });
    // The name and flag of each subscribe, in the order they reached the host.
    std::vector<std::pair<std::string, std::uint32_t>> subscribed;
    for (const BoundaryRecord* record : Records({BoundaryKind::kSubscribe})) {
        subscribed.emplace_back(record->name, record->flag);
    }
    // Order and flag are both checked. The three service proxy events come first, then the command
    // and items events with flag 0, then the LCDS event with flag 1.
    const std::vector<std::pair<std::string, std::uint32_t>> expected = {
        {"OnServiceProxyUuidEvent", 1},
        {"OnServiceProxyMethodEvent", 1},
        {"OnServiceProxyAsyncEvent", 1},
        {kCommandEvent, 0},
        {kItemsEvent, 0},
        {"OnLcdsEvent_com_zarngames_test_Item", 1},
    };
    EXPECT_EQ(subscribed, expected);
    // The pattern's own GET finds nothing, so only the exact address reports its current value.
    EXPECT_EQ(reports, (std::vector<Report>{{"exact", "/mox-items/v1/items/7 Create seven", 7}}));
}

// Addresses that map to the same host event share one host subscription, counted by the plugin.
// Only the last unsubscribe reaches the host, and an extra unsubscribe is ignored.
TEST_F(PluginBoundaryTest, AddressesSharingAHostEventNameShareOneCountedSubscription) {
    const std::string name = "OnJsonApiEvent_mox-a_v1_b";
    // Start-up subscriptions are dropped from the transcript, so only these commands are counted.
    Forget();
    Command("subscribe", "/mox-a/v1/b");
    Command("subscribe", "/mox-a/v1/b/c");
    EXPECT_EQ(Names(BoundaryKind::kSubscribe), std::vector<std::string>{name});
    Command("unsubscribe", "/mox-a/v1/b/c");
    EXPECT_TRUE(Names(BoundaryKind::kUnsubscribe).empty());
    EXPECT_TRUE(host->IsSubscribed(name));
    Command("unsubscribe", "/mox-a/v1/b");
    EXPECT_EQ(Names(BoundaryKind::kUnsubscribe), std::vector<std::string>{name});
    EXPECT_FALSE(host->IsSubscribed(name));
    // One more than were made changes nothing, and the next subscribe is the first again.
    Command("unsubscribe", "/mox-a/v1/b");
    Command("subscribe", "/mox-a/v1/b");
    // Traced: the one unsubscribe so far is the earlier one at the count's zero. The two
    // subscribes are the first one and the one made after the count returned to zero.
    EXPECT_EQ(Names(BoundaryKind::kUnsubscribe).size(), 1u);
    EXPECT_EQ(Names(BoundaryKind::kSubscribe).size(), 2u);
}

TEST_F(PluginBoundaryTest, ResourceEventsReachExactAndPatternObserversAndUnconvertibleOnesAreDropped) {
    struct Case {
        const char* what;
        BindingProperty payload;
        std::vector<Report> expected;
    };
    // A string id, so the data cannot be converted to the observer's item type.
    BindingProperty badItem;
    badItem.WriteField("id").SetString("three");
    // A bare string, which has none of a resource event's fields.
    BindingProperty notAnEvent;
    notAnEvent.SetString("just text");
    // "Rename" is not a value of the event type enumeration.
    BindingProperty unknownType = PeerResources::Event("/mox-items/v1/items/3", "Rename", Item(3, "three"));
    // A report's detail is the address, the event type and the name. A Delete without data still
    // reaches the pattern observer, with an empty name and id 0. An address without its leading
    // slash matches as if it had one.
    Case cases[] = {
        {"pattern only",
         PeerResources::Event("/mox-items/v1/items/3", "Update", Item(3, "three")),
         {{"pattern", "/mox-items/v1/items/3 Update three", 3}}},
        {"exact and pattern, address without its leading slash",
         PeerResources::Event("mox-items/v1/items/7", "Create", Item(7, "seven")),
         {{"exact", "/mox-items/v1/items/7 Create seven", 7},
          {"pattern", "/mox-items/v1/items/7 Create seven", 7}}},
        {"deeper than the pattern's segment",
         PeerResources::Event("/mox-items/v1/items/3/detail", "Update", Item(3, "x")),
         {}},
        {"data not convertible to the observer's type",
         PeerResources::Event("/mox-items/v1/items/3", "Update", badItem),
         {}},
        {"delete without data",
         PeerResources::Event("/mox-items/v1/items/3", "Delete", BindingProperty()),
         {{"pattern", "/mox-items/v1/items/3 Delete ", 0}}},
        {"payload that is no resource event", notAnEvent, {}},
        {"event type outside the enumeration", unknownType, {}},
    };
    // Not const, because each payload is moved into Deliver.
    for (Case& c : cases) {
        // Clears the reports of the previous case.
        Forget();
        host->Deliver(kItemsEvent, std::move(c.payload));
        host->RunUntilIdle();
        EXPECT_EQ(reports, c.expected) << c.what;
    }
}

// A message whose typeName the plugin handles arms a zero-delay timer on the loop, and the message
// is delivered when that timer runs. A message of another type arms no timer.
TEST_F(PluginBoundaryTest, LcdsMessagesAreDeliveredOnALaterZeroDelayTimer) {
    BindingProperty message;
    message.WriteField("clientId").SetString("c1");
    message.WriteField("subtopic").SetString("s");
    message.WriteField("typeName").SetString(kLcdsType);
    message.WriteField("body") = Item(5, "five");
    BindingProperty unhandled = message;
    // Same message with a typeName the plugin has no handler for.
    unhandled.WriteField("typeName").SetString("com.zarngames.test.Other");

    Forget();
    host->Deliver("OnLcdsEvent_com_zarngames_test_Item", unhandled, 1);
    host->RunUntilIdle();
    EXPECT_TRUE(Records({BoundaryKind::kTimer}).empty());

    host->Deliver("OnLcdsEvent_com_zarngames_test_Item", message, 1);
    // One turn only: the timer is armed, but the report is still absent, which shows that delivery
    // waits for the timer.
    host->Loop().Turn();
    EXPECT_TRUE(reports.empty());
    const auto timers = Records({BoundaryKind::kTimer});
    ASSERT_EQ(timers.size(), 1u);
    EXPECT_EQ(timers[0]->label, "Event: OnLcdsEvent (com.zarngames.test.Item)");
    EXPECT_EQ(timers[0]->delay, 0.0);
    // Running until idle fires the timer. The body's name and id arrive as the report.
    host->RunUntilIdle();
    EXPECT_EQ(reports, (std::vector<Report>{{"lcds", "five", 5}}));
}

// Both publish and delete send two events with flag 0 and the same payload. The first is the
// address's specific event and the second is the general OnJsonApiEvent. A delete carries the
// Delete type and empty data.
TEST_F(PluginBoundaryTest, PublishingSendsTheSpecificThenTheGeneralEvent) {
    struct Case {
        const char* action;
        const char* type;
        BindingProperty data;
    };
    Case cases[] = {{"publish", "Update", Item(3, "three")}, {"delete", "Delete", BindingProperty()}};
    for (Case& c : cases) {
        Forget();
        // The plugin builds the published item from the command's text and id, so the payload
        // equals Item(3, "three").
        Command(c.action, "/mox-framework-test/v1/thing/extra", "three", 3);
        const auto events = Records({BoundaryKind::kEvent});
        ASSERT_EQ(events.size(), 2u) << c.action;
        EXPECT_EQ(events[0]->name, "OnJsonApiEvent_mox-framework-test_v1_thing");
        EXPECT_EQ(events[1]->name, "OnJsonApiEvent");
        for (const BoundaryRecord* event : events) {
            EXPECT_EQ(event->flag, 0u);
            EXPECT_EQ(event->payload,
                      PeerResources::Event("/mox-framework-test/v1/thing/extra", c.type, c.data))
                << c.action;
        }
    }
}

// Each kind of request failure is reported with its own message prefix and status. The handlers
// return an item, a plain string that cannot be converted, a 403 refusal, and a stream whose read
// fails.
TEST_F(PluginBoundaryTest, RequestsReportEachFailureWithItsMessageAndStatus) {
    host->Requests().Add("GET", "/mox-x/v1/item",
                         [](const HostRequest&) { return HostReply::Value(Item(4, "four")); });
    host->Requests().Add("GET", "/mox-x/v1/text", [](const HostRequest&) {
        BindingProperty text;
        text.SetString("not an item");
        return HostReply::Value(text);
    });
    host->Requests().Add("GET", "/mox-x/v1/refused",
                         [](const HostRequest&) { return HostReply::Status(403, "Not allowed"); });
    host->Requests().Add("GET", "/mox-x/v1/broken-stream", [](const HostRequest&) {
        HostReply reply;
        reply.streamed = true;
        // The stream's first chunk is delivered, and reading the chunk at index 1 fails.
        reply.chunks = {"{\"id\":", "1}"};
        reply.failingRead = 1;
        return reply;
    });
    struct Case {
        const char* action;
        const char* path;
        Report expected;
    };
    const Case cases[] = {
        {"request", "/mox-x/v1/item", {"request", "four", 4}},
        {"request",
         "/mox-x/v1/refused",
         {"request-failed", "Error response for GET /mox-x/v1/refused: Not allowed", 403}},
        {"request",
         "/mox-x/v1/text",
         {"request-failed", "Error converting response for GET /mox-x/v1/text: ", 0}},
        {"request",
         "/mox-x/v1/broken-stream",
         {"request-failed",
          "Error reading streamed response for GET /mox-x/v1/broken-stream: Stream read error", 0}},
    };
    // Messages of the binding layer follow the prefix; the prefix is the request's own.
    for (const Case& c : cases) {
        Forget();
        Command(c.action, c.path);
        ASSERT_EQ(reports.size(), 1u) << c.path;
        EXPECT_EQ(reports[0].kind, c.expected.kind);
        // rfind with position 0 searches only at the start, so this is a starts-with check on the
        // detail.
        EXPECT_EQ(reports[0].detail.rfind(c.expected.detail, 0), 0u) << reports[0].detail;
        EXPECT_EQ(reports[0].id, c.expected.id) << c.path;
    }

    Forget();
    // The plugin's parameters for this POST cannot be converted, so the request is never sent. The
    // failure is reported with id 400.
    Command("bad-request", "/mox-x/v1/never-sent");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].id, 400);
    EXPECT_EQ(reports[0].detail.rfind(
                  "Request not sent: Error converting parameters for POST /mox-x/v1/never-sent: ", 0),
              0u)
        << reports[0].detail;
    // No request record for this path: the failure happened before the boundary was crossed.
    for (const BoundaryRecord* request : Records({BoundaryKind::kRequest}))
        EXPECT_NE(request->path, "/mox-x/v1/never-sent");
}

// A streamed string of 4106 bytes arrives as a 4096-byte chunk, a 10-byte chunk and an empty
// chunk. Traced: 4104 letters plus two quotes give 4106 bytes. The decoded string's 4104 letters
// are reported with its length as id, and reading costs exactly one wait with a single yield.
TEST_F(PluginBoundaryTest, AStreamWithOneShortChunkBeforeItsEndYieldsExactlyOnce) {
    const std::string text = "\"" + std::string(4104, 'a') + "\"";
    ASSERT_EQ(text.size(), 4106u);
    host->Requests().Add("GET", "/mox-x/v1/stream", [&](const HostRequest&) {
        HostReply reply;
        reply.streamed = true;
        reply.chunks = {text.substr(0, 4096), text.substr(4096), ""};
        return reply;
    });
    Forget();
    Command("request-text", "/mox-x/v1/stream");
    // The id is the decoded text's length, 4104.
    EXPECT_EQ(reports, (std::vector<Report>{{"request-text", std::string(4104, 'a'), 4104}}));
    std::vector<std::pair<BoundaryKind, std::string>> waits;
    for (const BoundaryRecord* record :
         Records({BoundaryKind::kWait, BoundaryKind::kYield, BoundaryKind::kEndWait})) {
        waits.emplace_back(record->kind, record->label);
    }
    const std::vector<std::pair<BoundaryKind, std::string>> expected = {
        {BoundaryKind::kWait, "Wait: yield"},
        {BoundaryKind::kYield, ""},
        {BoundaryKind::kEndWait, "Wait: yield"}};
    EXPECT_EQ(waits, expected);
}

// An external request gets a user-agent header built from the host's version, unless the command
// gives its own header, which is kept with its own spelling. The command's timeout is passed
// through, and 0 leaves the host's default.
TEST_F(PluginBoundaryTest, ExternalRequestsCarryTheUserAgentUnlessTheyHaveOneAndTheirTimeout) {
    struct Case {
        PluginApiVersion host;
        const char* given;
        std::pair<std::string, std::string> first;
        std::uint32_t timeoutMilliseconds;  // 0: the host's default
    };
    const Case cases[] = {
        {{18, 0, 0}, "", {"user-agent", "ZarnClient/18.0.0 (mox-framework-test)"}, 0},
        {{18, 2, 0}, "", {"user-agent", "ZarnClient/18.2.0 (mox-framework-test)"}, 2500},
        {{18, 0, 0}, "Custom/1", {"User-Agent", "Custom/1"}, 0x7FFFFFFF},  // the most a command carries
    };
    for (const Case& c : cases) {
        // Each case restarts the plugin with its own host version, so the external handler is set
        // on that new host.
        StartPlugin(c.host);
        std::optional<Host::ExternalCall> sent;
        host->Externals().SetDefault([&](const Host::ExternalCall& call) {
            sent = call;
            Host::ExternalReply reply;
            reply.status = 201;
            reply.body = "done";
            return reply;
        });
        Forget();
        // text carries the user agent to send, if any, and id carries the timeout in milliseconds.
        Command("external", "https://stats.example.invalid/game/1", c.given, c.timeoutMilliseconds);
        ASSERT_TRUE(sent) << c.given;
        // The user agent comes first, then the accept header.
        const Host::TextPairs headers = {c.first, {"accept", "application/json"}};
        // The six call fields are compared as one tuple, so a failure prints every field of both
        // sides.
        EXPECT_EQ(std::tie(sent->method, sent->methodName, sent->url, sent->headers, sent->body,
                           sent->timeoutMilliseconds),
                  std::make_tuple(std::uint32_t{kApiMethodGet}, std::string("GET"),
                                  std::string("https://stats.example.invalid/game/1"), headers, std::string(),
                                  c.timeoutMilliseconds));
        EXPECT_EQ(reports, (std::vector<Report>{{"external", "done", 201}}));
    }
    // Uses the last case's host. A failed external call is reported as "external-failed" with its
    // message and id 0.
    Forget();
    host->Externals().SetDefault(
        [](const Host::ExternalCall&) { return Host::ExternalReply::Failure("refused"); });
    Command("external", "https://stats.example.invalid/game/1");
    EXPECT_EQ(reports, (std::vector<Report>{{"external-failed", "refused", 0}}));
}

// Awaiting a future that is not ready makes the plugin announce one wait, yield until the future
// is fulfilled, then end the wait. A future that is already fulfilled produces none of these
// records.
TEST_F(PluginBoundaryTest, AwaitAnnouncesOneWaitAndYieldsUntilTheFutureIsReady) {
    const std::string label =
        "Wait: future<const char *__cdecl StaticType::Name<class Zarn::MaybeType<class "
        "Zarn::Failure,void>>(void)>";
    struct Case {
        const char* action;
        int yieldsBeforeReady;  // the fulfilment arrives during this yield; 0: ready at once
        const char* failure;
        Report expected;
    };
    const Case cases[] = {
        {"await-ready", 0, "", {"await", "ok", 0}},
        {"await", 3, "", {"await", "ok", 0}},
        {"await", 1, "server said no", {"await", "server said no", 500}},
    };
    for (const Case& c : cases) {
        int yields = 0;
        // The observer runs as each record is made, so the fulfilling command arrives while the
        // plugin is still inside that yield.
        host->SetObserver([&](const BoundaryRecord& record) {
            if (record.kind == BoundaryKind::kYield && ++yields == c.yieldsBeforeReady) {
                BindingProperty fulfil;
                fulfil.WriteField("action").SetString("fulfil");
                // A non-empty text fails the future with that message. The plugin then reports it
                // with id 500.
                fulfil.WriteField("text").SetString(c.failure);
                host->Deliver(kCommandEvent, PeerResources::Event(kCommandAddress, "Update", fulfil));
            }
        });
        Forget();
        Command(c.action);
        // Cleared before the next case, because the observer captures this iteration's yields and
        // c by reference.
        host->SetObserver({});
        std::vector<BoundaryKind> sequence;
        for (const BoundaryRecord* record :
             Records({BoundaryKind::kWait, BoundaryKind::kYield, BoundaryKind::kEndWait})) {
            sequence.push_back(record->kind);
            if (record->kind != BoundaryKind::kYield) {
                EXPECT_EQ(record->label, label);
            }
        }
        std::vector<BoundaryKind> expected;
        // Traced: for 3 yields the expected records are Wait, Yield, Yield, Yield, EndWait. For 0
        // the sequence stays empty.
        if (c.yieldsBeforeReady > 0) {
            expected.push_back(BoundaryKind::kWait);
            expected.insert(expected.end(), c.yieldsBeforeReady, BoundaryKind::kYield);
            expected.push_back(BoundaryKind::kEndWait);
        }
        EXPECT_EQ(sequence, expected) << c.action << " " << c.yieldsBeforeReady;
        EXPECT_EQ(reports, std::vector<Report>{c.expected});
    }
}

TEST_F(PluginBoundaryTest, AwaitingABrokenPromiseEndsTheProcessWithTheCode) {
    ::Zarn::Testing::UseThreadSafeDeathTestsWherePossible();
    // In the child, the first yield breaks the awaited promise. The plugin's failure line, copied
    // to stderr by the observer, must contain the code.
    EXPECT_DEATH(
        {
            // The plugin logs through the host now; show its lines where the death test looks.
            host->SetObserver([&](const BoundaryRecord& record) {
                if (record.kind == BoundaryKind::kLog) std::fprintf(stderr, "%s\n", record.text.c_str());
                if (record.kind == BoundaryKind::kYield) {
                    BindingProperty broken;
                    broken.WriteField("action").SetString("break");
                    host->Deliver(kCommandEvent, PeerResources::Event(kCommandAddress, "Update", broken));
                }
            });
            Command("await");
        },
        "Expression: ALE-6D828C10");
}

// The plugin's own C++ runtime ending the process ends it as a fatal report does: a message, then
// SIGABRT for the host's handler, then on Windows status 3 without the C runtime's modal box.
TEST_F(PluginBoundaryTest, TerminateInThePluginEndsTheProcessAsAbortDoes) {
    ::Zarn::Testing::UseThreadSafeDeathTestsWherePossible();
    // The expected text is the C++ runtime's own message for terminate without a current
    // exception.
    EXPECT_EXIT(Command("terminate"), ::Zarn::Testing::EndedAsAbortEnds(),
                "terminate called without an active exception");
}

// Two timers are armed and each runs once. Each run reports how many entries the timer map holds,
// counting its own. After a timer has run, its entry is gone from the map.
TEST_F(PluginBoundaryTest, TimersRunOnceAndLeaveTheMapWhenDone) {
    Forget();
    Command("timers");
    const auto timers = Records({BoundaryKind::kTimer});
    ASSERT_EQ(timers.size(), 2u);
    EXPECT_EQ(timers[0]->label, "first");
    EXPECT_EQ(timers[0]->delay, 0.0);
    EXPECT_EQ(timers[1]->label, "second");
    // Bounds rather than equality, because the delay the host records may be a little under the 5
    // s requested.
    EXPECT_GT(timers[1]->delay, 4.9);
    EXPECT_LE(timers[1]->delay, 5.0);
    // Traced: "first" has already run during the "timers" command and saw 2 entries, so one entry
    // is left.
    Command("timer-count");
    // Moving the host's clock 5 s ahead runs "second", which sees only its own entry. The next
    // count is 0.
    host->Advance(5.0);
    Command("timer-count");
    // Each function sees its own entry still present; the entry leaves once it has run.
    const std::vector<Report> expected = {
        {"timer", "first", 2}, {"timer-count", "", 1}, {"timer", "second", 1}, {"timer-count", "", 0}};
    EXPECT_EQ(reports, expected);
}

// The log level passes through as the command gave it, and the text arrives without the plugin's
// line format around it.
TEST_F(PluginBoundaryTest, LogLinesReachTheHostWithoutTheLineFormat) {
    Forget();
    Command("log", "", "plain words", 0);
    Command("log", "", "an error", 2);
    const auto logs = Records({BoundaryKind::kLog});
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0]->level, 0u);
    EXPECT_EQ(logs[0]->text, "plain words");
    EXPECT_EQ(logs[1]->level, 2u);
    EXPECT_EQ(logs[1]->text, "an error");
}

TEST_F(PluginBoundaryTest, ASecondPluginObjectInTheProcessKeepsTheFirstLogTarget) {
    // A second host with default options loads the same library into the process that already
    // holds it.
    PluginHost second;
    ASSERT_TRUE(second.Load(kPluginPath).Succeeded());
    ASSERT_TRUE(second.Initialize());
    Forget();
    BindingProperty command;
    command.WriteField("action").SetString("log");
    command.WriteField("text").SetString("from the second");
    command.WriteField("id").SetSigned(1);
    second.Deliver(kCommandEvent, PeerResources::Event(kCommandAddress, "Update", command));
    second.RunUntilIdle();
    // One target in the process, holding the first host's services.
    EXPECT_EQ(Records({BoundaryKind::kLog}).size(), 1u);
    // The second host's transcript shows that its own log call never reached it.
    for (const BoundaryRecord& record : second.Transcript()) EXPECT_NE(record.kind, BoundaryKind::kLog);
}

// Shutdown sends one unsubscribe for every subscription the host holds, including ones made by
// commands. Each unsubscribe is accepted, so no subscription and no fault remain.
TEST_F(PluginBoundaryTest, ShutdownUnsubscribesEveryHostEventOnce) {
    Command("subscribe", "/mox-a/v1/b");
    std::vector<std::string> subscribed;
    // Taken before Forget. It holds the start-up subscriptions and the one just made.
    for (const Host::Subscription& subscription : host->Subscriptions())
        subscribed.push_back(subscription.name);
    Forget();
    host->Shutdown();
    std::vector<std::string> unsubscribed = Names(BoundaryKind::kUnsubscribe);
    // Sorting compares the two as multisets, so a duplicate unsubscribe would still fail the
    // check, while the order is free.
    std::sort(subscribed.begin(), subscribed.end());
    std::sort(unsubscribed.begin(), unsubscribed.end());
    EXPECT_EQ(unsubscribed, subscribed);
    EXPECT_TRUE(host->Subscriptions().empty());  // each unsubscribe carried the plugin's handle
    EXPECT_EQ(host->FaultCount(), 0u);
}

// Functions, types and events are arrays whose elements are also chained through next, in array
// order. Types are sorted by name, and each count matches the length of its chain.
TEST_F(PluginBoundaryTest, TheApiDescriptionListsFunctionsTypesAndEventsAsLinkedArrays) {
    const ApiDescription* api = host->Api();
    ASSERT_NE(api, nullptr);
    // Unary plus reads the packed count into a temporary before gtest takes it by reference.
    ASSERT_EQ(+api->functionCount, 1u);
    EXPECT_EQ(api->functions->next, nullptr);
    EXPECT_STREQ(api->functions->name, "GetMoxFrameworkTestV1ItemsById");
    // The single listed function is callable through the host, and the plugin answers item 9. The
    // error is printed if the value differs.
    const Host::CallResult item = host->Call({"GET", "/mox-framework-test/v1/items/9", {}, {}, {}, {}});
    EXPECT_EQ(item.value, Item(9, "item")) << item.error;

    std::vector<std::string> typeNames;
    const ApiTypeRecord* resourceEvent = nullptr;
    std::uint32_t walked = 0;
    for (const ApiTypeRecord* type = api->types; type != nullptr; type = type->next, ++walked) {
        // The chain must visit the array's elements in order, with no gaps.
        ASSERT_EQ(type, api->types + walked);
        typeNames.emplace_back(type->name);
        if (std::string_view(type->name) == "PluginResourceEvent") resourceEvent = type;
        if (std::string_view(type->name) == "PluginManagerResource") {
            // These two host types must keep exactly these ids.
            EXPECT_EQ(type->typeId, 0xFA58397Cu);
        }
        if (std::string_view(type->name) == "PluginLcdsResponse") {
            EXPECT_EQ(type->typeId, 0xF4476A4Fu);
        }
    }
    EXPECT_EQ(walked, api->typeCount);
    EXPECT_TRUE(std::is_sorted(typeNames.begin(), typeNames.end()));
    // The plugin's own types carry the registration tags, as its routes do.
    const std::vector<std::string> registrationTags = {"Plugins", "Plugin mox-framework-test"};
    for (std::string_view name : {"MoxFrameworkTestItem", "MoxFrameworkTestCommand", "MoxTestLevel"}) {
        std::vector<std::string> tags;
        for (const ApiTypeRecord* type = api->types; type != nullptr; type = type->next) {
            // Tags are gathered over every record with this name, so a second record of the same
            // name would double them and fail the check.
            if (type->name != name) continue;
            for (std::uint32_t i = 0; i < type->tagCount; ++i) tags.emplace_back(type->tags[i]);
        }
        EXPECT_EQ(tags, registrationTags) << name;
    }
    for (const char* name :
         {"PluginManagerState", "PluginManagerResource", "PluginResourceEventType", "PluginResourceEvent",
          "PluginLcdsEvent", "PluginLcdsResponse", "PluginServiceProxyResponse", "MoxFrameworkTestItem",
          "MoxFrameworkTestCommand", "MoxTestLevel", "BindingAsyncState"}) {
        EXPECT_EQ(std::count(typeNames.begin(), typeNames.end(), name), 1) << name;
    }

    // The host's type, not the plugin's later one of the same name. Records sit in packed
    // arrays, so their members are copied before being compared.
    ASSERT_NE(resourceEvent, nullptr);
    EXPECT_STREQ(resourceEvent->nameSpace, "zclient");
    EXPECT_EQ(resourceEvent->kind, 17u);
    ASSERT_EQ(resourceEvent->tagCount, 2u);
    EXPECT_STREQ(resourceEvent->tags[0], "Plugins");
    EXPECT_STREQ(resourceEvent->tags[1], "Plugin mox-framework-test");
    // Member kinds are copied into a uint32_t as they are read, and members are walked through
    // their own next chain.
    std::vector<std::tuple<std::string, std::uint32_t, std::string>> members;
    for (const ApiMemberRecord* member = resourceEvent->members; member != nullptr; member = member->next) {
        members.emplace_back(std::string(member->name), std::uint32_t{member->kind},
                             std::string(member->typeName));
    }
    const std::vector<std::tuple<std::string, std::uint32_t, std::string>> expectedMembers = {
        {"uri", 12, ""}, {"eventType", 16, "PluginResourceEventType"}, {"data", 13, ""}};
    EXPECT_EQ(members, expectedMembers);

    std::vector<std::tuple<std::string, std::string, std::string>> events;
    walked = 0;
    for (const ApiEventRecord* event = api->events; event != nullptr; event = event->next, ++walked) {
        // The events array is checked the same way as the types array.
        ASSERT_EQ(event, api->events + walked);
        events.emplace_back(std::string(event->name), std::string(event->payloadTypeName),
                            std::string(event->description));
    }
    EXPECT_EQ(walked, api->eventCount);
    // These host events must each be present; other events may also be listed.
    const std::vector<std::tuple<std::string, std::string, std::string>> hostEvents = {
        {"OnJsonApiEvent", "PluginResourceEvent", "Fired when a resource is changed."},
        {"OnLcdsEvent", "PluginLcdsEvent", "Fired when a message is received over the LCDS connection."},
        {"OnServiceProxyAsyncEvent", "PluginServiceProxyResponse",
         "Fired when an async service proxy message is received."},
        {"OnServiceProxyMethodEvent", "PluginServiceProxyResponse",
         "Fired when a method-based service proxy message is received."},
        {"OnServiceProxyUuidEvent", "PluginServiceProxyResponse",
         "Fired when a uuid-based service proxy message is received."},
    };
    for (const auto& event : hostEvents) {
        EXPECT_NE(std::find(events.begin(), events.end(), event), events.end()) << std::get<0>(event);
    }
}

MemoryStats Stats(PluginHost& host) { return host.QueryMemoryStats(); }
// Bytes the plugin still holds: its running total allocated minus its running total freed.
std::uint64_t InUse(const MemoryStats& stats) { return stats.bytesAllocated - stats.bytesFreed; }

// Allocating and releasing a 1 MiB block moves the plugin's counters by at least the block, and
// the peak never falls. A realloc cycle leaves the live bytes unchanged, and a large allocation by
// the host leaves every counter as it was.
TEST_F(PluginBoundaryTest, MemoryCountersFollowThePluginsAllocationsAndIgnoreTheHosts) {
    constexpr std::uint64_t kBlock = 1 << 20;
    const MemoryStats before = Stats(*host);
    // id carries the size of the block to allocate.
    Command("allocate", "", "", kBlock);
    const MemoryStats allocated = Stats(*host);
    EXPECT_GE(allocated.bytesAllocated - before.bytesAllocated, kBlock);
    EXPECT_GT(allocated.allocations, before.allocations);
    EXPECT_GE(InUse(allocated), InUse(before) + kBlock);
    EXPECT_GE(allocated.peakBytes, InUse(allocated));
    EXPECT_GT(allocated.allocationsAtPeak, 0u);

    Command("release");
    const MemoryStats released = Stats(*host);
    EXPECT_GE(released.bytesFreed - allocated.bytesFreed, kBlock);
    EXPECT_GT(released.frees, allocated.frees);
    EXPECT_LE(InUse(released) + kBlock, InUse(allocated));
    EXPECT_GE(released.peakBytes, allocated.peakBytes);  // the peak stays

    // A reallocation of nothing is an allocation: the live count comes back where it was.
    Command("noop");
    const MemoryStats warm = Stats(*host);
    Command("realloc");
    const MemoryStats cycled = Stats(*host);
    EXPECT_EQ(cycled.allocations - warm.allocations, cycled.frees - warm.frees);
    EXPECT_EQ(InUse(cycled), InUse(warm));

    // The host's own blocks are not the plugin's.
    std::vector<char> hostBlock(8 * kBlock, 'h');
    const MemoryStats afterHost = Stats(*host);
    // Comparing raw bytes checks every counter in the struct at once.
    EXPECT_EQ(std::memcmp(&afterHost, &cycled, sizeof(MemoryStats)), 0);
    EXPECT_EQ(afterHost.reserved, 0u);
    EXPECT_EQ(hostBlock.back(), 'h');
}

// Every block the plugin takes is counted, and every block it gives back was counted when taken, on
// every target alike: copies made by the C runtime, over-aligned types (which 32-bit Windows's
// allocator would align to 8 only) and the YAML library's own buffers. A block the counters missed
// and then saw freed would leave more bytes freed than allocated.
TEST_F(PluginBoundaryTest, EveryBlockIsCountedWhenTakenAndWhenGivenBack) {
    struct Case {
        const char* action;
        const char* text;
        std::int64_t id;
        // For the yaml case this is 65536, the input buffers' size.
        std::uint64_t leastBytes;  // what the action itself must have allocated
        std::vector<Report> reports;
    };
    const Case cases[] = {
        {"duplicate", "copied text", 0, 0, {}},
        {"aligned", "", 16, 0, {{"aligned", "misaligned", 0}}},
        // libyaml's input buffers alone are 64 KiB; the rest of a command takes a few.
        {"yaml", "a: [1, 2]\n", 0, 65536, {{"yaml", "decoded", 0}}},
    };
    for (const Case& c : cases) {
        Command(c.action, "", c.text, c.id);  // first use: whatever stays allocated for good
        reports.clear();
        const MemoryStats before = Stats(*host);
        Command(c.action, "", c.text, c.id);
        const MemoryStats after = Stats(*host);
        // Between the two runs, allocations and frees grow by the same count and the bytes in use
        // are unchanged. Freed bytes never exceed allocated bytes.
        EXPECT_EQ(after.allocations - before.allocations, after.frees - before.frees) << c.action;
        EXPECT_EQ(InUse(after), InUse(before)) << c.action;
        EXPECT_LE(after.bytesFreed, after.bytesAllocated) << c.action;
        EXPECT_GE(after.bytesAllocated - before.bytesAllocated, c.leastBytes) << c.action;
        EXPECT_EQ(reports, c.reports) << c.action;
    }
}

// The plugin's allocation functions stand between all of its code and the C runtime, on every target
// by other means (the linker's --wrap, renamed calls on Windows). One that never returns, such as a
// free that calls itself, hangs the host on the plugin's first free: so load, calls and shutdown run
// on a worker that has a deadline, and a run past it fails the test program at once, instead of
// leaving it to the test driver's timeout.
TEST(PluginAllocationTest, LoadCallsAndShutdownReturnWithEveryBlockCounted) {
    // Three snapshots taken by the worker. They stay zero if load or initialize fails.
    struct Outcome {
        MemoryStats warm{};
        MemoryStats cycled{};
        MemoryStats released{};
    };
    // The future carries the worker's result and gives the main thread a deadline to wait against.
    std::promise<Outcome> finished;
    std::future<Outcome> outcome = finished.get_future();
    std::thread worker([&finished] {
        Outcome seen;
        PluginHost host;
        // On failure the zeroed Outcome is handed back, and the check that warm.allocations is
        // above 0 reports it.
        if (!host.Load(kPluginPath).Succeeded() || !host.Initialize()) {
            finished.set_value(seen);
            return;
        }
        host.RunUntilIdle();
        // Like the fixture's Command, but it sends only action and id.
        const auto command = [&host](std::string_view action, std::int64_t id = 0) {
            BindingProperty data;
            data.WriteField("action").SetString(action);
            data.WriteField("id").SetSigned(id);
            host.Deliver(kCommandEvent, PeerResources::Event(kCommandAddress, "Update", std::move(data)));
            host.RunUntilIdle();
        };
        command("noop");
        seen.warm = host.QueryMemoryStats();
        command("realloc");
        seen.cycled = host.QueryMemoryStats();
        // Allocating 4096 bytes and then releasing them must raise bytesFreed by at least 4096
        // over the cycled snapshot.
        command("allocate", 4096);
        command("release");
        seen.released = host.QueryMemoryStats();
        // Shutdown and its queued work also run under the deadline, because they free blocks too.
        host.Shutdown();
        host.RunUntilIdle();
        finished.set_value(seen);
    });
    // After 30 s the message is flushed and the process ends at once. A hung worker could never be
    // joined, and destroying a joinable std::thread would call std::terminate.
    if (outcome.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        std::fprintf(stderr,
                     "The plugin's load, calls and shutdown did not return within 30 s: an allocation "
                     "function of the plugin does not return.\n");
        std::fflush(stderr);
        Platform::EndProcessNow(1);
    }
    // Reached only once the future is ready. The join also waits for the host's destructor, which
    // runs after set_value.
    worker.join();
    const Outcome seen = outcome.get();
    ASSERT_GT(seen.warm.allocations, 0u) << "the plugin did not load";
    // realloc from nothing, a growth and a free: one allocation more and one free more, whatever
    // the runtime did inside.
    EXPECT_EQ(seen.cycled.allocations - seen.warm.allocations, seen.cycled.frees - seen.warm.frees);
    EXPECT_EQ(InUse(seen.cycled), InUse(seen.warm));
    // At least one free happened during the cycle, so the equal counts above are not both zero.
    EXPECT_GT(seen.cycled.frees, seen.warm.frees);
    EXPECT_GE(seen.released.bytesFreed - seen.cycled.bytesFreed, 4096u);
}

}  // namespace
}  // namespace Zarn::Framework::Testing
