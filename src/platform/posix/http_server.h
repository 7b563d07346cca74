#pragma once

// The embedded HTTP/1.1 server under the local asset server. Its own
// threads accept connections on every listener and read requests on all of
// them at once (HTTP/1.0 and 1.1, bodies of any framing, keep-alive), and
// queue each complete request with its connection held; one thread of the
// caller's takes them in the order they came and answers each. A connection
// reads its next request only once its answer has gone out, so it has at
// most one request in the queue: the requests take turns across
// connections, one each a round, however many a client pipelines. Writing
// an answer, piece by piece as its client takes it, is the server's own
// again.

#include "context/result.h"
#include "stream_socket.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qv::platform {

// Makes an answer's body on the server's threads as its client takes it.
class BodySource {
public:
    virtual ~BodySource() = default;

    enum class Status {
        More,
        Finished,
        // The body cannot go on: the client sees its answer end unfinished.
        Broken,
    };
    struct Piece {
        Status status { Status::Finished };
        size_t size { 0 };
    };
    // Fills `out` with the next bytes of the body, as far as it goes.
    virtual Piece next(std::span<char> out) = 0;
};

struct HttpAnswer {
    unsigned status { 200 };
    // Sent in this order; one the server cannot represent is left out.
    std::vector<std::pair<std::string, std::string>> headers;
    // The body, when it is all there.
    std::string body;
    // Or a body made as the client takes it: sent chunked (to the end of
    // the connection for HTTP/1.0) unless its length is known.
    std::unique_ptr<BodySource> stream;
    std::optional<uint64_t> stream_length;
};

struct HttpServerLimits {
    // Connections held open at once on each listener. Once all but a few
    // (1 in 16, 64 at most) are open, each new connection closes the one
    // that has waited longest for a request line (its first, or its next
    // after an answer); one beyond them all waits in the system's queue.
    unsigned max_connections { 4096 };
    // What one connection may hold: its request's head and its answer's
    // head. The library holds all of it, every byte written, while the
    // connection waits between requests, so it is kept small: a head of
    // about 12 KiB at most (a web view's are under 1 KiB; longer ones are
    // answered 431). Bodies go out from buffers of their own.
    size_t connection_memory { 16 * 1024 };
    // The library's own time limit counts only silence, and its memory
    // limit only bytes: a client that sends a byte every few seconds is cut
    // by neither until its head has filled the connection's memory (at one
    // byte in 100 s, 64 KiB of request line take 75 days), so such clients
    // would hold every place for good and the window's own page would find
    // none. Each time the server waits for a client's bytes therefore has a
    // deadline for the whole of it, however the bytes trickle in; a
    // connection past it is closed without an answer.
    //
    // A new connection's first request line must be whole within this
    // time of the connection's opening. Clients open connections ahead of
    // need but give up one they have not used within seconds (libsoup after
    // 3 s, Chromium after 10 s), so none of theirs meets it, and it bounds
    // what a connection that sends nothing, or half a request line slowly,
    // can hold: 4,096 of them hold every place for at most this long, after
    // which only clients that open new ones as fast as theirs are closed
    // keep the places (as no time limit can prevent).
    std::chrono::seconds first_request { 30 };
    // How long a connection kept alive after an answer may take to send its
    // next request line, whole. Longer than clients keep such a connection
    // open themselves (libsoup 60 s), so that the server does not close one
    // just as its client sends a request on it: a client asks again only on
    // a connection that has already carried an answer, and only for some
    // methods.
    std::chrono::seconds idle_between_requests { 120 };
    // How long a request, head and body, may take to come whole from its
    // request line. A client sends its request at once; one whose head or
    // body trickles in for longer is closed (as a server's header timeout
    // does).
    std::chrono::seconds request_arrival { 10 };
    // Once a request line has come, a connection on which nothing moves for
    // this long, in either direction, is closed: its client stopped sending
    // the rest of its request, or stopped taking its answer, and its place
    // goes to others. A request waiting for its answer does not count it,
    // and a client that takes its answer, however slowly, is never cut.
    std::chrono::seconds stalled_exchange { 10 };
    // Threads that read and write connections, on each listener.
    unsigned threads { 4 };
};

class HttpServer;

// A request the server has read, whose connection waits for its answer.
// One dropped without an answer closes its connection.
class PendingRequest {
public:
    PendingRequest() = default;
    PendingRequest(PendingRequest&& other) noexcept
        : m_exchange(std::exchange(other.m_exchange, nullptr))
    {
    }
    PendingRequest& operator=(PendingRequest&& other) noexcept;
    PendingRequest(PendingRequest const&) = delete;
    PendingRequest& operator=(PendingRequest const&) = delete;
    ~PendingRequest();

    std::string_view method() const;
    // The request target as the client sent it.
    std::string_view target() const;

    // The server's own record of the connection.
    struct Exchange;

private:
    friend class HttpServer;
    explicit PendingRequest(Exchange* exchange)
        : m_exchange(exchange)
    {
    }
    Exchange* m_exchange { nullptr };
};

class HttpServer {
public:
    // Serves on the listeners, which it takes over; the open-file limit is
    // raised as far as the system allows for the connections, and the
    // connection limit lowered to what it then admits.
    static Result<std::unique_ptr<HttpServer>> start(std::vector<StreamSocket> listeners, HttpServerLimits limits);

    ~HttpServer();
    HttpServer(HttpServer const&) = delete;
    HttpServer& operator=(HttpServer const&) = delete;

    // Waits for the next complete request, in the order requests came;
    // nothing once the server is stopping.
    std::optional<PendingRequest> next_request();

    // Hands the connection its answer. Fails only when the answer cannot be
    // set up at all; the request's connection is then closed.
    Result<std::monostate> answer(PendingRequest request, HttpAnswer answer);

    // Wakes next_request for good; the requests still queued are closed
    // when the server goes.
    void stop();

    struct Shared;

private:
    HttpServer() = default;
    std::unique_ptr<Shared> m_shared;
};

}
