#include "connections.h"

#include "chunked.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <strings.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qv::standin {

namespace {

using Clock = std::chrono::steady_clock;

// Set while a worker writes an answer that ends its connection ("Connection:
// close" from a route), so the connection is closed rather than kept.
thread_local bool t_answer_closes = false;

// Runs every task on a thread of its own, up to a cap; later tasks wait for
// one to end. A request that sits on a progress stream then never delays
// anyone else's call, which a fixed pool of workers would. A thread whose
// task ended waits a while for the next one before it exits.
class WorkerThreads : public httplib::TaskQueue {
public:
    explicit WorkerThreads(size_t max_threads)
        : m_max_threads(max_threads)
    {
    }

    void enqueue(std::function<void()> task) override
    {
        std::lock_guard lock(m_mutex);
        m_waiting.push_back(std::move(task));
        if (m_idle < m_waiting.size() && m_threads < m_max_threads) {
            ++m_threads;
            std::thread([this] { work(); }).detach();
        }
        m_ready.notify_one();
    }

    // Runs the tasks already given, then waits until every thread has ended.
    void shutdown() override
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
                task();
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

// The memory that the requests still arriving may hold together: what the
// buffers of their heads and bodies hold, charged as they grow with what
// has arrived and given back once the request is answered or its
// connection ends.
class BodyBudget {
public:
    explicit BodyBudget(size_t max_bytes)
        : m_max(max_bytes)
    {
    }

    size_t max() const { return m_max; }
    // Room for a large body: refused when the budget has none.
    bool take(size_t bytes)
    {
        size_t used = m_used.load();
        do {
            if (used > m_max || bytes > m_max - used)
                return false;
        } while (!m_used.compare_exchange_weak(used, used + bytes));
        return true;
    }
    // Room for a head or a small body, which is never refused: their
    // number is bounded instead (see max_pending).
    void force(size_t bytes) { m_used += bytes; }
    void give(size_t bytes) { m_used -= bytes; }

private:
    size_t m_max;
    std::atomic<size_t> m_used { 0 };
};

struct Connection {
    // What the front waits for on the connection.
    enum class Phase { Head, Body, Linger };

    Connection(int socket, BodyBudget& bodies)
        : fd(socket)
        , budget(bodies)
    {
    }
    ~Connection()
    {
        budget.give(charged);
        ::close(fd);
    }
    Connection(Connection const&) = delete;
    Connection& operator=(Connection const&) = delete;

    size_t unread() const { return buffer.size() - read_at; }
    void consume(size_t n)
    {
        read_at += n;
        if (!holding)
            drop_consumed();
    }
    void drop_consumed()
    {
        if (read_at == buffer.size()) {
            buffer.clear();
            read_at = 0;
            scanned = 0;
        }
    }
    // Whether the memory a buffer holds is a head's or a small body's,
    // always granted, or a large body's, which the budget may refuse.
    enum class Room { Small, Large };
    size_t footprint() const { return buffer.capacity() + unfed.capacity(); }
    // Charges the budget with what the buffers hold now.
    void settle() { charge(footprint(), Room::Small); }
    bool charge(size_t target, Room room)
    {
        if (target > charged) {
            if (room == Room::Large) {
                if (!budget.take(target - charged))
                    return false;
            } else {
                budget.force(target - charged);
            }
        } else {
            budget.give(charged - target);
        }
        charged = target;
        return true;
    }
    // Makes room in the buffer for `extra` more bytes, charged before they
    // are received: at most twice what it holds and at most `limit` bytes
    // in all, or only what is needed when the budget has no more. False when
    // a large body finds no room.
    bool grow(size_t extra, size_t limit, Room room)
    {
        size_t const need = buffer.size() + extra;
        if (need <= buffer.capacity())
            return true;
        size_t capacity = std::max(need, std::min(buffer.capacity() * 2, limit));
        size_t const others = unfed.capacity();
        if (!charge(capacity + others, room)) {
            capacity = need;
            if (!charge(capacity + others, room))
                return false;
        }
        std::string next;
        next.reserve(capacity);
        next.append(buffer);
        buffer.swap(next);
        settle();
        return true;
    }
    // Once a body is read (or refused), a large buffer is let go and its
    // room given back, so a kept connection holds no body's memory.
    void release_body()
    {
        chunked.reset();
        // Swapped out, not assigned: an assigned empty string keeps its
        // capacity.
        std::string().swap(unfed);
        if (buffer.capacity() > kKeptBufferBytes) {
            buffer.erase(0, read_at);
            buffer.shrink_to_fit();
            scanned -= std::min(scanned, read_at);
            read_at = 0;
        }
        settle();
    }
    static constexpr size_t kKeptBufferBytes = 128 * 1024;
    static constexpr size_t kSmallBodyBytes = 64 * 1024;
    // True once the unread bytes hold a whole request head.
    bool head_complete()
    {
        size_t from = std::max(read_at, scanned);
        if (buffer.find("\r\n\r\n", from) != std::string::npos)
            return true;
        scanned = buffer.size() >= 3 ? std::max(read_at, buffer.size() - 3) : read_at;
        return false;
    }

    int fd;
    // Bytes received and not yet read by the HTTP layer: the head the front
    // read, and whatever arrived with it.
    std::string buffer;
    size_t read_at { 0 };
    // No head ends before this offset.
    size_t scanned { 0 };
    // While set, read bytes stay in the buffer, so a request can be read
    // again from its start.
    bool holding { false };
    size_t served { 0 };
    Phase phase { Phase::Head };
    // In the Body phase: the unread bytes that hold the request's head and
    // whole body.
    size_t body_needed { 0 };
    // In the Body phase: the body's length, or a chunked body's largest.
    size_t body_length { 0 };
    Clock::time_point deadline;

    BodyBudget& budget;
    // What the budget is charged with for this connection's buffers.
    size_t charged { 0 };
    // Whether the connection is counted among the requests waiting to end,
    // and among the large bodies holding room; when its body began.
    bool pending { false };
    bool large { false };
    Clock::time_point body_started;
    // In the Body phase of a chunked body: the buffer holds the request's
    // head (`head_bytes`) and then the data decoded so far; `unfed` holds
    // bytes received that the decoder has not read yet.
    std::optional<ChunkedDecoder> chunked;
    size_t head_bytes { 0 };
    std::string unfed;
};

// One request's pass through the HTTP layer on a worker.
struct Pass {
    Connection& connection;
    Clock::time_point read_deadline;
    bool deadline_hit { false };
    // Set when the request is to be served again once this many bytes of
    // body have arrived (a chunked body: at most this many, once decoded);
    // the answer of this pass is then dropped.
    std::optional<uint64_t> again_with_body;
    bool again_chunked { false };
};

thread_local Pass* t_pass = nullptr;

bool wait_for(int fd, short events, std::chrono::microseconds timeout)
{
    auto deadline = Clock::now() + timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd p { fd, events, 0 };
        int n = ::poll(&p, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
        if (n > 0)
            return true;
        if (n == 0 || errno != EINTR)
            return false;
    }
}

void address_text(sockaddr_storage const& address, std::string& ip, int& port)
{
    char text[INET6_ADDRSTRLEN] {};
    if (address.ss_family == AF_INET) {
        auto const& in = reinterpret_cast<sockaddr_in const&>(address);
        ::inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
        port = ntohs(in.sin_port);
    } else if (address.ss_family == AF_INET6) {
        auto const& in6 = reinterpret_cast<sockaddr_in6 const&>(address);
        ::inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text);
        port = ntohs(in6.sin6_port);
    }
    ip = text;
}

// One request's view of its connection for the HTTP layer: the bytes the
// front already received come first, then the socket, each read and write
// waiting at most the library's timeouts.
class ConnectionStream : public httplib::Stream {
public:
    ConnectionStream(Pass& pass, std::chrono::microseconds read_timeout, std::chrono::microseconds write_timeout)
        : m_pass(pass)
        , m_connection(pass.connection)
        , m_read_timeout(read_timeout)
        , m_write_timeout(write_timeout)
    {
    }

    bool is_readable() const override { return m_connection.unread() > 0 || wait_readable(); }

    bool is_writable() const override { return wait_for(m_connection.fd, POLLOUT, m_write_timeout) && is_alive(); }

    ssize_t read(char* ptr, size_t size) override
    {
        auto& c = m_connection;
        if (c.unread() == 0) {
            // Large reads (bodies) go straight to the caller.
            if (size >= kChunk)
                return receive(ptr, size);
            char chunk[kChunk];
            ssize_t n = receive(chunk, sizeof chunk);
            if (n <= 0)
                return n;
            c.buffer.append(chunk, static_cast<size_t>(n));
        }
        size_t n = std::min(size, c.unread());
        std::memcpy(ptr, c.buffer.data() + c.read_at, n);
        c.consume(n);
        return static_cast<ssize_t>(n);
    }

    ssize_t write(char const* ptr, size_t size) override
    {
        if (m_pass.again_with_body)
            return static_cast<ssize_t>(size);
        for (;;) {
            ssize_t n = ::send(m_connection.fd, ptr, size, MSG_NOSIGNAL);
            if (n >= 0)
                return n;
            if (errno == EINTR)
                continue;
            if ((errno != EAGAIN && errno != EWOULDBLOCK) || !wait_for(m_connection.fd, POLLOUT, m_write_timeout))
                return -1;
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        sockaddr_storage address {};
        socklen_t length = sizeof address;
        if (::getpeername(m_connection.fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            address_text(address, ip, port);
    }

    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        sockaddr_storage address {};
        socklen_t length = sizeof address;
        if (::getsockname(m_connection.fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            address_text(address, ip, port);
    }

    socket_t socket() const override { return m_connection.fd; }

private:
    static constexpr size_t kChunk = 16 * 1024;

    ssize_t receive(char* ptr, size_t size)
    {
        for (;;) {
            ssize_t n = ::recv(m_connection.fd, ptr, size, 0);
            if (n >= 0)
                return n;
            if (errno == EINTR)
                continue;
            if ((errno != EAGAIN && errno != EWOULDBLOCK) || !wait_readable())
                return -1;
        }
    }

    // Each wait ends at the library's read timeout or the request's read
    // deadline, whichever comes first: a client that sends a byte now and
    // then still ends by the deadline.
    bool wait_readable() const
    {
        auto left = std::chrono::duration_cast<std::chrono::microseconds>(m_pass.read_deadline - Clock::now());
        if (left.count() <= 0) {
            m_pass.deadline_hit = true;
            return false;
        }
        if (wait_for(m_connection.fd, POLLIN, std::min(left, m_read_timeout)))
            return true;
        m_pass.deadline_hit = Clock::now() >= m_pass.read_deadline;
        return false;
    }

    // The peer has not closed the connection (it may have sent more).
    bool is_alive() const
    {
        if (m_connection.unread() > 0)
            return true;
        pollfd p { m_connection.fd, POLLIN, 0 };
        int n = ::poll(&p, 1, 0);
        if (n == 0)
            return true;
        if (n < 0 || (p.revents & (POLLERR | POLLNVAL)))
            return false;
        char byte;
        return ::recv(m_connection.fd, &byte, 1, MSG_PEEK) > 0;
    }

    Pass& m_pass;
    Connection& m_connection;
    std::chrono::microseconds m_read_timeout;
    std::chrono::microseconds m_write_timeout;
};

// The soft limit of open files is raised to the hard one, so the connections
// waiting for their heads are bounded by what the system allows.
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
    return limit.rlim_cur == RLIM_INFINITY ? size_t(1) << 20 : static_cast<size_t>(limit.rlim_cur);
}

// Answers a connection that is closed next, with an error body of the
// router's form. `extra_headers` are whole header lines, each ending in CRLF.
void send_error(int fd, char const* status_line, std::string const& message, char const* extra_headers = "")
{
    std::string body = R"({"success":false,"error":")" + message + R"(","message":")" + message + R"("})";
    std::string answer = std::string("HTTP/1.1 ") + status_line
        + "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size())
        + "\r\nConnection: close\r\n" + extra_headers + "\r\n" + body;
    [[maybe_unused]] auto sent = ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
}

void refuse_large_head(int fd)
{
    send_error(fd, "431 Request Header Fields Too Large", "Request head is too large");
}

bool is_field(std::string_view line, std::string_view name)
{
    return line.size() > name.size() && line[name.size()] == ':'
        && strncasecmp(line.data(), name.data(), name.size()) == 0;
}

// The head of a request whose chunked body was decoded, as a request with
// `length` bytes of body: its Transfer-Encoding and Content-Length fields
// give way to one Content-Length before the blank line that ends it.
std::string with_length(std::string_view head, size_t length)
{
    std::string out;
    out.reserve(head.size() + 32);
    for (size_t at = 0; at < head.size();) {
        size_t end = head.find('\n', at);
        end = end == std::string_view::npos ? head.size() : end + 1;
        std::string_view line = head.substr(at, end - at);
        if (line == "\r\n")
            out += "Content-Length: " + std::to_string(length) + "\r\n";
        if (at == 0 || !(is_field(line, "Transfer-Encoding") || is_field(line, "Content-Length")))
            out += line;
        at = end;
    }
    return out;
}

} // namespace

namespace request_body {

bool arrived(uint64_t length)
{
    return t_pass && t_pass->connection.unread() >= length;
}

Handoff serve_again_once_arrived(uint64_t length)
{
    if (!t_pass)
        return Handoff::Unavailable;
    // A body is charged as it arrives; one that the whole budget could not
    // hold is refused at once.
    if (length > t_pass->connection.budget.max())
        return Handoff::NoRoom;
    t_pass->again_with_body = length;
    return Handoff::Taken;
}

Handoff serve_again_once_decoded(uint64_t max_length)
{
    if (!t_pass)
        return Handoff::Unavailable;
    t_pass->again_with_body = max_length;
    t_pass->again_chunked = true;
    return Handoff::Taken;
}

bool deadline_passed()
{
    return t_pass && t_pass->deadline_hit;
}

} // namespace request_body

struct ConnectionFront::Impl {
    Impl(HttpServer& h, ConnectionLimits l)
        : http(h)
        , limits(l)
        , workers(l.max_workers)
        , bodies(l.waiting_bodies_max_bytes)
    {
        // The library calls its logger once an answer is written, with the
        // answer's final headers.
        http.set_logger([](httplib::Request const&, httplib::Response const& res) {
            t_answer_closes = res.get_header_value("Connection") == "close";
        });
    }

    ~Impl()
    {
        waiting.clear();
        if (listen_fd >= 0)
            ::close(listen_fd);
        if (epoll_fd >= 0)
            ::close(epoll_fd);
        if (wake_fd >= 0)
            ::close(wake_fd);
    }

    void loop();
    void accept_all();
    void on_readable(int fd);
    void read_head(Connection& c);
    void read_body(Connection& c);
    // Decodes chunked body bytes: true while the body goes on; false once
    // it is whole (handed to a worker) or refused (answered, the connection
    // lingering). Only from the front's thread, for a waiting connection.
    bool feed_chunked(Connection& c, std::string_view bytes);
    enum class Decoded { More, Whole, Refused };
    Decoded decode(Connection& c, std::string_view bytes);
    // Answers a body that is not taken and drops what the client still
    // sends until it closes.
    void refuse_body(Connection& c, char const* status_line, std::string const& message, char const* extra = "");
    void read_and_drop(Connection& c);
    // Reads up to `size` bytes of what the socket holds, again after a
    // signal. No count when the reader stops: nothing more has come yet, or
    // the client has gone or failed (its connection is then closed).
    std::optional<size_t> receive(int fd, char* into, size_t size);
    // Waits for what the connection's phase needs: its next head, the rest
    // of its body, or the client's end after a last answer.
    void wait_on(std::unique_ptr<Connection> c);
    void set_deadline(Connection& c, Clock::time_point deadline);
    // Keeps a waiting connection among those ordered by deadline, and among
    // the requests waiting to end when it is one.
    void track(Connection& c);
    void untrack(Connection& c);
    // Before a request begins to wait: the waiting requests nearest their
    // deadlines end while there are as many as may wait.
    void make_room_for_request();
    // Room in the buffer for `extra` more bytes of body (see
    // Connection::grow). A large body that finds none makes it by refusing
    // the large bodies that began after it, youngest first, so the first
    // ones to come are those that end.
    bool room_for_body(Connection& c, size_t extra, size_t limit, Connection::Room room);
    void forget_large(Connection& c);
    void close_waiting(int fd);
    // Ends a connection whose deadline passed; a body that did not arrive
    // in time gets its answer first.
    void expire(int fd);
    void hand_to_worker(int fd);
    void serve(std::unique_ptr<Connection> c);
    // A client that sends its next request as soon as it has the answer is
    // served on by the same worker; the wait is short, so a quiet connection
    // goes back to the front at once.
    bool next_head_soon(Connection& c);
    static constexpr std::chrono::milliseconds kNextRequestWait { 50 };
    void give_back(std::unique_ptr<Connection> c);
    void wake();

    HttpServer& http;
    ConnectionLimits limits;
    WorkerThreads workers;
    BodyBudget bodies;
    int listen_fd { -1 };
    int epoll_fd { -1 };
    int wake_fd { -1 };
    size_t max_waiting { 16 };
    // The requests that may wait for their end at once (heads begun, bodies
    // arriving): their heads and small bodies then hold at most a quarter
    // of the waiting bodies' budget.
    size_t max_pending { 16 };
    // What one read of one connection may take before the others are
    // served and the deadlines checked.
    static constexpr size_t kTurnBytes = 64 * 1024;
    std::atomic<bool> stopping { false };
    bool accept_paused { false };
    Clock::time_point accept_resume;

    // Touched by the front's thread only.
    std::unordered_map<int, std::unique_ptr<Connection>> waiting;
    std::set<std::pair<Clock::time_point, int>> deadlines;
    std::set<std::pair<Clock::time_point, int>> pending;
    std::set<std::pair<Clock::time_point, int>> large_bodies;

    // Connections that workers answered and handed back.
    std::mutex returned_mutex;
    std::vector<std::unique_ptr<Connection>> returned;
};

ConnectionFront::ConnectionFront(HttpServer& http, ConnectionLimits limits)
    : m_impl(std::make_unique<Impl>(http, limits))
{
}

ConnectionFront::~ConnectionFront() = default;

int ConnectionFront::bind(int port)
{
    auto& impl = *m_impl;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // The port is ours alone: no SO_REUSEPORT, which would let another
    // process bind it too and take a share of the connections. SO_REUSEADDR
    // only allows binding again while old connections linger.
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, SOMAXCONN) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    impl.epoll_fd = ::epoll_create1(EPOLL_CLOEXEC);
    impl.wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event listen_event { EPOLLIN, { .fd = fd } };
    epoll_event wake_event { EPOLLIN, { .fd = impl.wake_fd } };
    if (impl.epoll_fd < 0 || impl.wake_fd < 0 || ::epoll_ctl(impl.epoll_fd, EPOLL_CTL_ADD, fd, &listen_event) != 0
        || ::epoll_ctl(impl.epoll_fd, EPOLL_CTL_ADD, impl.wake_fd, &wake_event) != 0) {
        ::close(fd);
        return -1;
    }
    impl.listen_fd = fd;
    impl.http.set_listening_socket(fd);
    // Room for the workers' connections, the database and the process's
    // other files.
    size_t files = open_file_limit();
    size_t reserved = std::min(impl.limits.max_workers, files / 2) + 64;
    impl.max_waiting = files > reserved + 16 ? files - reserved : 16;
    size_t const per_request = impl.limits.head_max_bytes + Connection::kSmallBodyBytes;
    impl.max_pending = std::clamp<size_t>(
        impl.limits.waiting_bodies_max_bytes / 4 / per_request, 16, std::max<size_t>(impl.max_waiting, 16));
    return ntohs(address.sin_port);
}

void ConnectionFront::run()
{
    auto& impl = *m_impl;
    if (impl.listen_fd >= 0)
        impl.loop();
    // Streamed answers end once the library sees no listening socket, and
    // new connections are refused.
    impl.http.set_listening_socket(-1);
    if (impl.listen_fd >= 0)
        ::close(std::exchange(impl.listen_fd, -1));
    impl.waiting.clear();
    impl.deadlines.clear();
    impl.pending.clear();
    impl.large_bodies.clear();
    impl.workers.shutdown();
    std::lock_guard lock(impl.returned_mutex);
    impl.returned.clear();
}

void ConnectionFront::stop()
{
    m_impl->stopping = true;
    m_impl->wake();
}

void ConnectionFront::Impl::wake()
{
    if (wake_fd < 0)
        return;
    uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wake_fd, &one, sizeof one);
}

void ConnectionFront::Impl::loop()
{
    std::vector<epoll_event> events(256);
    while (!stopping) {
        std::vector<std::unique_ptr<Connection>> back;
        {
            std::lock_guard lock(returned_mutex);
            back.swap(returned);
        }
        for (auto& c : back)
            wait_on(std::move(c));

        auto now = Clock::now();
        auto next = Clock::time_point::max();
        if (!deadlines.empty())
            next = deadlines.begin()->first;
        if (accept_paused)
            next = std::min(next, accept_resume);
        int timeout = -1;
        if (next != Clock::time_point::max())
            timeout = static_cast<int>(std::clamp<int64_t>(
                std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1, 0, 60000));

        int n = ::epoll_wait(epoll_fd, events.data(), static_cast<int>(events.size()), timeout);
        if (n < 0 && errno != EINTR)
            return;
        for (int i = 0; i < n; ++i) {
            int fd = events[static_cast<size_t>(i)].data.fd;
            if (fd == listen_fd) {
                accept_all();
            } else if (fd == wake_fd) {
                uint64_t count;
                [[maybe_unused]] auto got = ::read(wake_fd, &count, sizeof count);
            } else {
                on_readable(fd);
            }
        }

        now = Clock::now();
        while (!deadlines.empty() && deadlines.begin()->first <= now)
            expire(deadlines.begin()->second);
        if (accept_paused && now >= accept_resume) {
            epoll_event listen_event { EPOLLIN, { .fd = listen_fd } };
            if (::epoll_ctl(epoll_fd, EPOLL_CTL_ADD, listen_fd, &listen_event) == 0)
                accept_paused = false;
        }
    }
}

void ConnectionFront::Impl::accept_all()
{
    // A burst of connections is taken in parts, so the heads of those
    // already open are read in between.
    for (int taken = 0; taken < 256; ++taken) {
        if (waiting.size() >= max_waiting && !deadlines.empty())
            close_waiting(deadlines.begin()->second);
        int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of files: the waiting connection nearest its deadline
                // makes room, or accepting pauses briefly.
                if (!deadlines.empty()) {
                    close_waiting(deadlines.begin()->second);
                    continue;
                }
                ::epoll_ctl(epoll_fd, EPOLL_CTL_DEL, listen_fd, nullptr);
                accept_paused = true;
                accept_resume = Clock::now() + std::chrono::milliseconds(100);
            }
            return;
        }
        int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        wait_on(std::make_unique<Connection>(fd, bodies));
    }
}

void ConnectionFront::Impl::set_deadline(Connection& c, Clock::time_point deadline)
{
    untrack(c);
    c.deadline = deadline;
    track(c);
}

namespace {

bool waits_to_end(Connection const& c)
{
    return c.phase == Connection::Phase::Body || (c.phase == Connection::Phase::Head && c.unread() > 0);
}

} // namespace

void ConnectionFront::Impl::track(Connection& c)
{
    deadlines.emplace(c.deadline, c.fd);
    c.pending = waits_to_end(c);
    if (c.pending)
        pending.emplace(c.deadline, c.fd);
}

void ConnectionFront::Impl::untrack(Connection& c)
{
    deadlines.erase({ c.deadline, c.fd });
    if (std::exchange(c.pending, false))
        pending.erase({ c.deadline, c.fd });
}

bool ConnectionFront::Impl::room_for_body(Connection& c, size_t extra, size_t limit, Connection::Room room)
{
    for (;;) {
        if (c.grow(extra, limit, room)) {
            if (room == Connection::Room::Large && !c.large) {
                large_bodies.emplace(c.body_started, c.fd);
                c.large = true;
            }
            return true;
        }
        if (large_bodies.empty())
            return false;
        auto const youngest = *large_bodies.rbegin();
        if (youngest.second == c.fd || youngest < std::pair(c.body_started, c.fd))
            return false;
        auto it = waiting.find(youngest.second);
        if (it == waiting.end()) {
            large_bodies.erase(youngest);
            continue;
        }
        refuse_body(*it->second, "503 Service Unavailable",
            "Too many request bodies are arriving at once. Try again shortly.", "Retry-After: 5\r\n");
        set_deadline(*it->second, Clock::now() + limits.linger);
    }
}

void ConnectionFront::Impl::forget_large(Connection& c)
{
    if (std::exchange(c.large, false))
        large_bodies.erase({ c.body_started, c.fd });
}

void ConnectionFront::Impl::make_room_for_request()
{
    while (pending.size() >= max_pending)
        close_waiting(pending.begin()->second);
}

void ConnectionFront::Impl::wait_on(std::unique_ptr<Connection> c)
{
    if (stopping)
        return;
    auto now = Clock::now();
    switch (c->phase) {
    case Connection::Phase::Head:
        if (c->head_complete()) {
            Connection* raw = c.release();
            workers.enqueue([this, raw] { serve(std::unique_ptr<Connection>(raw)); });
            return;
        }
        if (c->unread() > limits.head_max_bytes) {
            refuse_large_head(c->fd);
            return;
        }
        // An idle connection waits as long as the keep-alive allows; a head
        // that has begun has its own deadline.
        c->deadline = c->unread() > 0 ? now + limits.head_timeout : now + http.keep_alive_timeout();
        break;
    case Connection::Phase::Body:
        if (c->chunked) {
            auto const decoded = decode(*c, std::exchange(c->unfed, {}));
            if (decoded == Decoded::More) {
                c->deadline = now + limits.body_timeout;
                break;
            }
            if (decoded == Decoded::Refused) {
                c->deadline = now + limits.linger;
                break;
            }
        }
        if (c->unread() >= c->body_needed) {
            Connection* raw = c.release();
            workers.enqueue([this, raw] { serve(std::unique_ptr<Connection>(raw)); });
            return;
        }
        c->deadline = now + limits.body_timeout;
        break;
    case Connection::Phase::Linger:
        c->deadline = now + limits.linger;
        break;
    }
    c->settle();
    if (waits_to_end(*c))
        make_room_for_request();
    epoll_event event { EPOLLIN, { .fd = c->fd } };
    if (::epoll_ctl(epoll_fd, EPOLL_CTL_ADD, c->fd, &event) != 0)
        return;
    track(*c);
    int fd = c->fd;
    waiting.emplace(fd, std::move(c));
}

void ConnectionFront::Impl::close_waiting(int fd)
{
    auto it = waiting.find(fd);
    if (it == waiting.end())
        return;
    untrack(*it->second);
    forget_large(*it->second);
    ::epoll_ctl(epoll_fd, EPOLL_CTL_DEL, fd, nullptr);
    waiting.erase(it);
}

void ConnectionFront::Impl::expire(int fd)
{
    auto it = waiting.find(fd);
    if (it != waiting.end() && it->second->phase == Connection::Phase::Body) {
        refuse_body(*it->second, "408 Request Timeout", "Request body took too long");
        set_deadline(*it->second, Clock::now() + limits.linger);
        return;
    }
    close_waiting(fd);
}

void ConnectionFront::Impl::on_readable(int fd)
{
    auto it = waiting.find(fd);
    if (it == waiting.end())
        return;
    Connection& c = *it->second;
    switch (c.phase) {
    case Connection::Phase::Head:
        return read_head(c);
    case Connection::Phase::Body:
        return read_body(c);
    case Connection::Phase::Linger:
        return read_and_drop(c);
    }
}

void ConnectionFront::Impl::refuse_body(
    Connection& c, char const* status_line, std::string const& message, char const* extra)
{
    forget_large(c);
    send_error(c.fd, status_line, message, extra);
    ::shutdown(c.fd, SHUT_WR);
    c.phase = Connection::Phase::Linger;
    c.release_body();
    std::string().swap(c.buffer);
    c.read_at = 0;
    c.scanned = 0;
    c.settle();
}

ConnectionFront::Impl::Decoded ConnectionFront::Impl::decode(Connection& c, std::string_view bytes)
{
    auto& decoder = *c.chunked;
    // The buffer grows before the decoder writes to it, so the budget is
    // charged with what it holds, framing aside.
    size_t const decoded = c.buffer.size() - c.head_bytes;
    size_t const extra = std::min(bytes.size(), c.body_length - std::min(decoded, c.body_length));
    auto const room = decoded + extra > Connection::kSmallBodyBytes ? Connection::Room::Large : Connection::Room::Small;
    if (!room_for_body(c, extra, c.head_bytes + c.body_length, room)) {
        refuse_body(c, "503 Service Unavailable", "Too many request bodies are arriving at once. Try again shortly.",
            "Retry-After: 5\r\n");
        return Decoded::Refused;
    }
    size_t used = decoder.feed(bytes, c.buffer);
    switch (decoder.state()) {
    case ChunkedDecoder::State::Malformed:
        refuse_body(c, "400 Bad Request", "Request body is malformed");
        return Decoded::Refused;
    case ChunkedDecoder::State::TooLarge:
        refuse_body(c, "413 Payload Too Large", "Request body is too large");
        return Decoded::Refused;
    case ChunkedDecoder::State::More:
    case ChunkedDecoder::State::Done:
        break;
    }
    if (decoder.state() == ChunkedDecoder::State::More)
        return Decoded::More;
    // The request goes on as one with a Content-Length; what followed the
    // body is the next request's.
    size_t length = static_cast<size_t>(decoder.decoded());
    std::string head = with_length(std::string_view(c.buffer).substr(0, c.head_bytes), length);
    c.buffer.replace(0, c.head_bytes, head);
    c.buffer.append(bytes.substr(used));
    c.read_at = 0;
    c.scanned = 0;
    c.body_needed = head.size() + length;
    c.chunked.reset();
    c.settle();
    return Decoded::Whole;
}

bool ConnectionFront::Impl::feed_chunked(Connection& c, std::string_view bytes)
{
    switch (decode(c, bytes)) {
    case Decoded::More:
        return true;
    case Decoded::Whole:
        hand_to_worker(c.fd);
        return false;
    case Decoded::Refused:
        set_deadline(c, Clock::now() + limits.linger);
        return false;
    }
    return false;
}

void ConnectionFront::Impl::read_body(Connection& c)
{
    int fd = c.fd;
    char chunk[16384];
    // One turn reads a bounded amount and ends at the deadline; the socket
    // is read on in the next turn, after the other connections'.
    for (size_t turn = 0; turn < kTurnBytes;) {
        if (Clock::now() >= c.deadline) {
            expire(fd);
            return;
        }
        if (c.chunked) {
            auto const n = receive(fd, chunk, sizeof chunk);
            if (!n || !feed_chunked(c, std::string_view(chunk, *n)))
                return;
            turn += *n;
            continue;
        }
        if (c.unread() >= c.body_needed) {
            hand_to_worker(fd);
            return;
        }
        size_t const want = std::min(sizeof chunk, c.body_needed - c.unread());
        auto const room
            = c.body_length > Connection::kSmallBodyBytes ? Connection::Room::Large : Connection::Room::Small;
        if (!room_for_body(c, want, c.read_at + c.body_needed, room)) {
            refuse_body(c, "503 Service Unavailable",
                "Too many request bodies are arriving at once. Try again shortly.", "Retry-After: 5\r\n");
            set_deadline(c, Clock::now() + limits.linger);
            return;
        }
        auto const n = receive(fd, chunk, want);
        if (!n)
            return;
        c.buffer.append(chunk, *n);
        turn += *n;
    }
    if (!c.chunked && c.unread() >= c.body_needed)
        hand_to_worker(fd);
}

void ConnectionFront::Impl::read_and_drop(Connection& c)
{
    int fd = c.fd;
    char chunk[16384];
    for (size_t turn = 0; turn < kTurnBytes;) {
        if (Clock::now() >= c.deadline) {
            close_waiting(fd);
            return;
        }
        auto const n = receive(fd, chunk, sizeof chunk);
        if (!n)
            return;
        turn += *n;
    }
}

std::optional<size_t> ConnectionFront::Impl::receive(int fd, char* into, size_t size)
{
    for (;;) {
        ssize_t const n = ::recv(fd, into, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return std::nullopt;
        if (n <= 0) {
            close_waiting(fd);
            return std::nullopt;
        }
        return static_cast<size_t>(n);
    }
}

void ConnectionFront::Impl::read_head(Connection& c)
{
    int fd = c.fd;
    char chunk[8192];
    for (;;) {
        size_t room = limits.head_max_bytes + 1 - std::min(c.unread(), limits.head_max_bytes);
        auto const n = receive(fd, chunk, std::min(sizeof chunk, room));
        if (!n)
            return;
        bool const begins = c.unread() == 0;
        c.buffer.append(chunk, *n);
        c.settle();
        if (begins) {
            make_room_for_request();
            set_deadline(c, Clock::now() + limits.head_timeout);
        }
        if (c.head_complete()) {
            hand_to_worker(fd);
            return;
        }
        if (c.unread() > limits.head_max_bytes) {
            refuse_large_head(fd);
            close_waiting(fd);
            return;
        }
    }
}

void ConnectionFront::Impl::hand_to_worker(int fd)
{
    auto it = waiting.find(fd);
    untrack(*it->second);
    forget_large(*it->second);
    ::epoll_ctl(epoll_fd, EPOLL_CTL_DEL, fd, nullptr);
    Connection* raw = it->second.release();
    waiting.erase(it);
    workers.enqueue([this, raw] { serve(std::unique_ptr<Connection>(raw)); });
}

void ConnectionFront::Impl::serve(std::unique_ptr<Connection> c)
{
    c->phase = Connection::Phase::Head;
    do {
        Pass pass { *c, Clock::now() + limits.body_timeout, false, std::nullopt };
        ConnectionStream stream(pass, http.read_timeout(), http.write_timeout());
        bool last = ++c->served >= http.keep_alive_max_count() || stopping;
        bool client_closes = false;
        t_answer_closes = false;
        size_t start = c->read_at;
        c->holding = true;
        t_pass = &pass;
        bool answered = http.serve_request(stream, last, client_closes);
        t_pass = nullptr;
        c->holding = false;
        if (pass.again_with_body) {
            // The route took the request from its head; the front receives
            // the body, and the request is read again from its start.
            --c->served;
            size_t head = c->read_at - start;
            c->phase = Connection::Phase::Body;
            c->body_started = Clock::now();
            if (pass.again_chunked) {
                // The head stays, the decoded data follows it; what came
                // after the head goes through the decoder first.
                c->unfed = c->buffer.substr(start + head);
                c->buffer.erase(start + head);
                c->buffer.erase(0, start);
                c->read_at = 0;
                c->scanned = 0;
                c->head_bytes = head;
                c->body_length = static_cast<size_t>(
                    std::min<uint64_t>(*pass.again_with_body, std::numeric_limits<size_t>::max() / 2));
                c->chunked.emplace(*pass.again_with_body);
            } else {
                c->body_length = static_cast<size_t>(*pass.again_with_body);
                c->body_needed = head + c->body_length;
                c->read_at = start;
            }
            give_back(std::move(c));
            return;
        }
        c->release_body();
        c->drop_consumed();
        if (!answered)
            return;
        if (last || client_closes || t_answer_closes) {
            // The client may still be sending (a body the route refused
            // unread): what it sends is dropped until it closes, so the
            // answer is not lost to a reset.
            ::shutdown(c->fd, SHUT_WR);
            c->phase = Connection::Phase::Linger;
            give_back(std::move(c));
            return;
        }
        c->scanned = c->read_at;
    } while (next_head_soon(*c));
    give_back(std::move(c));
}

bool ConnectionFront::Impl::next_head_soon(Connection& c)
{
    auto until = Clock::now() + kNextRequestWait;
    while (!c.head_complete()) {
        auto left = std::chrono::duration_cast<std::chrono::microseconds>(until - Clock::now());
        if (c.unread() > limits.head_max_bytes || left.count() <= 0 || !wait_for(c.fd, POLLIN, left))
            return false;
        char chunk[8192];
        ssize_t n = ::recv(c.fd, chunk, sizeof chunk, 0);
        if (n > 0)
            c.buffer.append(chunk, static_cast<size_t>(n));
        else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return false;
    }
    return true;
}

void ConnectionFront::Impl::give_back(std::unique_ptr<Connection> c)
{
    if (stopping)
        return;
    {
        std::lock_guard lock(returned_mutex);
        returned.push_back(std::move(c));
    }
    wake();
}

} // namespace qv::standin
