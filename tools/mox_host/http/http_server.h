// A small HTTP/1.1 server for mox-host's local services, built to hold against hostile clients on
// the same machine: every limit below applies before the application sees a request.
//   - at most Limits::connections are open at once: one more makes room by closing a connection
//     that holds its slot without use: first one that was refused (its answer is out, only its
//     unread bytes are being dropped), then one whose writes have been pending longer than
//     Limits::stalledWrite (its client does not read), then the one that has waited longest for
//     a request; when none of these is left, it is answered 503 and closed;
//   - a request's head (request line and header fields) has at most headerBytes and headerFields,
//     and the whole request, head and body, must arrive within requestDeadline, however its bytes
//     trickle in (an idle kept-alive connection counts towards its next request);
//   - bodies: POST, PUT and PATCH need a single Content-Length of at most bodyBytes; chunked bodies
//     (any Transfer-Encoding), any Content-Encoding, Content-Length with Transfer-Encoding, a
//     repeated Content-Length and a body on any other method are refused before it is read;
//   - every refusal closes the connection, so unread bytes are never taken for a next request;
//   - a stream keeps reading its connection, so a client that goes away is noticed at once;
//   - Range is ignored: an answer is always whole.
// One thread, the server's own, runs every connection: a slow client holds no thread, and Stop
// ends them all at once. The application sees a request twice: Admit, with its head only, may
// refuse it; Handle gets it whole and answers through its Reply, from any thread, within
// answerDeadline (else the client gets 504 and the late answer is dropped).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Zarn::MoxHost::Http {

using Fields = std::vector<std::pair<std::string, std::string>>;

// The first value of a header field, by name in any case; empty when absent.
std::string_view FieldValue(const Fields& fields, std::string_view name);
std::size_t FieldCount(const Fields& fields, std::string_view name);

// The body of every error answer of mox-host's services, the server's own refusals among them:
// {"status": STATUS, "message": MESSAGE} as compact JSON.
std::string ErrorBody(int status, std::string_view message);

struct Limits {
    std::size_t connections = 64;
    std::size_t headerBytes = 16 * 1024;
    std::size_t headerFields = 64;
    std::size_t bodyBytes = 1024 * 1024;
    std::chrono::milliseconds requestDeadline{10000};
    std::chrono::milliseconds answerDeadline{30000};
    // Writing one answer (or one message of a stream) to a client that does not read.
    std::chrono::milliseconds writeDeadline{30000};
    // A connection whose writes have been pending this long may be closed to make room.
    std::chrono::milliseconds stalledWrite{1000};
};

struct Request {
    std::string method;
    std::string target;  // as sent: the path and the query
    std::string path;    // the target up to its '?'
    Fields fields;
    std::string body;

    std::string_view Field(std::string_view name) const { return FieldValue(fields, name); }
};

struct Response {
    int status = 200;
    std::string contentType;  // none when empty (and the body is empty)
    std::string body;
    // Sent after `body` as they stand, shared with whoever else holds them (no copy per answer).
    std::vector<std::shared_ptr<const std::string>> sharedBody;
    Fields fields;
    bool close = false;  // a refusal: close the connection once sent
};

// What a stream answer sends after its head: messages as they come, a heartbeat while idle.
class StreamSource {
public:
    struct Next {
        std::shared_ptr<const std::string> bytes;  // null: nothing yet
        bool ended = false;
    };
    virtual ~StreamSource() = default;
    // Server thread: what to send next.
    virtual Next Take() = 0;
    // Server thread, once: `wake` (callable from any thread) tells the server to Take again.
    virtual void Attach(std::function<void()> wake) = 0;
};

// The one answer to a request. Any thread; the first answer counts, later ones are dropped.
class Reply {
public:
    virtual ~Reply() = default;
    virtual void Answer(Response response) = 0;
    // Sends `head` (no body, the connection closes at the end) and then what `source` gives,
    // with `heartbeat` after every `interval` without a message.
    virtual void Stream(Response head, std::shared_ptr<StreamSource> source, std::string heartbeat,
                        std::chrono::milliseconds interval) = 0;
};

struct Handlers {
    // Server thread, with the request's head (no body yet): a refusal to send, or nothing.
    std::function<std::optional<Response>(const Request&)> admit;
    // Server thread: the whole request; answer through the reply.
    std::function<void(Request, std::shared_ptr<Reply>)> handle;
};

class Server {
public:
    Server(Limits limits, Handlers handlers);
    ~Server();  // stops
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds `address` (an IP address) and `port` (0: one the system picks) without sharing the
    // address with any other socket, and listens. The bound port, or nothing with the reason.
    std::optional<std::uint16_t> Listen(const std::string& address, std::uint16_t port, std::string& error);
    // Starts the server's thread.
    void Start();
    // Closes the listener and every connection and joins the thread. Idempotent; any thread but
    // the server's.
    void Stop();

    // Connections open now (for tests and figures).
    std::size_t OpenConnections() const;

    struct State;  // of the implementation

private:
    std::shared_ptr<State> state_;
};

}  // namespace Zarn::MoxHost::Http
