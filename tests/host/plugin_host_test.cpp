/*
 * Tests a plugin host that loads a plugin through an entry function or a shared library, checks
 * the entry table it returns, connects the plugin by handing it host services, and writes each
 * boundary crossing to a transcript and to an optional observer. The fixture points
 * FakePlugin::current at its own plugin, so the static FakePlugin::Entry finds it, and Start then
 * loads and initializes. Events and deliveries are queued and reach subscribers only when
 * RunUntilIdle or yield runs them. Timers run on a virtual clock moved by Advance. The plugin's
 * requests go to the host's handler tables and come back as responses the plugin releases, while
 * Call and Invoke go into the plugin's own function list. Malformed input from the plugin is
 * counted as a fault and recorded, and the tests go on running after it.
 */
#include "host/plugin_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fake_plugin.h"

namespace Zarn::Host {
namespace {

using Binding::BindingProperty;
using ::testing::AllOf;
using ::testing::ElementsAre;
using Testing::FakePlugin;
using ::testing::HasSubstr;

// Record fields are read by value: the test macros bind references, which a packed field cannot
// give safely.
template <typename T>
T Get(T value) {
    return value;
}

// Builds a string-valued property, used below as event payloads and handler replies.
BindingProperty Text(const char* text) {
    BindingProperty value;
    value.SetString(text);
    return value;
}

class PluginHostTest : public ::testing::Test {
protected:
    // FakePlugin::Entry is a static function and reaches its plugin only through
    // FakePlugin::current, so the pointer is set before any test calls Load.
    PluginHostTest() { FakePlugin::current = &plugin; }
    // The destructor body runs before the members are destroyed, so the pointer is already null
    // when the host's destructor shuts the plugin down.
    ~PluginHostTest() override { FakePlugin::current = nullptr; }

    // An ASSERT inside this helper returns only from the helper, so a test that calls Start keeps
    // running after a failed load or initialize.
    void Start() {
        ASSERT_TRUE(host.Load(&FakePlugin::Entry).Succeeded());
        ASSERT_TRUE(host.Initialize());
    }

    // Maps the transcript to kind names so a whole sequence can be compared with ElementsAre; it
    // is empty when the transcript is not kept.
    std::vector<std::string> Kinds() const {
        std::vector<std::string> kinds;
        for (const BoundaryRecord& record : host.Transcript())
            kinds.emplace_back(BoundaryKindName(record.kind));
        return kinds;
    }

    // Collects the text of each fault record in order, for matching messages by substring.
    std::vector<std::string> Faults() const {
        std::vector<std::string> faults;
        for (const BoundaryRecord& record : host.Transcript()) {
            if (record.kind == BoundaryKind::kFault) faults.push_back(record.text);
        }
        return faults;
    }

    // Sends a request as the plugin does and returns the response; the caller releases it.
    ApiResponse Send(std::uint32_t method, const char* path, const ApiParameter* parameters = nullptr,
                     std::uint32_t count = 0) {
        ApiRequest request{};
        request.method = method;
        request.path = path;
        request.parameters = parameters;
        request.parameterCount = count;
        // Uses the handle the host gave the plugin at initialize, so the request is attributed to
        // the plugin as if it had sent it; Start must have run first.
        request.caller = plugin.host->handle;
        ApiResponse response{};
        // Host services take their own table as the first argument, in the C style the plugin
        // uses.
        plugin.Services()->sendRequest(plugin.Services(), &response, &request);
        return response;
    }

    FakePlugin plugin;  // outlives the host, which shuts it down when destroyed
    PluginHost host;
};

TEST_F(PluginHostTest, LoadKeepsTheEntrysRecordsAndInitializeConnectsThePlugin) {
    // Load only reads the entry table, so it records the version and the function names without
    // connecting the plugin.
    ASSERT_TRUE(host.Load(&FakePlugin::Entry).Succeeded());
    EXPECT_EQ(host.State(), HostState::kLoaded);
    EXPECT_EQ(host.PluginName(), "mox-fake");
    EXPECT_EQ(host.Api(), &plugin.api);
    ASSERT_EQ(host.Functions().size(), 2u);
    const BoundaryRecord& load = host.Transcript().at(0);
    EXPECT_EQ(load.kind, BoundaryKind::kLoad);
    EXPECT_THAT(load.version, ElementsAre(18u, 0u, 0u));
    EXPECT_THAT(load.functions, ElementsAre("GetMoxFakeV1ItemsById", "GetMoxFakeV1ItemsSpecial"));
    // The plugin gets no host pointer until Initialize, which is the step that hands over the
    // services.
    EXPECT_EQ(plugin.host, nullptr);

    EXPECT_TRUE(host.Initialize());
    ASSERT_NE(plugin.host, nullptr);
    // The handle given to the plugin is the one set in the host's options.
    EXPECT_EQ(Get(plugin.host->handle), host.Options().handle);
    EXPECT_NE(plugin.host->services->yield, nullptr);
    EXPECT_TRUE(host.Transcript().back().result.GetBool());
    EXPECT_EQ(host.QueryMemoryStats().allocations, 3u);

    // After Shutdown the host stays shut down, so a second Initialize is refused and returns
    // false.
    host.Shutdown();
    EXPECT_TRUE(plugin.shutDown);
    EXPECT_EQ(host.State(), HostState::kShutDown);
    EXPECT_THAT(Kinds(), ElementsAre("load", "initialize", "shutdown"));
    EXPECT_FALSE(host.Initialize());
}

// Runs `test` with the fake plugin in place under a host made with `options`.
template <typename Test>
void WithHost(const HostOptions& options, Test test) {
    // The plugin is declared before the host and so outlives it, and the inner scope destroys the
    // host, which shuts the plugin down, before current is cleared.
    FakePlugin plugin;
    FakePlugin::current = &plugin;
    {
        PluginHost host(options);
        test(plugin, host);
    }
    FakePlugin::current = nullptr;
}

// With keepTranscript off, every record still reaches the observer and faults are still counted.
TEST(PluginHostWithoutTranscript, HandsRecordsToTheObserverOnlyAndStillCountsFaults) {
    HostOptions options;
    options.keepTranscript = false;
    WithHost(options, [](FakePlugin& plugin, PluginHost& host) {
        std::vector<std::string> seen;
        host.SetObserver(
            [&](const BoundaryRecord& record) { seen.emplace_back(BoundaryKindName(record.kind)); });
        ASSERT_TRUE(host.Load(&FakePlugin::Entry).Succeeded());
        ASSERT_TRUE(host.Initialize());
        // An endWait without a matching beginWait is the single fault the observer sees.
        plugin.Services()->endWait(plugin.Services());
        host.Shutdown();
        EXPECT_TRUE(host.Transcript().empty());
        EXPECT_EQ(host.FaultCount(), 1u);
        EXPECT_THAT(seen, ElementsAre("load", "initialize", "fault", "shutdown"));
    });
}

TEST_F(PluginHostTest, RefusesABrokenEntryTableWithoutCallingThePluginAgain) {
    // The description claims two functions but gives a null array.
    static ApiDescription nullFunctions{nullptr, 2, nullptr, 0, nullptr, 0};
    static ApiMemberRecord unnamed{};
    // The single member record is zero-filled, so the member has no name.
    static ApiTypeRecord type{nullptr, "T", "", "", 17, 1, &unnamed, 1, nullptr, 0};
    static ApiDescription unnamedMember{nullptr, 0, &type, 1, nullptr, 0};
    // Each case gives the fake a function that changes the entry table or the fake's function list
    // before the host checks it.
    struct Case {
        const char* what;
        std::function<void(PluginEntryTable&)> tamper;
        const char* message;
    };
    const Case cases[] = {
        {"no callbacks", [](PluginEntryTable& t) { t.callbacks = nullptr; }, "returned no callbacks"},
        {"newer minor", [](PluginEntryTable& t) { t.version.minor = 1; }, "18.1.0 is not compatible"},
        {"other major", [](PluginEntryTable& t) { t.version.major = 19; }, "19.0.0 is not compatible"},
        {"no context", [](PluginEntryTable& t) { t.context = nullptr; }, "returned no context"},
        {"no name", [](PluginEntryTable& t) { t.name = nullptr; }, "returned no name"},
        {"no description", [](PluginEntryTable& t) { t.api = nullptr; }, "returned no API description"},
        {"null function array", [](PluginEntryTable& t) { t.api = &nullFunctions; }, "null function array"},
        {"broken list", [](PluginEntryTable&) { FakePlugin::current->functions[0].next = nullptr; },
         "function 0 does not link"},
        {"member without a name", [](PluginEntryTable& t) { t.api = &unnamedMember; },
         "type 0 has a member without a name"},
        {"no invoker", [](PluginEntryTable&) { FakePlugin::current->functions[1].invoker = nullptr; },
         "function 1 has no invoker"},
    };
    // A fresh plugin and host are used for each case, so one refusal cannot leak into the next.
    for (const Case& c : cases) {
        FakePlugin fresh;
        FakePlugin::current = &fresh;
        fresh.tamper = c.tamper;
        PluginHost refusing;
        HostResult loaded = refusing.Load(&FakePlugin::Entry);
        // Every refusal fails Load, leaves the host in kRefused with one fault, and makes a later
        // Initialize return false.
        EXPECT_TRUE(loaded.Failed()) << c.what;
        EXPECT_THAT(loaded.Message(), HasSubstr(c.message)) << c.what;
        EXPECT_EQ(refusing.State(), HostState::kRefused) << c.what;
        EXPECT_EQ(refusing.FaultCount(), 1u) << c.what;
        EXPECT_FALSE(refusing.Initialize()) << c.what;
        // The refused plugin is never connected, so it never receives host services.
        EXPECT_EQ(fresh.host, nullptr) << c.what;
    }
    // Points current back at the fixture's plugin, because the loop left it aimed at a destroyed
    // local.
    FakePlugin::current = &plugin;
}

TEST_F(PluginHostTest, AnOlderHostIsRefusedByThePluginsEntry) {
    // Here the check runs the other way: the plugin's entry rejects a host at 17.9.9 and returns
    // no callbacks, and that is the refusal the host reports.
    PluginHost older(HostOptions{PluginApiVersion{17, 9, 9}});
    EXPECT_THAT(older.Load(&FakePlugin::Entry).Message(), HasSubstr("no callbacks"));
}

TEST_F(PluginHostTest, LoadsASharedLibraryWrittenInC) {
    // The message names the file as resolved (on Windows after a drive letter) with the loader's
    // reason; none of a plugin ran, so the host stays empty and records no fault.
    PluginHost loader;
    // A library that cannot be opened fails Load without running any plugin code, so the state
    // stays kEmpty and no fault is counted.
    EXPECT_THAT(loader.Load("/nonexistent/plugin.so").Message(),
                AllOf(HasSubstr("nonexistent"), HasSubstr("plugin.so: ")));
    EXPECT_EQ(loader.State(), HostState::kEmpty);
    EXPECT_EQ(loader.FaultCount(), 0u);

    PluginHost cHost;
    // MOX_HOST_TEST_C_PLUGIN names a shared library written in C; it is loaded by path rather than
    // through an entry function.
    ASSERT_TRUE(cHost.Load(MOX_HOST_TEST_C_PLUGIN).Succeeded());
    EXPECT_EQ(cHost.PluginName(), "c-plugin");
    EXPECT_EQ(cHost.QueryMemoryStats().allocations, 7u);
    ASSERT_TRUE(cHost.Initialize());
    cHost.Deliver("Ping", Text("hello"));
    cHost.RunUntilIdle();
    cHost.Shutdown();
    std::vector<std::string> seen;
    for (const BoundaryRecord& record : cHost.Transcript()) {
        seen.push_back(std::string(BoundaryKindName(record.kind)) + " " + record.name + record.text);
    }
    // The plugin subscribes inside its initialize callback, and the initialize record is written
    // when that call returns, so subscribe comes first; "log hello" shows the plugin logging the
    // text it was delivered.
    EXPECT_THAT(seen, ElementsAre("load c-plugin", "subscribe Ping", "initialize ", "deliver Ping",
                                  "log hello", "unsubscribe Ping", "shutdown "));
}

TEST_F(PluginHostTest, DeliversQueuedEventsOnlyToSubscribersOfTheExactName) {
    // Subscriptions are made inside the initialize callback, the point where the plugin has its
    // host services.
    plugin.onInitialize = [&] {
        plugin.Subscribe("OnJsonApiEvent_mox-a_v1_b");
        plugin.Subscribe("OnLcdsEvent_x", 0);
        // A second subscription to the same name replaces the first, which leaves two
        // subscriptions in total, with the flag changed to 1.
        plugin.Subscribe("OnLcdsEvent_x", 1);  // again: replaces, one subscription
    };
    Start();
    ASSERT_EQ(host.Subscriptions().size(), 2u);
    EXPECT_EQ(host.Subscriptions()[1].flag, 1u);

    // Only exact, case-sensitive matches are delivered: a longer name, a lowercased name and a
    // bare prefix reach no subscriber.
    for (const char* name : {"OnJsonApiEvent_mox-a_v1_b", "OnJsonApiEvent_mox-a_v1_b_c",
                             "onjsonapievent_mox-a_v1_b", "OnJsonApiEvent", "OnLcdsEvent_x"}) {
        host.Deliver(name, Text(name));
    }
    // Deliver only queues the event; nothing reaches the plugin until the queue is run.
    EXPECT_TRUE(plugin.events.empty());
    host.RunUntilIdle();
    // The fake records each event as name:payload, and here the payload is the event's own name.
    EXPECT_THAT(plugin.events, ElementsAre("OnJsonApiEvent_mox-a_v1_b:OnJsonApiEvent_mox-a_v1_b",
                                           "OnLcdsEvent_x:OnLcdsEvent_x"));

    // After Unsubscribe, an event already queued under that name is dropped, so the event count
    // stays at 2.
    plugin.Unsubscribe("OnLcdsEvent_x");
    host.Deliver("OnLcdsEvent_x", Text("late"));
    host.RunUntilIdle();
    EXPECT_EQ(plugin.events.size(), 2u);
    EXPECT_FALSE(host.IsSubscribed("OnLcdsEvent_x"));
}

TEST_F(PluginHostTest, ASubscriberEndingAnotherSubscriptionDuringDeliveryIsRespected) {
    plugin.onInitialize = [&] { plugin.Subscribe("Shared"); };
    Start();
    FakePlugin second;
    const HostServices* services = plugin.Services();
    // A subscription with a null callback is refused as a fault, so only the plugin's own
    // subscription to "Shared" remains.
    services->subscribeEvent(services, "Shared", plugin.host->handle, nullptr, &second, 0);
    EXPECT_EQ(host.FaultCount(), 1u);  // no callback

    // The first delivery ends the subscription, so the second queued event finds no subscriber and
    // is not delivered.
    plugin.onEvent = [&](const HostEvent&) { plugin.Unsubscribe("Shared"); };
    host.Deliver("Shared", Text("once"));
    host.Deliver("Shared", Text("twice"));
    host.RunUntilIdle();
    EXPECT_THAT(plugin.events, ElementsAre("Shared:once"));
}

TEST_F(PluginHostTest, PublishedEventsAreRecordedAsOwnedCopiesAndReachSubscribers) {
    plugin.onInitialize = [&] { plugin.Subscribe("Echo"); };
    Start();
    // The transcript keeps its own copy of the payload, so it can still be read here after the
    // fake has freed it.
    plugin.SendText("Echo", "payload");  // frees its payload right after the call
    plugin.SendText("Nobody", "x");
    // The "Nobody" event is the last record, which puts "Echo" one before it.
    const BoundaryRecord& sent = host.Transcript()[host.Transcript().size() - 2];
    EXPECT_EQ(sent.kind, BoundaryKind::kEvent);
    EXPECT_EQ(sent.name, "Echo");
    EXPECT_EQ(sent.payload.GetString(), "payload");
    host.RunUntilIdle();
    EXPECT_THAT(plugin.events, ElementsAre("Echo:payload"));
    // An event that no one subscribes to is recorded but is not a fault.
    EXPECT_EQ(host.FaultCount(), 0u);
}

TEST(PluginHostWithoutEventPayloads, RecordsEventsBareAndStillDeliversTheirValues) {
    HostOptions options;
    // Records of events and deliveries then carry an empty payload, while delivery still passes
    // the value on.
    options.recordEventPayloads = false;
    WithHost(options, [](FakePlugin& plugin, PluginHost& host) {
        plugin.onInitialize = [&] { plugin.Subscribe("Echo"); };
        ASSERT_TRUE(host.Load(&FakePlugin::Entry).Succeeded());
        ASSERT_TRUE(host.Initialize());
        plugin.SendText("Echo", "payload");
        host.RunUntilIdle();
        EXPECT_THAT(plugin.events, ElementsAre("Echo:payload"));
        std::vector<std::string> events;
        for (const BoundaryRecord& record : host.Transcript()) {
            // Only event and deliver records are checked; initialize, subscribe and the others are
            // skipped.
            if (record.kind != BoundaryKind::kEvent && record.kind != BoundaryKind::kDeliver) continue;
            events.push_back(std::string(BoundaryKindName(record.kind)) + " " + record.name);
            EXPECT_EQ(record.payload.Kind(), Zarn::Binding::BindingKind::Empty) << record.name;
        }
        EXPECT_THAT(events, ElementsAre("event Echo", "deliver Echo"));
        host.Shutdown();
    });
}

TEST_F(PluginHostTest, MalformedRecordsFromThePluginBecomeFaults) {
    Start();
    const HostServices* s = plugin.Services();
    struct Case {
        const char* what;
        std::function<void()> act;
        const char* fault;
    };
    // Each case must add exactly one fault whose text contains the given message.
    const Case cases[] = {
        {"unknown payload tag",
         [&] {
             HostEvent event{};
             event.name = "E";
             // A payload tag outside the known kinds.
             event.payload.tag = 99;
             s->sendEvent(s, &event);
         },
         "malformed payload"},
        {"collection without elements",
         [&] {
             HostEvent event{};
             event.name = "E";
             event.payload.tag = kFlatKindCollection;
             // A collection that claims three elements but has no element array.
             event.payload.payload.collection.count = 3;
             s->sendEvent(s, &event);
         },
         "malformed payload"},
        {"event without a name", [&] { s->sendEvent(s, nullptr); }, "without an event name"},
        {"parameters without an array",
         [&] {
             // The parameter count is 2 but the array is null, so the host answers with status 400
             // and still returns a record that must be released.
             ApiResponse response = Send(kApiMethodGet, "/x", nullptr, 2);
             EXPECT_EQ(Get(response.status), 400u);
             response.release(&response);
         },
         "parameter array is null"},
        {"text argument without a value",
         [&] {
             // A text argument whose value is null.
             TextPair pair{"q", nullptr};
             ApiRequest request{};
             request.path = "/x";
             request.arguments = &pair;
             request.argumentCount = 1;
             ApiResponse response{};
             s->sendRequest(s, &response, &request);
             response.release(&response);
         },
         "null text"},
        {"external headers without an array",
         [&] {
             ExternalRequestRecord request{};
             request.url = "https://example.invalid/";
             // A header count with no header array; the host marks the response record as failed.
             request.headerCount = 2;
             ExternalResponseRecord response{};
             s->sendExternalRequest(s, &response, &request);
             EXPECT_EQ(Get(response.failed), 1u);
         },
         "text-pair array is null"},
        {"subscription with a foreign handle", [&] { s->subscribeEvent(s, "E", 999, nullptr, nullptr, 0); },
         "without a name or callback"},
        {"endWait without beginWait", [&] { s->endWait(s); }, "endWait without a matching beginWait"},
        {"log without text", [&] { EXPECT_EQ(s->log(s, 1, nullptr), 0); }, "log without a text"},
    };
    for (const Case& c : cases) {
        std::size_t before = host.FaultCount();
        c.act();
        ASSERT_EQ(host.FaultCount(), before + 1) << c.what;
        EXPECT_THAT(Faults().back(), HasSubstr(c.fault)) << c.what;
    }
    // Every response made in the cases above, including the failed ones, has been released.
    EXPECT_EQ(PluginHost::UnreleasedResponses(), 0u);
}

TEST_F(PluginHostTest, RequestsGoToTheFirstMatchingHandlerAndTheResponseIsTheHostsToRelease) {
    std::vector<std::string> seen;
    // Handlers are tried in the order they were added; the first that matches the method and path
    // answers.
    host.Requests().Add("GET", "/mox-a/v1/b", [&](const HostRequest& request) {
        seen.push_back("b " + std::to_string(request.params.Field("id").GetSigned()));
        return HostReply::Value(Text("b value"));
    });
    // An empty method matches any method, and the trailing * matches the rest of the path.
    host.Requests().Add("", "/mox-a/v1/items/*", [&](const HostRequest& request) {
        seen.push_back("items " + request.methodName);
        HostReply reply = HostReply::Status(201);
        reply.statusText = "Created";
        reply.headers = {{"location", request.path}};
        return reply;
    });
    host.Requests().Add("PUT", "/mox-a/v1/throws",
                        [](const HostRequest&) -> HostReply { throw std::runtime_error("peer broke"); });
    Start();

    ApiParameter id{"id", {}};
    id.value.tag = kFlatKindSigned;
    id.value.payload.signedValue = 5;
    ApiResponse b = Send(kApiMethodGet, "/mox-a/v1/b", &id, 1);
    EXPECT_EQ(Get(b.status), 200u);
    // The reply string is handed over as an owned string, which the response's release frees.
    EXPECT_EQ(Get(b.value.tag), static_cast<std::uint32_t>(kFlatKindOwnedString));
    EXPECT_STREQ(b.value.payload.text.data, "b value");
    EXPECT_EQ(Get(b.error.message), nullptr);
    // The counter of unreleased responses is static and spans all hosts, so each test must release
    // what it receives.
    EXPECT_EQ(PluginHost::UnreleasedResponses(), 1u);
    // The release function is kept because calling it clears the record's release pointer.
    const auto release = b.release;
    const std::size_t repeated = PluginHost::RepeatedReleases();
    release(&b);
    EXPECT_EQ(Get(b.release), nullptr);
    EXPECT_EQ(PluginHost::UnreleasedResponses(), 0u);
    EXPECT_EQ(PluginHost::RepeatedReleases(), repeated);
    // A plugin that kept the function and releases the record again is counted, not crashed.
    release(&b);
    EXPECT_EQ(PluginHost::RepeatedReleases(), repeated + 1);
    EXPECT_EQ(PluginHost::UnreleasedResponses(), 0u);

    ApiResponse items = Send(kApiMethodPost, "/mox-a/v1/items/3");
    EXPECT_EQ(Get(items.status), 201u);
    EXPECT_STREQ(items.statusText, "Created");
    ASSERT_EQ(Get(items.headerCount), 1u);
    EXPECT_STREQ(items.headers[0].value, "/mox-a/v1/items/3");
    items.release(&items);

    struct Case {
        std::uint32_t method;
        const char* path;
        std::uint32_t status;
        const char* error;
    };
    // A path that matches only with another method is answered with 404, and the error message
    // belongs to the response.
    for (const Case& c : {Case{kApiMethodPost, "/mox-a/v1/b", 404, "No handler for POST /mox-a/v1/b"},
                          Case{kApiMethodPut, "/mox-a/v1/throws", 500, "Host handler failed"}}) {
        ApiResponse response = Send(c.method, c.path);
        EXPECT_EQ(Get(response.status), c.status) << c.path;
        EXPECT_STREQ(response.error.message, c.error) << c.path;
        EXPECT_EQ(Get(response.error.ownsMessage), 1u);
        response.release(&response);
    }
    EXPECT_THAT(seen, ElementsAre("b 5", "items POST"));
    EXPECT_THAT(Faults(), ElementsAre(HasSubstr("peer broke")));

    // The default handler answers any request that no added handler matches.
    host.Requests().SetDefault([](const HostRequest&) { return HostReply::Status(204); });
    ApiResponse fallback = Send(kApiMethodDelete, "/anything");
    EXPECT_EQ(Get(fallback.status), 204u);
    fallback.release(&fallback);

    // Index 2 is the first request, after the load and initialize records.
    const BoundaryRecord& first = host.Transcript()[2];
    EXPECT_EQ(first.kind, BoundaryKind::kRequest);
    EXPECT_EQ(first.method, "GET");
    EXPECT_EQ(first.params.Field("id").GetSigned(), 5);
    EXPECT_EQ(first.status, 200u);
    EXPECT_EQ(PluginHost::UnreleasedResponses(), 0u);
}

TEST_F(PluginHostTest, AStreamedReplyIsReadInTheChunksTheHandlerGave) {
    host.Requests().Add("GET", "/stream", [](const HostRequest&) {
        HostReply reply;
        reply.streamed = true;
        // Each chunk is handed over by one read, and the final empty chunk ends the stream: 4096 +
        // 10 + 0 = 4106 bytes.
        reply.chunks = {std::string(4096, 'a'), std::string(10, 'b'), ""};
        return reply;
    });
    host.Requests().Add("GET", "/broken", [](const HostRequest&) {
        HostReply reply;
        reply.streamed = true;
        reply.chunks = {"abc", "def"};
        // The read call at index 1, which is the second read here, fails.
        reply.failingRead = 1;
        return reply;
    });
    Start();

    ApiResponse response = Send(kApiMethodGet, "/stream");
    ASSERT_NE(Get(response.streamRead), nullptr);
    EXPECT_EQ(Get(response.streamLength), 4106u);
    std::vector<std::uint8_t> buffer(4096);
    std::vector<std::pair<std::uint32_t, int>> reads;
    // The caller passes its capacity in size and gets back the bytes written, and reads until more
    // is 0.
    for (std::uint8_t more = 1; more != 0;) {
        std::uint32_t size = 4096;
        ASSERT_EQ(response.streamRead(response.streamContext, buffer.data(), &size, &more), 1);
        reads.emplace_back(size, more);
    }
    EXPECT_THAT(reads, ElementsAre(std::pair{4096u, 1}, std::pair{10u, 1}, std::pair{0u, 0}));
    response.streamClose(response.streamContext);
    response.release(&response);

    ApiResponse broken = Send(kApiMethodGet, "/broken");
    // Asking for 2 bytes returns only the first two bytes of "abc"; the next call is the failing
    // one and returns 0.
    std::uint32_t size = 2;
    std::uint8_t more = 0;
    EXPECT_EQ(broken.streamRead(broken.streamContext, buffer.data(), &size, &more), 1);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + size), "ab");
    size = 4096;
    EXPECT_EQ(broken.streamRead(broken.streamContext, buffer.data(), &size, &more), 0);
    broken.release(&broken);  // never closed: the release frees the stream anyway
    EXPECT_EQ(PluginHost::UnreleasedResponses(), 0u);
}

TEST_F(PluginHostTest, ExternalRequestsGoToTheirHandlerAndTheAnswerIsCopiedIntoTheRecord) {
    // External requests are matched by method and URL pattern; the body reports how many headers
    // arrived, here 2.
    host.Externals().Add("GET", "https://spectator.invalid/*", [](const ExternalCall& call) {
        ExternalReply reply;
        reply.status = 203;
        reply.headers = {{"content-type", "application/json"}};
        reply.body = "{\"n\":" + std::to_string(call.headers.size()) + "}";
        return reply;
    });
    Start();
    const HostServices* s = plugin.Services();
    TextPair headers[2] = {{"user-agent", "ZarnClient/18.0.0 (mox-fake)"}, {"accept", "*/*"}};
    ExternalRequestRecord request{};
    request.method = kApiMethodGet;
    request.url = "https://spectator.invalid/game/1";
    request.headers = headers;
    request.headerCount = 2;
    ExternalResponseRecord response{};
    // The handler's reply is copied into the caller's record: status, headers and body.
    s->sendExternalRequest(s, &response, &request);
    EXPECT_EQ(Get(response.failed), 0u);
    EXPECT_EQ(Get(response.status), 203u);
    ASSERT_EQ(Get(response.headerCount), 1u);
    EXPECT_STREQ(response.headers[0].value, "application/json");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(response.body), response.bodyLength), "{\"n\":2}");
    // The transcript keeps the URL and headers as the plugin sent them.
    const BoundaryRecord& record = host.Transcript().back();
    EXPECT_EQ(record.url, "https://spectator.invalid/game/1");
    EXPECT_EQ(record.headers.at(0).second, "ZarnClient/18.0.0 (mox-fake)");

    request.url = "https://elsewhere.invalid/";
    // With no matching handler, the record is marked failed and its body carries the reason.
    s->sendExternalRequest(s, &response, &request);
    EXPECT_EQ(Get(response.failed), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(response.body), response.bodyLength),
              "No handler for GET https://elsewhere.invalid/");
}

TEST_F(PluginHostTest, TimersFireOnTheVirtualClockInOrderOfDueTimeThenScheduling) {
    std::vector<std::string> fired;
    plugin.onInitialize = [&] {
        // Four timers are scheduled during initialize, with due times 2, 1, 1 and 0.
        plugin.Schedule("late", 2.0, [&] { fired.push_back("late"); });
        plugin.Schedule("first at 1", 1.0, [&] { fired.push_back("first at 1"); });
        plugin.Schedule("second at 1", 1.0, [&] { fired.push_back("second at 1"); });
        plugin.Schedule("now", 0.0, [&] { fired.push_back("now"); });
    };
    Start();
    // RunUntilIdle does not move the clock, so only the timer due at 0 fires.
    host.RunUntilIdle();
    EXPECT_THAT(fired, ElementsAre("now"));
    host.Advance(1.0);
    // The two timers due at 1 fire in the order they were scheduled.
    EXPECT_THAT(fired, ElementsAre("now", "first at 1", "second at 1"));
    host.Advance(1.0);
    EXPECT_EQ(fired.back(), "late");
    // Index 1 is the first timer scheduled, "late", written before the initialize record; it keeps
    // its label and delay.
    const BoundaryRecord& timer = host.Transcript().at(1);
    EXPECT_EQ(timer.label, "late");
    EXPECT_EQ(timer.delay, 2.0);
}

TEST_F(PluginHostTest, YieldRunsOneTurnOfPendingWorkInsideThePluginsCall) {
    std::vector<std::string> order;
    plugin.onInitialize = [&] {
        plugin.Subscribe("Reply");
        plugin.Schedule("waiter", 0.0, [&] {
            const HostServices* s = plugin.Services();
            // The timer callback opens a wait, queues a delivery and a task, then yields.
            s->beginWait(s, "Wait: yield", 0);
            host.Deliver("Reply", Text("r"));
            host.Post([&] {
                order.push_back("posted");
                host.Post([&] { order.push_back("posted later"); });
            });
            // The yield runs one turn: the delivery, made at depth 2 because it is nested in the
            // timer call, and the posted task; the task that one posts waits until after the yield
            // returns.
            s->yield(s);
            order.push_back("after yield with " + std::to_string(plugin.events.size()) + " event");
            s->endWait(s);
        });
    };
    plugin.onEvent = [&](const HostEvent&) {
        order.push_back("event at depth " + std::to_string(plugin.depth));
    };
    Start();
    host.RunUntilIdle();
    EXPECT_THAT(order, ElementsAre("event at depth 2", "posted", "after yield with 1 event", "posted later"));
    // Records are load, subscribe, timer, initialize, wait, yield, deliver and endWait, so index 7
    // is the endWait, which carries the wait's label.
    EXPECT_THAT(Kinds(), ElementsAre("load", "subscribe", "timer", "initialize", "wait", "yield", "deliver",
                                     "endWait"));
    EXPECT_EQ(host.Transcript()[7].label, "Wait: yield");
    EXPECT_EQ(host.FaultCount(), 0u);
}

TEST_F(PluginHostTest, AWaitLeftOpenWhenThePluginsCallReturnsIsAFault) {
    plugin.onInitialize = [&] {
        plugin.Schedule("forgets", 0.0,
                        [&] { plugin.Services()->beginWait(plugin.Services(), "Wait: forever", 0); });
    };
    Start();
    host.RunUntilIdle();
    // The open wait is reported as a fault and then dropped from OpenWaits.
    EXPECT_THAT(Faults(), ElementsAre(HasSubstr("'Wait: forever' was still open")));
    EXPECT_TRUE(host.OpenWaits().empty());
}

TEST_F(PluginHostTest, ShutdownAskedInsideAPluginCallWaitsUntilTheCallReturns) {
    host.Requests().Add("POST", "/mox-host/stop", [&](const HostRequest&) {
        // Shutdown asked for while the plugin's timer call is running is only marked pending; the
        // plugin is shut down after that call returns.
        host.Shutdown();
        EXPECT_TRUE(host.ShutdownPending());
        EXPECT_FALSE(plugin.shutDown);
        return HostReply::Status(204);
    });
    bool releasedBeforeShutdown = false;
    plugin.onInitialize = [&] {
        plugin.Schedule("stopper", 0.0, [&] {
            ApiResponse response = Send(kApiMethodPost, "/mox-host/stop");
            response.release(&response);
            // The response is released while the plugin is still connected.
            releasedBeforeShutdown = !plugin.shutDown;
        });
        // Shutdown drops this timer, so advancing past its due time later must not fire it.
        plugin.Schedule("never", 5.0, [] { ADD_FAILURE() << "a timer fired after shutdown"; });
    };
    Start();
    host.RunUntilIdle();
    EXPECT_TRUE(releasedBeforeShutdown);
    EXPECT_TRUE(plugin.shutDown);
    EXPECT_FALSE(plugin.shutdownInsideCall);
    EXPECT_EQ(host.State(), HostState::kShutDown);
    EXPECT_EQ(Kinds().back(), "shutdown");
    host.Advance(10.0);

    // Once the plugin is shut down, its service calls are refused and recorded as faults.
    plugin.Services()->yield(plugin.Services());  // after shutdown: refused, recorded
    EXPECT_THAT(Faults(), ElementsAre(HasSubstr("yield called while the plugin is not connected")));
}

TEST_F(PluginHostTest, CallsReachTheFunctionWhoseRouteCapturesTheFewestCharacters) {
    Start();
    // Both functions can match this path, and the special route, which captures no characters,
    // wins over the by-id route, which would capture "special".
    CallResult special = host.Call({"GET", "/mox-fake/v1/items/special", {}, {}, {}, {}});
    EXPECT_EQ(special.status, 200u);
    EXPECT_EQ(special.value.GetString(), "GetMoxFakeV1ItemsSpecial");
    CallResult byId = host.Call({"GET", "/mox-fake/v1/items/42", {}, {}, {}, {}});
    EXPECT_EQ(byId.value.GetString(), "GetMoxFakeV1ItemsById");
    // No function matches POST, so the host answers 404 without calling the plugin; only two calls
    // reach it, and each of their responses is released.
    CallResult none = host.Call({"POST", "/mox-fake/v1/items/42", {}, {}, {}, {}});
    EXPECT_EQ(none.status, 404u);
    EXPECT_EQ(plugin.calls,
              (std::vector<std::string>{"2 /mox-fake/v1/items/special", "2 /mox-fake/v1/items/42"}));
    EXPECT_EQ(plugin.releases, 2);
    // Index 2 is the first call, after load and initialize, and its record keeps the result value.
    const BoundaryRecord& call = host.Transcript()[2];
    EXPECT_EQ(call.kind, BoundaryKind::kCall);
    EXPECT_EQ(call.result.GetString(), "GetMoxFakeV1ItemsSpecial");
}

TEST_F(PluginHostTest, AnInvocationCarriesTheCallAndItsResponseIsReadAndReleasedByThePlugin) {
    Start();
    std::string seen;
    plugin.respond = [&](ApiResponse& response, const ApiRequest& request) {
        // The request the plugin sees carries the parameters, arguments, body, content type and
        // the function being called.
        seen = std::string(request.path) + " params=" + std::to_string(request.parameterCount) + " " +
               request.parameters[0].name + " args=" + request.arguments[0].name + "=" +
               request.arguments[0].value +
               " body=" + std::string(reinterpret_cast<const char*>(request.body), request.bodyLength) +
               " as " + request.contentType + " fn=" + request.function->name;
        FakePlugin::Fill(response, 403, "", "Refused");
    };
    PluginCall call{"GET", "/mox-fake/v1/items/7", {}, {{"verbose", "1"}}, "application/json", "{\"a\":1}"};
    call.params.WriteField("id").SetUnsigned(7);
    // Invoke calls the given function directly, with no route matching.
    CallResult result = host.Invoke(*host.Functions()[0], call);
    EXPECT_EQ(seen,
              "/mox-fake/v1/items/7 params=1 id args=verbose=1 body={\"a\":1} as application/json "
              "fn=GetMoxFakeV1ItemsById");
    EXPECT_EQ(result.status, 403u);
    EXPECT_EQ(result.error, "Refused");
    EXPECT_EQ(plugin.releases, 1);

    plugin.respond = [](ApiResponse& response, const ApiRequest&) {
        FakePlugin::Fill(response, 200, "x");
        // A header count with no header array is recorded as a fault, and the plugin still
        // releases the response.
        response.headerCount = 2;  // with no header array
    };
    result = host.Call({"GET", "/mox-fake/v1/items/8", {}, {}, {}, {}});
    EXPECT_THAT(Faults(), ElementsAre(HasSubstr("headers are malformed")));
    EXPECT_EQ(plugin.releases, 2);

    plugin.respond = [](ApiResponse& response, const ApiRequest&) { response.status = 200; };
    result = host.Call({"GET", "/mox-fake/v1/items/9", {}, {}, {}, {}});
    EXPECT_EQ(result.status, 200u);
    EXPECT_EQ(host.FaultCount(), 1u);  // an empty record needs no release function
}

TEST_F(PluginHostTest, AStreamedPluginResponseIsReadToItsEndAndClosed) {
    struct Stream {
        int reads = 0;
        bool closed = false;
    } stream;
    plugin.respond = [&](ApiResponse& response, const ApiRequest&) {
        // The fake's response carries a stream instead of a body.
        FakePlugin::Fill(response, 200, "");
        response.streamContext = &stream;
        response.streamRead = [](void* context, std::uint8_t* buffer, std::uint32_t* size,
                                 std::uint8_t* more) {
            auto& s = *static_cast<Stream*>(context);
            // The middle piece is empty with more still set, so an empty read does not end the
            // stream; the stream ends on the third read, when more becomes 0.
            const char* pieces[] = {"abc", "", "de"};
            std::uint32_t length = static_cast<std::uint32_t>(std::strlen(pieces[s.reads]));
            std::memcpy(buffer, pieces[s.reads], length);
            *size = length;
            *more = ++s.reads < 3 ? 1 : 0;
            return std::uint8_t{1};
        };
        response.streamClose = [](void* context) { static_cast<Stream*>(context)->closed = true; };
    };
    Start();
    // The host reads the stream to its end, joining the pieces into "abcde", then closes the
    // stream and releases the response.
    CallResult result = host.Call({"GET", "/mox-fake/v1/items/1", {}, {}, {}, {}});
    EXPECT_TRUE(result.streamed);
    EXPECT_EQ(result.streamBody, "abcde");
    EXPECT_TRUE(stream.closed);
    EXPECT_EQ(plugin.releases, 1);
}

}  // namespace
}  // namespace Zarn::Host
