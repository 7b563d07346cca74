#include "front.h"

#include "admission.h"
#include "provider_stream.h"
#include "worker_threads.h"

#include "platform/posix/open_files.h"
#include "platform/posix/socket_deadlines.h"

#include <microhttpd.h>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>

namespace qv::standin {

namespace {

using Clock = std::chrono::steady_clock;

// Files kept open beside the connections: the database, its journal, files
// being answered and the client side of tests.
constexpr size_t kOtherFiles = 128;
// A body's buffer grows to twice what it holds (at least this much) until
// its route's limit.
constexpr size_t kFirstBodyBuffer = 16 * 1024;
// A form part's buffer grows by this much at a time, so it holds at most
// this much more than its bytes.
constexpr size_t kFormPartStep = 256 * 1024;
// Memory freed since the allocator last gave free pages back to the system,
// past which it is asked to again (at most once a second).
constexpr size_t kTrimAfterBytes = 8 * 1024 * 1024;

struct Exchange;

// The memory that the bodies still arriving hold: what their buffers hold
// (their capacity, not only the bytes in them), in all and for each client
// address, charged as they grow and given back once the request is
// answered or its connection ends. Whether a piece finds room is the
// admission policy's to say (decide()); the budget tells it what is held.
class BodyBudget {
public:
    explicit BodyBudget(AdmissionLimits const& limits)
        : m_limits(limits)
    {
    }

    // Decides the piece with what is held now and, when it is received,
    // charges the room it needs to the exchange, as one step.
    BodyVerdict decide_and_charge(Exchange& exchange, BodyPiece piece);
    // Gives back everything the exchange holds and forgets it; answers the
    // bytes given back.
    size_t release(Exchange& exchange);

    // Gives back what of the exchange's room it did not take after all.
    void give_back(Exchange& exchange, size_t bytes);

private:
    AdmissionLimits m_limits;
    mutable std::mutex m_mutex;
    size_t m_all { 0 };
    std::unordered_map<std::string, size_t> m_by_client;
};

// Gives the memory that vanished bodies and closed connections held back to
// the system: the allocator keeps freed pages for later use (in each of its
// arenas), so a flood of bodies that ends would otherwise leave the
// process at its peak.
class MemoryReturn {
public:
    // Set once for the process, before the first connection: buffers of a
    // MiB or more are mapped on their own and unmapped when freed (the
    // allocator would otherwise raise that threshold as large buffers come
    // and go, and keep them), and the threads share a few arenas rather
    // than one each.
    static void configure()
    {
        static std::once_flag once;
        std::call_once(once, [] {
            ::mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
            ::mallopt(M_ARENA_MAX, 4);
        });
    }

    void freed(size_t bytes)
    {
        if (m_freed.fetch_add(bytes) + bytes < kTrimAfterBytes)
            return;
        auto const now = Clock::now().time_since_epoch().count();
        auto last = m_last_trim.load();
        if (now - last < std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)).count()
            || !m_last_trim.compare_exchange_strong(last, now))
            return;
        m_freed = 0;
        ::malloc_trim(0);
    }

private:
    std::atomic<size_t> m_freed { 0 };
    std::atomic<Clock::rep> m_last_trim { 0 };
};

// One request on its way through the front. Created when its head begins
// to be read, deleted when the library is done with it. The connection's
// polling thread and the worker that holds it while it is suspended never
// touch it at once.
struct Exchange {
    enum class Phase {
        Head,
        // On a worker that decides from the head whether the body is taken.
        Admitting,
        // Its body arriving (or none: then it is whole).
        Body,
        // Refused while its body was unread: the answer is out, the rest of
        // the body is read past before the connection ends.
        ReadingPast,
        // On a worker for its answer, or its answer made and to be queued.
        Handling,
        Answered,
        // A worker met an exception and no answer could be made; the
        // connection ends.
        Failed,
    };

    MHD_Connection* connection { nullptr };
    Phase phase { Phase::Head };
    // Set by the worker that decided from the head: when the connection
    // resumes, the library asks once more, without a piece, before any of
    // the body comes; that call is not the body's end.
    bool decided_from_head { false };
    Request request;
    Response response;
    // The answer a worker made, queued once the connection resumes.
    MHD_Response* answer { nullptr };
    unsigned answer_status { 0 };
    // The route's limit and how it takes its body.
    size_t limit { 0 };
    BodyKind kind { BodyKind::JsonObject };
    MHD_PostProcessor* form { nullptr };
    bool form_failed { false };
    size_t form_bytes { 0 };
    // What the form parts' buffers hold.
    size_t form_capacity { 0 };
    // The room this body holds in the budget.
    size_t charged { 0 };
    // When the body began to be taken (its head decided), and its bytes
    // and pieces since, received or read past.
    Clock::time_point body_since { Clock::now() };
    size_t arrived { 0 };
    size_t pieces { 0 };

    ~Exchange()
    {
        if (form)
            MHD_destroy_post_processor(form);
        if (answer)
            MHD_destroy_response(answer);
    }
};

BodyVerdict BodyBudget::decide_and_charge(Exchange& exchange, BodyPiece piece)
{
    std::lock_guard lock(m_mutex);
    auto const client = m_by_client.find(exchange.request.remote_addr);
    piece.client_holds = client == m_by_client.end() ? 0 : client->second;
    piece.all_hold = m_all;
    BodyVerdict const verdict = decide(piece, m_limits);
    if (verdict == BodyVerdict::Receive && piece.room_needed > 0) {
        m_all += piece.room_needed;
        m_by_client[exchange.request.remote_addr] += piece.room_needed;
        exchange.charged += piece.room_needed;
    }
    return verdict;
}

size_t BodyBudget::release(Exchange& exchange)
{
    size_t const bytes = std::exchange(exchange.charged, 0);
    if (bytes == 0)
        return 0;
    std::lock_guard lock(m_mutex);
    m_all -= bytes;
    if (auto client = m_by_client.find(exchange.request.remote_addr); client != m_by_client.end()) {
        client->second -= std::min(client->second, bytes);
        if (client->second == 0)
            m_by_client.erase(client);
    }
    return bytes;
}

void BodyBudget::give_back(Exchange& exchange, size_t bytes)
{
    std::lock_guard lock(m_mutex);
    bytes = std::min(bytes, exchange.charged);
    exchange.charged -= bytes;
    m_all -= bytes;
    if (auto client = m_by_client.find(exchange.request.remote_addr); client != m_by_client.end()) {
        client->second -= std::min(client->second, bytes);
        if (client->second == 0)
            m_by_client.erase(client);
    }
}

std::string address_text(sockaddr const* address)
{
    char text[INET6_ADDRSTRLEN] {};
    if (address && address->sa_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in const*>(address)->sin_addr, text, sizeof text);
    else if (address && address->sa_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6 const*>(address)->sin6_addr, text, sizeof text);
    return text;
}

char const* reason_phrase(unsigned status)
{
    char const* phrase = MHD_get_reason_phrase_for(status);
    return phrase && *phrase ? phrase : "Error";
}

// Whether the client sends its body only once the library asks for it
// with a "100 Continue" (which it does when no answer is queued first).
bool waits_to_be_asked(Request const& request)
{
    return request.version == "HTTP/1.1"
        && ::strcasecmp(request.get_header_value("Expect").c_str(), "100-continue") == 0;
}

std::string error_json(std::string const& message)
{
    return Json { { "success", false }, { "error", message }, { "message", message } }.dump();
}

enum class RetryLater { No, Yes };

// The headers of an error answered by the front itself: JSON, with the same
// CORS headers as a route's answer, so a page reads the status and message
// rather than a network error.
Headers error_headers(Request const& request, RetryLater retry)
{
    Response cors;
    apply_cors(request, cors);
    Headers headers = std::move(cors.headers);
    headers.emplace("Content-Type", "application/json");
    if (retry == RetryLater::Yes)
        headers.emplace("Retry-After", "5");
    return headers;
}

// An error answer for the library to send; null when it cannot be made.
MHD_Response* error_answer(Request const& request, std::string const& message, RetryLater retry)
{
    std::string const text = error_json(message);
    MHD_Response* answer
        = MHD_create_response_from_buffer(text.size(), const_cast<char*>(text.data()), MHD_RESPMEM_MUST_COPY);
    if (!answer)
        return nullptr;
    for (auto const& [name, value] : error_headers(request, retry))
        MHD_add_response_header(answer, name.c_str(), value.c_str());
    return answer;
}

// A whole answer as the front writes it to a socket itself (see
// ConnectionFront::Impl::answer_then_read_past); the connection ends after it.
std::string answer_bytes(unsigned status, Headers const& headers, std::string const& body)
{
    std::string answer
        = "HTTP/1.1 " + std::to_string(status) + " " + reason_phrase(status) + "\r\nConnection: close\r\n";
    for (auto const& [name, value] : headers)
        answer += name + ": " + value + "\r\n";
    answer += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return answer;
}

// Whether the client of a suspended connection has gone: it closed its end
// and left nothing unread. Its request is then not worth a worker.
bool client_gone(MHD_Connection* connection)
{
    auto const* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (!info)
        return false;
    pollfd p { info->connect_fd, POLLRDHUP, 0 };
    if (::poll(&p, 1, 0) <= 0 || !(p.revents & (POLLRDHUP | POLLHUP | POLLERR)))
        return false;
    char byte = 0;
    return ::recv(info->connect_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
}

} // namespace

struct ConnectionFront::Impl {
    Impl(Router& r, FrontLimits l)
        : router(r)
        , limits(l)
        , workers(l.max_workers, l.client_workers)
        , budget(policy_limits(l))
    {
        MemoryReturn::configure();
    }

    static AdmissionLimits policy_limits(FrontLimits const& l)
    {
        AdmissionLimits out;
        out.budget_bytes = l.waiting_bodies_max_bytes;
        out.client_share_bytes = std::min(l.client_bodies_max_bytes, l.waiting_bodies_max_bytes);
        out.grace = l.body_grace;
        out.min_rate = l.body_min_rate;
        return out;
    }

    Router& router;
    FrontLimits limits;
    WorkerThreads workers;
    BodyBudget budget;
    MemoryReturn memory;
    // The connections whose next request head is not yet decided, each
    // with the time by which it must be: its first line within the idle
    // time-out of the connection's start or of the answer before it, the
    // whole head within the head time-out of that line. The library's
    // time-out counts only silence and it has no call for each byte
    // received, so a client sending a header line every few seconds would
    // keep its connection for good. While a body arrives, the same watch
    // holds its silence deadline, past which it is answered 408 (the
    // library would close it without a word). The library tells of a
    // connection's close (NOTIFY_CONNECTION CLOSED, from
    // MHD_cleanup_connections) before it closes the socket, and the
    // connection is forgotten on that notice.
    platform::SocketDeadlines deadlines;
    int listen_fd { -1 };
    MHD_Daemon* daemon { nullptr };
    std::mutex mutex;
    std::condition_variable stopped;
    bool stopping { false };
    std::atomic<bool> refusing { false };
    // The streamed answers under way, ended when the server stops.
    std::mutex streams_mutex;
    std::vector<std::weak_ptr<ProviderStream>> streams;

    static void* on_uri(void* cls, char const* uri, MHD_Connection* connection);
    static void on_connection(
        void* cls, MHD_Connection* connection, void** socket_context, MHD_ConnectionNotificationCode code);
    static MHD_Result on_request(void* cls, MHD_Connection* connection, char const* url, char const* method,
        char const* version, char const* upload_data, size_t* upload_data_size, void** context);
    static void on_completed(void* cls, MHD_Connection* connection, void** context, MHD_RequestTerminationCode);
    static MHD_Result on_form_part(void* cls, MHD_ValueKind, char const* key, char const* filename,
        char const* content_type, char const*, char const* data, uint64_t offset, size_t size);

    // Answers a request received whole, on a worker.
    MHD_Result answer_whole(Exchange& ex);
    // Has a worker decide from the head whether the body is received.
    MHD_Result admit(Exchange& ex);
    // A piece of the body (size 0: its end), as the admission policy
    // decides it.
    MHD_Result on_piece(Exchange& ex, char const* data, size_t size);
    BodyPiece piece_of(Exchange const& ex, size_t size, size_t room_needed) const;
    // Keeps a piece the policy received.
    MHD_Result keep(Exchange& ex, char const* data, size_t size);
    // Answers at once through the library (when the request is whole, or
    // from its head); the connection ends after the answer.
    MHD_Result refuse_now(Exchange& ex, unsigned status, std::string const& message, RetryLater retry = RetryLater::No);
    // Refuses a body while it arrives: what it holds is let go, the refusal
    // answered at once and the rest read past until the body ends.
    MHD_Result refuse(Exchange& ex, unsigned status, std::string const& message, RetryLater retry = RetryLater::No);
    // The lingering close: writes the answer to the socket itself, for a
    // request refused while its body is unread, and reads the rest of the
    // body past (ReadingPast) before the connection ends. The library
    // cannot answer before a body is whole and go on reading it (a reply
    // queued early stops the reading, and the close then resets a client
    // still sending, which loses the answer), so this is the one answer
    // the front writes itself.
    bool answer_then_read_past(Exchange& ex, unsigned status, Headers const& headers, std::string const& body);
    // The body's silence deadline from now: past it, 408 and the end.
    void watch_body(Exchange& ex);
    // Watches the connection (on one of its own calls, so its socket is
    // open) until its head must be decided, `within` from now, in place of
    // any deadline it had.
    void watch_head(MHD_Connection* connection, std::chrono::seconds within);
    // Sets how long the connection may be silent from now on.
    void set_timeout(MHD_Connection* connection, std::chrono::seconds timeout) const;
    // Hands the exchange to a worker, its connection suspended until the
    // worker has made its answer; a request whose client has gone by then
    // is not worked on.
    MHD_Result on_worker(Exchange& ex, std::function<void(Exchange&)> work);
    // The worker's work on `ex` threw: answers 500 in place of what it was
    // making (from the head when `task` decided the head).
    void answer_failure(Exchange& ex, Exchange::Phase task) noexcept;
    // Refuses from the head what the worker wrote to the exchange's response.
    void refuse_from_head(Exchange& ex);
    // Lets go of what the body holds: its room in the budget, its bytes,
    // its parts and its form reader.
    void let_go_of_body(Exchange& ex);
    void make_answer(Exchange& ex);
    MHD_Result queue_answer(Exchange& ex);
};

void ConnectionFront::Impl::watch_head(MHD_Connection* connection, std::chrono::seconds within)
{
    if (auto const* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD))
        deadlines.watch(connection, info->connect_fd, Clock::now() + within);
}

void ConnectionFront::Impl::watch_body(Exchange& ex)
{
    auto const* info = MHD_get_connection_info(ex.connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (!info)
        return;
    deadlines.watch(ex.connection, info->connect_fd, Clock::now() + limits.request_timeout,
        answer_bytes(408, error_headers(ex.request, RetryLater::No), error_json("Request body stopped arriving")));
}

void ConnectionFront::Impl::set_timeout(MHD_Connection* connection, std::chrono::seconds timeout) const
{
    MHD_set_connection_option(connection, MHD_CONNECTION_OPTION_TIMEOUT, static_cast<unsigned>(timeout.count()));
}

// A new connection has no request on it yet: it may wait as long as an
// idle one (clients open some before they need them), and its first
// request's line must be in by then.
void ConnectionFront::Impl::on_connection(
    void* cls, MHD_Connection* connection, void**, MHD_ConnectionNotificationCode code)
{
    auto& front = *static_cast<Impl*>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        front.set_timeout(connection, front.limits.idle_timeout);
        front.watch_head(connection, front.limits.idle_timeout);
    } else if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
        front.deadlines.forget(connection);
        front.memory.freed(front.limits.connection_memory);
    }
}

void* ConnectionFront::Impl::on_uri(void* cls, char const* uri, MHD_Connection* connection)
{
    // A request has begun (its first line is in): from here on, its head,
    // its body and its answer each may pause only so long.
    auto& front = *static_cast<Impl*>(cls);
    front.set_timeout(connection, front.limits.request_timeout);
    // The whole head must follow in time, however steadily it comes. A
    // first line sent slowly was bounded before this, by the idle deadline
    // (and by the connection's memory: a longer line is refused).
    front.watch_head(connection, front.limits.head_timeout);
    auto* ex = new Exchange;
    ex->connection = connection;
    ex->request.target = uri ? uri : "";
    return ex;
}

namespace {

MHD_Result collect_header(void* cls, MHD_ValueKind, char const* key, char const* value)
{
    static_cast<Request*>(cls)->headers.emplace(key ? key : "", value ? value : "");
    return MHD_YES;
}

MHD_Result collect_param(void* cls, MHD_ValueKind, char const* key, char const* value)
{
    static_cast<Request*>(cls)->params.emplace(key ? key : "", value ? value : "");
    return MHD_YES;
}

// Bytes that a buffer of `capacity` holding `size` takes to hold `extra`
// more: twice what it holds, at most `limit`, at least what is needed.
size_t grown_capacity(size_t capacity, size_t size, size_t extra, size_t limit)
{
    size_t const need = size + extra;
    if (need <= capacity)
        return capacity;
    return std::max(need, std::min(std::max(capacity * 2, kFirstBodyBuffer), limit));
}

} // namespace

MHD_Result ConnectionFront::Impl::on_request(void* cls, MHD_Connection* connection, char const*, char const* method,
    char const* version, char const* upload_data, size_t* upload_data_size, void** context)
{
    auto& front = *static_cast<Impl*>(cls);
    auto& ex = *static_cast<Exchange*>(*context);
    switch (ex.phase) {
    case Exchange::Phase::Head: {
        // The head is whole: what comes next has time-outs of its own.
        front.deadlines.forget(connection);
        ex.request.method = method;
        ex.request.version = version;
        MHD_get_connection_values(connection, MHD_HEADER_KIND, collect_header, &ex.request);
        MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, collect_param, &ex.request);
        if (auto const* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS))
            ex.request.remote_addr = address_text(info->client_addr);
        auto const& req = ex.request;
        bool const body = req.has_header("Transfer-Encoding")
            || (req.has_header("Content-Length") && req.get_header_value("Content-Length") != "0");
        // A request without a body is answered once the library has it
        // whole (an answer given now would end the connection). One with a
        // body is decided from its head first: a refusal goes out at once,
        // without the body, and ends the connection.
        if (!body) {
            ex.phase = Exchange::Phase::Body;
            return MHD_YES;
        }
        return front.admit(ex);
    }
    case Exchange::Phase::Admitting:
        return MHD_YES;
    case Exchange::Phase::Body:
    case Exchange::Phase::ReadingPast: {
        size_t const size = std::exchange(*upload_data_size, 0);
        // The library's call on resuming after the head's decision comes
        // before any of the body; it is not the body's end.
        if (std::exchange(ex.decided_from_head, false) && size == 0)
            return MHD_YES;
        return front.on_piece(ex, upload_data, size);
    }
    case Exchange::Phase::Handling:
        if (ex.answer)
            return front.queue_answer(ex);
        return MHD_YES;
    case Exchange::Phase::Answered:
        *upload_data_size = 0;
        return MHD_YES;
    case Exchange::Phase::Failed:
        return MHD_NO;
    }
    return MHD_NO;
}

BodyPiece ConnectionFront::Impl::piece_of(Exchange const& ex, size_t size, size_t room_needed) const
{
    BodyPiece piece;
    piece.stage
        = ex.phase == Exchange::Phase::ReadingPast ? BodyPiece::Stage::ReadingPast : BodyPiece::Stage::Receiving;
    piece.route_limit = ex.limit;
    piece.before = ex.arrived;
    piece.pieces_before = ex.pieces;
    piece.size = size;
    piece.room_needed = room_needed;
    piece.elapsed = Clock::now() - ex.body_since;
    return piece;
}

MHD_Result ConnectionFront::Impl::on_piece(Exchange& ex, char const* data, size_t size)
{
    bool const multipart = ex.kind == BodyKind::Multipart && ex.request.is_multipart_form_data();
    size_t room = 0;
    if (ex.phase == Exchange::Phase::Body && size > 0 && !multipart) {
        // A buffer that grows is copied into a new one while the old one
        // still holds its bytes: both are held until the copy is done, and
        // the old one is given back then (see keep()).
        auto const& body = ex.request.body;
        size_t const capacity = grown_capacity(body.capacity(), body.size(), size, ex.limit);
        room = capacity > body.capacity() ? capacity : 0;
    }
    // A form's parts grow as the decoder writes them, by at most the piece
    // and a step of their buffers.
    if (ex.phase == Exchange::Phase::Body && size > 0 && multipart)
        room = size + kFormPartStep;
    BodyVerdict const verdict = budget.decide_and_charge(ex, piece_of(ex, size, room));
    if (size > 0) {
        ex.arrived += size;
        ++ex.pieces;
    }
    switch (verdict) {
    case BodyVerdict::Receive:
        if (size == 0) {
            deadlines.forget(ex.connection);
            if (ex.form && (MHD_destroy_post_processor(std::exchange(ex.form, nullptr)) != MHD_YES || ex.form_failed))
                return refuse(ex, 400, "Request body is malformed");
            return answer_whole(ex);
        }
        watch_body(ex);
        return keep(ex, data, size);
    case BodyVerdict::Refuse413:
        return refuse(ex, 413, "Request body is too large");
    case BodyVerdict::Refuse503:
        return refuse(ex, 503, "Too many request bodies are arriving at once. Try again shortly.", RetryLater::Yes);
    case BodyVerdict::Cut408:
        let_go_of_body(ex);
        answer_then_read_past(
            ex, 408, error_headers(ex.request, RetryLater::No), error_json("Request body arrived too slowly"));
        return MHD_NO;
    case BodyVerdict::ReadPast:
        return MHD_YES;
    case BodyVerdict::End:
        return MHD_NO;
    }
    return MHD_NO;
}

MHD_Result ConnectionFront::Impl::keep(Exchange& ex, char const* data, size_t size)
{
    if (ex.kind == BodyKind::Multipart && ex.request.is_multipart_form_data()) {
        if (!ex.form) {
            ex.form = MHD_create_post_processor(ex.connection, 16 * 1024, on_form_part, &ex);
            if (!ex.form)
                return refuse(ex, 400, "Request body is malformed");
        }
        ex.form_bytes += size;
        size_t const room_taken = size + kFormPartStep;
        size_t const before = ex.form_capacity;
        if (MHD_post_process(ex.form, data, size) != MHD_YES || ex.form_failed)
            return refuse(ex, 400, "Request body is malformed");
        // The room was taken for the most the parts could grow; what they
        // did not take is given back.
        size_t const grown = ex.form_capacity - before;
        if (grown < room_taken)
            budget.give_back(ex, room_taken - grown);
        return MHD_YES;
    }
    auto& body = ex.request.body;
    size_t const capacity = grown_capacity(body.capacity(), body.size(), size, ex.limit);
    if (capacity > body.capacity()) {
        // A fresh string takes exactly the capacity asked for (a growing
        // one may take twice what it held), so the budget holds what is
        // allocated.
        std::string next;
        next.reserve(capacity);
        next.append(body);
        body.swap(next);
        // Only a buffer of its own was charged (not the string's inner one).
        size_t const old_capacity = next.capacity() >= kFirstBodyBuffer ? next.capacity() : 0;
        std::string().swap(next);
        budget.give_back(ex, old_capacity);
    }
    body.append(data, size);
    return MHD_YES;
}

MHD_Result ConnectionFront::Impl::on_form_part(void* cls, MHD_ValueKind, char const* key, char const* filename,
    char const* content_type, char const*, char const* data, uint64_t offset, size_t size)
{
    auto& ex = *static_cast<Exchange*>(cls);
    auto& files = ex.request.files;
    std::string const name = key ? key : "";
    if (offset == 0) {
        FormPart part { name, filename ? filename : "", content_type ? content_type : "", {} };
        files.emplace(name, std::move(part));
    }
    auto range = files.equal_range(name);
    if (range.first == range.second) {
        ex.form_failed = true;
        return MHD_NO;
    }
    auto& content = std::prev(range.second)->second.content;
    if (content.size() + size > content.capacity()) {
        size_t const before = content.capacity();
        std::string next;
        next.reserve(content.size() + size + kFormPartStep - (content.size() + size) % kFormPartStep);
        next.append(content);
        content.swap(next);
        ex.form_capacity += content.capacity() - before;
    }
    content.append(data, size);
    return MHD_YES;
}

MHD_Result ConnectionFront::Impl::answer_whole(Exchange& ex)
{
    if (refusing)
        return refuse_now(ex, 503, "The server is stopping");
    ex.phase = Exchange::Phase::Handling;
    return on_worker(ex, [this](Exchange& e) {
        router.dispatch(e.request, e.response);
        apply_cors(e.request, e.response);
        make_answer(e);
    });
}

MHD_Result ConnectionFront::Impl::admit(Exchange& ex)
{
    if (refusing)
        return refuse_now(ex, 503, "The server is stopping");
    ex.phase = Exchange::Phase::Admitting;
    return on_worker(ex, [this](Exchange& e) {
        e.decided_from_head = true;
        auto const admission = router.admit(e.request, e.response);
        e.body_since = Clock::now();
        // A refused body is read past up to its route's limit too, so an
        // upload within it is read to its end and its client reads the
        // refusal rather than a reset.
        e.limit = admission.limit;
        e.kind = admission.kind;
        if (admission.verdict == Router::Admission::Verdict::Receive) {
            // A body announced by its length needs no more room than that.
            auto const length = e.request.get_header_value("Content-Length");
            if (!length.empty())
                e.limit = std::min<size_t>(e.limit, std::strtoull(length.c_str(), nullptr, 10));
            e.phase = Exchange::Phase::Body;
            // The library's own time-out would close a silent body without
            // a word: the body's deadline answers 408 first.
            set_timeout(e.connection, 2 * limits.request_timeout);
            watch_body(e);
            return;
        }
        apply_cors(e.request, e.response);
        refuse_from_head(e);
    });
}

void ConnectionFront::Impl::refuse_from_head(Exchange& e)
{
    if (waits_to_be_asked(e.request)) {
        // The client sends its body only once asked: the library answers
        // in place of asking (queued when the connection resumes), reads no
        // further and ends the connection.
        e.response.headers.emplace(MHD_HTTP_HEADER_CONNECTION, "close");
        make_answer(e);
        e.phase = Exchange::Phase::Handling;
        return;
    }
    answer_then_read_past(e, static_cast<unsigned>(e.response.status), e.response.headers, e.response.body);
}

MHD_Result ConnectionFront::Impl::refuse(Exchange& ex, unsigned status, std::string const& message, RetryLater retry)
{
    let_go_of_body(ex);
    return answer_then_read_past(ex, status, error_headers(ex.request, retry), error_json(message)) ? MHD_YES : MHD_NO;
}

bool ConnectionFront::Impl::answer_then_read_past(
    Exchange& ex, unsigned status, Headers const& headers, std::string const& body)
{
    ex.phase = Exchange::Phase::ReadingPast;
    // Its silence is the library's to end from here: the answer is out.
    deadlines.forget(ex.connection);
    set_timeout(ex.connection, limits.request_timeout);
    auto const* info = MHD_get_connection_info(ex.connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (!info)
        return false;
    std::string const answer = answer_bytes(status, headers, body);
    ssize_t sent = ::send(info->connect_fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    return sent == static_cast<ssize_t>(answer.size());
}

void ConnectionFront::Impl::let_go_of_body(Exchange& ex)
{
    size_t const freed = budget.release(ex);
    std::string().swap(ex.request.body);
    ex.request.files.clear();
    ex.form_capacity = 0;
    if (ex.form)
        MHD_destroy_post_processor(std::exchange(ex.form, nullptr));
    if (freed > 0)
        memory.freed(freed);
}

MHD_Result ConnectionFront::Impl::refuse_now(
    Exchange& ex, unsigned status, std::string const& message, RetryLater retry)
{
    let_go_of_body(ex);
    MHD_Response* answer = error_answer(ex.request, message, retry);
    if (!answer)
        return MHD_NO;
    MHD_add_response_header(answer, MHD_HTTP_HEADER_CONNECTION, "close");
    ex.phase = Exchange::Phase::Answered;
    MHD_Result queued = MHD_queue_response(ex.connection, status, answer);
    MHD_destroy_response(answer);
    return queued;
}

MHD_Result ConnectionFront::Impl::on_worker(Exchange& ex, std::function<void(Exchange&)> work)
{
    MHD_suspend_connection(ex.connection);
    Exchange* raw = &ex;
    bool const taken = workers.enqueue(ex.request.remote_addr, [this, raw, work = std::move(work)] {
        // A client that went away while its request waited for a worker
        // is not worked for: its connection ends.
        if (client_gone(raw->connection)) {
            let_go_of_body(*raw);
            raw->phase = Exchange::Phase::Failed;
            MHD_resume_connection(raw->connection);
            return;
        }
        // Whatever the work meets (a database still busy or locked when the
        // session is checked, memory that runs out), the request is
        // answered and its connection resumed.
        auto const task = raw->phase;
        try {
            work(*raw);
        } catch (std::exception const& e) {
            std::fprintf(stderr, "qv-standin: failure on %s %s: %s\n", raw->request.method.c_str(),
                raw->request.target.substr(0, raw->request.target.find('?')).c_str(), e.what());
            answer_failure(*raw, task);
        } catch (...) {
            std::fprintf(stderr, "qv-standin: failure on %s %s\n", raw->request.method.c_str(),
                raw->request.target.substr(0, raw->request.target.find('?')).c_str());
            answer_failure(*raw, task);
        }
        MHD_resume_connection(raw->connection);
    });
    if (taken)
        return MHD_YES;
    MHD_resume_connection(ex.connection);
    return refuse_now(ex, 503, "The server is stopping");
}

void ConnectionFront::Impl::answer_failure(Exchange& ex, Exchange::Phase task) noexcept
{
    try {
        let_go_of_body(ex);
        if (ex.answer)
            MHD_destroy_response(std::exchange(ex.answer, nullptr));
        // What the work had made of its answer gives way to the error.
        ex.response.provider = nullptr;
        if (auto releaser = std::exchange(ex.response.releaser, nullptr))
            releaser(false);
        ex.response.headers = error_headers(ex.request, RetryLater::No);
        ex.response.status = 500;
        ex.response.body = error_json("Internal error");
        if (task == Exchange::Phase::Admitting) {
            ex.decided_from_head = true;
            refuse_from_head(ex);
        } else {
            ex.answer = error_answer(ex.request, "Internal error", RetryLater::No);
            ex.answer_status = 500;
            ex.phase = ex.answer ? Exchange::Phase::Handling : Exchange::Phase::Failed;
        }
    } catch (...) {
        ex.phase = Exchange::Phase::Failed;
    }
}

void ConnectionFront::Impl::make_answer(Exchange& ex)
{
    auto& res = ex.response;
    MHD_Response* answer = nullptr;
    if (res.provider) {
        auto stream = std::make_shared<ProviderStream>(ex.connection, std::move(res.provider), std::move(res.releaser));
        {
            std::lock_guard lock(streams_mutex);
            std::erase_if(streams, [](auto const& s) { return s.expired(); });
            streams.push_back(stream);
        }
        // A stream holds a worker of its reader's share while it lasts.
        answer = stream_answer(std::move(stream), [this, client = ex.request.remote_addr](std::function<void()> task) {
            return workers.enqueue(client, std::move(task));
        });
    } else if (res.file_fd >= 0) {
        answer = MHD_create_response_from_fd(res.file_size, std::exchange(res.file_fd, -1));
    } else {
        answer = MHD_create_response_from_buffer(
            res.body.size(), const_cast<char*>(res.body.data()), MHD_RESPMEM_MUST_COPY);
    }
    if (answer) {
        for (auto const& [name, value] : res.headers)
            MHD_add_response_header(answer, name.c_str(), value.c_str());
    } else {
        answer = error_answer(ex.request, "Internal error", RetryLater::No);
        res.status = 500;
    }
    // The body is no longer needed once the answer is made.
    let_go_of_body(ex);
    ex.answer = answer;
    ex.answer_status = static_cast<unsigned>(res.status);
}

MHD_Result ConnectionFront::Impl::queue_answer(Exchange& ex)
{
    ex.phase = Exchange::Phase::Answered;
    MHD_Result queued = MHD_queue_response(ex.connection, ex.answer_status, ex.answer);
    MHD_destroy_response(std::exchange(ex.answer, nullptr));
    return queued;
}

void ConnectionFront::Impl::on_completed(
    void* cls, MHD_Connection* connection, void** context, MHD_RequestTerminationCode code)
{
    auto& front = *static_cast<Impl*>(cls);
    // An answered request leaves its connection idle, if it is kept, and
    // the next request's first line must be in by the idle time-out.
    if (code == MHD_REQUEST_TERMINATED_COMPLETED_OK) {
        front.set_timeout(connection, front.limits.idle_timeout);
        front.watch_head(connection, front.limits.idle_timeout);
    } else {
        front.deadlines.forget(connection);
    }
    auto* ex = static_cast<Exchange*>(*context);
    if (!ex)
        return;
    front.let_go_of_body(*ex);
    delete ex;
    *context = nullptr;
}

ConnectionFront::ConnectionFront(Router& router, FrontLimits limits)
    : m_impl(std::make_unique<Impl>(router, limits))
{
}

ConnectionFront::~ConnectionFront()
{
    stop();
    if (m_impl->listen_fd >= 0)
        ::close(m_impl->listen_fd);
}

int ConnectionFront::bind(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 1024) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    m_impl->listen_fd = fd;
    return ntohs(address.sin_port);
}

void ConnectionFront::run()
{
    auto& impl = *m_impl;
    {
        std::lock_guard lock(impl.mutex);
        if (impl.stopping || impl.listen_fd < 0)
            return;
        // A file answer is sent with sendfile(), which cannot be told not
        // to raise SIGPIPE when the client has gone.
        std::signal(SIGPIPE, SIG_IGN);
        auto const connections
            = static_cast<unsigned>(std::max<size_t>(platform::connections_within_open_files(0, kOtherFiles), 16));
        unsigned const threads = std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
        impl.daemon = MHD_start_daemon(MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME, 0, nullptr, nullptr,
            Impl::on_request, &impl, MHD_OPTION_LISTEN_SOCKET, impl.listen_fd, MHD_OPTION_THREAD_POOL_SIZE, threads,
            MHD_OPTION_CONNECTION_LIMIT, connections, MHD_OPTION_CONNECTION_MEMORY_LIMIT, impl.limits.connection_memory,
            MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(impl.limits.request_timeout.count()),
            MHD_OPTION_URI_LOG_CALLBACK, Impl::on_uri, &impl, MHD_OPTION_NOTIFY_COMPLETED, Impl::on_completed, &impl,
            MHD_OPTION_NOTIFY_CONNECTION, Impl::on_connection, &impl, MHD_OPTION_STRICT_FOR_CLIENT, 1, MHD_OPTION_END);
        if (!impl.daemon)
            return;
    }
    std::unique_lock lock(impl.mutex);
    impl.stopped.wait(lock, [&] { return impl.stopping; });
}

void ConnectionFront::stop()
{
    auto& impl = *m_impl;
    MHD_Daemon* daemon = nullptr;
    {
        std::lock_guard lock(impl.mutex);
        if (impl.stopping)
            return;
        impl.stopping = true;
        daemon = std::exchange(impl.daemon, nullptr);
        impl.stopped.notify_all();
    }
    // New requests are refused; those on a worker end and resume their
    // connections before the library stops.
    impl.refusing = true;
    {
        std::lock_guard lock(impl.streams_mutex);
        for (auto const& weak : impl.streams) {
            if (auto stream = weak.lock())
                stream->end();
        }
    }
    impl.workers.shutdown();
    impl.deadlines.stop();
    if (daemon) {
        MHD_stop_daemon(daemon);
        impl.listen_fd = -1;
    }
}

} // namespace qv::standin
