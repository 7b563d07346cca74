#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace qv::standin {

// The HTTP library's request handling, driven one request at a time by the
// connection front below instead of by the library's own accept loop.
class HttpServer : public httplib::Server {
public:
    // Reads one request from `stream` and answers it. `connection_closed`
    // tells whether the client asked for the connection to end.
    bool serve_request(httplib::Stream& stream, bool close_connection, bool& connection_closed)
    {
        return process_request(stream, close_connection, connection_closed, nullptr);
    }
    // The library ends streamed answers once it has no listening socket.
    void set_listening_socket(int socket) { svr_sock_ = socket; }

    std::chrono::microseconds read_timeout() const
    {
        return std::chrono::seconds(read_timeout_sec_) + std::chrono::microseconds(read_timeout_usec_);
    }
    std::chrono::microseconds write_timeout() const
    {
        return std::chrono::seconds(write_timeout_sec_) + std::chrono::microseconds(write_timeout_usec_);
    }
    size_t keep_alive_max_count() const { return keep_alive_max_count_; }
    std::chrono::seconds keep_alive_timeout() const { return std::chrono::seconds(keep_alive_timeout_sec_); }
};

struct ConnectionLimits {
    // Requests answered at once, a thread each; complete requests beyond
    // them wait for a thread.
    size_t max_workers { 1024 };
    // How long a request head may take from its first byte to its end.
    std::chrono::milliseconds head_timeout { 10000 };
    // The largest request head; a longer one is answered 431.
    size_t head_max_bytes { 64 * 1024 };
    // How long a request body may take from the end of its head to its end.
    std::chrono::milliseconds body_timeout { 30000 };
    // What the bodies received here may hold together (see request_body).
    size_t waiting_bodies_max_bytes { 256 * 1024 * 1024 };
    // How long a connection the server ends after its answer is read and
    // dropped, so a client that was still sending gets the answer rather
    // than a reset.
    std::chrono::milliseconds linger { 2000 };
};

// What the request answered on the calling thread may ask of its connection.
// Outside a connection front (a router driven directly) every answer is no.
namespace request_body {

// Whether all `length` bytes of body that the head announced have arrived.
bool arrived(uint64_t length);

enum class Handoff {
    // The front receives the body; whatever this pass answers is dropped.
    Taken,
    // The bodies waiting already hold all the memory they may: the request
    // is to be refused at once (503 with Retry-After).
    NoRoom,
    // There is no front: the caller reads the body itself, and the reads
    // end at the body deadline.
    Unavailable,
};

// Has the front receive the body off this thread and serve the request
// again once all `length` bytes are in (or answer 408 at the body deadline).
// The whole length is set aside from the waiting bodies' memory first (a body
// of at most 64 KiB needs no room).
Handoff serve_again_once_arrived(uint64_t length);

// The same for a chunked body of at most `max_length` bytes: the front
// decodes it as it comes (400 for broken framing, 413 past `max_length`, 503
// when the waiting bodies' memory has no room for what came, 408 at the
// deadline) and serves the request again as one with a Content-Length and
// the decoded body. Bodies of at most 64 KiB need no room.
Handoff serve_again_once_decoded(uint64_t max_length);

// Whether a read of the body failed because its deadline passed.
bool deadline_passed();

} // namespace request_body

// Accepts the connections of a loopback port on one thread and reads every
// request head there, without a thread per connection: a head must arrive
// whole within `head_timeout` and `head_max_bytes`, and a connection waits
// for its next request at most the keep-alive timeout. Only connections
// with a whole head go to a worker thread, which answers that request and
// hands the connection back. A body that has not arrived with its head is
// received here too, within `body_timeout`, once its route has taken the
// request from the head (a route that refuses it answers at once, without
// reading it); so is every chunked body, decoded here. The bodies waiting
// here hold at most `waiting_bodies_max_bytes` together. Clients that open many connections and send their heads or
// bodies slowly, or not at all, so never keep a worker from anyone else's
// call; when the connections waiting here reach what the process may open,
// the one nearest its deadline is closed for a new one.
class ConnectionFront {
public:
    ConnectionFront(HttpServer& http, ConnectionLimits limits);
    ~ConnectionFront();

    // Listens on 127.0.0.1 at `port` (0 picks a free one); answers the bound
    // port, or -1 when it cannot be bound.
    int bind(int port);
    // Serves until stop() is called, then waits for the answers in progress.
    void run();
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace qv::standin
