/*
 * Copies the built-in page and stamps the nonce into its first <style> and first <script> tags. It
 * then drops any Content-Security-Policy ToResponse set and adds one that lets only those two
 * nonced elements run and lets the page connect only to its own origin.
 */
#include "tools/mox_host/serve/page_response.h"

#include <string_view>

#include "tools/mox_host/serve/end_of_game_page.h"
#include "tools/mox_host/serve/serve_answer.h"

namespace Zarn::MoxHost {

Http::Response PageResponse(const std::string& nonce) {
    std::string text(kEndOfGamePage);
    for (const std::string_view tag : {std::string_view("<style>"), std::string_view("<script>")}) {
        const std::size_t at = text.find(tag);
        // Inserted just before the tag's '>': "<style>" found at 0 has its '>' at 6, so it becomes
        // <style nonce="N">. Only the first occurrence of each tag is stamped.
        if (at != std::string::npos) text.insert(at + tag.size() - 1, " nonce=\"" + nonce + "\"");
    }
    Http::Response page = ToResponse({200, "text/html; charset=utf-8", std::move(text), {}, {}});
    std::erase_if(page.fields, [](const auto& field) { return field.first == "Content-Security-Policy"; });
    page.fields.emplace_back("Cache-Control", "no-store");
    page.fields.emplace_back("Content-Security-Policy",
                             "default-src 'none'; script-src 'nonce-" + nonce + "'; style-src 'nonce-" +
                                 nonce +
                                 "'; connect-src 'self'; base-uri 'none'; form-action 'none'; "
                                 "frame-ancestors 'none'");
    page.fields.emplace_back("X-Frame-Options", "DENY");
    page.fields.emplace_back("Referrer-Policy", "no-referrer");
    return page;
}

}  // namespace Zarn::MoxHost
