/*
 * Holds the credentials serve accepts: a random secret for Bearer or Basic authorization, a random
 * page prefix, one-time sign-in codes, and the session tokens those codes are traded for, each
 * expiring by the injected clock. Codes and sessions sit oldest first in deques under one mutex.
 * NewSignInCode, SignIn and AllowsCookie drop expired entries before looking, and every comparison
 * goes through ConstantTimeEquals. SignIn spends a code and creates a session, whose token the
 * cookie from CookieFor carries and AllowsCookie later finds.
 */
#include "tools/mox_host/serve/serve_access.h"

#include <array>
#include <cctype>
#include <cstdint>

#include "binding/binding_property.h"
#include "platform/random.h"

namespace Zarn::MoxHost {

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

bool ConstantTimeEquals(std::string_view candidate, std::string_view expected) {
    // Every byte of `expected` is visited whatever the candidate; a length mismatch only adds to
    // the difference.
    unsigned difference = candidate.size() == expected.size() ? 0u : 1u;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Past the candidate's end a zero is used, so a short candidate is still compared against
        // every expected byte without reading out of its bounds.
        const unsigned char c = i < candidate.size() ? static_cast<unsigned char>(candidate[i]) : 0u;
        difference |= c ^ static_cast<unsigned char>(expected[i]);
    }
    return difference == 0;
}

namespace {

// `bytes` random bytes as hexadecimal digits.
template <std::size_t bytes>
std::optional<std::string> RandomHex() {
    std::array<std::uint8_t, bytes> random{};
    if (!Platform::FillSecureRandom(random.data(), random.size())) return std::nullopt;
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t byte : random) {
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 15]);
    }
    return text;
}

}  // namespace

std::optional<ServeAccess> ServeAccess::Make(Clock clock) {
    // 32 bytes give a 64-digit secret and 16 bytes a 32-digit prefix, so the page path is "/page-"
    // followed by 32 hex digits.
    std::optional<std::string> secret = RandomHex<32>();
    std::optional<std::string> prefix = RandomHex<16>();
    if (!secret || !prefix) return std::nullopt;
    return ServeAccess(std::move(*secret), "/page-" + *prefix, std::move(clock));
}

ServeAccess::ServeAccess(std::string secret, std::string pagePrefix, Clock clock)
    : secret_(std::move(secret)), pagePrefix_(std::move(pagePrefix)), clock_(std::move(clock)) {
    // The blob's text form is its Base64: the expected credential is encoded once, so a request's
    // is compared as it stands, without decoding what a stranger sent.
    const std::string plain = std::string(kUserName) + ":" + secret_;
    Binding::BindingProperty blob;
    blob.SetBlob(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size());
    basic_ = blob.AsString();
}

// std::mutex cannot be moved, so every member but the mutex is moved here by hand and the new
// object starts with its own unlocked mutex.
ServeAccess::ServeAccess(ServeAccess&& other) noexcept
    : secret_(std::move(other.secret_)),
      basic_(std::move(other.basic_)),
      pagePrefix_(std::move(other.pagePrefix_)),
      clock_(std::move(other.clock_)),
      signInCodes_(std::move(other.signInCodes_)),
      sessions_(std::move(other.sessions_)) {}

// Called with the mutex held; an entry whose expiry equals now is already dropped.
void ServeAccess::Forget(std::chrono::steady_clock::time_point now) {
    std::erase_if(signInCodes_, [now](const Expiring& code) { return code.expires <= now; });
    std::erase_if(sessions_, [now](const Expiring& session) { return session.expires <= now; });
}

std::string ServeAccess::NewSignInCode() {
    std::optional<std::string> code = RandomHex<32>();
    if (!code) return {};
    std::lock_guard lock(mutex_);
    const auto now = clock_();
    Forget(now);
    signInCodes_.push_back({*code, now + kSignInCodeLifetime});
    // At most kMaxSignInCodes live at once; a new code beyond that pushes out the oldest, whose
    // link then stops working before its lifetime ends.
    if (signInCodes_.size() > kMaxSignInCodes) signInCodes_.pop_front();
    return *code;
}

std::optional<std::string> ServeAccess::SignIn(std::string_view code) {
    // The token is drawn before the lock is taken. If the draw fails, a matching code is still
    // spent and no session is made.
    std::optional<std::string> token = RandomHex<32>();
    std::lock_guard lock(mutex_);
    const auto now = clock_();
    Forget(now);
    // Every code is compared, so the time taken does not tell which one (if any) came close.
    auto found = signInCodes_.end();
    for (auto it = signInCodes_.begin(); it != signInCodes_.end(); ++it)
        if (ConstantTimeEquals(code, it->text)) found = it;
    if (found == signInCodes_.end()) return std::nullopt;
    signInCodes_.erase(found);
    if (!token) return std::nullopt;
    sessions_.push_back({*token, now + kSessionLifetime});
    // Beyond kMaxSessions the oldest session is dropped and its cookie stops working.
    if (sessions_.size() > kMaxSessions) sessions_.pop_front();
    return token;
}

std::deque<ServeAccess::Expiring>::iterator ServeAccess::SessionOf(std::string_view header) {
    const std::string_view name = kCookieName;
    auto found = sessions_.end();
    while (!header.empty()) {
        const std::size_t end = header.find(';');
        const std::string_view pair = Trim(header.substr(0, end));
        // Any "name=value" pair whose name equals kCookieName exactly, case included, is compared
        // against every session; when several match, the last one found wins.
        if (pair.size() > name.size() && pair.substr(0, name.size()) == name && pair[name.size()] == '=') {
            for (auto it = sessions_.begin(); it != sessions_.end(); ++it)
                if (ConstantTimeEquals(pair.substr(name.size() + 1), it->text)) found = it;
        }
        if (end == std::string_view::npos) break;
        header.remove_prefix(end + 1);
    }
    return found;
}

bool ServeAccess::AllowsCookie(std::string_view header) {
    std::lock_guard lock(mutex_);
    Forget(clock_());
    return SessionOf(header) != sessions_.end();
}

void ServeAccess::SignOut(std::string_view cookieHeader) {
    std::lock_guard lock(mutex_);
    const auto session = SessionOf(cookieHeader);
    // Expired entries are not dropped first here, and a cookie that matches no session changes
    // nothing.
    if (session != sessions_.end()) sessions_.erase(session);
}

void ServeAccess::SignEveryoneOut() {
    std::lock_guard lock(mutex_);
    sessions_.clear();
}

std::string ServeAccess::NewNonce() { return RandomHex<16>().value_or(std::string()); }

std::string ServeAccess::CookieFor(std::string_view token) const {
    // An empty token gives Max-Age=0, which makes the browser delete the cookie. Path limits the
    // cookie to the page prefix, and SameSite=Strict keeps it off requests started by other sites.
    const auto seconds = token.empty() ? 0 : std::chrono::seconds(kSessionLifetime).count();
    return std::string(kCookieName) + "=" + std::string(token) + "; Path=" + pagePrefix_ +
           "/; Max-Age=" + std::to_string(seconds) + "; HttpOnly; SameSite=Strict";
}

bool ServeAccess::AllowsAuthorization(std::string_view header) const {
    header = Trim(header);
    // The scheme matches in any case, and spaces or tabs around the credential are ignored.
    // "Bearer " is compared against the raw secret, "Basic " against the Base64 of user and
    // secret.
    if (StartsWithNoCase(header, "Bearer ")) return ConstantTimeEquals(Trim(header.substr(7)), secret_);
    if (StartsWithNoCase(header, "Basic ")) return ConstantTimeEquals(Trim(header.substr(6)), basic_);
    return false;
}

}  // namespace Zarn::MoxHost
