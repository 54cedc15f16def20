/*
 * Tests sign-in codes, session cookies and the page prefix of ServeAccess against a clock that the
 * fixture owns. Make takes a function that returns the current time, here the fixture's now, so
 * each test moves time forward by adding to it.
 */
#include "tools/mox_host/serve/serve_access.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace Zarn::MoxHost {
namespace {

using std::chrono::minutes;

class ServeAccessTest : public ::testing::Test {
protected:
    std::chrono::steady_clock::time_point now{std::chrono::hours(1000)};
    // The lambda captures this and reads now on each call, so adding to now moves the clock that
    // ServeAccess sees.
    ServeAccess access = *ServeAccess::Make([this] { return now; });

    std::string Cookie(const std::string& token) {
        // Another cookie comes first in the header, so the named cookie has to be found among
        // several.
        return "a=1; " + std::string(ServeAccess::kCookieName) + "=" + token;
    }
};

TEST_F(ServeAccessTest, SignInCodesWorkOnceAndOnlyForAFewMinutes) {
    const std::string fresh = access.NewSignInCode();
    const std::string stale = access.NewSignInCode();
    // One minute short of the lifetime, then one more minute: the first two codes are exactly
    // kSignInCodeLifetime old and refused, while the late code is one minute old and accepted. A
    // code works only once, and neither the secret nor an empty string works as a code.
    now += ServeAccess::kSignInCodeLifetime - minutes(1);
    const std::string late = access.NewSignInCode();
    const auto session = access.SignIn(fresh);
    ASSERT_TRUE(session.has_value());
    EXPECT_FALSE(access.SignIn(fresh).has_value()) << "used up";
    now += minutes(1);
    EXPECT_FALSE(access.SignIn(stale).has_value()) << "expired";
    EXPECT_TRUE(access.SignIn(late).has_value());
    EXPECT_FALSE(access.SignIn(access.Secret()).has_value());
    EXPECT_FALSE(access.SignIn("").has_value());
}

TEST_F(ServeAccessTest, SessionsLastTheirLifetimeOrUntilSignedOut) {
    const std::string first = *access.SignIn(access.NewSignInCode());
    const std::string second = *access.SignIn(access.NewSignInCode());
    EXPECT_NE(first, second);
    EXPECT_TRUE(access.AllowsCookie(Cookie(first)));
    EXPECT_FALSE(access.AllowsCookie(Cookie(access.Secret())));
    // The same token under another cookie name is refused, so only the named cookie counts.
    EXPECT_FALSE(access.AllowsCookie("other-" + Cookie(first).substr(5)));

    access.SignOut(Cookie(first));
    EXPECT_FALSE(access.AllowsCookie(Cookie(first)));
    EXPECT_TRUE(access.AllowsCookie(Cookie(second))) << "one browser's sign-out ends its own session only";

    // A session ends exactly at kSessionLifetime, and SignEveryoneOut ends every live session at
    // once.
    now += ServeAccess::kSessionLifetime;
    EXPECT_FALSE(access.AllowsCookie(Cookie(second)));

    const std::string third = *access.SignIn(access.NewSignInCode());
    access.SignEveryoneOut();
    EXPECT_FALSE(access.AllowsCookie(Cookie(third)));
}

TEST_F(ServeAccessTest, TheCookieReachesThePagesPathOnly) {
    // The prefix is 38 characters long. The cookie's Max-Age is 28800 seconds, eight hours, and
    // its path is limited to the prefix, and a second ServeAccess gets a prefix of its own.
    EXPECT_EQ(access.PagePrefix().size(), 5 + 1 + 32u);
    EXPECT_EQ(access.CookieFor("abc"), std::string(ServeAccess::kCookieName) +
                                           "=abc; Path=" + access.PagePrefix() +
                                           "/; Max-Age=28800; HttpOnly; SameSite=Strict");
    EXPECT_NE(ServeAccess::Make()->PagePrefix(), access.PagePrefix()) << "a prefix of each run's own";
}

}  // namespace
}  // namespace Zarn::MoxHost
