/*
 * Sends HTTP/1.1 requests one at a time over a connection that the client's State keeps between
 * calls. Send builds the request, then drives a chain of Asio handlers (connect when needed,
 * write, read) to its end with io.run() on the calling thread, all under one absolute deadline.
 * Any failure closes the connection; only when a reused connection turns out closed before
 * answering is the request sent once more on a new one. The free functions classify host text and
 * bracket IPv6 addresses for the Host field.
 */
#include "tools/mox_host/http/http_client.h"

#include "tools/mox_host/http/asio_beast.h"

namespace Zarn::MoxHost::Http {

// Lives across Send calls: `connected` says whether `stream` holds an open connection to reuse,
// and `buffer` keeps any bytes read past one answer.
struct Client::State {
    std::string host;
    std::uint16_t port = 0;
    asio::io_context io;
    beast::tcp_stream stream{io};
    beast::flat_buffer buffer;
    bool connected = false;
};

Client::Client(std::string host, std::uint16_t port) : state_(std::make_unique<State>()) {
    state_->host = std::move(host);
    state_->port = port;
}

Client::~Client() = default;

namespace {

// One exchange on the state's connection, run to its end on the calling thread.
struct Exchange {
    beast::error_code error;
    std::optional<http::response_parser<http::string_body>> parser;
};

}  // namespace

std::optional<ClientResponse> Client::Send(std::string_view method, std::string_view target,
                                           const Fields& fields, std::string_view body,
                                           std::chrono::milliseconds deadline, std::string& error) {
    State& state = *state_;
    http::request<http::string_body> request;
    request.method_string(beast::string_view(method.data(), method.size()));
    request.target(beast::string_view(target.data(), target.size()));
    request.version(11);
    // Names the server as given, e.g. "[::1]:8080" for host ::1 and port 8080.
    request.set(http::field::host, BracketedHost(state.host) + ":" + std::to_string(state.port));
    for (const auto& [name, value] : fields) request.insert(name, value);
    request.body() = std::string(body);
    if (!body.empty() || method == "POST" || method == "PUT" || method == "PATCH") request.prepare_payload();
    request.keep_alive(true);

    // A kept-alive connection the server has closed meanwhile fails the exchange at once: then
    // it is tried once more on a new connection, within the same deadline.
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool reused = state.connected;
        Exchange exchange;
        exchange.parser.emplace();
        exchange.parser->body_limit(kMaxResponseBytes);
        // run() returned at the end of the previous exchange, and a returned io_context must be
        // restarted before it runs handlers again.
        state.io.restart();
        // One absolute time for both attempts and every step: with a 5000 ms deadline and a first
        // attempt failing after 4900 ms, the second gets 100 ms.
        state.stream.expires_at(end);
        // The handlers refer to these locals by reference; io.run() below returns only once no
        // handler is left, while the locals still exist.
        auto read = [&] {
            http::async_read(state.stream, state.buffer, *exchange.parser,
                             [&](beast::error_code code, std::size_t) { exchange.error = code; });
        };
        auto write = [&] {
            http::async_write(state.stream, request, [&](beast::error_code code, std::size_t) {
                exchange.error = code;
                if (!code) read();
            });
        };
        if (state.connected) {
            write();
        } else {
            // Bytes left over from an earlier connection must not be parsed as this one's answer.
            state.buffer.clear();
            tcp::resolver resolver(state.io);
            beast::error_code code;
            const auto endpoints = resolver.resolve(state.host, std::to_string(state.port), code);
            if (code) {
                error = "cannot resolve " + state.host + ": " + code.message();
                return std::nullopt;
            }
            state.stream.async_connect(endpoints, [&](beast::error_code connected, const tcp::endpoint&) {
                exchange.error = connected;
                if (connected) return;
                beast::error_code ignored;
                state.stream.socket().set_option(tcp::no_delay(true), ignored);
                state.connected = true;
                write();
            });
        }
        // Runs the chain in order; a failing step leaves its error in exchange.error and queues
        // nothing more, so run() returns.
        state.io.run();
        if (!exchange.error) {
            ClientResponse response;
            auto& message = exchange.parser->get();
            response.status = static_cast<int>(message.result_int());
            for (const auto& field : message)
                response.fields.emplace_back(std::string(field.name_string()), std::string(field.value()));
            response.body = std::move(message.body());
            // The server closes after this answer, so the connection is dropped now and the next
            // Send connects afresh.
            if (!message.keep_alive()) {
                beast::error_code ignored;
                state.stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
                state.stream.close();
                state.connected = false;
            }
            return response;
        }
        beast::error_code ignored;
        state.stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        state.stream.close();
        state.connected = false;
        const bool closedBeforeAnswer = exchange.error == http::error::end_of_stream ||
                                        exchange.error == asio::error::connection_reset ||
                                        exchange.error == asio::error::broken_pipe;
        // A new connection that fails, or any other error such as a timeout, is reported at once;
        // after a reused one fails, `connected` is false, so the second attempt connects anew.
        if (!(reused && closedBeforeAnswer)) {
            error = exchange.error == beast::error::timeout
                        ? "no answer within " + std::to_string(deadline.count()) + " ms"
                        : exchange.error.message();
            return std::nullopt;
        }
    }
    error = "the server closed the connection";
    return std::nullopt;
}

bool IsLoopbackAddress(const std::string& host) {
    if (host == "localhost") return true;
    beast::error_code code;
    const asio::ip::address address = asio::ip::make_address(host, code);
    return !code && address.is_loopback();
}

std::string BracketedHost(const std::string& host) {
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

bool IsIpAddress(const std::string& text) {
    beast::error_code code;
    asio::ip::make_address(text, code);
    return !code;
}

}  // namespace Zarn::MoxHost::Http
