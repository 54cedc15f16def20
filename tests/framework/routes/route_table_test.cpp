/*
 * Tests how a route table turns route templates and handlers into exported function records, and
 * how those records bind and answer requests. A fixture shares one binding registry and one table,
 * with builtins and the `Test.Item` structure registered and two tags set before any route is
 * added. Each test registers routes, then finds a record by its generated name and drives its
 * invoker through the `testing::Invoke` helper, which returns an `Answer`. The handlers either
 * echo their bound arguments or return typed results, failures, headers and streams. The tests
 * then check the status, error text, JSON value and raw response fields.
 */
#include "framework/routes/route_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "binding/builtin_types.h"
#include "binding/record_registration.h"
#include "encodings/json_writer.h"
#include "tests/framework/routes/invocation.h"

namespace Zarn::Framework {
namespace {

using Binding::BindingKind;
using Binding::BindingProperty;
using Binding::NativeTypeKind;
using Binding::TypeDescriptor;
using testing::Answer;
using testing::Call;
using ::testing::StartsWith;

// Registered by the fixture as `Test.Item`: `name` must be present on input, and `count` is left
// out of output when it is zero, so `{"name":"n","count":0}` comes back as `{"name":"n"}`.
struct Item {
    std::string name;
    std::int32_t count = 0;
};

// Never registered with the registry, so a handler returning it fails with a conversion error
// instead of a value.
struct Unregistered {
    std::int32_t value = 0;
};

// Renders a bound value as JSON text so expectations can be whole strings.
std::string Json(const BindingProperty& value) { return Encodings::WriteJson(value); }

// A stream of a fixed text that counts its closing and its destruction.
class TextStream : public ResponseStream {
public:
    // The counters are held by reference, so the test's locals must outlive the stream; after one
    // request the test reads both back to check that the stream was closed once and destroyed
    // once.
    TextStream(std::string text, int& closed, int& destroyed)
        : text_(std::move(text)), closed_(closed), destroyed_(destroyed) {}
    ~TextStream() override { ++destroyed_; }
    // Copies up to `size` bytes from the current offset, then reports the real count through
    // `size` and sets `more` while text is left. With "0123456789" and a 4-byte buffer, three
    // reads return 4, 4 and 2 bytes, and only the last clears `more`.
    bool Read(std::uint8_t* buffer, std::uint32_t& size, bool& more) override {
        const std::size_t count = std::min<std::size_t>(size, text_.size() - offset_);
        std::copy_n(text_.data() + offset_, count, buffer);
        offset_ += count;
        size = static_cast<std::uint32_t>(count);
        more = offset_ < text_.size();
        return true;
    }
    std::uint32_t Length() const override { return static_cast<std::uint32_t>(text_.size()); }
    void Close() override { ++closed_; }

private:
    std::string text_;
    std::size_t offset_ = 0;
    int& closed_;
    int& destroyed_;
};

// Fixture shared by every test: each test gets a fresh registry and table, so generated names
// never collide across tests.
class RouteTableTest : public ::testing::Test {
protected:
    RouteTableTest() {
        // Builtin types go in first, and the help test later reads a builtin enumeration's
        // description. `Test.Item` is registered before any route uses it, so route records can
        // name its type.
        Binding::RegisterBuiltins(registry);
        Binding::RegisterStruct<Item>(registry, "Test.Item")
            .Field("name", &Item::name, "", Binding::FieldFlags::kRequired)
            .Field("count", &Item::count, "", Binding::FieldFlags::kOmitWhenDefault);
        // Set before any route is registered, so every record carries these two tags; the first
        // test checks a count of 2 and the second tag, and the Epytext help joins them with a
        // comma.
        table.SetTags({"Plugins", "Plugin mox-x"});
    }

    // A handler that answers with the arguments it was given.
    static RouteReply Echo(const BindingProperty& arguments) {
        RouteReply reply;
        reply.result.Value() = arguments;
        return reply;
    }

    TypeDescriptor Type(NativeTypeKind kind) { return TypeDescriptor(kind); }

    static RouteDeclaration Declare(RouteMethod method, std::string path) {
        RouteDeclaration declaration;
        declaration.method = method;
        declaration.path = std::move(path);
        return declaration;
    }

    // Linear search by exact name. On a miss it records a non-fatal failure and returns a static
    // empty record, so the caller still gets a valid reference and the test goes on.
    const ApiFunctionRecord& Record(std::string_view name) {
        for (const ApiFunctionRecord& record : table.FunctionRecords()) {
            if (name == record.name) return record;
        }
        ADD_FAILURE() << "no function " << name;
        static const ApiFunctionRecord none{};
        return none;
    }

    Answer Invoke(std::string_view function, const Call& call) {
        return testing::Invoke(Record(function), call);
    }

    Binding::BindingRegistry registry;
    RouteTable table{registry};
};

// Generated names join the method word and the capitalised, hyphen-split path parts, and a `{x}`
// part becomes `ByX`. For example, Delete with `/mox-x/v1/items/{id}` gives
// `DeleteMoxXV1ItemsById`, and a method of None adds no prefix.
TEST_F(RouteTableTest, FunctionNamesStoredTemplatesAndRecords) {
    struct Case {
        RouteMethod method;
        const char* path;
        const char* name;
        const char* stored;
    };
    const Case cases[] = {
        {RouteMethod::Get, "/mox-end-of-game/v1/reported-players", "GetMoxEndOfGameV1ReportedPlayers",
         "/mox-end-of-game/v1/reported-players"},
        {RouteMethod::Post, "/mox-end-of-game/v1/state/dismiss-stats", "PostMoxEndOfGameV1StateDismissStats",
         "/mox-end-of-game/v1/state/dismiss-stats"},
        {RouteMethod::Delete, "/mox-x/v1/items/{id}", "DeleteMoxXV1ItemsById", "/mox-x/v1/items/{id}"},
        {RouteMethod::Put, "/mox-x/v1/items/", "PutMoxXV1Items", "/mox-x/v1/items"},
        {RouteMethod::Options, "/", "Options", "/"},
        {RouteMethod::None, "/mox-x/v1/any", "MoxXV1Any", "/mox-x/v1/any"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(table.RegisterRoute(c.method, c.path, [] { return RouteResult<>(); }), c.name);
    }
    const std::span<const ApiFunctionRecord> records = table.FunctionRecords();
    ASSERT_EQ(records.size(), std::size(cases));
    for (const Case& c : cases) {
        const ApiFunctionRecord& record = Record(c.name);
        EXPECT_STREQ(record.path, c.stored) << c.name;
        EXPECT_EQ(+record.method, static_cast<std::uint32_t>(c.method)) << c.name;
        ASSERT_TRUE(record.invoker != nullptr);
        ASSERT_EQ(+record.tagCount, 2u);
        EXPECT_STREQ(record.tags[1], "Plugin mox-x");
        // Each route is also registered as a function in the binding registry under the same
        // generated name.
        EXPECT_NE(registry.FindFunction(c.name), nullptr) << c.name;
    }
    // Walked as a list, in name order.
    std::vector<std::string> walked;
    // The records can be walked through `next` as well as through the span, and that chain runs in
    // name order, not in registration order.
    for (const ApiFunctionRecord* record = records.data(); record; record = record->next)
        walked.push_back(record->name);
    EXPECT_THAT(walked, ::testing::ElementsAre("DeleteMoxXV1ItemsById", "GetMoxEndOfGameV1ReportedPlayers",
                                               "MoxXV1Any", "Options", "PostMoxEndOfGameV1StateDismissStats",
                                               "PutMoxXV1Items"));
}

TEST_F(RouteTableTest, RecordDescribesArgumentsResultAndSegments) {
    // The placeholder inside `by-{owner}` adds both `By` and `ByOwner` to the name, and `{+rest}`
    // adds `ByRest`. That gives `PostMoxXV1ItemsByIdByByOwnerByRest`.
    table.RegisterRoute(
        RouteMethod::Post, "/mox-x/v1/items/{id}/by-{owner}/{+rest}",
        [](std::int32_t, std::string, std::string, Item, std::vector<Item>) {
            return RouteResult<std::vector<Item>>(std::vector<Item>{});
        },
        RouteArgument("id").Description("Item id"), RouteArgument("owner"), RouteArgument("rest"),
        RouteArgument("item").InBody(), RouteArgument("more").Optional());
    const ApiFunctionRecord& record = Record("PostMoxXV1ItemsByIdByByOwnerByRest");
    ASSERT_EQ(+record.argumentCount, 5u);
    struct Expected {
        const char* name;
        NativeTypeKind kind;
        std::uint32_t elementKind;
        const char* typeName;
        std::uint8_t optional;
        std::uint32_t location;
    };
    const Expected expected[] = {
        {"id", NativeTypeKind::Int32, 0, "", 0, kApiLocationPathSegment},
        {"owner", NativeTypeKind::String, 0, "", 0, kApiLocationPathSegment},
        {"rest", NativeTypeKind::String, 0, "", 0, kApiLocationRestOfPath},
        {"item", NativeTypeKind::Struct, 0, "Test.Item", 0, kApiLocationBody},
        {"more", NativeTypeKind::Vector, 17, "Test.Item", 1, kApiLocationQuery},
    };
    // Argument records form a chain through `next`, while `locations` is a parallel array in the
    // same order, so index `i` and the i-th chain node describe the same argument.
    const ApiArgumentRecord* argument = record.arguments;
    for (std::size_t i = 0; i < std::size(expected); ++i, argument = argument->next) {
        ASSERT_NE(argument, nullptr);
        EXPECT_STREQ(argument->name, expected[i].name);
        EXPECT_EQ(+argument->kind, static_cast<std::uint32_t>(expected[i].kind)) << expected[i].name;
        EXPECT_EQ(+argument->elementKind, expected[i].elementKind) << expected[i].name;
        EXPECT_STREQ(argument->typeName, expected[i].typeName);
        EXPECT_EQ(+argument->optional, expected[i].optional) << expected[i].name;
        EXPECT_STREQ(record.locations[i].name, expected[i].name);
        EXPECT_EQ(+record.locations[i].code, expected[i].location) << expected[i].name;
    }
    EXPECT_STREQ(record.arguments[0].description, "Item id");
    EXPECT_EQ(+record.resultKind, static_cast<std::uint32_t>(NativeTypeKind::Vector));
    EXPECT_EQ(+record.resultElementKind, static_cast<std::uint32_t>(NativeTypeKind::Struct));
    EXPECT_STREQ(record.resultTypeName, "Test.Item");

    std::vector<std::vector<std::string>> segments;
    // Each path segment is split into literal and placeholder pieces: `by-{owner}` gives two
    // pieces, and the other five segments give one each, for six segments in all.
    for (const ApiRouteSegment* segment = record.segments; segment; segment = segment->next) {
        const char* const* pieces = segment->pieces;
        segments.emplace_back(pieces, pieces + segment->pieceCount);
    }
    using Pieces = std::vector<std::string>;
    EXPECT_THAT(segments,
                ::testing::ElementsAre(Pieces{"mox-x"}, Pieces{"v1"}, Pieces{"items"}, Pieces{"{id}"},
                                       Pieces{"by-", "{owner}"}, Pieces{"{+rest}"}));
    EXPECT_EQ(+record.segmentCount, 6u);
}

// `/items/{id}` and `/items/by-id` both produce `GetMoxXV1ItemsById`, so one function record owns
// two routes and must choose between them per request.
TEST_F(RouteTableTest, RouteSelectionAndInvalidFunction) {
    // Both templates give ItemsById: one function with two routes.
    const auto answer = [](const char* route) {
        return [route](std::string id) { return RouteResult<std::string>(std::string(route) + ":" + id); };
    };
    // A route with no arguments that answers with its own label, so a test can tell which route
    // served the request.
    const auto fixed = [](const char* route) { return [route] { return RouteResult<std::string>(route); }; };
    table.RegisterRoute(RouteMethod::Get, "/mox-x/v1/items/{id}", answer("id"), RouteArgument("id"));
    table.RegisterRoute(RouteMethod::Get, "/mox-x/v1/items/by-id", fixed("by-id"));
    table.RegisterRoute(RouteMethod::None, "/mox-x/v1/{thing}", answer("any"), RouteArgument("thing"));
    // The same function again: its captures tie with the route above.
    table.RegisterRoute(RouteMethod::None, "/mox-x/v1/{thing}", answer("tie"), RouteArgument("thing"));
    // A Custom method takes its verb from `customMethod`, and that verb also gives the name
    // prefix: `PURGE` gives `PurgeMoxXV1Custom`.
    RouteDeclaration custom;
    custom.method = RouteMethod::Custom;
    custom.path = "/mox-x/v1/custom";
    custom.customMethod = "PURGE";
    table.RegisterRoute(custom, fixed("purge"));

    struct Case {
        const char* function;
        std::uint32_t method;
        const char* path;
        const char* customMethod;
        std::uint32_t status;
        const char* result;
    };
    const Case cases[] = {
        {"GetMoxXV1ItemsById", kApiMethodGet, "/mox-x/v1/items/by-id", "", 0, "by-id"},
        {"GetMoxXV1ItemsById", kApiMethodGet, "/mox-x/v1/items/special", "", 0, "id:special"},
        {"GetMoxXV1ItemsById", kApiMethodPost, "/mox-x/v1/items/by-id", "", 404, nullptr},
        {"GetMoxXV1ItemsById", kApiMethodGet, "/mox-x/v1/items/a/b", "", 404, nullptr},
        {"GetMoxXV1ItemsById", kApiMethodGet, "/mox-x/v1/items/", "", 0, "id:"},
        {"GetMoxXV1ItemsById", 99, "/mox-x/v1/items/by-id", "", 404, nullptr},
        // Method 0 takes every method; on equal captures the first registered route wins.
        {"MoxXV1ByThing", kApiMethodDelete, "/mox-x/v1/x", "", 0, "any:x"},
        {"MoxXV1ByThing", 99, "/mox-x/v1/y", "", 0, "any:y"},
        {"PurgeMoxXV1Custom", kApiMethodCustom, "/mox-x/v1/custom", "PURGE", 0, "purge"},
        {"PurgeMoxXV1Custom", kApiMethodCustom, "/mox-x/v1/custom", "purge", 404, nullptr},
        {"PurgeMoxXV1Custom", kApiMethodPost, "/mox-x/v1/custom", "PURGE", 404, nullptr},
    };
    for (const Case& c : cases) {
        Call call;
        call.method = c.method;
        call.path = c.path;
        call.customMethod = c.customMethod;
        const Answer result = Invoke(c.function, call);
        EXPECT_EQ(result.status, c.status) << c.function << " " << c.path;
        if (c.result) {
            EXPECT_EQ(result.value.GetString(), c.result) << c.path;
            EXPECT_EQ(result.error, std::nullopt) << c.path;
        } else {
            EXPECT_EQ(result.error, "Invalid function") << c.path;
        }
    }
    // A record of another function is not reached through a request naming none.
    ApiFunctionRecord orphan = Record("GetMoxXV1ItemsById");
    orphan.context = nullptr;
    const Answer result = testing::Invoke(orphan, Call("/mox-x/v1/items/by-id"));
    EXPECT_EQ(result.status, 404u);
    EXPECT_EQ(result.error, "Invalid function");
}

TEST_F(RouteTableTest, MegabytePathsReachTheHandler) {
    table.RegisterRoute(
        RouteMethod::Get, "/mox-x/v1/files/{+path}",
        [](std::string path) { return RouteResult<std::uint64_t>(path.size()); }, RouteArgument("path"));
    const std::string big(1 << 20, 'a');
    // `{+path}` takes slashes too, so the bound path is two megabytes plus the slash between them:
    // 2 × 1,048,576 + 1 = 2,097,153 characters.
    EXPECT_EQ(Invoke("GetMoxXV1FilesByPath", Call("/mox-x/v1/files/" + big + "/" + big)).value.GetUnsigned(),
              2u * big.size() + 1);
    const Answer missed = Invoke("GetMoxXV1FilesByPath", Call("/mox-x/v1/filez/" + big));
    EXPECT_EQ(missed.status, 404u);
}

class BindingTest : public RouteTableTest {
protected:
    // A raw route takes argument and type lists side by side, in the same order, plus a result
    // type and an untyped handler. `Echo` makes the reply show the binding directly. Each argument
    // shows a different input: path, flag, indexed vector, body, free object, scalar,
    // content-typed texts and an explicit path location.
    BindingTest() {
        const auto item = Binding::DescribeNative<Item>(registry);
        table.RegisterRawRoute(
            Declare(RouteMethod::Post, "/mox-x/v1/items/{id}"),
            {RouteArgument("id"), RouteArgument("flag"), RouteArgument("ids"), RouteArgument("item").InBody(),
             RouteArgument("any"), RouteArgument("count"),
             RouteArgument("meta").ContentType("application/json"),
             RouteArgument("packed").ContentType("application/x-msgpack"),
             RouteArgument("doc").ContentType("text/x-yaml"), RouteArgument("path").InPath()},
            {Type(NativeTypeKind::Int32), Type(NativeTypeKind::Bool),
             TypeDescriptor::Vector(Type(NativeTypeKind::Int64)), item, Type(NativeTypeKind::Object),
             Type(NativeTypeKind::Int32), item, Type(NativeTypeKind::Object), Type(NativeTypeKind::Object),
             Type(NativeTypeKind::String)},
            Type(NativeTypeKind::Object), &Echo);
    }

    // Every call here is a Post, and a test that sets no path gets `/mox-x/v1/items/7`, so `id`
    // binds as "7".
    Answer Post(Call call) {
        call.Method(kApiMethodPost);
        if (call.path.empty()) call.path = "/mox-x/v1/items/7";
        return Invoke("PostMoxXV1ItemsById", call);
    }
};

TEST_F(BindingTest, ArgumentsFromEveryPlace) {
    BindingProperty any;
    any.WriteField("x").SetSigned(-1);
    // `any` comes as a ready-made value, `flag` with no value, `ids` by index and `item` from the
    // JSON body. The second `ids[0]` replaces the first, so the list ends as `["3","2"]`.
    const Answer answer = Post(Call()
                                   .Param("any", any)
                                   .Arg("flag")
                                   .Arg("ids[0]", "1")
                                   .Arg("ids[1]", "2")
                                   .Arg("ids[0]", "3")
                                   .Body("application/json", R"({"name":"a"})"));
    EXPECT_EQ(answer.error, std::nullopt);
    EXPECT_EQ(Json(answer.value),
              R"({"any":{"x":-1},"flag":true,"id":"7","ids":["3","2"],"item":{"name":"a"}})");
}

TEST_F(BindingTest, ArgumentsGivenWithoutValue) {
    // Named without a value, a bool becomes true, a vector becomes empty, and objects or
    // content-typed values become null.
    const Answer answer = Post(Call().Arg("flag").Arg("ids").Arg("any").Arg("meta"));
    EXPECT_EQ(answer.error, std::nullopt);
    // A structure named alone is an empty value, for its conversion to refuse (see the typed
    // handlers' cases).
    EXPECT_EQ(Json(answer.value), R"({"any":null,"flag":true,"id":"7","ids":[],"meta":null})");
    // A parameter carrying an empty value also counts as a flag given without a value, so it reads
    // as true.
    EXPECT_EQ(Post(Call().Param("flag", BindingProperty())).value.Field("flag").GetBool(), true);
}

TEST_F(BindingTest, BindingMessages) {
    struct Case {
        Call call;
        const char* message;  // the whole error text, or its start when it ends in "..."
    };
    BindingProperty five;
    five.SetSigned(5);
    // Every case fails before the handler runs, with status 400 and an empty value. Unknown names
    // fail whether they come as arguments or as parameters, and an index on a non-vector like
    // `count[0]` counts as an unknown name.
    const Case cases[] = {
        {Call().Arg("nope", "1"), "Unknown argument 'nope' for 'PostMoxXV1ItemsById'."},
        {Call().Param("nope", five), "Unknown argument 'nope' for 'PostMoxXV1ItemsById'."},
        {Call().Arg("count[0]", "1"), "Unknown argument 'count[0]' for 'PostMoxXV1ItemsById'."},
        {Call().Param("id", five),
         "Argument 'id' for 'PostMoxXV1ItemsById' was specified in an invalid location."},
        {Call().Arg("item", "{}"),
         "Argument 'item' for 'PostMoxXV1ItemsById' was specified in an invalid location."},
        {Call().Arg("count"), "Expected value for argument 'count'."},
        {Call().Arg("ids[x]", "1"), "Index x is in an incorrect format"},
        {Call().Arg("ids[]", "1"), "Index  is in an incorrect format"},
        {Call().Arg("ids[-1]", "1"), "Index -1 is in an incorrect format"},
        {Call().Arg("ids[1]", "1"), "Index 1 is out of range"},
        {Call().Arg("ids[0]", "1").Arg("ids[2]", "1"), "Index 2 is out of range"},
        {Call().Arg("meta", "{bad"),
         "Couldn't deserialize JSON value for parameter 'meta' of 'PostMoxXV1ItemsById': Error: ..."},
        {Call().Arg("packed", "\xC1"),
         "Couldn't deserialize MessagePack value for parameter 'packed' of 'PostMoxXV1ItemsById': ..."},
        {Call().Arg("packed", "\x01\x02"),
         "Couldn't deserialize MessagePack value for parameter 'packed' of 'PostMoxXV1ItemsById': Extra "
         "MessagePack data found at offset 1"},
        {Call().Arg("doc", "[a"),
         "Couldn't deserialize YAML value for parameter 'doc' of 'PostMoxXV1ItemsById': ..."},
        {Call().Body("application/json", "{"),
         "Couldn't deserialize JSON value for parameter 'item' of 'PostMoxXV1ItemsById': Error: ..."},
    };
    for (const Case& c : cases) {
        const Answer answer = Post(c.call);
        EXPECT_EQ(answer.status, 400u) << c.message;
        ASSERT_TRUE(answer.error) << c.message;
        const std::string_view message = c.message;
        // A trailing "..." in an expected message means only the text before it must match, since
        // the decoder's detail is not pinned down.
        if (message.ends_with("...")) {
            EXPECT_THAT(*answer.error, StartsWith(std::string(message.substr(0, message.size() - 3))));
        } else {
            EXPECT_EQ(*answer.error, message);
        }
        EXPECT_EQ(answer.value.Kind(), BindingKind::Empty) << c.message;
    }
}

TEST_F(BindingTest, BodyContentTypes) {
    struct Case {
        std::optional<std::string> contentType;
        std::string body;
        const char* item;     // the bound body as JSON
        const char* message;  // or the failure
    };
    const std::string packed =
        "\x81\xA4name\xA1"
        "a";
    // Body media types match without regard to case, ignore parameters after `;`, and ignore
    // surrounding spaces. Only JSON, including `vnd.api+json`, MessagePack and
    // `application/x-yaml` bodies are accepted, and anything else, including `text/x-yaml` and a
    // missing type, is refused.
    const Case cases[] = {
        {"application/json", R"({"name":"a"})", R"({"name":"a"})", nullptr},
        {"Application/JSON; charset=utf-8", R"({"name":"a"})", R"({"name":"a"})", nullptr},
        {"application/JSON; charset=utf-8", R"({"name":"a"})", R"({"name":"a"})", nullptr},
        {" application/json ;charset=utf-8", R"({"name":"a"})", R"({"name":"a"})", nullptr},
        {"application/jsonx", R"({"name":"a"})", nullptr, "Unsupported body content type"},
        {"application/json-patch+json", "[]", nullptr, "Unsupported body content type"},
        {"application/x-msgpack-ext", packed, nullptr, "Unsupported body content type"},
        {"application/x-yaml2", "name: a", nullptr, "Unsupported body content type"},
        {"application/vnd.api+json", R"({"name":"a"})", R"({"name":"a"})", nullptr},
        {"application/x-yaml", "name: a", R"({"name":"a"})", nullptr},
        {"APPLICATION/X-YAML", "name: a", R"({"name":"a"})", nullptr},
        {"application/x-msgpack", packed, R"({"name":"a"})", nullptr},
        {"application/x-msgpack", packed + '\0', nullptr, "Extra MessgePack data found in body"},
        {"text/x-yaml", "name: a", nullptr, "Unsupported body content type"},
        {"text/plain", "a", nullptr, "Unsupported body content type"},
        {std::nullopt, "{}", nullptr, "Unsupported body content type"},
    };
    for (const Case& c : cases) {
        const Answer answer = Post(Call().Body(c.contentType, c.body));
        if (c.item) {
            EXPECT_EQ(answer.error, std::nullopt) << *c.contentType;
            EXPECT_EQ(Json(answer.value.Field("item")), c.item) << *c.contentType;
        } else {
            EXPECT_EQ(answer.error, c.message) << c.contentType.value_or("(none)");
            EXPECT_EQ(answer.status, 400u);
        }
    }
}

TEST_F(RouteTableTest, TextValueContentTypesAndDetection) {
    RouteDeclaration declaration = Declare(RouteMethod::Get, "/mox-x/v1/values");
    // With detection on, an argument with no content type is tried as MessagePack, JSON and YAML,
    // and falls back to plain text when none of them parses cleanly.
    declaration.detectEncoding = true;
    const TypeDescriptor object = Type(NativeTypeKind::Object);
    table.RegisterRawRoute(
        declaration,
        {RouteArgument("detected"), RouteArgument("ext").ContentType("application/x-msgpack-ext"),
         RouteArgument("json").ContentType("Application/Json"),
         RouteArgument("yaml").ContentType("TEXT/X-YAML"),
         RouteArgument("octets").ContentType("application/octet-stream"),
         RouteArgument("plain").ContentType("text/plain"), RouteArgument("segment").InPath()},
        {object, object, object, object, object, object, object}, object, &Echo);
    // This route has no detection, so its untyped `text` argument always stays a string.
    table.RegisterRawRoute(Declare(RouteMethod::Get, "/mox-x/v1/texts/{segment}"),
                           {RouteArgument("text"), RouteArgument("segment")}, {object, object}, object,
                           &Echo);
    struct Case {
        const char* function;
        const char* name;
        std::string text;
        const char* json;
        BindingKind kind;
    };
    const Case cases[] = {
        // One ASCII character is also a whole MessagePack integer; text stays text.
        {"GetMoxXV1Values", "detected", "7", "7", BindingKind::Unsigned},
        {"GetMoxXV1Values", "detected", "[1,2]", "[1,2]", BindingKind::Collection},
        {"GetMoxXV1Values", "detected", "\x92\x01\x02", "[1,2]", BindingKind::Collection},
        {"GetMoxXV1Values", "detected", "a: 1", R"({"a":1})", BindingKind::Structure},
        {"GetMoxXV1Values", "detected", "abc", R"("abc")", BindingKind::String},
        {"GetMoxXV1Values", "detected", "{bad", R"("{bad")", BindingKind::String},
        {"GetMoxXV1Values", "ext", "\x92\x01\x02", "[1,2]", BindingKind::Collection},
        {"GetMoxXV1Values", "json", "[1]", "[1]", BindingKind::Collection},
        {"GetMoxXV1Values", "yaml", "a: 1", R"({"a":1})", BindingKind::Structure},
        {"GetMoxXV1Values", "octets", "ab", R"("YWI=")", BindingKind::Blob},
        {"GetMoxXV1Values", "plain", "[1]", R"("[1]")", BindingKind::String},
        // Without detection a text stays text.
        {"GetMoxXV1TextsBySegment", "text", "7", R"("7")", BindingKind::String},
    };
    for (const Case& c : cases) {
        // Picks the path for each case from its function, since `/texts` needs a segment to match.
        const std::string path =
            std::string_view(c.function) == "GetMoxXV1Values" ? "/mox-x/v1/values" : "/mox-x/v1/texts/s";
        const Answer answer = Invoke(c.function, Call(path).Arg(c.name, c.text));
        ASSERT_EQ(answer.error, std::nullopt) << c.name << " " << c.text;
        EXPECT_EQ(Json(answer.value.Field(c.name)), c.json) << c.name << " " << c.text;
        EXPECT_EQ(answer.value.Field(c.name).Kind(), c.kind) << c.name << " " << c.text;
    }
}

TEST_F(RouteTableTest, TypedHandlersAndResults) {
    int closed = 0;
    int destroyed = 0;
    table.RegisterRoute(
        RouteMethod::Get, "/mox-x/v1/items/{id}",
        [&](std::int32_t id) -> RouteResult<Item> {
            // Each id picks one outcome: ids 0 to 3 return failure objects, 4 and 5 throw, 6
            // streams and any other id returns a full reply. These cases cover how each outcome
            // maps to status and error text.
            switch (id) {
                case 0:
                    return NotFound();
                case 1:
                    return NotFound("No item.");
                case 2:
                    return InternalServerError();
                case 3:
                    return RouteFailure{403, "Refused"};
                case 4:
                    throw std::runtime_error("boom");
                case 5:
                    // Throwing something that is not an exception still yields a 500, with the
                    // generic message instead of a `what()` text.
                    throw 5;
                case 6:
                    // The stream's counters are the test's locals, checked once the request has
                    // finished.
                    return RouteResult<Item>(Item{"streamed", 6})
                        .Stream(std::make_unique<TextStream>("0123456789", closed, destroyed))
                        .Raw()
                        .Form(2);
                default:
                    return RouteResult<Item>(Item{"item", id})
                        .Status(201, "Created")
                        .Header("x-a", "1")
                        .Header("x-b", "2")
                        .Form(7);
            }
        },
        RouteArgument("id"));
    table.RegisterRoute(
        RouteMethod::Post, "/mox-x/v1/items", [](const Item& item) { return RouteResult<Item>(item); },
        RouteArgument("item").InBody());
    table.RegisterRoute(
        RouteMethod::Put, "/mox-x/v1/items", [](const Item& item) { return RouteResult<Item>(item); },
        RouteArgument("item"));
    table.RegisterRoute(RouteMethod::Get, "/mox-x/v1/unregistered",
                        [] { return RouteResult<Unregistered>(Unregistered{}); });

    struct Case {
        const char* function;
        Call call;
        std::uint32_t status;
        std::optional<std::string> error;
        const char* json;
    };
    // Integer path text is parsed against the declared type: `x` fails its format, and 4294967296,
    // which is 2^32, is out of range for int32. Both give 400 before the handler runs.
    const Case cases[] = {
        {"GetMoxXV1ItemsById", Call("/mox-x/v1/items/0"), 404, "Not found", ""},
        {"GetMoxXV1ItemsById", Call("/mox-x/v1/items/1"), 404, "No item.", ""},
        {"GetMoxXV1ItemsById", Call("/mox-x/v1/items/2"), 500, "Internal server error", ""},
        {"GetMoxXV1ItemsById", Call("/mox-x/v1/items/3"), 403, "Refused", ""},
        {"GetMoxXV1ItemsById", Call("/mox-x/v1/items/4"), 500, "boom", ""},
        {"GetMoxXV1ItemsById", Call("/mox-x/v1/items/5"), 500, "Internal server error", ""},
        {"GetMoxXV1ItemsById", Call("/mox-x/v1/items/9"), 201, std::nullopt, R"({"count":9,"name":"item"})"},
        {"GetMoxXV1ItemsById", Call("/mox-x/v1/items/x"), 400,
         "Value x for 'id' of type int32 is in an incorrect format", ""},
        {"GetMoxXV1ItemsById", Call("/mox-x/v1/items/4294967296"), 400,
         "Value 4294967296 for 'id' of type int32 is out of range", ""},
        {"PostMoxXV1Items",
         Call("/mox-x/v1/items", kApiMethodPost).Body("application/json", R"({"name":"n","count":0})"), 0,
         std::nullopt, R"({"name":"n"})"},
        {"PostMoxXV1Items", Call("/mox-x/v1/items", kApiMethodPost), 400, "A value for 'item' is required.",
         ""},
        {"PostMoxXV1Items", Call("/mox-x/v1/items", kApiMethodPost).Body("application/json", "{}"), 400,
         "Couldn't assign value to 'item' of type Test.Item because the input structure doesn't have "
         "required "
         "field 'name'.",
         ""},
        // Named without a value: no record, not one of defaults.
        {"PutMoxXV1Items", Call("/mox-x/v1/items", kApiMethodPut).Arg("item"), 400,
         "A value for 'item' is required.", ""},
        {"GetMoxXV1Unregistered", Call("/mox-x/v1/unregistered"), 400,
         "Couldn't convert native value because it's an unregistered structure.", ""},
    };
    for (const Case& c : cases) {
        const Answer answer = Invoke(c.function, c.call);
        EXPECT_EQ(answer.status, c.status) << c.call.path;
        EXPECT_EQ(answer.error, c.error) << c.call.path;
        EXPECT_EQ(Json(answer.value), c.json) << c.call.path;
        EXPECT_FALSE(answer.streamed);
    }

    // Status text and headers come through in the order they were added.
    const Answer detailed = Invoke("GetMoxXV1ItemsById", Call("/mox-x/v1/items/9"));
    EXPECT_EQ(detailed.statusText, "Created");
    EXPECT_THAT(detailed.headers, ::testing::ElementsAre(std::pair<std::string, std::string>("x-a", "1"),
                                                         std::pair<std::string, std::string>("x-b", "2")));
    EXPECT_EQ(detailed.form, 0u);
    EXPECT_EQ(detailed.raw, 0u);
    EXPECT_EQ(Invoke("GetMoxXV1ItemsById", Call("/mox-x/v1/items/0")).statusText, "");

    // The stream moves into the record: read and closed through it, destroyed by its release.
    const Answer streamed = Invoke("GetMoxXV1ItemsById", Call("/mox-x/v1/items/6"));
    EXPECT_TRUE(streamed.streamed);
    EXPECT_EQ(streamed.streamBody, "0123456789");
    EXPECT_EQ(streamed.raw, 1u);
    EXPECT_EQ(streamed.form, 2u);
    EXPECT_EQ(Json(streamed.value), R"({"count":6,"name":"streamed"})");
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(destroyed, 1);
}

// Calls the raw invoker directly with hand-filled request and response structs, without the
// helper, to check how a response's resources are owned.
TEST_F(RouteTableTest, ResponseRecordIsReleasedBeforeReuseAndAfterUse) {
    table.RegisterRoute(
        RouteMethod::Get, "/mox-x/v1/items/{id}",
        [](std::int32_t id) -> RouteResult<std::string> {
            if (id == 0) return NotFound();
            return RouteResult<std::string>("x").Header("h", "v");
        },
        RouteArgument("id"));
    const ApiFunctionRecord& record = Record("GetMoxXV1ItemsById");
    ApiRequest request{};
    request.method = kApiMethodGet;
    request.function = &record;
    request.path = "/mox-x/v1/items/1";
    ApiResponse response{};
    record.invoker(&response, &request);
    // After a call the response carries its own release function, which frees whatever the invoker
    // put in the response.
    ASSERT_TRUE(response.release != nullptr);
    // Filled again without a release in between: what it held is released first (the sanitizers
    // would report the leak otherwise).
    request.path = "/mox-x/v1/items/0";
    // The same response is filled again without a release in between. The invoker releases the
    // earlier contents first, so the header from the first call is gone and the 404 carries an
    // empty value.
    record.invoker(&response, &request);
    EXPECT_EQ(+response.status, 404u);
    EXPECT_EQ(+response.headerCount, 0u);
    EXPECT_EQ(+response.value.tag, static_cast<std::uint32_t>(kFlatKindEmpty));
    response.release(&response);
    const ApiResponse zero{};
    // Release zeroes the whole struct, including its own release pointer, which is why the pointer
    // is copied out first below.
    EXPECT_EQ(std::memcmp(&response, &zero, sizeof zero), 0);
    // Releasing a zeroed record does nothing.
    ApiResponse released{};
    record.invoker(&released, &request);
    // The pointer must be saved before the first release, because that call clears
    // `released.release`; the second call then shows that release does nothing on a zeroed
    // response.
    ApiResponseRelease release = released.release;
    release(&released);
    release(&released);
}

TEST_F(RouteTableTest, BuiltinHelp) {
    table.RegisterRoute(
        RouteMethod::Get, "/mox-x/v1/items/{id}", [](std::int32_t) { return RouteResult<>(); },
        RouteArgument("id").Description("Item {id}"));
    // Builds a call to the single route with query arguments, so help requests still go through
    // normal path matching.
    const auto call = [&](const std::vector<std::pair<std::string, std::string>>& arguments) {
        Call call("/mox-x/v1/items/1");
        for (const auto& [name, value] : arguments) call.Arg(name, value);
        return Invoke("GetMoxXV1ItemsById", call);
    };

    // `$builtin=Help` answers with descriptions of the functions and types instead of running the
    // handler.
    const Answer full = call({{"$builtin", "Help"}});
    ASSERT_EQ(full.error, std::nullopt);
    const BindingProperty& function = full.value.Field("functions").Element(0);
    EXPECT_EQ(function.Field("name").GetString(), "GetMoxXV1ItemsById");
    EXPECT_EQ(function.Field("arguments").Element(0).Field("description").GetString(), "Item {id}");
    EXPECT_GT(full.value.Field("types").Size(), 0u);

    const Answer epytext = call({{"$builtin", "Help"}, {"format", "Epytext"}});
    ASSERT_EQ(epytext.error, std::nullopt);
    // In Epytext each function is one text, with lines ending in CRLF, braces escaped as `E{lb}`
    // and `E{rb}`, and tags joined by commas.
    EXPECT_EQ(epytext.value.Field("functions").Field("GetMoxXV1ItemsById").GetString(),
              "@param id: Item E{lb}idE{rb}\r\n@type id: int32\r\n@tags: Plugins,Plugin mox-x\r\n");
    EXPECT_THAT(std::string(epytext.value.Field("types").Field("BindingAsyncState").GetString()),
                StartsWith("Possible states of an asynchronous operation."));

    BindingProperty help;
    help.SetString("Help");
    BindingProperty two;
    two.SetSigned(2);
    // Builtin arguments may also come as structured parameters, and the format accepts a numeric
    // value. This one gives a text entry per function, like Epytext.
    const Answer byParameters =
        Invoke("GetMoxXV1ItemsById", Call("/mox-x/v1/items/1").Param("$builtin", help).Param("format", two));
    EXPECT_EQ(byParameters.value.Field("functions").Field("GetMoxXV1ItemsById").Kind(), BindingKind::String);

    // Only Help is recognised as a builtin, and format names must be valid values of the
    // enumeration, or the request fails with 400.
    const Answer unsupported = call({{"$builtin", "Reset"}});
    EXPECT_EQ(unsupported.status, 400u);
    EXPECT_EQ(unsupported.error, "Unsupported builtin function");
    const Answer badFormat = call({{"$builtin", "Help"}, {"format", "Pdf"}});
    EXPECT_EQ(badFormat.status, 400u);
    EXPECT_EQ(badFormat.error, "Pdf is not a valid BindingHelpFormat enumeration value for 'format'.");
    // The path still has to match a route.
    EXPECT_EQ(Invoke("GetMoxXV1ItemsById", Call("/elsewhere").Arg("$builtin", "Help")).error,
              "Invalid function");
}

}  // namespace
}  // namespace Zarn::Framework
