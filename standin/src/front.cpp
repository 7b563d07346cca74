#include "front.h"

#include "platform/posix/socket_deadlines.h"

#include <microhttpd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace qv::standin {

namespace {

// Runs every task on a thread of its own, up to a cap; later tasks wait for
// one to end. A request that sits on a progress stream then never delays
// anyone else's call, which a fixed pool of workers would. A thread whose
// task ended waits a while for the next one before it exits.
class WorkerThreads {
public:
    explicit WorkerThreads(size_t max_threads)
        : m_max_threads(max_threads)
    {
    }

    // False once the threads are shutting down: the task is not run.
    bool enqueue(std::function<void()> task)
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return false;
        m_waiting.push_back(std::move(task));
        if (m_idle < m_waiting.size() && m_threads < m_max_threads) {
            ++m_threads;
            std::thread([this] { work(); }).detach();
        }
        m_ready.notify_one();
        return true;
    }

    // Runs the tasks already given, then waits until every thread has ended.
    void shutdown()
    {
        std::unique_lock lock(m_mutex);
        m_stopping = true;
        m_ready.notify_all();
        m_ended.wait(lock, [this] { return m_threads == 0; });
    }

private:
    static constexpr std::chrono::seconds kLinger { 2 };

    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (!m_waiting.empty()) {
                auto task = std::move(m_waiting.front());
                m_waiting.pop_front();
                lock.unlock();
                // Each task answers its own failures (see on_worker and
                // ProviderStream::pump); one that escapes still must not
                // end the program.
                try {
                    task();
                } catch (std::exception const& e) {
                    std::fprintf(stderr, "qv-standin: a worker's task failed: %s\n", e.what());
                } catch (...) {
                    std::fprintf(stderr, "qv-standin: a worker's task failed\n");
                }
                task = nullptr;
                lock.lock();
                continue;
            }
            if (m_stopping)
                break;
            ++m_idle;
            bool woken = m_ready.wait_for(lock, kLinger, [this] { return !m_waiting.empty() || m_stopping; });
            --m_idle;
            if (!woken)
                break;
        }
        --m_threads;
        m_ended.notify_all();
    }

    size_t m_max_threads;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::condition_variable m_ended;
    std::deque<std::function<void()>> m_waiting;
    size_t m_threads { 0 };
    size_t m_idle { 0 };
    bool m_stopping { false };
};

// A body of at most this many bytes is never refused for room: it is
// charged without a check (so later large bodies find the room it takes),
// and what such bodies hold together is bounded by the connections, 64 KiB
// each at most beside the 32 KiB the library holds for each. Sign-ins and
// other small JSON calls then go on while large uploads fill the budget.
constexpr size_t kSmallBodyBytes = 64 * 1024;
// What of a refused body is read past before its connection ends, unless
// its route takes larger bodies: then up to its route's limit.
constexpr size_t kDrainBytes = 16 * 1024 * 1024;
constexpr size_t kDrainPieces = 64 * 1024;

struct Exchange;

// The memory that the bodies still arriving hold together: what their
// buffers hold (their capacity, not only the bytes in them), charged as
// they grow with each piece that arrives and given back once the request
// is answered or its connection ends. A body whose piece finds no room is
// refused; the bodies already holding room keep it.
class BodyBudget {
public:
    explicit BodyBudget(size_t max_bytes)
        : m_max(max_bytes)
    {
    }

    // Charges `bytes` more to `exchange`; false when they find no room and
    // the body is to be refused.
    bool charge(Exchange& exchange, size_t bytes);
    // Gives back everything the exchange holds and forgets it.
    void release(Exchange& exchange);

private:
    bool take(size_t bytes)
    {
        size_t used = m_used.load();
        do {
            if (used > m_max || bytes > m_max - used)
                return false;
        } while (!m_used.compare_exchange_weak(used, used + bytes));
        return true;
    }

    size_t m_max;
    std::atomic<size_t> m_used { 0 };
};

// One request on its way through the front. Created when its head begins
// to be read, deleted when the library is done with it. The connection's
// polling thread and the worker that holds it while it is suspended never
// touch it at once.
struct Exchange {
    // Failed: a worker met an exception and no answer could be made; the
    // connection ends.
    enum class Phase { Head, Admitting, Body, Draining, Handling, Answered, Failed };

    MHD_Connection* connection { nullptr };
    Phase phase { Phase::Head };
    bool head_read { false };
    // Set by the worker that decided from the head: when the connection
    // resumes, the library asks once more, without a piece, before any of
    // the body comes; that call is not the body's end.
    bool decided_from_head { false };
    // After a refusal met while the body arrives: what of the rest of the
    // body was read past and dropped.
    size_t drained { 0 };
    size_t drained_pieces { 0 };
    Request request;
    Response response;
    // The answer a worker made, queued once the connection resumes.
    MHD_Response* answer { nullptr };
    unsigned answer_status { 0 };
    size_t limit { 0 };
    BodyKind kind { BodyKind::JsonObject };
    // Whether the body's length was announced (else it comes in chunks).
    bool announced { false };
    MHD_PostProcessor* form { nullptr };
    bool form_failed { false };
    size_t form_bytes { 0 };
    // The room this body holds in the budget.
    std::atomic<size_t> charged { 0 };
    // When the body began to be taken (its head decided), and the bytes of
    // it that have come since, counted while it is received or read past.
    std::chrono::steady_clock::time_point body_since { std::chrono::steady_clock::now() };
    size_t arrived { 0 };

    ~Exchange()
    {
        if (form)
            MHD_destroy_post_processor(form);
        if (answer)
            MHD_destroy_response(answer);
    }
};

bool BodyBudget::charge(Exchange& exchange, size_t bytes)
{
    if (exchange.charged + bytes <= kSmallBodyBytes)
        m_used += bytes;
    else if (!take(bytes))
        return false;
    exchange.charged += bytes;
    return true;
}

void BodyBudget::release(Exchange& exchange)
{
    m_used -= exchange.charged.exchange(0);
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

// The soft limit of open files is raised to the hard one, so the connections
// are bounded by what the system allows; answers that limit.
size_t open_file_limit()
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    return static_cast<size_t>(limit.rlim_cur);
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

// The headers of an error answered by the front itself: JSON, with the same
// CORS headers as a route's answer, so a page reads the status and message
// rather than a network error.
Headers error_headers(Request const& request, bool retry_later)
{
    Response cors;
    apply_cors(request, cors);
    Headers headers = std::move(cors.headers);
    headers.emplace("Content-Type", "application/json");
    if (retry_later)
        headers.emplace("Retry-After", "5");
    return headers;
}

// An error answer for the library to send; null when it cannot be made.
MHD_Response* error_answer(Request const& request, std::string const& message, bool retry_later)
{
    std::string const text = error_json(message);
    MHD_Response* answer
        = MHD_create_response_from_buffer(text.size(), const_cast<char*>(text.data()), MHD_RESPMEM_MUST_COPY);
    if (!answer)
        return nullptr;
    for (auto const& [name, value] : error_headers(request, retry_later))
        MHD_add_response_header(answer, name.c_str(), value.c_str());
    return answer;
}

} // namespace

// A streamed answer: its provider runs on a worker and writes into a small
// buffer, which the library's polling thread sends as the client reads it.
// While the buffer is empty the connection is suspended, so a stream that
// waits for its next message costs no polling; while it is full the
// provider waits, so a slow reader holds no more than the buffer.
class ProviderStream final : public DataSink {
public:
    ProviderStream(MHD_Connection* connection, ContentProvider provider, ContentReleaser releaser)
        : m_connection(connection)
        , m_provider(std::move(provider))
        , m_releaser(std::move(releaser))
    {
    }

    bool write(char const* data, size_t length) override
    {
        std::unique_lock lock(m_mutex);
        m_drained.wait(lock, [&] { return m_ended || m_buffered < kBufferBytes; });
        if (m_ended)
            return false;
        // Each write goes out as a chunk of its own.
        m_pieces.emplace_back(data, length);
        m_buffered += length;
        m_written += length;
        wake();
        return true;
    }

    void done() override
    {
        std::lock_guard lock(m_mutex);
        m_done = true;
        wake();
    }

    // The provider's turns until it is done, fails or the answer ends.
    void pump()
    {
        for (;;) {
            size_t offset = 0;
            {
                std::lock_guard lock(m_mutex);
                if (m_done || m_ended)
                    break;
                offset = m_written;
            }
            // A provider that throws (its database busy, say) ends the
            // stream as one that failed.
            bool more = false;
            try {
                more = m_provider(offset, *this);
            } catch (std::exception const& e) {
                std::fprintf(stderr, "qv-standin: a streamed answer failed: %s\n", e.what());
            } catch (...) {
                std::fprintf(stderr, "qv-standin: a streamed answer failed\n");
            }
            if (!more)
                break;
        }
        bool done = false;
        {
            // However it ended, the library learns it.
            std::lock_guard lock(m_mutex);
            done = m_done;
            m_failed = !done;
            wake();
        }
        release(done);
    }

    // The library asks for what to send next (on its polling thread).
    ssize_t read(char* into, size_t max, std::function<bool()> const& start_pump)
    {
        std::lock_guard lock(m_mutex);
        if (!m_pumping && !m_failed) {
            m_pumping = start_pump();
            m_failed = !m_pumping;
        }
        if (!m_pieces.empty()) {
            auto& piece = m_pieces.front();
            size_t n = std::min(max, piece.size());
            std::memcpy(into, piece.data(), n);
            piece.erase(0, n);
            if (piece.empty())
                m_pieces.pop_front();
            m_buffered -= n;
            m_drained.notify_all();
            return static_cast<ssize_t>(n);
        }
        if (m_failed)
            return MHD_CONTENT_READER_END_WITH_ERROR;
        if (m_done)
            return MHD_CONTENT_READER_END_OF_STREAM;
        m_suspended = true;
        MHD_suspend_connection(m_connection);
        return 0;
    }

    // The answer is over (sent, or its connection ended).
    bool end()
    {
        std::lock_guard lock(m_mutex);
        m_ended = true;
        m_drained.notify_all();
        return m_pumping;
    }

    void release_unstarted() { release(false); }

private:
    static constexpr size_t kBufferBytes = 64 * 1024;

    void release(bool done)
    {
        if (!m_releaser)
            return;
        try {
            m_releaser(done);
        } catch (std::exception const& e) {
            std::fprintf(stderr, "qv-standin: a streamed answer's release failed: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "qv-standin: a streamed answer's release failed\n");
        }
    }

    // With the mutex held.
    void wake()
    {
        if (std::exchange(m_suspended, false))
            MHD_resume_connection(m_connection);
    }

    MHD_Connection* m_connection;
    ContentProvider m_provider;
    ContentReleaser m_releaser;
    std::mutex m_mutex;
    std::condition_variable m_drained;
    std::deque<std::string> m_pieces;
    size_t m_buffered { 0 };
    size_t m_written { 0 };
    bool m_done { false };
    bool m_failed { false };
    bool m_ended { false };
    bool m_suspended { false };
    bool m_pumping { false };
};

struct ConnectionFront::Impl {
    Impl(Router& r, FrontLimits l)
        : router(r)
        , limits(l)
        , workers(l.max_workers)
        , budget(l.waiting_bodies_max_bytes)
    {
    }

    Router& router;
    FrontLimits limits;
    WorkerThreads workers;
    BodyBudget budget;
    // The connections whose next request head is not yet decided, each
    // with the time by which it must be: its first line within the idle
    // time-out of the connection's start or of the answer before it, the
    // whole head within the head time-out of that line. The library's
    // time-out counts only silence and it has no call for each byte
    // received, so a client sending a header line every few seconds would
    // keep its connection for good. The library tells of a connection's
    // close (NOTIFY_CONNECTION CLOSED, from MHD_cleanup_connections) before
    // it closes the socket, and the connection is forgotten on that notice.
    platform::SocketDeadlines heads;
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
    MHD_Result receive(Exchange& ex, char const* data, size_t size);
    // Answers at once from the polling thread (when the request is whole,
    // or from its head); the connection ends after the answer.
    MHD_Result refuse_now(Exchange& ex, unsigned status, std::string const& message, bool retry_later = false);
    // Refuses a body while it arrives: what it holds is let go, the refusal
    // answered at once and the rest read past until the body ends.
    MHD_Result refuse(Exchange& ex, unsigned status, std::string message, bool retry_later = false);
    MHD_Result answer_refusal(Exchange& ex);
    // Whether a body that is arriving keeps up the minimum rate, counting
    // `size` more bytes that just came.
    bool keeps_up(Exchange& ex, size_t size) const;
    // Ends a body that fell below the minimum rate: its room is given back,
    // 408 written and the connection closed.
    MHD_Result cut_slow(Exchange& ex);
    // Watches the connection (on one of its own calls, so its socket is
    // open) until its head must be decided, `within` from now, in place of
    // any deadline it had.
    void watch_head(MHD_Connection* connection, std::chrono::seconds within);
    // Sets how long the connection may be silent from now on.
    void set_timeout(MHD_Connection* connection, std::chrono::seconds timeout) const;
    // Writes an answer to the connection's socket itself, for a request
    // refused before it is whole; the connection ends once its body has.
    bool send_at_once(Exchange& ex, unsigned status, Headers const& headers, std::string const& body);
    // Hands the exchange to a worker, its connection suspended until the
    // worker has made its answer.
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
        heads.watch(connection, info->connect_fd, platform::SocketDeadlines::Clock::now() + within);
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
        front.heads.forget(connection);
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
    size_t const grown = std::max(need, std::min(std::max<size_t>(capacity * 2, 16 * 1024), limit));
    // A small body's buffer stays small, so it never needs room.
    return need <= kSmallBodyBytes ? std::min(grown, kSmallBodyBytes) : grown;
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
        front.heads.forget(connection);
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
        if (*upload_data_size > 0) {
            ex.decided_from_head = false;
            size_t const size = std::exchange(*upload_data_size, 0);
            return front.receive(ex, upload_data, size);
        }
        if (std::exchange(ex.decided_from_head, false))
            return MHD_YES;
        if (ex.form && (MHD_destroy_post_processor(std::exchange(ex.form, nullptr)) != MHD_YES || ex.form_failed))
            return front.refuse(ex, 400, "Request body is malformed");
        return front.answer_whole(ex);
    case Exchange::Phase::Draining:
        if (*upload_data_size > 0) {
            ex.decided_from_head = false;
            size_t const size = std::exchange(*upload_data_size, 0);
            // The answer is out; a client sending too slowly to end its
            // body in time is not waited for.
            if (!front.keeps_up(ex, size))
                return MHD_NO;
            ex.drained += size;
            // A refused body is read past only so far (in bytes and in
            // pieces); then the connection ends with the body unread. A
            // body refused while within its route's limit (for room, or
            // as malformed) is read past whole, so its client, still
            // sending, is not reset before it reads the answer.
            bool const past = ex.drained > std::max(kDrainBytes, ex.limit) || ++ex.drained_pieces > kDrainPieces;
            return past ? MHD_NO : MHD_YES;
        }
        // A refusal from the head is followed by the library's call on
        // resuming; ending the connection there would leave the body unread
        // and reset the connection under a client still sending it.
        if (std::exchange(ex.decided_from_head, false))
            return MHD_YES;
        return front.answer_refusal(ex);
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
        e.body_since = std::chrono::steady_clock::now();
        // A refused body is read past up to its route's limit too, so an
        // upload within it is read to its end and its client reads the
        // refusal rather than a reset.
        e.limit = admission.limit;
        e.kind = admission.kind;
        if (admission.verdict == Router::Admission::Verdict::Receive) {
            // A body announced by its length needs no more room than that.
            auto const length = e.request.get_header_value("Content-Length");
            if (!length.empty()) {
                e.limit = std::min<size_t>(e.limit, std::strtoull(length.c_str(), nullptr, 10));
                e.announced = true;
            }
            e.phase = Exchange::Phase::Body;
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
    // The answer goes out at once while the body is still unread; the body
    // is read past, so the answer is not lost to a reset, and the
    // connection ends with it.
    e.phase = Exchange::Phase::Draining;
    send_at_once(e, static_cast<unsigned>(e.response.status), e.response.headers, e.response.body);
}

MHD_Result ConnectionFront::Impl::refuse(Exchange& ex, unsigned status, std::string message, bool retry_later)
{
    let_go_of_body(ex);
    ex.phase = Exchange::Phase::Draining;
    // The library answers only once a request is whole, and this one may
    // never be: the refusal is written to the socket now, and what the
    // client still sends is read past until its body ends, so the answer
    // is not lost to a reset; then the connection ends.
    return send_at_once(ex, status, error_headers(ex.request, retry_later), error_json(message)) ? MHD_YES : MHD_NO;
}

void ConnectionFront::Impl::let_go_of_body(Exchange& ex)
{
    budget.release(ex);
    std::string().swap(ex.request.body);
    ex.request.files.clear();
    if (ex.form)
        MHD_destroy_post_processor(std::exchange(ex.form, nullptr));
}

bool ConnectionFront::Impl::send_at_once(Exchange& ex, unsigned status, Headers const& headers, std::string const& body)
{
    auto const* info = MHD_get_connection_info(ex.connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (!info)
        return false;
    std::string answer
        = "HTTP/1.1 " + std::to_string(status) + " " + reason_phrase(status) + "\r\nConnection: close\r\n";
    for (auto const& [name, value] : headers)
        answer += name + ": " + value + "\r\n";
    answer += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    ssize_t sent = ::send(info->connect_fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    return sent == static_cast<ssize_t>(answer.size());
}

MHD_Result ConnectionFront::Impl::answer_refusal(Exchange&)
{
    // The refusal went out when it was met.
    return MHD_NO;
}

bool ConnectionFront::Impl::keeps_up(Exchange& ex, size_t size) const
{
    ex.arrived += size;
    auto const elapsed = std::chrono::steady_clock::now() - ex.body_since;
    // Apart from the grace, each byte that came buys 1/rate s.
    auto const earned = std::chrono::duration_cast<std::chrono::steady_clock::duration>(limits.body_grace)
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(static_cast<double>(ex.arrived) / static_cast<double>(limits.body_min_rate)));
    return elapsed <= earned;
}

MHD_Result ConnectionFront::Impl::cut_slow(Exchange& ex)
{
    let_go_of_body(ex);
    ex.phase = Exchange::Phase::Draining;
    send_at_once(ex, 408, error_headers(ex.request, false), error_json("Request body arrived too slowly"));
    return MHD_NO;
}

MHD_Result ConnectionFront::Impl::receive(Exchange& ex, char const* data, size_t size)
{
    if (!keeps_up(ex, size))
        return cut_slow(ex);
    size_t const received = ex.request.body.size() + ex.form_bytes;
    if (size > ex.limit || received > ex.limit - size)
        return refuse(ex, 413, "Request body is too large");
    auto fits = [&](size_t extra) { return extra == 0 || budget.charge(ex, extra); };
    if (ex.kind == BodyKind::Multipart && ex.request.is_multipart_form_data()) {
        if (!ex.form) {
            ex.form = MHD_create_post_processor(ex.connection, 16 * 1024, on_form_part, &ex);
            if (!ex.form)
                return refuse(ex, 400, "Request body is malformed");
        }
        // The parts grow by at most the bytes that arrive; the room is taken
        // before, as the decoder writes them.
        if (!fits(size))
            return refuse(ex, 503, "Too many request bodies are arriving at once. Try again shortly.", true);
        ex.form_bytes += size;
        if (MHD_post_process(ex.form, data, size) != MHD_YES || ex.form_failed)
            return refuse(ex, 400, "Request body is malformed");
        return MHD_YES;
    }
    auto& body = ex.request.body;
    size_t const capacity = grown_capacity(body.capacity(), body.size(), size, ex.limit);
    if (capacity > body.capacity()) {
        if (!fits(capacity - body.capacity()))
            return refuse(ex, 503, "Too many request bodies are arriving at once. Try again shortly.", true);
        // A fresh string takes exactly the capacity asked for (a growing
        // one may take twice what it held), so the budget holds what is
        // allocated.
        std::string next;
        next.reserve(capacity);
        next.append(body);
        body.swap(next);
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
    std::prev(range.second)->second.content.append(data, size);
    return MHD_YES;
}

MHD_Result ConnectionFront::Impl::refuse_now(
    Exchange& ex, unsigned status, std::string const& message, bool retry_later)
{
    let_go_of_body(ex);
    MHD_Response* answer = error_answer(ex.request, message, retry_later);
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
    bool const taken = workers.enqueue([this, raw, work = std::move(work)] {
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
        ex.response.headers = error_headers(ex.request, false);
        ex.response.status = 500;
        ex.response.body = error_json("Internal error");
        if (task == Exchange::Phase::Admitting) {
            ex.decided_from_head = true;
            refuse_from_head(ex);
        } else {
            ex.answer = error_answer(ex.request, "Internal error", false);
            ex.answer_status = 500;
            ex.phase = ex.answer ? Exchange::Phase::Handling : Exchange::Phase::Failed;
        }
    } catch (...) {
        ex.phase = Exchange::Phase::Failed;
    }
}

namespace {

ssize_t read_stream(void* cls, uint64_t, char* into, size_t max);
void free_stream(void* cls);

struct StreamHandle {
    std::shared_ptr<ProviderStream> stream;
    std::function<bool(std::function<void()>)> enqueue;
};

ssize_t read_stream(void* cls, uint64_t, char* into, size_t max)
{
    auto& handle = *static_cast<StreamHandle*>(cls);
    return handle.stream->read(into, max, [&handle] {
        auto stream = handle.stream;
        return handle.enqueue([stream] { stream->pump(); });
    });
}

void free_stream(void* cls)
{
    auto* handle = static_cast<StreamHandle*>(cls);
    if (!handle->stream->end())
        handle->stream->release_unstarted();
    delete handle;
}

} // namespace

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
        auto* handle = new StreamHandle { stream,
            [this](std::function<void()> task) { return workers.enqueue(std::move(task)); } };
        answer = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 16 * 1024, read_stream, handle, free_stream);
        if (!answer)
            free_stream(handle);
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
        answer = error_answer(ex.request, "Internal error", false);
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
    }
    auto* ex = static_cast<Exchange*>(*context);
    if (!ex)
        return;
    front.budget.release(*ex);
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
        // What may be open besides the connections: the database, its
        // journal, files being answered and the client side of tests.
        size_t const files = open_file_limit();
        // A file answer is sent with sendfile(), which cannot be told not
        // to raise SIGPIPE when the client has gone.
        std::signal(SIGPIPE, SIG_IGN);
        unsigned const connections = static_cast<unsigned>(std::max<size_t>(files > 256 ? files - 128 : files / 2, 16));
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
    impl.heads.stop();
    if (daemon) {
        MHD_stop_daemon(daemon);
        impl.listen_fd = -1;
    }
}

} // namespace qv::standin
