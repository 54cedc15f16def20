/*
 * Answers the sign-in link, the page, sign-out, new sign-in links and the event stream on the
 * spot. Any other request becomes an HttpCall posted to the loop inbox, whose task runs the
 * Dispatcher and answers through the shared reply. Listening must set url_ before a new link is
 * asked for.
 */
#include "tools/mox_host/serve/server_thread_routes.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include "binding/binding_property.h"
#include "tools/mox_host/serve/page_response.h"
#include "tools/mox_host/serve/request_decoding.h"
#include "tools/mox_host/serve/serve_answer.h"

namespace Zarn::MoxHost {

namespace {

// An idle event stream sends a comment this often, which also finds clients that went away.
constexpr auto kStreamHeartbeat = std::chrono::seconds(10);

}  // namespace

// The link's one-time code becomes a session's cookie, which only the page's own requests carry,
// and the address bar loses the code.
void ServerThreadRoutes::SignIn(const Http::Request& request, Http::Reply& reply) {
    // The code is the value of the first query pair named "token"; without one, SignIn is not
    // called and the request is refused.
    const auto query = QueryOf(request.target);
    const auto code =
        std::find_if(query.begin(), query.end(), [](const auto& p) { return p.first == "token"; });
    const std::optional<std::string> session =
        code == query.end() ? std::nullopt : access_.SignIn(code->second);
    if (!session) {
        // The connection goes with the refusal: guesses cost a connection each.
        Http::Response refused = ErrorResponse(
            401,
            "This sign-in link is used up, expired or wrong; POST /host/v1/sign-in with the secret "
            "gives a new one");
        refused.close = true;
        return reply.Answer(std::move(refused));
    }
    Http::Response signedIn = ToResponse({303, {}, {}, {}, {}});
    signedIn.fields.emplace_back("Location", access_.PagePrefix() + "/");
    signedIn.fields.emplace_back("Set-Cookie", access_.CookieFor(*session));
    // no-store keeps the answer that carries the cookie out of caches, and no-referrer keeps the
    // URL holding the code from being sent on as a Referer.
    signedIn.fields.emplace_back("Cache-Control", "no-store");
    signedIn.fields.emplace_back("Referrer-Policy", "no-referrer");
    reply.Answer(std::move(signedIn));
}

void ServerThreadRoutes::Handle(Http::Request request, std::shared_ptr<Http::Reply> reply) {
    if (Gatekeeper::IsSignIn(request)) return SignIn(request, *reply);
    const bool underPagePrefix = gatekeeper_.TakePagePrefix(request);
    if (underPagePrefix && request.method == "GET" && request.path == "/") {
        // Each page answer gets a fresh nonce; an empty one means the random source failed, and
        // the page is not served without it.
        const std::string nonce = access_.NewNonce();
        if (nonce.empty()) return reply->Answer(ErrorResponse(500, "the system gave no random bytes"));
        return reply->Answer(PageResponse(nonce));
    }
    if (request.path == "/host/v1/sign-out") {
        if (request.method != "POST") return reply->Answer(ErrorResponse(405, "POST only"));
        // A caller showing an Authorization header ends every session; a browser ends only its
        // cookie's. Both get the Set-Cookie that takes the cookie away.
        if (!request.Field("Authorization").empty()) {
            access_.SignEveryoneOut();
        } else {
            access_.SignOut(request.Field("Cookie"));
        }
        Http::Response signedOut = ToResponse({204, {}, {}, {}, {}});
        signedOut.fields.emplace_back("Set-Cookie", access_.CookieFor(""));
        return reply->Answer(std::move(signedOut));
    }
    if (request.method == "GET" && request.path == "/host/v1/events") {
        std::shared_ptr<Http::StreamSource> stream = events_.Open();
        if (!stream) return reply->Answer(ErrorResponse(503, "Too many event streams are open"));
        Http::Response head = ToResponse({200, "text/event-stream", {}, {}, {}});
        head.fields.emplace_back("Cache-Control", "no-store");
        // EventStream refuses streams past its limit; on an idle stream ":\n\n", an event-stream
        // comment, is written at each heartbeat.
        return reply->Stream(std::move(head), std::move(stream), ":\n\n",
                             std::chrono::duration_cast<std::chrono::milliseconds>(kStreamHeartbeat));
    }
    if (request.path == "/host/v1/sign-in") {
        if (request.method != "POST") return reply->Answer(ErrorResponse(405, "POST only"));
        const std::string code = access_.NewSignInCode();
        if (code.empty()) return reply->Answer(ErrorResponse(500, "the system gave no random bytes"));
        Binding::BindingProperty link;
        link.WriteField("url").SetString(url_ + "?token=" + code);
        return reply->Answer(ToResponse(Json(200, link)));
    }
    HttpCall call;
    call.method = std::move(request.method);
    call.path = std::move(request.path);
    call.query = QueryOf(request.target);
    // The call outlives this method, so Content-Type is copied into a string of the call's own,
    // and method, path and body are moved out of the by-value request.
    call.contentType = std::string(request.Field("Content-Type"));
    call.body = std::move(request.body);
    // The task holds the reply's shared pointer until the loop thread answers; an exception from
    // Dispatch becomes a 500, so the reply is still answered.
    const bool posted = inbox_.Post([&dispatcher = dispatcher_, call = std::move(call), reply] {
        HttpAnswer answer;
        try {
            answer = dispatcher.Dispatch(call);
        } catch (...) {
            answer = Error(500, "mox-host failed");
        }
        reply->Answer(ToResponse(std::move(answer)));
    });
    if (!posted) reply->Answer(ErrorResponse(503, "mox-host is stopping"));
}

}  // namespace Zarn::MoxHost
