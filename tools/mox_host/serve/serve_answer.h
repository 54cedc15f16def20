// An answer of `mox-host serve` before it becomes an HTTP response, and the shapes every route
// answers with: a JSON value, and an error as {status, message}. Every response carries the
// headers that keep what it holds from running as a document on this origin. Any thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "binding/binding_property.h"
#include "tools/mox_host/http/http_server.h"

namespace Zarn::MoxHost {

struct HttpAnswer {
    int status = 200;
    std::string contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::shared_ptr<const std::string>> sharedBody;  // after `body`
};

HttpAnswer Json(int status, const Binding::BindingProperty& value);
HttpAnswer Error(int status, std::string_view message);

Http::Response ToResponse(HttpAnswer answer);
Http::Response ErrorResponse(int status, std::string_view message);

}  // namespace Zarn::MoxHost
