/*
 * Checks three credentials through ConstantTimeEquals: a bearer secret, HTTP Basic as the Base64
 * of "mox:SECRET" encoded in advance, and a Cookie pair holding the session token. Make draws the
 * secret and the token from the secure random source. Unused sign-in codes sit in a deque under
 * mutex_, at most kMaxSignInCodes of them, and each is removed once used.
 */
#include "tools/mox_host/serve_access.h"

#include <array>
#include <cctype>
#include <cstdint>

#include "binding/binding_property.h"
#include "platform/random.h"

namespace Zarn::MoxHost {

namespace {

// Casting to unsigned char keeps tolower defined for bytes above 127.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// Only spaces and tabs are trimmed, from both ends.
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
        // Candidate "ab" against "abc" starts with difference 1, and its missing third byte is
        // compared as 0, so the loop still runs three times and gives false.
        const unsigned char c = i < candidate.size() ? static_cast<unsigned char>(candidate[i]) : 0u;
        difference |= c ^ static_cast<unsigned char>(expected[i]);
    }
    return difference == 0;
}

namespace {

// Each of the 32 bytes becomes two lowercase digits, high nibble first, so 0xA7 gives "a7" and the
// text is 64 digits long.
std::optional<std::string> RandomHex() {
    std::array<std::uint8_t, 32> bytes{};
    if (!Platform::FillSecureRandom(bytes.data(), bytes.size())) return std::nullopt;
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t byte : bytes) {
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 15]);
    }
    return text;
}

}  // namespace

std::optional<ServeAccess> ServeAccess::Make() {
    std::optional<std::string> secret = RandomHex();
    std::optional<std::string> session = RandomHex();
    if (!secret || !session) return std::nullopt;
    return ServeAccess(std::move(*secret), std::move(*session));
}

ServeAccess::ServeAccess(std::string secret, std::string sessionToken)
    : secret_(std::move(secret)), sessionToken_(std::move(sessionToken)) {
    // The blob's text form is its Base64: the expected credential is encoded once, so a request's
    // is compared as it stands, without decoding what a stranger sent.
    const std::string plain = std::string(kUserName) + ":" + secret_;
    Binding::BindingProperty blob;
    blob.SetBlob(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size());
    basic_ = blob.AsString();
}

// mutex_ is left out, so the new object gets its own unlocked mutex.
ServeAccess::ServeAccess(ServeAccess&& other) noexcept
    : secret_(std::move(other.secret_)),
      basic_(std::move(other.basic_)),
      sessionToken_(std::move(other.sessionToken_)),
      signInCodes_(std::move(other.signInCodes_)) {}

std::string ServeAccess::NewSignInCode() {
    std::optional<std::string> code = RandomHex();
    if (!code) return {};
    std::lock_guard lock(mutex_);
    // The random draw is done before the lock is taken; a 17th pending code pushes out the oldest.
    signInCodes_.push_back(*code);
    if (signInCodes_.size() > kMaxSignInCodes) signInCodes_.pop_front();
    return *code;
}

bool ServeAccess::UseSignInCode(std::string_view code) {
    std::lock_guard lock(mutex_);
    // Every code is compared, so the time taken does not tell which one (if any) came close.
    auto found = signInCodes_.end();
    for (auto it = signInCodes_.begin(); it != signInCodes_.end(); ++it)
        if (ConstantTimeEquals(code, *it)) found = it;
    if (found == signInCodes_.end()) return false;
    signInCodes_.erase(found);
    return true;
}

bool ServeAccess::AllowsAuthorization(std::string_view header) const {
    header = Trim(header);
    // For "bearer  SECRET ", the outer trim drops the trailing space, the scheme matches in any
    // case, and the inner trim drops the extra space before the comparison.
    if (StartsWithNoCase(header, "Bearer ")) return ConstantTimeEquals(Trim(header.substr(7)), secret_);
    if (StartsWithNoCase(header, "Basic ")) return ConstantTimeEquals(Trim(header.substr(6)), basic_);
    return false;
}

bool ServeAccess::AllowsCookie(std::string_view header) const {
    const std::string_view name = kCookieName;
    bool allowed = false;
    while (!header.empty()) {
        const std::size_t end = header.find(';');
        const std::string_view pair = Trim(header.substr(0, end));
        if (pair.size() > name.size() && pair.substr(0, name.size()) == name && pair[name.size()] == '=')
            allowed = ConstantTimeEquals(pair.substr(name.size() + 1), sessionToken_) || allowed;
        if (end == std::string_view::npos) break;
        header.remove_prefix(end + 1);
    }
    return allowed;
}

}  // namespace Zarn::MoxHost
