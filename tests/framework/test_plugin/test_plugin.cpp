// A small plugin built as a shared library of its own, driven by the framework's tests through
// the host library, so that every record crosses the real boundary.
#include "tests/framework/test_plugin/test_plugin.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <future>
#include <optional>
#include <vector>

#include "binding/record_registration.h"
#include "encodings/yaml_decoder.h"
#include "framework/app_module.h"
#include "framework/plugin_entry.h"
#include "logging/logger.h"

namespace Zarn::Framework::Testing {
namespace {

// Registered under a host type's name: the host type registered first is the one that stays.
struct ShadowOfHostType {
    std::int32_t other = 0;
};

// Registered under its own name, beside the prefixed records.
enum class TestLevel { Low, High };

// The system allocator of 32-bit Windows gives 8-byte-aligned blocks; the compiler must not assume 16.
struct alignas(16) Aligned16 {
    unsigned char bytes[16];
};

// Never registered, so a request parameter of this type cannot be converted.
struct Unregistered {
    std::int32_t value = 0;
};

// Test plugin. RegisterApi declares its records and one route, and Initialize observes a command
// address. Each command that arrives there is dispatched by Run, and every outcome goes back to
// the host through Report.
class TestPlugin final : public AppModule {
public:
    void RegisterApi() override {
        RegisterApiStruct<TestItem>("Item").Field("id", &TestItem::id).Field("name", &TestItem::name);
        // ApiTypeName::AsGiven keeps the name MoxTestLevel exactly as written, unlike the two
        // RegisterApiStruct calls.
        RegisterApiEnum<TestLevel>("MoxTestLevel", ApiTypeName::AsGiven)
            .Value("Low", TestLevel::Low)
            .Value("High", TestLevel::High);
        RegisterApiStruct<TestCommand>("Command")
            .Field("action", &TestCommand::action)
            .Field("address", &TestCommand::address)
            .Field("text", &TestCommand::text)
            .Field("id", &TestCommand::id);
        // This goes straight into Registry() rather than through RegisterApiStruct, so the exact
        // name PluginResourceEvent is the one that is claimed.
        Binding::RegisterStruct<ShadowOfHostType>(Registry(), "PluginResourceEvent")
            .Field("other", &ShadowOfHostType::other);
        // RouteArgument("id") binds the {id} path segment to the lambda's int32 parameter, so a
        // GET of /mox-framework-test/v1/items/5 answers TestItem{5, "item"}.
        RegisterRoute(
            RouteMethod::Get, "/mox-framework-test/v1/items/{id}",
            [](std::int32_t id) -> RouteResult<TestItem> {
                return TestItem{id, "item"};
            },
            RouteArgument("id"));
    }

    bool Initialize() override {
        // Every event except a Delete runs the command it carries.
        ObserveResource<TestCommand>(kCommandAddress, [this](const TypedResourceEvent<TestCommand>& event) {
            if (event.eventType != PluginResourceEventType::Delete) Run(event.data);
        });
        // An event at items/7 can reach both this pattern observer and the exact one below, and
        // the reported kind tells which observer fired.
        ObserveResource<TestItem>("/mox-items/v1/items/*", [this](const TypedResourceEvent<TestItem>& event) {
            ReportItem("pattern", event);
        });
        ObserveResource<TestItem>("/mox-items/v1/items/7", [this](const TypedResourceEvent<TestItem>& event) {
            ReportItem("exact", event);
        });
        // Items that arrive on the kLcdsType channel are reported under the kind lcds, with their
        // name and id.
        SubscribeLcds<TestItem>(kLcdsType,
                                [this](const TestItem& item) { Report("lcds", item.name, item.id); });
        return true;
    }

private:
    // Dispatches on command.action, and an unknown action does nothing. The meaning of id changes
    // with the action: it is the item id for publish, the timeout for external, the byte count for
    // allocate, the loop count for aligned and Log's first argument for log.
    void Run(const TestCommand& command) {
        const std::string& action = command.action;
        if (action == "subscribe") {
            Subscribe(command.address);
        } else if (action == "unsubscribe") {
            Unsubscribe(command.address);
        } else if (action == "publish") {
            PublishResource(PluginResourceEventType::Update, command.address,
                            TestItem{command.id, command.text});
        } else if (action == "delete") {
            PublishResourceDeleted(command.address);
        } else if (action == "request") {
            auto result = RequestValue<TestItem>(kApiMethodGet, command.address);
            // On failure the host's error message and status are reported, and the return skips
            // the success report.
            if (result.Failed())
                return Report("request-failed", result.Error().message, result.Error().status);
            Report("request", result.Value().name, result.Value().id);
        } else if (action == "request-text") {
            auto result = RequestValue<std::string>(kApiMethodGet, command.address);
            if (result.Failed())
                return Report("request-failed", result.Error().message, result.Error().status);
            // Reports the body and its length in bytes, so a body of "abc" gives id 3.
            Report("request-text", result.Value(), static_cast<std::int64_t>(result.Value().size()));
        } else if (action == "bad-request") {
            // Unregistered has no record in the registry, so Add cannot convert it. The failure's
            // message and status are reported, or an empty message and 0 if the request succeeds.
            RequestParameters parameters(Registry());
            parameters.Add("value", Unregistered{});
            auto result = Request(kApiMethodPost, command.address, parameters);
            Report("request-failed", result.Failed() ? result.Error().message : "",
                   result.Failed() ? result.Error().status : 0);
        } else if (action == "external") {
            HttpRequest request;
            request.url = command.address;
            // An empty text leaves the User-Agent header out entirely.
            if (!command.text.empty()) request.headers.emplace_back("User-Agent", command.text);
            request.headers.emplace_back("accept", "application/json");
            // A negative id wraps to a large unsigned timeout under this cast.
            request.timeoutMilliseconds = static_cast<std::uint32_t>(command.id);
            auto result = ExternalRequest(request);
            if (result.Failed()) return Report("external-failed", result.Error().message, 0);
            Report("external", result.Value().body, static_cast<std::int32_t>(result.Value().status));
        } else if (action == "await-ready") {
            // The promise is fulfilled before Await is called, so Await sees a future that is
            // already ready.
            std::promise<AwaitResult> ready;
            ready.set_value(AwaitResult());
            ReportAwait(Await(ready.get_future()));
        } else if (action == "await") {
            // emplace replaces any earlier promise. A later fulfil sets its value, while break
            // destroys it and leaves the future with a broken_promise std::future_error.
            promise_.emplace();
            ReportAwait(Await(promise_->get_future()));
        } else if (action == "fulfil") {
            // Without a pending promise, fulfil is ignored. An empty text fulfils with success,
            // and any other text becomes the failure message with status 500.
            if (!promise_) return;
            promise_->set_value(command.text.empty() ? AwaitResult()
                                                     : AwaitResult(Failure{command.text, 500}));
        } else if (action == "break") {
            promise_.reset();
        } else if (action == "allocate") {
            // Keeps a string of id copies of 'x' alive until release, so each call holds about id
            // more bytes of the plugin's heap.
            kept_.emplace_back(static_cast<std::size_t>(command.id), 'x');
        } else if (action == "release") {
            // shrink_to_fit also gives back the vector's own buffer, not just the strings.
            kept_.clear();
            kept_.shrink_to_fit();
        } else if (action == "realloc") {
            // Through the library's C allocation functions, as its C code would call them.
            // Volatile, so that the compiler neither elides the calls nor turns the first into malloc.
            scratch_ = nullptr;
            // Given a null pointer, realloc allocates 1000 bytes. The second call grows the block
            // to 5000 bytes and may move it.
            scratch_ = std::realloc(scratch_, 1000);
            scratch_ = std::realloc(scratch_, 5000);
            std::free(scratch_);
            scratch_ = nullptr;
        } else if (action == "duplicate") {
            // Every copying function the library's code may call, freed through its own free.
            scratch_ = strdup(command.text.c_str());
            std::free(scratch_);
#ifdef _WIN32
            // On Windows the underscore variant is exercised as well.
            scratch_ = _strdup(command.text.c_str());
            std::free(scratch_);
#endif
            scratch_ = nullptr;
        } else if (action == "aligned") {
            // Several live at once, single and in arrays: the allocator aligns some blocks to 16 by chance.
            std::vector<Aligned16*> singles;
            std::vector<Aligned16*> arrays;
            std::int64_t misaligned = 0;
            // For an id of 4 this makes 4 singles and arrays of 1, 2, 3 and 1 elements, and checks
            // 8 addresses.
            for (std::int64_t i = 0; i < command.id; ++i) {
                singles.push_back(new Aligned16);
                arrays.push_back(new Aligned16[static_cast<std::size_t>(i % 3 + 1)]);
                // The comparison converts to 0 or 1, so each block that is off a 16-byte boundary
                // adds one.
                misaligned += reinterpret_cast<std::uintptr_t>(singles.back()) % 16 != 0;
                misaligned += reinterpret_cast<std::uintptr_t>(arrays.back()) % 16 != 0;
            }
            // Every block is allocated before any is freed. Singles go through delete and arrays
            // through delete[], matching how they were made.
            for (Aligned16* single : singles) delete single;
            for (Aligned16* array : arrays) delete[] array;
            Report("aligned", "misaligned", misaligned);
        } else if (action == "yaml") {
            // Only whether decoding failed is reported, not the decoded value.
            Report("yaml", Encodings::DecodeYaml(command.text).Failed() ? "failed" : "decoded", 0);
        } else if (action == "terminate") {
            std::terminate();
        } else if (action == "log") {
            // The text passes through "%s", so any % in it is printed rather than read as a format
            // directive.
            Logging::Log(command.id, Logging::kGroupDbg, "%s", command.text.c_str());
        } else if (action == "timers") {
            // first is due at once and second five seconds later. Each reports PendingTimerCount()
            // at the moment it runs, so the tests can see which timers are still queued.
            ScheduleCallback(
                "first", [this] { Report("timer", "first", static_cast<std::int32_t>(PendingTimerCount())); },
                Clock::now());
            ScheduleCallback(
                "second",
                [this] { Report("timer", "second", static_cast<std::int32_t>(PendingTimerCount())); },
                Clock::now() + std::chrono::seconds(5));
        } else if (action == "timer-count") {
            Report("timer-count", "", static_cast<std::int32_t>(PendingTimerCount()));
        }
    }

    // The detail joins the uri, event type and item name with spaces, for example
    // "/mox-items/v1/items/7 Update item". Any event type other than Create or Update is named
    // Delete.
    void ReportItem(std::string_view kind, const TypedResourceEvent<TestItem>& event) {
        const char* type = event.eventType == PluginResourceEventType::Create   ? "Create"
                           : event.eventType == PluginResourceEventType::Update ? "Update"
                                                                                : "Delete";
        Report(kind, event.uri + " " + type + " " + event.data.name, event.data.id);
    }

    // Success is reported as "ok" with status 0.
    void ReportAwait(const AwaitResult& result) {
        Report("await", result.Failed() ? result.Error().message : "ok",
               result.Failed() ? result.Error().status : 0);
    }

    // Each outcome is sent to the host as a POST to kReportPath, with kind, detail and id as
    // parameters. The reply is not examined.
    void Report(std::string_view kind, std::string_view detail, std::int64_t id) {
        RequestParameters parameters(Registry());
        parameters.AddText("kind", kind).AddText("detail", detail).Add("id", id);
        Request(kApiMethodPost, kReportPath, parameters);
    }

    // Set by await and emptied by break, and fulfil acts only while it holds a promise.
    std::optional<std::promise<AwaitResult>> promise_;
    // Strings held by allocate until release.
    std::vector<std::string> kept_;
    void* volatile scratch_ = nullptr;
};

}  // namespace
}  // namespace Zarn::Framework::Testing

// Defines the library's plugin entry, tying TestPlugin to kTestPluginShortName.
MOX_DEFINE_PLUGIN_ENTRY(Zarn::Framework::Testing::TestPlugin, Zarn::Framework::Testing::kTestPluginShortName)
