// Who may use `mox-host serve`, and from where.
//
// Programs show the secret made at start (written to the lockfile) as a bearer token or as the
// password of HTTP Basic with the fixed user name. A browser signs in once through a link that
// carries a one-time code (printed at start; a program with the secret can ask for more): it gets
// a cookie holding this run's session token, which is never the secret, so that other local web
// servers the browser sends its 127.0.0.1 cookies to learn nothing that opens the API.
//
// Every comparison takes the same time whatever the guess, so the answer's timing tells nothing.
// Any thread.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace Zarn::MoxHost {

class ServeAccess {
public:
    static constexpr const char* kUserName = "mox";
    static constexpr const char* kCookieName = "mox-host-session";
    // Sign-in codes not yet used; the oldest is dropped beyond this.
    static constexpr std::size_t kMaxSignInCodes = 16;

    // A fresh secret and session token of 32 random bytes each, as 64 hexadecimal digits; nothing
    // when the system's source fails (serving without a secret is not an option).
    static std::optional<ServeAccess> Make();
    ServeAccess(std::string secret, std::string sessionToken);
    ServeAccess(ServeAccess&& other) noexcept;

    const std::string& Secret() const noexcept { return secret_; }
    const std::string& SessionToken() const noexcept { return sessionToken_; }

    // The value of an Authorization header: "Bearer SECRET" or "Basic base64(mox:SECRET)", the
    // scheme in any case.
    bool AllowsAuthorization(std::string_view header) const;
    // A Cookie header holding kCookieName=SESSION-TOKEN among its pairs.
    bool AllowsCookie(std::string_view header) const;

    // A new one-time sign-in code; empty when the system's random source fails.
    std::string NewSignInCode();
    // Whether `code` is an unused sign-in code; it is used up by this.
    bool UseSignInCode(std::string_view code);

private:
    std::string secret_;
    std::string basic_;  // base64 of "mox:SECRET"
    std::string sessionToken_;
    std::mutex mutex_;
    std::deque<std::string> signInCodes_;
};

// Equal texts, in a time that depends on the length of `expected` only.
bool ConstantTimeEquals(std::string_view candidate, std::string_view expected);

}  // namespace Zarn::MoxHost
