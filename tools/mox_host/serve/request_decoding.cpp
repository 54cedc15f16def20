/*
 * Parses what the head does not already give. The target's query is split on '&' and '=' and then
 * percent-decoded, so an encoded '&' or '=' does not split it. A body goes by its lowercased media
 * type to the JSON, MessagePack or YAML decoder, each yielding a BindingResult that DecodeBody
 * pairs with the HTTP status to answer when it fails.
 */
#include "tools/mox_host/serve/request_decoding.h"

#include <cctype>
#include <cstdint>

#include "encodings/json_reader.h"
#include "encodings/message_pack_decoder.h"
#include "encodings/yaml_decoder.h"

namespace Zarn::MoxHost {

using Binding::BindingResult;

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string PercentDecoded(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' is an escape only when two more characters follow it and both are hex digits;
        // otherwise it is kept as it stands, so "%zz" and a trailing "%4" pass through unchanged.
        // '+' becomes a space, as in form encoding.
        const int high = text[i] == '%' && i + 2 < text.size() ? HexDigit(text[i + 1]) : -1;
        const int low = high >= 0 ? HexDigit(text[i + 2]) : -1;
        if (low >= 0) {
            // "%2F" gives 2*16+15 = 47, a '/', and i steps past the two digits.
            decoded.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            decoded.push_back(text[i] == '+' ? ' ' : text[i]);
        }
    }
    return decoded;
}

}  // namespace

std::string LowerMediaType(std::string_view contentType) {
    // Cuts at the first ';' and drops trailing spaces: "Application/JSON ; charset=utf-8" gives
    // "application/json". Leading spaces are kept.
    std::string type(contentType.substr(0, contentType.find(';')));
    while (!type.empty() && type.back() == ' ') type.pop_back();
    for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return type;
}

std::vector<std::pair<std::string, std::string>> QueryOf(std::string_view target) {
    std::vector<std::pair<std::string, std::string>> query;
    const std::size_t mark = target.find('?');
    if (mark == std::string_view::npos) return query;
    std::string_view rest = target.substr(mark + 1);
    while (!rest.empty()) {
        const std::size_t end = rest.find('&');
        const std::string_view pair = rest.substr(0, end);
        // Empty pairs, as in "a=1&&b", are skipped; a pair without '=' gets an empty value, so "b"
        // gives ("b", "").
        if (!pair.empty()) {
            const std::size_t equals = pair.find('=');
            query.emplace_back(
                PercentDecoded(pair.substr(0, equals)),
                equals == std::string_view::npos ? std::string() : PercentDecoded(pair.substr(equals + 1)));
        }
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return query;
}

DecodedBody DecodeBody(const std::string& contentType, const std::string& body) {
    const std::string type = LowerMediaType(contentType);
    DecodedBody decoded;
    // A request with no Content-Type is read as JSON.
    if (type.empty() || type == "application/json" || type == "application/vnd.api+json") {
        decoded.value = Encodings::ReadJson(body);
    } else if (type == "application/x-msgpack") {
        Encodings::MessagePackDecoding read =
            Encodings::DecodeMessagePack(reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
        decoded.value = std::move(read.result);
        // A buffer holding more than one MessagePack value is refused rather than having its first
        // value taken.
        if (decoded.value.Succeeded() && read.consumed != body.size())
            decoded.value = BindingResult::MakeFailure("bytes left after the MessagePack value");
    } else if (type == "application/x-yaml" || type == "text/x-yaml" || type == "application/yaml") {
        decoded.value = Encodings::DecodeYaml(body);
    } else {
        decoded.value = BindingResult::MakeFailure("Unsupported body content type: " + contentType);
        decoded.status = 415;
        return decoded;
    }
    if (decoded.value.Failed()) decoded.status = 400;
    return decoded;
}

}  // namespace Zarn::MoxHost
