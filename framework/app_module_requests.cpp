/*
 * Turns a module's requests into host records and the host's answers into results. Request and
 * SendLocalRequest call the host's local API: they convert the parameters into entries first and
 * can read the answer back as a binding value. ExternalRequest sends an HTTP request out through
 * the host and copies the answer into an HttpResponse. Both paths normalize the method code with
 * MethodCode and build their error texts from the method's name and the path or URL. Every string
 * a record points at is a local or part of the caller's objects, and it stays alive until the host
 * call returns.
 */
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "binding/flat_binding_property.h"
#include "encodings/json_reader.h"
#include "encodings/json_writer.h"
#include "framework/app_module.h"
#include "framework/detail/request_records.h"
#include "framework/routes/route_method.h"
#include "logging/message_format.h"
#include "logging/named_message.h"

namespace Zarn::Framework {
namespace {

// A request record's method code (1 to 8, anything else 0) and its name.
std::uint32_t MethodCode(std::uint32_t method) {
    return static_cast<std::uint32_t>(RouteMethodFromCode(method));
}
std::string_view MethodName(std::uint32_t code, std::string_view customName) {
    return RouteMethodName(RouteMethodFromCode(code), customName);
}

// Compares ASCII letters without regard to case, while other bytes must match exactly. Strings of
// different lengths never compare equal: "User-Agent" equals "user-agent", but "user-agent " does
// not.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

}  // namespace

// Sends with readValue false, so only the failure, if any, is kept, and the response's value is
// never converted.
MaybeType<Failure, void> AppModule::Request(std::uint32_t method, std::string_view path,
                                            const RequestParameters& parameters,
                                            std::string_view customMethod) {
    MaybeType<Failure, Binding::BindingProperty> sent =
        SendLocalRequest(method, path, parameters, customMethod, false);
    if (sent.Failed()) return sent.Error();
    return {};
}

MaybeType<Failure, Binding::BindingProperty> AppModule::SendLocalRequest(std::uint32_t method,
                                                                         std::string_view path,
                                                                         const RequestParameters& parameters,
                                                                         std::string_view customMethod,
                                                                         bool readValue) {
    // The normalized code goes into the record and into every error text, so an unknown method is
    // sent and reported as code 0.
    const std::uint32_t code = MethodCode(method);
    const std::string methodName(MethodName(code, customMethod));
    const std::string pathText(path);
    // Fills {method}, {url} and {error} from the method name, the path and the error text. The
    // status is the host's on an error response, 400 when the parameters fail to convert, and 0
    // otherwise.
    const auto failure = [&](std::string_view format, std::string_view error, std::uint32_t status) {
        return Failure{Logging::FormatNamedMessage(format, methodName, pathText, std::string(error)).text,
                       status};
    };

    detail::ParameterEntries entries;
    // A parameter set whose Status has already failed skips the build and reports its own message;
    // only a good one is converted into entries through the registry.
    Binding::BindingResult converted = parameters.Status();
    if (converted.Succeeded()) converted = entries.Build(parameters.Fields(), &Registry());
    if (converted.Failed()) {
        return failure("Request not sent: Error converting parameters for {method} {url}: {error}",
                       converted.Message(), 400);
    }
    // Checked after parameter conversion, so a bad parameter set is reported with 400 even when no
    // host is connected.
    if (hostInterface_ == nullptr) {
        return failure("Error response for {method} {url}: {error}", "Not connected to the host", 0);
    }

    // customText, bodyText, pathText and entries must outlive SendRequest, because the request
    // only holds pointers into them.
    const std::string customText(customMethod);
    std::string bodyText;
    if (const Binding::BindingProperty* body = parameters.Body())
        bodyText = Encodings::WriteJson(*body, &Registry());
    ApiRequest request{};
    request.method = code;
    request.path = pathText.c_str();
    request.parameters = entries.Data();
    request.parameterCount = entries.Count();
    request.caller = handle_;
    // When a body object is present, its JSON text is always sent, however short; without one, the
    // body fields stay zero-initialized.
    if (parameters.Body() != nullptr) {
        request.contentType = "application/json";
        request.body = reinterpret_cast<const std::uint8_t*>(bodyText.data());
        request.bodyLength = static_cast<std::uint32_t>(bodyText.size());
    }
    if (code == kApiMethodCustom) request.customMethod = customText.c_str();
    ApiResponse response{};
    // Constructed before the send, so its destructor runs on every return below, the early error
    // returns included.
    detail::ResponseRelease release(response);
    SendRequest(&response, &request);

    // A non-null error message marks failure whatever the status, and the host's status is carried
    // into the Failure.
    if (response.error.message != nullptr) {
        return failure("Error response for {method} {url}: {error}", response.error.message, response.status);
    }
    Binding::BindingProperty value;
    // Callers that do not ask for the value get an empty property even when the host returned one.
    if (!readValue) return value;
    // A streamed answer is read into text, with a callback that yields once through YieldOnce, and
    // then parsed as JSON. A read or parse failure reports status 0.
    if (response.streamRead != nullptr) {
        std::string text;
        Binding::BindingResult read = detail::ReadStream(
            response, [this] { YieldOnce(); }, text);
        if (read.Succeeded()) read = Encodings::ReadJson(text);
        if (read.Failed()) {
            return failure("Error reading streamed response for {method} {url}: {error}", read.Message(), 0);
        }
        return std::move(read.Value());
    }
    Binding::BindingResult read = Binding::FromFlat(response.value, value, "<result>");
    if (read.Failed()) return ConversionFailure(code, path, customMethod, read.Message());
    return value;
}

// Normalizes the method itself, so callers may pass a raw method code; the status is always 0.
Failure AppModule::ConversionFailure(std::uint32_t method, std::string_view path,
                                     std::string_view customMethod, std::string_view error) const {
    return Failure{Logging::FormatNamedMessage("Error converting response for {method} {url}: {error}",
                                               std::string(MethodName(MethodCode(method), customMethod)),
                                               std::string(path), std::string(error))
                       .text,
                   0};
}

// The caller's headers are passed as pointers. A default user-agent from userAgent_ comes first
// unless one is given in any letter case, so a "User-Agent" header is sent as given and the
// default is left out.
MaybeType<Failure, HttpResponse> AppModule::ExternalRequest(const HttpRequest& request) {
    const std::uint32_t code = MethodCode(request.method);
    const bool hasUserAgent =
        std::any_of(request.headers.begin(), request.headers.end(),
                    [](const auto& header) { return EqualsIgnoringCase(header.first, "user-agent"); });
    std::vector<TextPair> headers;
    // One extra slot covers the default user-agent.
    headers.reserve(request.headers.size() + 1);
    if (!hasUserAgent) headers.push_back({"user-agent", userAgent_.c_str()});
    for (const auto& [name, value] : request.headers) headers.push_back({name.c_str(), value.c_str()});

    ExternalRequestRecord record{};
    record.method = code;
    record.url = request.url.c_str();
    // An empty header list or body is sent as a null pointer with count 0.
    record.headers = headers.empty() ? nullptr : headers.data();
    record.headerCount = static_cast<std::uint32_t>(headers.size());
    record.body = request.body.empty() ? nullptr : reinterpret_cast<const std::uint8_t*>(request.body.data());
    record.bodyLength = static_cast<std::uint32_t>(request.body.size());
    if (code == kApiMethodCustom) record.customMethod = request.customMethod.c_str();
    record.timeoutMilliseconds = request.timeoutMilliseconds;
    ExternalResponseRecord response{};
    // The record points into request and userAgent_, which must stay unchanged until this call
    // returns.
    SendExternalRequest(&response, &record);

    const std::string label =
        Logging::FormatMessage("%1 %2", MethodName(code, request.customMethod), request.url);
    // On a failed call the response body, if any, becomes the error message as it stands, with
    // status 0 and without the method label.
    if (response.failed != 0) {
        std::string message;
        if (response.body != nullptr)
            message.assign(reinterpret_cast<const char*>(response.body), response.bodyLength);
        return Failure{std::move(message), 0};
    }
    // A count paired with a null array is rejected before any element is read.
    if (response.headerCount > 0 && response.headers == nullptr) {
        return Failure{Logging::FormatMessage("Error converting response for %1: headers was null", label),
                       0};
    }
    if (response.bodyLength > 0 && response.body == nullptr) {
        return Failure{Logging::FormatMessage("Error converting response for %1: body was null", label), 0};
    }
    HttpResponse result;
    result.status = response.status;
    result.headers.reserve(response.headerCount);
    for (std::uint32_t i = 0; i < response.headerCount; ++i) {
        result.headers.emplace_back(detail::BorrowedText(response.headers[i].name),
                                    detail::BorrowedText(response.headers[i].value));
    }
    if (response.bodyLength > 0)
        result.body.assign(reinterpret_cast<const char*>(response.body), response.bodyLength);
    return result;
}

}  // namespace Zarn::Framework
