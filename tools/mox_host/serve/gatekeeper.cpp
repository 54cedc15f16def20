#include "tools/mox_host/serve/gatekeeper.h"

#include "tools/mox_host/http/http_client.h"
#include "tools/mox_host/serve/serve_answer.h"

namespace Zarn::MoxHost {

namespace {

// The page's own requests carry this header. A page of another origin cannot send it without the
// server's consent to a CORS preflight, which it never gives.
constexpr std::string_view kPageHeader = "X-Mox-Host-Page";

}  // namespace

bool Gatekeeper::TakePagePrefix(Http::Request& request) const {
    if (!UnderPagePrefix(request.path)) return false;
    request.path.erase(0, access_.PagePrefix().size());
    request.target.erase(0, access_.PagePrefix().size());
    return true;
}

void Gatekeeper::Listening(const std::string& address, std::uint16_t port) {
    const std::string suffix = ":" + std::to_string(port);
    for (const std::string& host :
         {std::string("127.0.0.1"), std::string("localhost"), Http::BracketedHost(address)}) {
        hosts_.insert(host + suffix);
        origins_.insert("http://" + host + suffix);
    }
}

std::optional<Http::Response> Gatekeeper::Admit(const Http::Request& request) const {
    const std::string_view host = request.Field("Host");
    if (hosts_.count(std::string(host)) == 0)
        return ErrorResponse(421, "This server answers to 127.0.0.1 and localhost on its port, not to '" +
                                      std::string(host.substr(0, 200)) + "'");
    if (IsSignIn(request)) return std::nullopt;
    const std::string_view authorization = request.Field("Authorization");
    if (!authorization.empty() && access_.AllowsAuthorization(authorization)) return std::nullopt;
    // The cookie counts only where it is scoped: a browser sends it nowhere else.
    if (authorization.empty() && UnderPagePrefix(request.path) &&
        access_.AllowsCookie(request.Field("Cookie"))) {
        const std::string_view site = request.Field("Sec-Fetch-Site");
        const bool fromAnotherSite = site == "same-site" || site == "cross-site";
        if (fromAnotherSite && !IsNavigationToThePage(request))
            return ErrorResponse(403, "The page's cookie is taken from the page itself only");
        if (request.method == "GET" || request.method == "HEAD" || FromThePage(request)) return std::nullopt;
        return ErrorResponse(403, "A change made with the page's cookie must come from the page itself");
    }
    Http::Response refused = ErrorResponse(
        401,
        "Authentication required: the secret of the lockfile, as a bearer token or as the password "
        "of user 'mox'");
    // Bearer, not Basic: a browser asked for Basic would offer a login box and then send what was
    // typed there with requests that other pages make.
    refused.fields.emplace_back("WWW-Authenticate", "Bearer realm=\"mox-host\"");
    return refused;
}

bool Gatekeeper::IsSignIn(const Http::Request& request) {
    return request.method == "GET" && request.path == "/" && request.target.size() > 1;
}

bool Gatekeeper::UnderPagePrefix(std::string_view path) const {
    const std::string& prefix = access_.PagePrefix();
    return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
           path[prefix.size()] == '/';
}

// A link to the page followed from another site: it shows the page, which then asks for
// everything itself.
bool Gatekeeper::IsNavigationToThePage(const Http::Request& request) const {
    return (request.method == "GET" || request.method == "HEAD") &&
           request.path == access_.PagePrefix() + "/" && request.Field("Sec-Fetch-Mode") == "navigate";
}

// Fetch metadata where the browser sends it, else the Origin, else the header only the page adds.
bool Gatekeeper::FromThePage(const Http::Request& request) const {
    const std::string_view site = request.Field("Sec-Fetch-Site");
    const std::string_view origin = request.Field("Origin");
    if (!site.empty() && site != "same-origin") return false;
    if (!origin.empty() && origins_.count(std::string(origin)) == 0) return false;
    return site == "same-origin" || !origin.empty() || !request.Field(kPageHeader).empty();
}

}  // namespace Zarn::MoxHost
