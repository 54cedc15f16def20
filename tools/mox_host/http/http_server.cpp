/*
 * Runs an HTTP/1.1 server on one io_context driven by a thread of its own. Listen binds the
 * acceptor, Start begins the accept loop and the thread, and Stop closes the Gate and has that
 * thread close every connection before joining it. Each accepted socket becomes a Connection that
 * reads a request's head, refuses what breaks the limits or body rules, reads the body and hands
 * the request to handlers.handle together with a ConnectionReply. A handler may answer from any
 * thread: the reply is posted through the Gate to the connection, which writes it or pumps a
 * stream, then reads the next request or closes. Connections are capped by Limits::connections,
 * and a full server evicts the one making least use of its slot.
 */
#include "tools/mox_host/http/http_server.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <mutex>
#include <thread>

#include "binding/binding_property.h"
#include "encodings/json_writer.h"
#include "tools/mox_host/http/asio_beast.h"

namespace Zarn::MoxHost::Http {

namespace {

// ASCII case-insensitive: "content-length" matches "Content-Length". The cast to unsigned char
// keeps tolower defined for bytes above 127.
bool SameNameNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// "HTTP/1.1 200 OK\r\n"
std::string StatusLine(int status) {
    // The reason phrase comes from Beast's table for the status, e.g. 504 gives "HTTP/1.1 504
    // Gateway Timeout\r\n".
    return "HTTP/1.1 " + std::to_string(status) + " " +
           std::string(http::obsolete_reason(static_cast<http::status>(status))) + "\r\n";
}

// close is set, so Send marks the connection as refused and Sent drains it with Linger instead of
// reading another request.
Response Refusal(int status, std::string_view message) {
    Response response;
    response.status = status;
    response.contentType = "application/json";
    response.body = ErrorBody(status, message);
    response.close = true;
    return response;
}

// The one way to post to the server's thread from outside: closed once the server stops, so
// that nothing reaches an io_context that is gone.
struct Gate {
    // Post and Close hold the same lock, so a post either reaches the io_context before Close or
    // is dropped.
    std::mutex mutex;
    asio::io_context* io = nullptr;

    template <class Handler>
    void Post(Handler&& handler) {
        std::lock_guard lock(mutex);
        if (io != nullptr) asio::post(*io, std::forward<Handler>(handler));
    }
    void Close() {
        std::lock_guard lock(mutex);
        io = nullptr;
    }
};

class Connection;

}  // namespace

// A JSON object with the status number and the message text, the body of every refusal.
std::string ErrorBody(int status, std::string_view message) {
    Binding::BindingProperty error;
    error.WriteField("status").SetUnsigned(static_cast<std::uint64_t>(status));
    error.WriteField("message").SetString(message);
    return Encodings::WriteJson(error);
}

// The first field whose name matches regardless of case; an empty view when none does, so an
// absent field and an empty one look the same to callers.
std::string_view FieldValue(const Fields& fields, std::string_view name) {
    for (const auto& [key, value] : fields)
        if (SameNameNoCase(key, name)) return value;
    return {};
}

std::size_t FieldCount(const Fields& fields, std::string_view name) {
    return static_cast<std::size_t>(std::count_if(
        fields.begin(), fields.end(), [&](const auto& field) { return SameNameNoCase(field.first, name); }));
}

// Owned by Server through a shared_ptr; connections hold a plain reference to it, and accept
// handlers hold `this`.
struct Server::State {
    State(Limits limitsIn, Handlers handlersIn) : limits(limitsIn), handlers(std::move(handlersIn)) {}

    void Accept();
    void MakeRoom();
    void CloseAll();

    const Limits limits;
    const Handlers handlers;
    // Before the io_context: connections that its destruction releases still count themselves out.
    std::atomic<std::size_t> open{0};
    // Shared with every ConnectionReply and stream callback, so it outlives the State; after Stop
    // their posts are dropped.
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    asio::io_context io;
    tcp::acceptor acceptor{io};
    asio::steady_timer acceptPause{io};
    std::vector<std::weak_ptr<Connection>> live;  // server thread
    std::thread thread;
    // Let Start and Stop act once each, so the destructor's Stop after an explicit one does
    // nothing.
    bool started = false;
    bool stopped = false;
};

namespace {

class ConnectionReply;

class Connection : public std::enable_shared_from_this<Connection> {
public:
    // Counted in from construction; CountOut counts it out once, from Close or from the
    // destructor, whichever comes first.
    Connection(Server::State& state, tcp::socket socket)
        : state_(state), stream_(std::move(socket)), answerTimer_(state.io), heartbeatTimer_(state.io) {
        ++state_.open;
    }
    ~Connection() { CountOut(); }

    void Start() { ReadHead(); }

    // How readily it gives up its slot to a new connection, lower first: a refused connection
    // (only dropping what its client still sends), then one whose client has not read what was
    // written for longer than Limits::stalledWrite, then one waiting for a request's head (nothing
    // yet, or part of one: a kept-alive connection between requests, or a slow client); older
    // first within each. Nothing for a request being answered or a stream that its client reads.
    struct Eviction {
        int tier;
        std::chrono::steady_clock::time_point since;
        bool operator<(const Eviction& other) const {
            return tier != other.tier ? tier < other.tier : since < other.since;
        }
    };
    // Nothing for a connection already closed. E.g. a refused connection from t=5 s goes before
    // one waiting for a head since t=1 s, as tier 0 comes before tier 2; within a tier the earlier
    // time goes first.
    std::optional<Eviction> EvictionRank(std::chrono::steady_clock::time_point now) const {
        if (!counted_) return std::nullopt;
        if (refusedSince_) return Eviction{0, *refusedSince_};
        // A write counts as stalled only once it has lasted at least stalledWrite.
        if (writingSince_ && now - *writingSince_ >= state_.limits.stalledWrite)
            return Eviction{1, *writingSince_};
        if (waitingSince_) return Eviction{2, *waitingSince_};
        return std::nullopt;
    }

    // Can be reached more than once, e.g. eviction and then the failing read it causes; the count
    // drops only the first time. Cancelling the timers makes their handlers end and let go of the
    // connection.
    void Close() {
        CountOut();
        waitingSince_.reset();
        refusedSince_.reset();
        writingSince_.reset();
        // A stream's source goes at once, so that its slot is free for the next stream.
        source_.reset();
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.close();
        answerTimer_.cancel();
        heartbeatTimer_.cancel();
    }

    // TakeAnswer drops a reply that is no longer wanted: one for request 3 arriving after the 504
    // for 3 was sent, or after request 4 has begun.
    void Answer(std::uint64_t request, Response response) {
        if (!TakeAnswer(request)) return;
        Send(std::move(response));
    }

    // The head always closes the connection and has no Content-Length: the body is whatever the
    // source gives until it ends.
    void Stream(std::uint64_t request, Response head, std::shared_ptr<StreamSource> source,
                std::string heartbeat, std::chrono::milliseconds interval) {
        if (!TakeAnswer(request)) return;
        source_ = std::move(source);
        heartbeat_ = std::make_shared<const std::string>(std::move(heartbeat));
        heartbeatInterval_ = interval;
        std::string text = StatusLine(head.status);
        if (!head.contentType.empty()) text += "Content-Type: " + head.contentType + "\r\n";
        for (const auto& [name, value] : head.fields) text += name + ": " + value + "\r\n";
        text += "Connection: close\r\n\r\n";
        std::weak_ptr<Connection> self = weak_from_this();
        std::shared_ptr<Gate> gate = state_.gate;
        // The source may signal from any thread; the signal goes through the Gate and a weak
        // pointer, so it cannot reach a stopped server or keep a closed connection alive.
        source_->Attach([gate, self] {
            gate->Post([self] {
                if (auto connection = self.lock()) connection->Pump();
            });
        });
        Write(std::make_shared<const std::string>(std::move(text)));
        WatchForHangUp();
    }

private:
    friend class ConnectionReply;

    // A closed connection no longer counts, though its last handlers may still hold it.
    void CountOut() {
        if (counted_) --state_.open;
        counted_ = false;
    }

    // Also cancels answerTimer_ so that no 504 follows an answer already taken.
    bool TakeAnswer(std::uint64_t request) {
        if (!awaitingAnswer_ || request != requestNumber_) return false;
        awaitingAnswer_ = false;
        answerTimer_.cancel();
        return true;
    }

    // A fresh parser for each request; buffer_ is kept, since on a kept-alive connection it may
    // already hold the next request's bytes.
    void ReadHead() {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(state_.limits.headerBytes));
        parser_->body_limit(state_.limits.bodyBytes);
        // One deadline for the whole request, head and body, however slowly its bytes come.
        stream_.expires_after(state_.limits.requestDeadline);
        // Marks the connection as waiting for a head, the third eviction tier, until OnHead runs.
        waitingSince_ = std::chrono::steady_clock::now();
        http::async_read_header(
            stream_, buffer_, *parser_,
            [self = shared_from_this()](beast::error_code error, std::size_t) { self->OnHead(error); });
    }

    // Size limits are answered with 431 or 413; an end of stream, a timeout or a socket error
    // closes without answer; what is left is an error of Beast's HTTP parser, answered with 400.
    void OnHead(beast::error_code error) {
        waitingSince_.reset();
        if (error == http::error::header_limit)
            return Refuse(431, "The request's head is longer than " +
                                   std::to_string(state_.limits.headerBytes) + " bytes");
        if (error == http::error::body_limit)
            return Refuse(
                413, "Request bodies are limited to " + std::to_string(state_.limits.bodyBytes) + " bytes");
        // The client went away, or its time is up: nobody to answer.
        if (error == http::error::end_of_stream ||
            (error && error.category() != http::make_error_code(http::error::bad_method).category()))
            return Close();
        if (error) return Refuse(400, "Malformed request: " + error.message());

        const auto& head = parser_->get();
        // Cleared for each request, since Dispatch moves the previous one out.
        request_ = Request{};
        request_.method = std::string(head.method_string());
        headRequest_ = request_.method == "HEAD";
        request_.target = std::string(head.target());
        // The target up to its '?': "/a?b=1" gives "/a", and a target without '?' is kept whole.
        request_.path = request_.target.substr(0, request_.target.find('?'));
        for (const auto& field : head) {
            // With headerFields 100, the 101st field is refused with 431.
            if (request_.fields.size() == state_.limits.headerFields)
                return Refuse(431, "The request has more than " + std::to_string(state_.limits.headerFields) +
                                       " header fields");
            request_.fields.emplace_back(std::string(field.name_string()), std::string(field.value()));
        }
        // Body rules come before admit, so admit sees only requests whose framing is accepted.
        if (std::optional<Response> refused = BodyRule()) return Send(std::move(*refused));
        if (state_.handlers.admit) {
            if (std::optional<Response> refused = state_.handlers.admit(request_)) {
                // Forced to close: the body of an admitted request is not read, and Linger drains
                // it after the answer.
                refused->close = true;
                return Send(std::move(*refused));
            }
        }
        // Done already when no body follows, e.g. a GET or a Content-Length of 0.
        if (parser_->is_done()) return Dispatch();
        // 100 Continue is sent only once the request has passed the body rules and admit, so a
        // client waiting for it sends no body that would be refused.
        if (SameNameNoCase(request_.Field("Expect"), "100-continue")) {
            // Static, so the bytes outlive the asynchronous write.
            static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            asio::async_write(stream_, asio::buffer(kContinue),
                              [self = shared_from_this()](beast::error_code error, std::size_t) {
                                  if (error) return self->Close();
                                  self->ReadBody();
                              });
            return;
        }
        ReadBody();
    }

    // POST, PUT and PATCH carry their body with one Content-Length; nothing else carries one.
    std::optional<Response> BodyRule() const {
        const Fields& fields = request_.fields;
        if (FieldCount(fields, "Transfer-Encoding") != 0)
            return Refusal(411, "Request bodies need a Content-Length: Transfer-Encoding is refused");
        if (FieldCount(fields, "Content-Encoding") != 0)
            return Refusal(415, "Request bodies are taken as they are: Content-Encoding is refused");
        const std::size_t lengths = FieldCount(fields, "Content-Length");
        if (lengths > 1 || request_.Field("Content-Length").find(',') != std::string_view::npos)
            return Refusal(400, "A request has one Content-Length");
        const std::string& method = request_.method;
        const bool takesBody = method == "POST" || method == "PUT" || method == "PATCH";
        const auto length = parser_->content_length();
        if (!takesBody) {
            if (length && *length != 0) return Refusal(400, method + " takes no body");
            return std::nullopt;
        }
        if (!length) return Refusal(411, method + " needs a Content-Length (0 for no body)");
        if (*length > state_.limits.bodyBytes)
            return Refusal(
                413, "Request bodies are limited to " + std::to_string(state_.limits.bodyBytes) + " bytes");
        return std::nullopt;
    }

    // Any error while reading the body closes without an answer.
    void ReadBody() {
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code error, std::size_t) {
                             if (error) return self->Close();
                             self->Dispatch();
                         });
    }

    void Dispatch();

    // Kept alive only when the answer allows it and the client asked for it. A closing answer
    // marks the connection refused: eviction tier 0, and Sent drains it with Linger.
    void Send(Response response) {
        keepAlive_ = !response.close && parser_ && parser_->get().keep_alive();
        if (response.close) refusedSince_ = std::chrono::steady_clock::now();
        if (!response.sharedBody.empty()) return SendShared(std::move(response));
        response_.emplace(static_cast<http::status>(response.status), 11);
        for (auto& [name, value] : response.fields) response_->insert(name, value);
        if (!response.contentType.empty()) response_->set(http::field::content_type, response.contentType);
        response_->body() = std::move(response.body);
        response_->keep_alive(keepAlive_);
        response_->prepare_payload();
        // The answer to HEAD says how long the body would be, and has none.
        if (headRequest_) response_->body().clear();
        writingSince_ = std::chrono::steady_clock::now();
        stream_.expires_after(state_.limits.writeDeadline);
        http::async_write(stream_, *response_,
                          [self = shared_from_this()](beast::error_code error, std::size_t) {
                              // The written message is released at once; its body may be large.
                              self->response_.reset();
                              self->Sent(error);
                          });
    }

    // An answer whose body is mostly shared pieces, written as they stand after a head of its own.
    void SendShared(Response response) {
        std::size_t length = response.body.size();
        for (const auto& piece : response.sharedBody) length += piece->size();
        std::string head = StatusLine(response.status);
        for (const auto& [name, value] : response.fields) head += name + ": " + value + "\r\n";
        if (!response.contentType.empty()) head += "Content-Type: " + response.contentType + "\r\n";
        head += "Content-Length: " + std::to_string(length) + "\r\n";
        head += keepAlive_ ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
        auto pieces = std::make_shared<std::vector<std::shared_ptr<const std::string>>>();
        // HEAD keeps the full Content-Length but sends neither body nor pieces.
        if (!headRequest_) {
            head += response.body;
            *pieces = std::move(response.sharedBody);
        }
        pieces->insert(pieces->begin(), std::make_shared<const std::string>(std::move(head)));
        std::vector<asio::const_buffer> buffers;
        buffers.reserve(pieces->size());
        for (const auto& piece : *pieces) buffers.push_back(asio::buffer(*piece));
        writingSince_ = std::chrono::steady_clock::now();
        stream_.expires_after(state_.limits.writeDeadline);
        asio::async_write(
            stream_, buffers,
            [self = shared_from_this(), pieces](beast::error_code error, std::size_t) { self->Sent(error); });
    }

    // In this order: a failed write closes; a kept-alive connection reads its next request; a
    // refused one drains; anything else closes.
    void Sent(beast::error_code error) {
        writingSince_.reset();
        if (error) return Close();
        if (keepAlive_) return ReadHead();
        if (refusedSince_) return Linger();
        Close();
    }

    void Refuse(int status, std::string message) { Send(Refusal(status, message)); }

    // A refused request's unread bytes: closing with them unread would reset the connection, and
    // a client still sending its body would lose the answer. So the sending side is shut and what
    // still comes is read and dropped, into one small buffer, up to a little more than the largest
    // body and for two seconds at most.
    void Linger() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        if (drain_.empty()) {
            stream_.expires_after(std::chrono::seconds(2));
            drain_.resize(16 * 1024);
        }
        stream_.async_read_some(asio::buffer(drain_),
                                [self = shared_from_this()](beast::error_code error, std::size_t read) {
                                    self->drained_ += read;
                                    // E.g. with bodyBytes of 1 MiB, closed once more than 1 MiB
                                    // plus 64 KiB has been dropped.
                                    if (error || self->drained_ > self->state_.limits.bodyBytes + 64 * 1024)
                                        return self->Close();
                                    self->Linger();
                                });
    }

    // The body has been read whole, so the 504 leaves the connection open for another request. The
    // seconds are rounded down: 30000 ms gives "30 s", 1500 ms "1 s".
    void OnAnswerLate(std::uint64_t request) {
        if (!awaitingAnswer_ || request != requestNumber_) return;
        awaitingAnswer_ = false;
        Response late = Refusal(
            504, "No answer within " + std::to_string(state_.limits.answerDeadline.count() / 1000) + " s");
        late.close = false;
        Send(std::move(late));
    }

    // One write at a time: while one runs, Pump returns, and the write's handler calls Pump again.
    // A source with nothing yet and not ended leaves the connection idle until its next signal or
    // heartbeat.
    void Pump() {
        if (writing_ || !source_) return;
        StreamSource::Next next = source_->Take();
        if (next.ended) return Close();
        if (next.bytes) return Write(std::move(next.bytes));
    }

    // The bytes are captured so they live until the write ends; the heartbeat is cancelled while
    // writing and armed again after each write.
    void Write(std::shared_ptr<const std::string> bytes) {
        writing_ = true;
        writingSince_ = std::chrono::steady_clock::now();
        heartbeatTimer_.cancel();
        stream_.expires_after(state_.limits.writeDeadline);
        asio::async_write(stream_, asio::buffer(*bytes),
                          [self = shared_from_this(), bytes](beast::error_code error, std::size_t) {
                              self->writing_ = false;
                              self->writingSince_.reset();
                              if (error) return self->Close();
                              self->stream_.expires_never();
                              self->ArmHeartbeat();
                              self->Pump();
                          });
    }

    // A stream's client sends nothing after its request; reading on anyway is how a client that
    // went away is noticed at once, not only when a write fails. What it sends is dropped, and a
    // client that keeps sending is closed.
    void WatchForHangUp() {
        // Shares drained_ with Linger; over 64 KiB received, or any read error, closes the stream.
        if (hangUpBuffer_.empty()) hangUpBuffer_.resize(1024);
        stream_.async_read_some(asio::buffer(hangUpBuffer_),
                                [self = shared_from_this()](beast::error_code error, std::size_t read) {
                                    self->drained_ += read;
                                    if (error || self->drained_ > 64 * 1024) return self->Close();
                                    self->WatchForHangUp();
                                });
    }

    // The heartbeat's wait is also what keeps an idle stream alive.
    void ArmHeartbeat() {
        heartbeatTimer_.expires_after(heartbeatInterval_);
        heartbeatTimer_.async_wait([self = shared_from_this()](beast::error_code error) {
            if (error || self->writing_) return;
            self->Write(self->heartbeat_);
        });
    }

    Server::State& state_;
    // False once the connection has been counted out of State::open.
    bool counted_ = true;
    std::optional<std::chrono::steady_clock::time_point> waitingSince_;
    std::optional<std::chrono::steady_clock::time_point> refusedSince_;
    std::optional<std::chrono::steady_clock::time_point> writingSince_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::optional<http::response<http::string_body>> response_;
    Request request_;
    asio::steady_timer answerTimer_;
    // Incremented by Dispatch for each request; replies and timers carry the number they belong
    // to.
    std::uint64_t requestNumber_ = 0;
    // True from Dispatch until the first of an answer, a stream or the 504.
    bool awaitingAnswer_ = false;
    bool keepAlive_ = false;
    bool headRequest_ = false;
    std::string drain_;
    std::string hangUpBuffer_;
    // Bytes dropped after a refusal or while watching a stream, checked against each path's cap.
    std::size_t drained_ = 0;

    std::shared_ptr<StreamSource> source_;
    std::shared_ptr<const std::string> heartbeat_;
    std::chrono::milliseconds heartbeatInterval_{10000};
    asio::steady_timer heartbeatTimer_;
    // True while a stream write is running; Pump and the heartbeat wait for it.
    bool writing_ = false;
};

// Given to the handler with each request. Answer or Stream may be called from any thread, and only
// the first call of either counts: used_ is set atomically and later calls return at once. The
// work goes through the Gate to a weakly held connection, so a reply after Stop or after the
// connection is gone is dropped.
class ConnectionReply final : public Reply {
public:
    ConnectionReply(std::shared_ptr<Gate> gate, std::weak_ptr<Connection> connection, std::uint64_t request)
        : gate_(std::move(gate)), connection_(std::move(connection)), request_(request) {}

    void Answer(Response response) override {
        if (used_.exchange(true)) return;
        gate_->Post([connection = connection_, request = request_, response = std::move(response)]() mutable {
            if (auto open = connection.lock()) open->Answer(request, std::move(response));
        });
    }

    void Stream(Response head, std::shared_ptr<StreamSource> source, std::string heartbeat,
                std::chrono::milliseconds interval) override {
        if (used_.exchange(true)) return;
        gate_->Post([connection = connection_, request = request_, head = std::move(head),
                     source = std::move(source), heartbeat = std::move(heartbeat), interval]() mutable {
            if (auto open = connection.lock())
                open->Stream(request, std::move(head), std::move(source), std::move(heartbeat), interval);
        });
    }

private:
    std::shared_ptr<Gate> gate_;
    std::weak_ptr<Connection> connection_;
    std::uint64_t request_;
    std::atomic<bool> used_{false};
};

// The socket's deadline is lifted and answerTimer_ takes over, sending a 504 when no reply comes
// within answerDeadline. The request number goes from 3 to 4, so anything still carrying 3 is
// ignored.
void Connection::Dispatch() {
    stream_.expires_never();
    request_.body = std::move(parser_->get().body());
    awaitingAnswer_ = true;
    const std::uint64_t request = ++requestNumber_;
    answerTimer_.expires_after(state_.limits.answerDeadline);
    answerTimer_.async_wait([self = shared_from_this(), request](beast::error_code error) {
        if (!error) self->OnAnswerLate(request);
    });
    state_.handlers.handle(std::move(request_),
                           std::make_shared<ConnectionReply>(state_.gate, weak_from_this(), request));
}

}  // namespace

void Server::State::Accept() {
    acceptor.async_accept(io, [this](beast::error_code error, tcp::socket socket) {
        // Once CloseAll has closed the acceptor, the pending accept ends here and is not queued
        // again.
        if (!acceptor.is_open()) return;
        if (error) {
            // Out of descriptors, for example: try again shortly rather than spin.
            acceptPause.expires_after(std::chrono::milliseconds(100));
            acceptPause.async_wait([this](beast::error_code paused) {
                if (!paused) Accept();
            });
            return;
        }
        beast::error_code ignored;
        // Small answers on kept-alive connections would otherwise wait for the peer's delayed ACK.
        socket.set_option(tcp::no_delay(true), ignored);
        // Pruned on each accept, so `live` holds only connections that still exist.
        std::erase_if(live, [](const std::weak_ptr<Connection>& c) { return c.expired(); });
        // MakeRoom's Close counts the evicted connection out at once, so the check below sees the
        // freed slot; when no connection has a rank, nothing is closed and the newcomer is turned
        // away.
        if (open >= limits.connections) MakeRoom();
        if (open >= limits.connections) {
            // Full of requests being answered and streams: one short answer, sent without waiting,
            // and the connection is gone.
            static const std::string kBusy =
                "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nContent-Length: 62\r\n"
                "Connection: close\r\n\r\n{\"status\":503,\"message\":\"Too many connections; try again "
                "later\"}";
            // write_some on a non-blocking socket sends what fits at once and does not wait; any
            // error is ignored, as is the close's.
            socket.non_blocking(true, ignored);
            socket.write_some(asio::buffer(kBusy), ignored);
            socket.close(ignored);
        } else {
            auto connection = std::make_shared<Connection>(*this, std::move(socket));
            live.push_back(connection);
            connection->Start();
        }
        // Queued again in every case, so the loop only ends when the acceptor is closed.
        Accept();
    });
}

// Full: the connection that makes least use of its slot goes (Connection::EvictionRank), so that
// connections held open without use cannot lock everybody else out.
void Server::State::MakeRoom() {
    const auto now = std::chrono::steady_clock::now();
    std::shared_ptr<Connection> first;
    std::optional<Connection::Eviction> firstRank;
    for (const std::weak_ptr<Connection>& weak : live) {
        std::shared_ptr<Connection> connection = weak.lock();
        if (!connection) continue;
        const std::optional<Connection::Eviction> rank = connection->EvictionRank(now);
        if (rank && (!firstRank || *rank < *firstRank)) {
            firstRank = rank;
            first = std::move(connection);
        }
    }
    if (first) first->Close();
}

// Runs on the server thread through Stop's post, or directly when the server never started.
void Server::State::CloseAll() {
    beast::error_code ignored;
    acceptor.close(ignored);
    acceptPause.cancel();
    for (const std::weak_ptr<Connection>& weak : live)
        if (auto connection = weak.lock()) connection->Close();
    live.clear();
}

Server::Server(Limits limits, Handlers handlers)
    : state_(std::make_shared<State>(limits, std::move(handlers))) {
    state_->gate->io = &state_->io;
}

Server::~Server() { Stop(); }

// Binds and listens but accepts nothing until Start; Start without a successful Listen finds the
// acceptor closed and its accept loop ends at once. Returns the bound port, which for port 0 is
// one the system chose.
std::optional<std::uint16_t> Server::Listen(const std::string& address, std::uint16_t port,
                                            std::string& error) {
    beast::error_code code;
    const asio::ip::address ip = asio::ip::make_address(address, code);
    if (code) {
        error = address + " is not an IP address";
        return std::nullopt;
    }
    const tcp::endpoint endpoint(ip, port);
    tcp::acceptor& acceptor = state_->acceptor;
    acceptor.open(endpoint.protocol(), code);
#ifdef _WIN32
    // Windows lets another socket take over a bound address unless it is claimed exclusively.
    if (!code)
        acceptor.set_option(asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>(true),
                            code);
#endif
    // No SO_REUSEADDR: the address is this server's alone, and a taken port is an error.
    if (!code) acceptor.bind(endpoint, code);
    // access_denied is reported the same way as address_in_use.
    if (code == asio::error::address_in_use || code == asio::error::access_denied) {
        error = "port " + std::to_string(port) + " of " + address + " is taken by another program";
    } else if (code) {
        error = "cannot listen on " + address + " port " + std::to_string(port) + ": " + code.message();
    }
    if (!code) acceptor.listen(asio::socket_base::max_listen_connections, code);
    if (code) {
        // A failure of listen() has no message yet, so the general one is set here; a message set
        // above for bind is kept.
        if (error.empty()) error = "cannot listen on " + address + ": " + code.message();
        beast::error_code ignored;
        acceptor.close(ignored);
        return std::nullopt;
    }
    return acceptor.local_endpoint().port();
}

// The first accept is queued before the thread starts, so io.run() has work and does not return at
// once.
void Server::Start() {
    State& state = *state_;
    if (state.started) return;
    state.started = true;
    state.Accept();
    state.thread = std::thread([&state] { state.io.run(); });
}

// The Gate closes first so that replies and stream signals post nothing more. `live` and the
// connections belong to the server thread, so CloseAll runs there; io.stop() then ends run() even
// with handlers still pending, and join waits for it.
void Server::Stop() {
    State& state = *state_;
    if (state.stopped) return;
    state.stopped = true;
    state.gate->Close();
    if (state.started) {
        asio::post(state.io, [&state] {
            state.CloseAll();
            state.io.stop();
        });
        state.thread.join();
    } else {
        state.CloseAll();
    }
}

// An atomic read, callable from any thread; a connection counts from its construction until it is
// closed or destroyed.
std::size_t Server::OpenConnections() const { return state_->open; }

}  // namespace Zarn::MoxHost::Http
