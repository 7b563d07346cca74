#pragma once

#include "http.h"

#include <chrono>
#include <cstddef>
#include <memory>

namespace qv::standin {

struct FrontLimits {
    // Requests answered at once, a thread each; later ones wait for a thread.
    size_t max_workers { 1024 };
    // Of those, what the requests from one client address may hold; its
    // later ones wait for one of its own to end.
    size_t client_workers { 256 };
    // How long a request may be silent while its head or body arrives, or
    // while its answer waits for the client to read on, before its
    // connection is closed.
    std::chrono::seconds request_timeout { 10 };
    // How long a connection may stay open with no request on it: before its
    // first one, and between requests once kept alive.
    std::chrono::seconds idle_timeout { 120 };
    // The two above count silence only. These count in all: a request head
    // must be whole within `head_timeout` of its first line, and that line
    // must be in within `idle_timeout` of the connection's start or of the
    // answer before it, however steadily the bytes come; else the
    // connection is closed.
    std::chrono::seconds head_timeout { 15 };
    // What one connection may hold of its head and of the body bytes not
    // yet handed on; a head that does not fit is answered 431.
    size_t connection_memory { 16 * 1024 };
    // What the bodies still arriving may hold together, and what those
    // from one client address may hold of it (see BodyBudget).
    size_t waiting_bodies_max_bytes { 256 * 1024 * 1024 };
    size_t client_bodies_max_bytes { 64 * 1024 * 1024 };
    // A body still arriving must keep up an average of `body_min_rate`
    // bytes a second once `body_grace` has passed since its head was
    // taken (each byte that came buys it 1/rate s more), or it is answered
    // 408 and its connection closed, which gives its room back.
    std::chrono::seconds body_grace { 10 };
    size_t body_min_rate { 256 * 1024 };
};

// Serves a router on a loopback port through the HTTP library: its polling
// threads read every head and body and write every answer, and a request
// goes to a worker thread twice at most, once its head is in (when it has a
// body: the route decides whether to receive it) and once it is whole (for
// its answer), its connection suspended meanwhile. Streamed answers are
// written by a worker and sent by the library as the client reads them; a
// file is sent from disk.
class ConnectionFront {
public:
    ConnectionFront(Router& router, FrontLimits limits);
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
