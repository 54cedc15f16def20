// What `mox-host serve` reads from a request besides its head: the query of its target, and a
// body for one of the host's own endpoints or a peer resource, decoded by its content type (JSON,
// MessagePack or YAML). Pure functions.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "binding/binding_result.h"

namespace Zarn::MoxHost {

// The media type of a Content-Type, without its parameters, in lower case.
std::string LowerMediaType(std::string_view contentType);

// The query of the request's target, percent-decoded, in its order (a form-encoded body's fields
// are no query arguments).
std::vector<std::pair<std::string, std::string>> QueryOf(std::string_view target);

// A decoded body; a failure carries the status to answer with (415 for a content type serve does
// not read, 400 for a body that does not decode).
struct DecodedBody {
    Binding::BindingResult value;
    int status = 200;
};

DecodedBody DecodeBody(const std::string& contentType, const std::string& body);

}  // namespace Zarn::MoxHost
