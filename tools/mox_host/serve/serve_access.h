// Who may use `mox-host serve`, and from where.
//
// Programs show the secret made at start (written to the lockfile) as a bearer token or as the
// password of HTTP Basic with the fixed user name. A browser signs in through a link that carries
// a one-time code (printed at start; a program with the secret can ask for more), valid for a few
// minutes: it gets a session cookie of its own, which is never the secret, lasts some hours and
// ends at sign-out. The cookie is scoped to the page's path, which holds a random prefix made per
// run, so that other local web servers (browsers send 127.0.0.1's cookies to every port) never
// receive it: they would have to know the prefix.
//
// Every comparison takes the same time whatever the guess, so the answer's timing tells nothing.
// Any thread.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace Zarn::MoxHost {

class ServeAccess {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr const char* kUserName = "mox";
    static constexpr const char* kCookieName = "mox-host-session";
    // Sign-in codes not yet used, and sessions; the oldest is dropped beyond this.
    static constexpr std::size_t kMaxSignInCodes = 16;
    static constexpr std::size_t kMaxSessions = 16;
    static constexpr std::chrono::minutes kSignInCodeLifetime{5};
    static constexpr std::chrono::hours kSessionLifetime{8};

    // A fresh secret of 32 random bytes, as 64 hexadecimal digits, and a page prefix; nothing when
    // the system's source fails (serving without a secret is not an option).
    static std::optional<ServeAccess> Make(Clock clock = std::chrono::steady_clock::now);
    ServeAccess(std::string secret, std::string pagePrefix, Clock clock);
    ServeAccess(ServeAccess&& other) noexcept;

    const std::string& Secret() const noexcept { return secret_; }
    // "/page-" and 32 hexadecimal digits: the page is at this path and "/", its API below it.
    const std::string& PagePrefix() const noexcept { return pagePrefix_; }

    // The value of an Authorization header: "Bearer SECRET" or "Basic base64(mox:SECRET)", the
    // scheme in any case.
    bool AllowsAuthorization(std::string_view header) const;
    // A Cookie header holding kCookieName=TOKEN of a session that has not ended among its pairs.
    bool AllowsCookie(std::string_view header);

    // A new one-time sign-in code; empty when the system's random source fails.
    std::string NewSignInCode();
    // A new session's token for an unused sign-in code that has not expired (which is used up by
    // this); nothing otherwise, or when the system's random source fails.
    std::optional<std::string> SignIn(std::string_view code);
    // Ends the session of the Cookie header's token, if any.
    void SignOut(std::string_view cookieHeader);
    // Ends every session.
    void SignEveryoneOut();

    // 16 random bytes as hexadecimal digits, for one answer's CSP nonce; empty when the system's
    // random source fails.
    static std::string NewNonce();

    // The Set-Cookie value that gives a browser `token`, or (empty) takes it away.
    std::string CookieFor(std::string_view token) const;

private:
    struct Expiring {
        std::string text;
        std::chrono::steady_clock::time_point expires;
    };
    // Drops what has expired; under the lock.
    void Forget(std::chrono::steady_clock::time_point now);
    // The live session whose token the Cookie header holds; under the lock.
    std::deque<Expiring>::iterator SessionOf(std::string_view cookieHeader);

    std::string secret_;
    std::string basic_;  // base64 of "mox:SECRET"
    std::string pagePrefix_;
    Clock clock_;
    std::mutex mutex_;
    std::deque<Expiring> signInCodes_;
    std::deque<Expiring> sessions_;
};

// Equal texts, in a time that depends on the length of `expected` only.
bool ConstantTimeEquals(std::string_view candidate, std::string_view expected);

}  // namespace Zarn::MoxHost
