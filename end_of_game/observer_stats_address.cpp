/*
 * Builds the spectator-service address of a game's statistics by filling the template's four
 * placeholders with the observer host, port, platform id and game id. The host is used as given
 * only when IsValidHost accepts it; otherwise it is percent-encoded and the address is marked not
 * valid. The platform id always passes through PercentEncodeSegment, and the port and game id are
 * written as decimal numbers. A formatted result whose length differs from the expected one is
 * also marked not valid.
 */
#include "end_of_game/observer_stats_address.h"

#include <cstddef>
#include <string>

#include "logging/message_format.h"

namespace Zarn::Client::EndOfGame {
namespace {

constexpr std::string_view kTemplate = "http://%1:%2/observer-mode/rest/consumer/endOfGameStats/%3/%4/token";

bool IsAsciiAlphanumeric(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool IsValidDnsName(std::string_view host) {
    if (host.empty() || host.size() > 253) return false;
    std::size_t labelLength = 0;
    // Starting as if after a dot makes a leading '.' fail as an empty label.
    char previous = '.';
    for (const char c : host) {
        if (c == '.') {
            // An empty label, as in "a..b", or a label ending in '-' is rejected.
            if (labelLength == 0 || previous == '-') return false;
            labelLength = 0;
        } else if (IsAsciiAlphanumeric(c) || c == '-') {
            if (labelLength == 0 && c == '-') return false;
            if (++labelLength > 63) return false;
        } else {
            return false;
        }
        previous = c;
    }
    // A trailing dot leaves labelLength at 0, so "example." fails, and so does a name ending in
    // '-'.
    return labelLength > 0 && previous != '-';
}

bool IsValidBracketedIpv6(std::string_view host) {
    // The shortest accepted form is "[::]" (4 bytes). Inside the brackets only hex digits, dots
    // and colons may appear, with at least two colons.
    if (host.size() < 4 || host.front() != '[' || host.back() != ']' || host.size() > 47) return false;
    std::size_t colons = 0;
    for (const char c : host.substr(1, host.size() - 2)) {
        if (c == ':') {
            ++colons;
        } else if (!IsHexDigit(c) && c != '.') {
            return false;
        }
    }
    return colons >= 2;
}

}  // namespace

bool IsValidHost(std::string_view host) { return IsValidDnsName(host) || IsValidBracketedIpv6(host); }

std::string PercentEncodeSegment(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char c : text) {
        if (IsAsciiAlphanumeric(c) || c == '-' || c == '_' || c == '~') {
            encoded.push_back(c);
        } else {
            const auto byte = static_cast<unsigned char>(c);
            encoded.push_back('%');
            // The high nibble comes first. For example, '.' (0x2E) becomes "%2E".
            encoded.push_back(kHex[byte >> 4]);
            encoded.push_back(kHex[byte & 0x0F]);
        }
    }
    return encoded;
}

ObserverStatsAddress BuildObserverStatsAddress(std::string_view host, std::uint16_t port,
                                               std::string_view platformId, std::uint64_t gameId) {
    ObserverStatsAddress address;
    address.valid = IsValidHost(host);
    // An invalid host is still encoded, so the address kept for the log cannot be read as a
    // different host or path.
    const std::string hostText = address.valid ? std::string(host) : PercentEncodeSegment(host);
    const std::string portText = std::to_string(port);
    const std::string platformText = PercentEncodeSegment(platformId);
    const std::string gameText = std::to_string(gameId);
    address.url = Logging::FormatMessage(kTemplate, hostText, portText, platformText, gameText);
    // The formatter cuts its output at a fixed size; a cut address would ask for another resource.
    constexpr std::size_t kPlaceholderBytes = 4 * 2;
    // The template's four placeholders "%1".."%4" are two bytes each. They are replaced by the
    // four texts, so the expected size is the template without those 8 bytes plus the four
    // lengths.
    const std::size_t fullSize = kTemplate.size() - kPlaceholderBytes + hostText.size() + portText.size() +
                                 platformText.size() + gameText.size();
    if (address.url.size() != fullSize) address.valid = false;
    return address;
}

}  // namespace Zarn::Client::EndOfGame
