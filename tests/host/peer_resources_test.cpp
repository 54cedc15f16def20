/*
 * Tests PeerResources against a real PluginHost and a FakePlugin. Requests are answered by calling
 * the host's registered request handlers directly, and changes are checked in the host's
 * transcript of records delivered to the plugin. The fixture points FakePlugin::current at its own
 * plugin for the length of each test.
 */
#include "host/peer_resources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_plugin.h"

namespace Zarn::Host {
namespace {

using Binding::BindingProperty;
using Testing::FakePlugin;

// Builds an unsigned number property, used as the resource value in both tests.
BindingProperty Number(std::uint64_t value) {
    BindingProperty number;
    number.SetUnsigned(value);
    return number;
}

class PeerResourcesTest : public ::testing::Test {
protected:
    PeerResourcesTest() { FakePlugin::current = &plugin; }
    ~PeerResourcesTest() override { FakePlugin::current = nullptr; }

    // How the host answers the plugin's request; null when nothing takes it.
    const HostReply* Answer(const char* method, const char* path) {
        const PluginHost::RequestHandlers::Handler* handler = host.Requests().Find(method, path);
        if (handler == nullptr) return nullptr;
        HostRequest request;
        request.methodName = method;
        request.path = path;
        // The reply is kept in the fixture, so the returned pointer stays valid only until the
        // next Answer call.
        reply = (*handler)(request);
        return &reply;
    }

    std::vector<const BoundaryRecord*> Deliveries() const {
        std::vector<const BoundaryRecord*> found;
        for (const BoundaryRecord& record : host.Transcript())
            if (record.kind == BoundaryKind::kDeliver) found.push_back(&record);
        return found;
    }

    FakePlugin plugin;  // outlives the host, which shuts it down when destroyed
    PluginHost host;
    // Declared after host, so peers is built with a live host and destroyed before it.
    PeerResources peers{host};
    HostReply reply;
};

TEST_F(PeerResourcesTest, GetsAreAnsweredByExactAddressAndOnlyAcceptedPostsGet204) {
    peers.Set("/mox-a/v1/b", Number(7));
    peers.AcceptPosts("/mox-a/v1/*");
    struct Case {
        const char* method;
        const char* path;
        std::uint32_t status;
        std::string error;
    };
    // A GET is answered only at the exact address that was set, and deeper or shallower paths get
    // 404. A POST under the accepted pattern gets 204.
    const Case cases[] = {
        {"GET", "/mox-a/v1/b", 200, ""},
        {"GET", "/mox-a/v1/b/c", 404, "Resource not found"},
        {"GET", "/mox-a/v1", 404, "Resource not found"},
        {"POST", "/mox-a/v1/b", 204, ""},
    };
    for (const Case& c : cases) {
        const HostReply* answer = Answer(c.method, c.path);
        ASSERT_NE(answer, nullptr) << c.method << " " << c.path;
        EXPECT_EQ(answer->status, c.status) << c.method << " " << c.path;
        EXPECT_EQ(answer->error, c.error) << c.method << " " << c.path;
    }
    EXPECT_EQ(Answer("GET", "/mox-a/v1/b")->value, Number(7));
    // Addresses outside the accepted pattern, and methods other than GET and POST, have no handler
    // at all, so Answer returns null.
    EXPECT_EQ(Answer("POST", "/mox-other/v1/b"), nullptr);
    EXPECT_EQ(Answer("PUT", "/mox-a/v1/b"), nullptr);
}

TEST_F(PeerResourcesTest, ChangesAreKeptAndDeliveredUnderTheAddresssEventName) {
    // The event name is built from the parent path /mox-a/v1/b, with slashes turned into
    // underscores after the OnJsonApiEvent prefix.
    plugin.onInitialize = [&] { plugin.Subscribe("OnJsonApiEvent_mox-a_v1_b"); };
    ASSERT_TRUE(host.Load(&FakePlugin::Entry).Succeeded());
    ASSERT_TRUE(host.Initialize());

    peers.Change("/mox-a/v1/b/c", Number(1), "Create");
    // A Change with no event type is delivered as an Update, as expected[1] shows.
    peers.Change("/mox-a/v1/b/c", Number(2));
    ASSERT_NE(peers.Find("/mox-a/v1/b/c"), nullptr);
    EXPECT_EQ(*peers.Find("/mox-a/v1/b/c"), Number(2));
    peers.Delete("/mox-a/v1/b/c");
    EXPECT_EQ(peers.Find("/mox-a/v1/b/c"), nullptr);
    // Deliveries happen only when the host runs its queue, so all three are counted after
    // RunUntilIdle.
    host.RunUntilIdle();

    const std::vector<const BoundaryRecord*> delivered = Deliveries();
    ASSERT_EQ(delivered.size(), 3u);
    const BindingProperty expected[] = {PeerResources::Event("/mox-a/v1/b/c", "Create", Number(1)),
                                        PeerResources::Event("/mox-a/v1/b/c", "Update", Number(2)),
                                        PeerResources::Event("/mox-a/v1/b/c", "Delete", BindingProperty())};
    for (std::size_t i = 0; i < delivered.size(); ++i) {
        EXPECT_EQ(delivered[i]->name, "OnJsonApiEvent_mox-a_v1_b");
        EXPECT_EQ(delivered[i]->payload, expected[i]) << i;
    }
    EXPECT_EQ(expected[1].Field("uri").GetString(), "/mox-a/v1/b/c");
    EXPECT_EQ(expected[1].Field("eventType").GetString(), "Update");
    EXPECT_EQ(expected[1].Field("data"), Number(2));
}

}  // namespace
}  // namespace Zarn::Host
