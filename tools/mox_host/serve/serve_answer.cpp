#include "tools/mox_host/serve/serve_answer.h"

#include "encodings/json_writer.h"

namespace Zarn::MoxHost {

using Binding::BindingProperty;

HttpAnswer Json(int status, const BindingProperty& value) {
    return {status, "application/json", Encodings::WriteJson(value), {}, {}};
}

HttpAnswer Error(int status, std::string_view message) {
    return {status, "application/json", Http::ErrorBody(status, message), {}, {}};
}

Http::Response ToResponse(HttpAnswer answer) {
    Http::Response response;
    response.status = answer.status;
    response.contentType = std::move(answer.contentType);
    response.body = std::move(answer.body);
    if (!response.body.empty() && response.contentType.empty()) response.contentType = "text/plain";
    response.sharedBody = std::move(answer.sharedBody);
    response.fields = std::move(answer.headers);
    response.fields.emplace_back("X-Content-Type-Options", "nosniff");
    // Nothing but the page is a document: whatever a function answers (HTML of the plugin's, say)
    // runs no script on this origin.
    response.fields.emplace_back("Content-Security-Policy", "default-src 'none'; sandbox");
    return response;
}

Http::Response ErrorResponse(int status, std::string_view message) {
    return ToResponse(Error(status, message));
}

}  // namespace Zarn::MoxHost
