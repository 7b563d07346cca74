#include "http_server.h"

#include "open_files.h"
#include "socket_deadlines.h"

#include <microhttpd.h>
#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <strings.h>

namespace qv::platform {

namespace {

// Descriptors kept for the rest of the program beside the connections.
constexpr size_t kOtherFiles = 512;
// The system doubles it for its own bookkeeping; a client that does not
// read takes little of what is written for it.
constexpr int kSendBufferSize = 256 * 1024;
// The piece the server asks a body source for at a time.
constexpr size_t kBodyPiece = 64 * 1024;

// How many connections the open-file limit admits on each listener, raising
// the limit as far as the system lets the program and as far as needed.
unsigned admitted_connections(HttpServerLimits const& limits, size_t listeners)
{
    size_t const each = std::max<size_t>(1, listeners);
    size_t const room = connections_within_open_files(static_cast<size_t>(limits.max_connections) * each, kOtherFiles);
    return std::max(1u, static_cast<unsigned>(std::min<size_t>(limits.max_connections, room / each)));
}

using Clock = std::chrono::steady_clock;

// The places on a listener kept free for newcomers: once its connections
// fill all but these, the oldest waiting ones are closed to make room.
unsigned kept_free(unsigned connections)
{
    return std::clamp(connections / 16, 1u, 64u);
}

}

struct ListenerRoom;

// One connection's side of the exchange between the server's threads and
// the answering thread: the request it has read and the answer it waits for.
struct PendingRequest::Exchange {
    enum class Stage {
        // Reading a request's head.
        Head,
        // Reading (and throwing away) its body.
        Body,
        // Held, its request queued for the answering thread.
        Queued,
        Answered,
        // Closed without an answer.
        Dropped,
    };

    HttpServer::Shared* shared { nullptr };
    // The listener's connections, among which room is made.
    ListenerRoom* room { nullptr };
    MHD_Connection* connection { nullptr };
    // Open until the library has been told the connection closed, and
    // closed only after that.
    int fd { -1 };
    Stage stage { Stage::Head };
    std::string method;
    std::string target;
    MHD_Response* response { nullptr };
    unsigned status { 0 };

    // Under the server's room lock: whether the connection waits for a
    // request line (its first, or its next after an answer), and where it
    // stands among those waiting, the longest waiting first; and whether it
    // is being closed to make room.
    bool waiting { false };
    bool making_room { false };
    std::list<Exchange*>::iterator waiting_at {};
};

// One listener's connections. The library holds at most a given number
// open and leaves the rest in the system's queue, so a crowd of clients
// that open connections and send nothing, or keep them open after an answer
// and send nothing more, would keep everybody else out for as long as their
// time limits let them. Room is made as a server that reuses idle
// connections does: once the connections fill all but the places kept free,
// each newcomer closes the connection that has waited longest for a request
// line (the system discards what it held). A connection whose request line
// has come is never closed for a newcomer: it has its own time limits, and
// so has an answer on its way. A waiting connection holds little (see
// HttpServerLimits::connection_memory), and a client that asks at once is
// answered however many others only hold their connections open: it is the
// newest, and the last to be closed.
struct ListenerRoom {
    HttpServer::Shared* shared { nullptr };
    // Connections kept open at most before room is made.
    unsigned kept { 0 };
    // All below under HttpServer::Shared::room_lock.
    unsigned open { 0 };
    unsigned being_closed { 0 };
    std::list<PendingRequest::Exchange*> waiting;
};

struct HttpServer::Shared {
    // The connections' time limits (see HttpServerLimits).
    Clock::duration first_request {};
    Clock::duration request_arrival {};
    // In seconds, as the library takes them: waiting for a request, and
    // standing still once one has begun.
    unsigned idle_between_requests { 0 };
    unsigned stalled_exchange { 0 };

    // The connections waiting for a client's bytes, by the time these must
    // have come (none while a request is queued or its answer goes out).
    // The library tells a connection closed before it closes its socket,
    // and the connection is forgotten on that notice.
    SocketDeadlines deadlines;

    // The listeners' connections; held while a connection's socket is shut
    // down to make room, and when the library tells of its close, before it
    // closes the socket.
    std::mutex room_lock;
    std::vector<std::unique_ptr<ListenerRoom>> rooms;

    std::mutex lock;
    std::condition_variable arrived;
    std::deque<PendingRequest::Exchange*> queue;
    bool answering_waits { false };
    // The requests the answering thread has taken from the queue and not
    // yet handed out, in their order; its own.
    std::deque<PendingRequest::Exchange*> taken;
    bool stopping { false };
    std::vector<MHD_Daemon*> daemons;
};

namespace {

using Exchange = PendingRequest::Exchange;
using Stage = Exchange::Stage;

// Sets the time by which the connection's next bytes must have come, in
// place of any before.
void set_deadline(Exchange* exchange, Clock::duration within)
{
    exchange->shared->deadlines.watch(exchange, exchange->fd, Clock::now() + within);
}

void clear_deadline(Exchange* exchange)
{
    exchange->shared->deadlines.forget(exchange);
}

// The connection waits for a request line again; the newest waiting.
void start_waiting(Exchange* exchange)
{
    if (!exchange->room)
        return;
    std::lock_guard lock(exchange->shared->room_lock);
    if (exchange->waiting || exchange->making_room)
        return;
    auto& waiting = exchange->room->waiting;
    exchange->waiting_at = waiting.insert(waiting.end(), exchange);
    exchange->waiting = true;
}

void stop_waiting_locked(Exchange* exchange)
{
    if (exchange->waiting) {
        exchange->room->waiting.erase(exchange->waiting_at);
        exchange->waiting = false;
    }
}

void stop_waiting(Exchange* exchange)
{
    if (!exchange->room)
        return;
    std::lock_guard lock(exchange->shared->room_lock);
    stop_waiting_locked(exchange);
}

// A new connection on the room's listener: counted, waiting for its first
// request line, and, when the listener is nearly full, given room by closing
// the longest waiting other connections.
void admit(Exchange* exchange)
{
    std::lock_guard lock(exchange->shared->room_lock);
    auto& room = *exchange->room;
    ++room.open;
    exchange->waiting_at = room.waiting.insert(room.waiting.end(), exchange);
    exchange->waiting = true;
    while (room.open - room.being_closed > room.kept && room.waiting.front() != exchange) {
        auto* oldest = room.waiting.front();
        stop_waiting_locked(oldest);
        oldest->making_room = true;
        ++room.being_closed;
        // The library reads the end and closes the connection itself.
        ::shutdown(oldest->fd, SHUT_RDWR);
    }
}

// The library closes the connection's socket once this returns.
void leave(Exchange* exchange)
{
    if (!exchange->room)
        return;
    std::lock_guard lock(exchange->shared->room_lock);
    auto& room = *exchange->room;
    stop_waiting_locked(exchange);
    if (exchange->making_room)
        --room.being_closed;
    --room.open;
}

// Lets the connection go on, with its answer or to be closed; nothing of the
// exchange may be touched afterwards.
void release(Exchange* exchange, Stage stage)
{
    auto* connection = exchange->connection;
    exchange->stage = stage;
    MHD_resume_connection(connection);
}

void on_connection(void* cls, MHD_Connection* connection, void** socket_context, MHD_ConnectionNotificationCode code)
{
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        auto* room = static_cast<ListenerRoom*>(cls);
        auto* exchange = new Exchange;
        exchange->shared = room->shared;
        exchange->connection = connection;
        *socket_context = exchange;
        if (auto const* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD)) {
            exchange->fd = info->connect_fd;
            exchange->room = room;
            int send_buffer = kSendBufferSize;
            ::setsockopt(info->connect_fd, SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof send_buffer);
            set_deadline(exchange, exchange->shared->first_request);
            admit(exchange);
        }
        return;
    }
    auto* exchange = static_cast<Exchange*>(*socket_context);
    if (!exchange)
        return;
    // The socket is still open: neither the sweeper nor a newcomer can shut
    // another one.
    clear_deadline(exchange);
    leave(exchange);
    if (exchange->response)
        MHD_destroy_response(exchange->response);
    delete exchange;
    *socket_context = nullptr;
}

// Called for each request once its request line is whole, before the rest
// of its head is read, with its target as the client sent it. Until then a
// connection is bounded by its wait for a request (first_request or
// idle_between_requests, counted whole) and by its memory: a request line
// longer than that is answered 414.
void* on_request_line(void* cls, char const* uri, MHD_Connection* connection)
{
    // A request has begun: from now on the connection may stand still only
    // for the short time, until its answer has been taken.
    MHD_set_connection_option(
        connection, MHD_CONNECTION_OPTION_TIMEOUT, static_cast<HttpServer::Shared*>(cls)->stalled_exchange);
    auto const* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    auto* exchange = info ? static_cast<Exchange*>(info->socket_context) : nullptr;
    if (!exchange)
        return nullptr;
    exchange->stage = Stage::Head;
    exchange->target = uri ? uri : "";
    exchange->method.clear();
    stop_waiting(exchange);
    set_deadline(exchange, exchange->shared->request_arrival);
    return exchange;
}

// How a request's head frames its body, as far as the library leaves it
// unchecked: it reads a chunked body whatever Content-Length says, and takes
// the first of several Content-Lengths. Either way the client and whatever
// stands between it and the server may take the body's end for different
// places, so such a request is refused and its connection closed.
struct Framing {
    bool transfer_encoding { false };
    unsigned lengths { 0 };
    bool lengths_differ { false };
    std::string first_length;
};

MHD_Result count_framing(void* cls, MHD_ValueKind, char const* name, char const* value)
{
    auto& framing = *static_cast<Framing*>(cls);
    if (::strcasecmp(name, MHD_HTTP_HEADER_TRANSFER_ENCODING) == 0) {
        framing.transfer_encoding = true;
    } else if (::strcasecmp(name, MHD_HTTP_HEADER_CONTENT_LENGTH) == 0) {
        std::string_view const length = value ? value : "";
        if (framing.lengths++ == 0)
            framing.first_length = length;
        else if (length != framing.first_length)
            framing.lengths_differ = true;
    }
    return MHD_YES;
}

bool framing_is_ambiguous(MHD_Connection* connection)
{
    Framing framing;
    MHD_get_connection_values(connection, MHD_HEADER_KIND, &count_framing, &framing);
    return (framing.transfer_encoding && framing.lengths > 0) || framing.lengths_differ;
}

// Answers 400 at once and closes the connection after it, leaving the
// request's body unread.
MHD_Result refuse(Exchange* exchange, MHD_Connection* connection)
{
    exchange->stage = Stage::Dropped;
    auto* response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
    if (!response)
        return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    auto const queued = MHD_queue_response(connection, MHD_HTTP_BAD_REQUEST, response);
    MHD_destroy_response(response);
    return queued;
}

MHD_Result on_request(void*, MHD_Connection* connection, char const*, char const* method, char const*, char const*,
    size_t* upload_data_size, void** request_context)
{
    auto* exchange = static_cast<Exchange*>(*request_context);
    if (!exchange)
        return MHD_NO;
    switch (exchange->stage) {
    case Stage::Head:
        if (framing_is_ambiguous(connection))
            return refuse(exchange, connection);
        exchange->method = method ? method : "";
        exchange->stage = Stage::Body;
        return MHD_YES;
    case Stage::Body: {
        if (*upload_data_size != 0) {
            *upload_data_size = 0;
            return MHD_YES;
        }
        auto& shared = *exchange->shared;
        // The request has come whole; its time in the queue and its
        // answer's are another matter.
        clear_deadline(exchange);
        bool wake = false;
        {
            std::lock_guard lock(shared.lock);
            if (shared.stopping)
                return MHD_NO;
            exchange->stage = Stage::Queued;
            MHD_suspend_connection(connection);
            shared.queue.push_back(exchange);
            // The answering thread takes every request queued when it
            // looks, so only a thread that waits needs waking.
            wake = shared.answering_waits;
        }
        if (wake)
            shared.arrived.notify_one();
        return MHD_YES;
    }
    case Stage::Answered: {
        auto* response = std::exchange(exchange->response, nullptr);
        exchange->stage = Stage::Head;
        auto queued = MHD_queue_response(connection, exchange->status, response);
        MHD_destroy_response(response);
        return queued;
    }
    case Stage::Queued:
    case Stage::Dropped:
        return MHD_NO;
    }
    return MHD_NO;
}

// Called once an answer has gone out whole (and when a request ends
// otherwise, its connection then closing): a connection kept alive may stand
// still again, and its next request line must be whole within the time a
// kept-alive connection waits.
void on_completed(void* cls, MHD_Connection* connection, void** request_context, MHD_RequestTerminationCode code)
{
    if (code != MHD_REQUEST_TERMINATED_COMPLETED_OK)
        return;
    auto const& shared = *static_cast<HttpServer::Shared*>(cls);
    MHD_set_connection_option(connection, MHD_CONNECTION_OPTION_TIMEOUT, shared.idle_between_requests);
    if (auto* exchange = static_cast<Exchange*>(*request_context)) {
        set_deadline(exchange, std::chrono::seconds(shared.idle_between_requests));
        start_waiting(exchange);
    }
}

ssize_t read_body(void* cls, uint64_t, char* buffer, size_t room)
{
    auto piece = static_cast<BodySource*>(cls)->next({ buffer, room });
    if (piece.status == BodySource::Status::Broken)
        return MHD_CONTENT_READER_END_WITH_ERROR;
    if (piece.size > 0)
        return static_cast<ssize_t>(piece.size);
    // Nothing more to give: the end, or a source that would only be asked
    // again and again.
    return piece.status == BodySource::Status::Finished ? MHD_CONTENT_READER_END_OF_STREAM
                                                        : MHD_CONTENT_READER_END_WITH_ERROR;
}

void free_body(void* cls)
{
    delete static_cast<BodySource*>(cls);
}

}

PendingRequest& PendingRequest::operator=(PendingRequest&& other) noexcept
{
    if (this != &other) {
        if (m_exchange)
            release(m_exchange, Stage::Dropped);
        m_exchange = std::exchange(other.m_exchange, nullptr);
    }
    return *this;
}

PendingRequest::~PendingRequest()
{
    if (m_exchange)
        release(m_exchange, Stage::Dropped);
}

std::string_view PendingRequest::method() const
{
    return m_exchange ? std::string_view(m_exchange->method) : std::string_view();
}

std::string_view PendingRequest::target() const
{
    return m_exchange ? std::string_view(m_exchange->target) : std::string_view();
}

Result<std::unique_ptr<HttpServer>> HttpServer::start(std::vector<StreamSocket> listeners, HttpServerLimits limits)
{
    if (listeners.empty())
        return Error { "no socket to serve on" };
    std::unique_ptr<HttpServer> server(new HttpServer);
    server->m_shared = std::make_unique<Shared>();
    auto* shared = server->m_shared.get();
    shared->first_request = limits.first_request;
    shared->request_arrival = limits.request_arrival;
    shared->idle_between_requests = static_cast<unsigned>(limits.idle_between_requests.count());
    shared->stalled_exchange = static_cast<unsigned>(limits.stalled_exchange.count());
    // A connection's silence before its first request is left to its
    // deadline.
    auto const waiting = static_cast<unsigned>(std::max(limits.first_request, limits.idle_between_requests).count());
    auto const connections = admitted_connections(limits, listeners.size());
    for (auto& listener : listeners) {
        auto& room = *shared->rooms.emplace_back(std::make_unique<ListenerRoom>());
        room.shared = shared;
        room.kept = connections - std::min(connections, kept_free(connections));
        // The daemon closes the socket when it stops.
        MHD_socket const handle = listener.release();
        auto* daemon = MHD_start_daemon(MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME, 0, nullptr, nullptr,
            &on_request, shared, MHD_OPTION_LISTEN_SOCKET, handle, MHD_OPTION_THREAD_POOL_SIZE,
            std::max(1u, limits.threads), MHD_OPTION_CONNECTION_LIMIT, connections, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
            limits.connection_memory, MHD_OPTION_CONNECTION_TIMEOUT, waiting, MHD_OPTION_URI_LOG_CALLBACK,
            &on_request_line, shared, MHD_OPTION_NOTIFY_CONNECTION, &on_connection, &room, MHD_OPTION_NOTIFY_COMPLETED,
            &on_completed, shared, MHD_OPTION_END);
        if (!daemon)
            return Error { "cannot start the HTTP server" };
        shared->daemons.push_back(daemon);
    }
    return server;
}

HttpServer::~HttpServer()
{
    if (!m_shared)
        return;
    stop();
    // Every held connection must go on before its daemon stops.
    auto queued = std::move(m_shared->taken);
    {
        std::lock_guard lock(m_shared->lock);
        queued.insert(queued.end(), m_shared->queue.begin(), m_shared->queue.end());
        m_shared->queue.clear();
    }
    for (auto* exchange : queued)
        release(exchange, Stage::Dropped);
    for (auto* daemon : m_shared->daemons)
        MHD_stop_daemon(daemon);
    m_shared->deadlines.stop();
}

std::optional<PendingRequest> HttpServer::next_request()
{
    auto& taken = m_shared->taken;
    if (taken.empty()) {
        std::unique_lock lock(m_shared->lock);
        m_shared->answering_waits = true;
        m_shared->arrived.wait(lock, [this] { return m_shared->stopping || !m_shared->queue.empty(); });
        m_shared->answering_waits = false;
        if (m_shared->stopping)
            return std::nullopt;
        taken.swap(m_shared->queue);
    }
    auto* exchange = taken.front();
    taken.pop_front();
    return PendingRequest(exchange);
}

Result<std::monostate> HttpServer::answer(PendingRequest request, HttpAnswer answer)
{
    auto* exchange = request.m_exchange;
    if (!exchange)
        return Error { "no request to answer" };
    MHD_Response* response = nullptr;
    if (answer.stream) {
        auto* source = answer.stream.release();
        // A HEAD answer's body is never read: no buffer for it.
        auto const piece = exchange->method == MHD_HTTP_METHOD_HEAD ? 1 : kBodyPiece;
        response = MHD_create_response_from_callback(
            answer.stream_length.value_or(MHD_SIZE_UNKNOWN), piece, &read_body, source, &free_body);
        if (!response)
            delete source;
    } else {
        response = MHD_create_response_from_buffer(answer.body.size(), answer.body.data(), MHD_RESPMEM_MUST_COPY);
    }
    if (!response)
        return Error { "cannot set up the response" };
    for (auto const& [name, value] : answer.headers)
        MHD_add_response_header(response, name.c_str(), value.c_str());
    exchange->response = response;
    exchange->status = answer.status;
    request.m_exchange = nullptr;
    release(exchange, Stage::Answered);
    return std::monostate {};
}

void HttpServer::stop()
{
    {
        std::lock_guard lock(m_shared->lock);
        m_shared->stopping = true;
    }
    m_shared->arrived.notify_all();
}

}
