#include "test_server.h"

#include "db.h"
#include "front.h"
#include "http.h"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <future>
#include <mutex>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

namespace qv::standin::testing {
namespace {

using namespace std::chrono_literals;

// A client connection that sends raw bytes and reads answers as they come.
class Raw {
public:
    // From `from`, a loopback address of its own: the stand-in tells its
    // clients apart by their addresses.
    explicit Raw(int port, char const* from = nullptr)
        : m_fd(::socket(AF_INET, SOCK_STREAM, 0))
    {
        if (from) {
            sockaddr_in source {};
            source.sin_family = AF_INET;
            ::inet_pton(AF_INET, from, &source.sin_addr);
            ::bind(m_fd, reinterpret_cast<sockaddr*>(&source), sizeof source);
        }
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Raw() { ::close(m_fd); }
    Raw(Raw const&) = delete;
    Raw& operator=(Raw const&) = delete;

    bool connected() const { return m_connected; }
    int fd() const { return m_fd; }

    // True once the server has received all that was sent, or closed.
    bool all_received()
    {
        int queued = 0;
        return closed_by_server(10ms) || (::ioctl(m_fd, SIOCOUTQ, &queued) == 0 && queued == 0);
    }

    bool send(std::string const& bytes)
    {
        return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }

    // The next whole answer (head and Content-Length body), or what arrived
    // before the server closed the connection or `wait` passed.
    std::string answer(std::chrono::milliseconds wait = 20s)
    {
        auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;) {
            if (size_t end = complete_answer(); end != std::string::npos) {
                std::string out = m_pending.substr(0, end);
                m_pending.erase(0, end);
                return out;
            }
            if (!receive(deadline))
                return std::exchange(m_pending, {});
        }
    }

    // True once the server closed the connection (within `wait`).
    bool closed_by_server(std::chrono::milliseconds wait = 20s)
    {
        auto deadline = std::chrono::steady_clock::now() + wait;
        while (receive(deadline)) { }
        return m_eof;
    }

    // True when the connection ended with a reset rather than in order
    // (a server that closes with bytes of the client's still unread).
    bool reset() const { return m_reset; }

private:
    bool receive(std::chrono::steady_clock::time_point deadline)
    {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p { m_fd, POLLIN, 0 };
        if (m_eof || left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return false;
        char buffer[4096];
        ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            m_eof = true;
            m_reset = n < 0 && errno == ECONNRESET;
            return false;
        }
        m_pending.append(buffer, static_cast<size_t>(n));
        return true;
    }

    size_t complete_answer() const
    {
        size_t end = m_pending.find("\r\n\r\n");
        if (end == std::string::npos)
            return std::string::npos;
        std::string head = m_pending.substr(0, end);
        std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
        size_t at = head.find("content-length: ");
        size_t length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 16));
        return m_pending.size() >= end + 4 + length ? end + 4 + length : std::string::npos;
    }

    int m_fd;
    bool m_connected { false };
    bool m_eof { false };
    bool m_reset { false };
    std::string m_pending;
};

int status_of(std::string const& answer)
{
    return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::stoi(answer.substr(9, 3)) : -1;
}

Json body_of(std::string const& answer)
{
    size_t end = answer.find("\r\n\r\n");
    return end == std::string::npos ? Json() : Json::parse(answer.substr(end + 4), nullptr, false);
}

// Keeps connections busy as slow clients do: each sends a byte of a request
// head now and then and never finishes it. Ends when the test is done with
// it, and by itself after a while.
class Tricklers {
public:
    Tricklers(int port, int trickling, int silent)
    {
        for (int i = 0; i < trickling + silent; ++i) {
            auto c = std::make_unique<Raw>(port);
            EXPECT_TRUE(c->connected());
            if (i < trickling)
                c->send("G");
            m_connections.push_back(std::move(c));
        }
        m_thread = std::thread([this, trickling] {
            std::string const filler = "ET /api/v1/spaces HTTP/1.1\r\nX-Slow: " + std::string(400, 'a');
            std::unique_lock lock(m_mutex);
            for (size_t i = 0; i < filler.size() && !m_done; ++i) {
                for (int c = 0; c < trickling; ++c)
                    m_connections[static_cast<size_t>(c)]->send(filler.substr(i, 1));
                m_wake.wait_for(lock, 100ms, [this] { return m_done; });
            }
        });
    }
    ~Tricklers()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

private:
    std::vector<std::unique_ptr<Raw>> m_connections;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done { false };
    std::thread m_thread;
};

TEST(Connections, slow_and_silent_clients_beyond_the_workers_never_delay_a_signed_in_call)
{
    auto settings = TestServer::fast_settings();
    settings.max_connections = 4;
    settings.max_streams = 2;
    TestServer server(settings);
    auto ann = server.sign_up("ann@example.test", "Ann");
    auto space = server.create_space(ann, "Ann's space", { "https://example.com/a" });

    // Twice as many slow clients as there are workers, each restarting any
    // per-read timeout with every byte, and as many that send nothing.
    Tricklers slow(server.port(), 8, 8);
    auto c = server.client();
    c->set_read_timeout(15, 0);
    auto r = c->Get(("/api/v1/spaces/" + space).c_str(), { { "Authorization", "Bearer " + ann.token } });
    ASSERT_TRUE(r) << "the call got no answer while slow clients held connections";
    EXPECT_EQ(r->status, 200);
}

// Keeps connections busy as slow uploads do: each sends a whole head that
// announces a large body, then a byte of the body now and then.
class BodyTricklers {
public:
    BodyTricklers(int port, std::vector<std::string> const& heads)
    {
        for (auto const& head : heads) {
            auto c = std::make_unique<Raw>(port);
            EXPECT_TRUE(c->connected());
            c->send(head + "{");
            m_connections.push_back(std::move(c));
        }
        m_thread = std::thread([this] {
            std::unique_lock lock(m_mutex);
            for (int i = 0; i < 400 && !m_done; ++i) {
                for (auto& c : m_connections)
                    c->send(" ");
                m_wake.wait_for(lock, 100ms, [this] { return m_done; });
            }
        });
    }
    Raw& connection(size_t i) { return *m_connections[i]; }
    ~BodyTricklers()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

private:
    std::vector<std::unique_ptr<Raw>> m_connections;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done { false };
    std::thread m_thread;
};

std::string post_head(int port, std::string const& path, std::string const& token, size_t length)
{
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port)
        + (token.empty() ? "" : "\r\nAuthorization: Bearer " + token)
        + "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

TEST(Connections, slow_bodies_beyond_the_workers_never_delay_a_signed_in_call)
{
    auto settings = TestServer::fast_settings();
    settings.max_connections = 4;
    settings.max_streams = 2;
    TestServer server(settings);
    auto ann = server.sign_up("ann@example.test", "Ann");
    auto space = server.create_space(ann, "Ann's space", { "https://example.com/a" });

    // Bodies that a route takes, and bodies for a route that refuses them
    // for want of a token, each four times as many as there are workers.
    std::vector<std::string> heads;
    for (int i = 0; i < 16; ++i) {
        heads.push_back(post_head(server.port(), "/api/v1/spaces", ann.token, 100000));
        heads.push_back(post_head(server.port(), "/api/v1/chat/stream", "", 100000));
    }
    BodyTricklers slow(server.port(), heads);
    auto c = server.client();
    c->set_read_timeout(15, 0);
    auto r = c->Get(("/api/v1/spaces/" + space).c_str(), { { "Authorization", "Bearer " + ann.token } });
    ASSERT_TRUE(r) << "the call got no answer while slow bodies held connections";
    EXPECT_EQ(r->status, 200);
}

TEST(Connections, a_silent_body_ends_its_connection_and_a_refusing_route_answers_without_it)
{
    auto settings = TestServer::fast_settings();
    settings.test_control = TestSurface::Disabled;
    settings.request_timeout_seconds = 1;
    TestServer server(settings);
    auto ann = server.sign_up("ann@example.test", "Ann");
    int port = server.port();

    // A body that stops coming is answered 408 at its time-out, and its
    // connection ends.
    Raw silent(port);
    silent.send(post_head(port, "/api/v1/spaces", ann.token, 100000) + "{");
    auto cut = silent.answer();
    EXPECT_EQ(status_of(cut), 408) << cut.substr(0, 300);
    EXPECT_EQ(body_of(cut).value("error", ""), "Request body stopped arriving") << cut.substr(0, 300);
    EXPECT_TRUE(silent.closed_by_server());

    // Routes that refuse from the head answer before the body comes, also
    // to a client that waits to be asked for its body: the refusal is all
    // it gets, never a "100 Continue" before or after it.
    struct Case {
        std::string path;
        std::string token;
        size_t length;
        int status;
    };
    for (auto const& c : std::vector<Case> {
             { "/api/v1/chat/stream", "", 100000, 401 },
             { "/api/v1/no-such-route", ann.token, 100000, 404 },
             { "/api/v1/spaces", ann.token, 100u << 20, 413 },
         }) {
        for (bool const waits : { false, true }) {
            std::string head = post_head(port, c.path, c.token, c.length);
            Raw refused(port);
            if (waits)
                refused.send(head.insert(head.size() - 2, "Expect: 100-continue\r\n"));
            else
                refused.send(head + "{\"title\":");
            auto got = refused.answer();
            EXPECT_EQ(status_of(got), c.status) << c.path << ": " << got.substr(0, 300);
            EXPECT_TRUE(refused.closed_by_server()) << c.path;
            EXPECT_EQ(refused.answer(0ms), "") << c.path << (waits ? ", waiting" : "");
        }
    }

    // A body that comes after its head is read whole, and the connection
    // carries the next request.
    Raw parts(port);
    std::string body = R"({"userId":")" + ann.id + R"(","title":"In parts"})";
    parts.send(post_head(port, "/api/v1/spaces", ann.token, body.size()) + body.substr(0, 5));
    EXPECT_FALSE(parts.closed_by_server(100ms));
    parts.send(body.substr(5));
    auto created = parts.answer();
    EXPECT_LT(status_of(created), 300) << created.substr(0, 300);
    EXPECT_EQ(body_of(created).dump().find("In parts") != std::string::npos, true) << created.substr(0, 300);
    parts.send("GET /api/v1/spaces/user/" + ann.id + "?viewMode=search HTTP/1.1\r\nHost: 127.0.0.1:"
        + std::to_string(port) + "\r\nAuthorization: Bearer " + ann.token + "\r\n\r\n");
    EXPECT_EQ(status_of(parts.answer()), 200);
}

std::string chunked_head(int port, std::string const& path, std::string const& token)
{
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port)
        + (token.empty() ? "" : "\r\nAuthorization: Bearer " + token)
        + "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
}

// The framing of `data` as one chunk.
std::string chunk(std::string const& data)
{
    char size[24];
    std::snprintf(size, sizeof size, "%zx", data.size());
    return size + std::string("\r\n") + data + "\r\n";
}

TEST(Connections, a_refusal_reaches_a_client_that_sends_its_whole_body_first)
{
    auto settings = TestServer::fast_settings();
    settings.test_control = TestSurface::Disabled;
    // Room for the body within its limit below (1.5 MiB), with the buffer
    // it grows from while it is copied.
    settings.waiting_bodies_max_bytes = 3u << 20;
    settings.upload_max_bytes = 48u << 20;
    TestServer server(settings);
    auto ann = server.sign_up("ann@example.test", "Ann");
    int port = server.port();

    // Each client sends head and body in one go, as most clients do, and
    // reads only then. More than the sockets' buffers hold: the server must
    // read the body past for the send to end, and close in order after it,
    // or the client sees a reset instead of the answer.
    std::string const big(8u << 20, ' ');
    std::string const json = "{\"title\":\"" + big + "\"}";
    // Within the limit, for a refusal that the length does not decide.
    std::string const within = "{\"title\":\"" + std::string(3u << 19, ' ') + "\"}";
    std::string chunks;
    for (size_t at = 0; at < json.size(); at += 1u << 20)
        chunks += chunk(json.substr(at, 1u << 20));
    // An upload its route would take, but larger than the bodies arriving
    // may hold together, and than the sockets' buffers hold besides what
    // any refused body is read past.
    std::string const part = "--cut\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.jpg\"\r\n"
                             "Content-Type: image/jpeg\r\n\r\n"
        + std::string(40u << 20, 'j') + "\r\n--cut--\r\n";
    auto upload_head = [&](std::string const& token) {
        return "POST /api/v1/uploadFile HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port)
            + (token.empty() ? "" : "\r\nAuthorization: Bearer " + token)
            + "\r\nContent-Type: multipart/form-data; boundary=cut\r\nContent-Length: " + std::to_string(part.size())
            + "\r\n\r\n";
    };
    struct Case {
        char const* what;
        std::string request;
        int status;
    };
    for (auto const& c : std::vector<Case> {
             { "over the limit, from the head", post_head(port, "/api/v1/spaces", ann.token, json.size()) + json, 413 },
             { "no session, from the head", post_head(port, "/api/v1/spaces", "", within.size()) + within, 401 },
             { "over the limit, as it arrives", chunked_head(port, "/api/v1/spaces", ann.token) + chunks + "0\r\n\r\n",
                 413 },
             { "no room, as it arrives", upload_head(ann.token) + part, 503 },
             // Past what any refused body is read past, within its route's
             // limit: read to its end too.
             { "an upload without a session, from the head", upload_head("") + part, 401 },
         }) {
        Raw client(port);
        ASSERT_TRUE(client.connected());
        // From the app's page: every refusal carries the CORS headers its
        // page needs to read it.
        std::string request = c.request;
        request.insert(request.find("\r\n") + 2, "Origin: http://127.0.0.1:9527\r\n");
        EXPECT_TRUE(client.send(request)) << c.what << ": the body was not read past";
        auto got = client.answer();
        EXPECT_EQ(status_of(got), c.status) << c.what << ": " << got.substr(0, 300);
        EXPECT_NE(got.find("Access-Control-Allow-Origin: http://127.0.0.1:9527\r\n"), std::string::npos)
            << c.what << ": " << got.substr(0, 300);
        EXPECT_TRUE(client.closed_by_server()) << c.what;
        EXPECT_FALSE(client.reset()) << c.what;
    }
    EXPECT_EQ(server.call("GET", "/api/v1/spaces/user/" + ann.id + "?viewMode=search", ann.token).status, 200);
}

TEST(Connections, chunked_bodies_beyond_the_workers_never_delay_a_signed_in_call)
{
    auto settings = TestServer::fast_settings();
    settings.max_connections = 4;
    settings.max_streams = 2;
    TestServer server(settings);
    auto ann = server.sign_up("ann@example.test", "Ann");
    auto space = server.create_space(ann, "Ann's space", { "https://example.com/a" });

    // Anonymous sign-ins whose chunked bodies come a byte at a time, four
    // times as many as there are workers.
    std::vector<std::string> heads(16, chunked_head(server.port(), "/auth/sign-up-or-in", "") + "400\r\n");
    BodyTricklers slow(server.port(), heads);
    auto c = server.client();
    c->set_read_timeout(15, 0);
    auto r = c->Get(("/api/v1/spaces/" + space).c_str(), { { "Authorization", "Bearer " + ann.token } });
    ASSERT_TRUE(r) << "the call got no answer while slow chunked bodies held connections";
    EXPECT_EQ(r->status, 200);
}

TEST(Connections, a_chunked_body_is_decoded_before_its_route_reads_it)
{
    auto settings = TestServer::fast_settings();
    settings.test_control = TestSurface::Disabled;
    settings.request_timeout_seconds = 1;
    settings.json_max_bytes = 64 * 1024;
    TestServer server(settings);
    auto ann = server.sign_up("ann@example.test", "Ann");
    int port = server.port();
    std::string const body = R"({"userId":")" + ann.id + R"(","title":"In chunks"})";

    // Taken whole, in parts, with extensions and trailers; the connection
    // carries the next request.
    for (auto const& [what, framing] : std::vector<std::pair<char const*, std::string>> {
             { "one chunk", chunk(body) + "0\r\n\r\n" },
             { "a chunk a byte",
                 [&] {
                     std::string out;
                     for (char b : body)
                         out += chunk(std::string(1, b));
                     return out + "0\r\n\r\n";
                 }() },
             { "extensions and trailers",
                 "5;part=1\r\n" + body.substr(0, 5) + "\r\n" + chunk(body.substr(5)) + "0;end\r\nX-Sum: 9\r\n\r\n" },
         }) {
        for (bool in_parts : { false, true }) {
            Raw c(port);
            std::string request = chunked_head(port, "/api/v1/spaces", ann.token) + framing;
            if (in_parts) {
                c.send(request.substr(0, request.size() - 9));
                EXPECT_FALSE(c.closed_by_server(50ms)) << what;
                c.send(request.substr(request.size() - 9));
            } else {
                c.send(request);
            }
            auto created = c.answer();
            EXPECT_EQ(status_of(created), 201) << what << ": " << created.substr(0, 300);
            EXPECT_EQ(body_of(created).value("title", ""), "In chunks") << what << ": " << created.substr(0, 300);
            c.send("GET /api/v1/spaces/user/" + ann.id + "?viewMode=search HTTP/1.1\r\nHost: 127.0.0.1:"
                + std::to_string(port) + "\r\nAuthorization: Bearer " + ann.token + "\r\n\r\n");
            EXPECT_EQ(status_of(c.answer()), 200) << what;
        }
    }

    // Refused: broken framing (answered by the HTTP library in its own
    // words), a body past the route's limit (at the piece that passes it),
    // and framing stated twice or in a coding not taken. Each ends its
    // connection.
    std::string const head = chunked_head(port, "/api/v1/spaces", ann.token);
    std::string const plain = post_head(port, "/api/v1/spaces", ann.token, body.size());
    struct Case {
        char const* what;
        std::string request;
        int status;
        char const* error; // null for the library's own answer
    };
    for (auto const& c : std::vector<Case> {
             { "not hexadecimal", head + "zz\r\n", 400, nullptr },
             { "data past its size", head + "2\r\n{}}\r\n0\r\n\r\n", 400, nullptr },
             { "past the limit", head + chunk(std::string(0x10001, ' ')) + "0\r\n\r\n", 413,
                 "Request body is too large" },
             { "adding up past the limit",
                 head + chunk(std::string(40000, ' ')) + chunk(std::string(0x7000, ' ')) + "0\r\n\r\n", 413,
                 "Request body is too large" },
             { "with a Content-Length",
                 plain.substr(0, plain.size() - 2) + "Transfer-Encoding: chunked\r\n\r\n" + chunk(body) + "0\r\n\r\n",
                 400, "Request body is framed more than one way" },
             { "two codings", head.substr(0, head.size() - 2) + "Transfer-Encoding: gzip\r\n\r\n", 400,
                 "Request body is framed more than one way" },
             { "a coding other than chunked",
                 std::regex_replace(head, std::regex("Transfer-Encoding: chunked"), "Transfer-Encoding: gzip, chunked"),
                 501, "Transfer-Encoding is not supported" },
         }) {
        Raw raw(port);
        raw.send(c.request);
        auto got = raw.answer();
        EXPECT_EQ(status_of(got), c.status) << c.what << ": " << got.substr(0, 300);
        if (c.error) {
            EXPECT_EQ(body_of(got).value("error", ""), c.error) << c.what;
        }
        EXPECT_TRUE(raw.closed_by_server()) << c.what;
    }
    // A chunked body that stops coming ends with its connection's time-out.
    for (auto const& start : { head, head + chunk("{") }) {
        Raw silent(port);
        silent.send(start);
        EXPECT_TRUE(silent.closed_by_server());
    }
}

std::string padded_report(size_t size)
{
    std::string report = Json {
        { "description", "It broke" }, { "userEmail", "ann@example.test" }, { "userAgent", "test" },
        { "timestamp", "2026-01-01T00:00:00Z" }, { "url", "https://example.com/" }
    }.dump();
    report.insert(report.size() - 1, std::string(size - report.size(), ' '));
    return report;
}

TEST(Connections, waiting_bodies_share_one_memory_budget_a_share_for_each_client)
{
    auto settings = TestServer::fast_settings();
    settings.test_control = TestSurface::Disabled;
    // A client's share is exactly what the two waiting reports below hold
    // at most: both whole, and the second's last buffer while it is copied
    // into its whole one. The budget is twice that.
    settings.client_bodies_max_bytes = 2 * 400 * 1000 + 256 * 1024;
    settings.waiting_bodies_max_bytes = 2 * settings.client_bodies_max_bytes;
    // The waiting reports stay for as long as the test needs them, however
    // slowly a busy machine lets it go on: no time limit of the server's
    // ends them before the test does.
    settings.request_timeout_seconds = 600;
    settings.body_grace_seconds = 600;
    TestServer server(settings);
    auto ann = server.sign_up("ann@example.test", "Ann");
    int port = server.port();
    std::string const report = padded_report(400 * 1000);
    std::string const report_head = post_head(port, "/api/bug-reports", "", report.size());
    char const* const other = "127.0.0.2";

    // Two anonymous reports of 400 kB from another address wait for their
    // last byte and fill its share to its last byte; a third from there
    // finds no room for what it sends and is refused.
    std::vector<std::unique_ptr<Raw>> waiting;
    for (int i = 0; i < 2; ++i) {
        waiting.push_back(std::make_unique<Raw>(port, other));
        waiting.back()->send(report_head + report.substr(0, report.size() - 1));
        EXPECT_FALSE(waiting.back()->closed_by_server(50ms)) << "report " << i;
    }
    for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
        if (std::all_of(waiting.begin(), waiting.end(), [](auto& w) { return w->all_received(); }))
            break;
    }
    // A refusal closes its connection; a report taken before the server
    // has read the waiting ones to their end is answered at once, and its
    // kept-alive connection is not waited on.
    auto refused_now = [&](std::string const& request) {
        Raw c(port, other);
        c.send(request);
        auto got = c.answer();
        if (status_of(got) == 503) {
            EXPECT_TRUE(c.closed_by_server()) << got.substr(0, 300);
        }
        return got;
    };
    // Once the share is full (the waiting reports' last pieces may still be
    // on their way), a third report from that address finds no room; a
    // refused body is read to its end and then answered.
    std::string refused;
    for (int tries = 0; tries < 200 && status_of(refused) != 503; ++tries)
        refused = refused_now(report_head + report);
    EXPECT_EQ(status_of(refused), 503) << refused.substr(0, 300);
    EXPECT_NE(refused.find("Retry-After: "), std::string::npos) << refused.substr(0, 300);
    // A chunked body counts its bytes as they come.
    auto chunked
        = refused_now(chunked_head(port, "/api/bug-reports", "") + chunk(std::string(300 * 1000, ' ')) + "0\r\n\r\n");
    EXPECT_EQ(status_of(chunked), 503) << chunked.substr(0, 300);

    // The other clients' calls go on, small and large bodies alike, whether
    // they come after their heads or in chunks of any size.
    EXPECT_EQ(server.call("GET", "/api/v1/spaces/user/" + ann.id + "?viewMode=search", ann.token).status, 200);
    std::string const space = R"({"userId":")" + ann.id + R"(","title":"Small"})";
    std::string largest = space;
    largest.insert(largest.size() - 1, std::string(64 * 1024 - space.size(), ' '));
    std::string in_pieces;
    for (size_t at = 0; at < largest.size(); at += 20000)
        in_pieces += chunk(largest.substr(at, 20000));
    std::string const sign_in = R"({"email":"bea@example.test","name":"Bea","password":"password123"})";
    struct Case {
        char const* what;
        std::string head;
        std::string body;
        int status;
    };
    for (auto const& c : std::vector<Case> {
             { "a space", post_head(port, "/api/v1/spaces", ann.token, space.size()), space, 201 },
             { "a space in a chunk", chunked_head(port, "/api/v1/spaces", ann.token), chunk(space) + "0\r\n\r\n", 201 },
             { "64 KiB", post_head(port, "/api/v1/spaces", ann.token, largest.size()), largest, 201 },
             { "64 KiB in chunks", chunked_head(port, "/api/v1/spaces", ann.token), in_pieces + "0\r\n\r\n", 201 },
             { "a sign-in", post_head(port, "/auth/sign-up-or-in", "", sign_in.size()), sign_in, 200 },
             { "a large report", report_head, report, 201 },
         }) {
        Raw beside(port);
        beside.send(c.head);
        EXPECT_FALSE(beside.closed_by_server(50ms)) << c.what;
        beside.send(c.body);
        auto created = beside.answer();
        EXPECT_EQ(status_of(created), c.status) << c.what << ": " << created.substr(0, 300);
    }

    // A waiting report that ends is answered, and gives its room back.
    waiting[0]->send(report.substr(report.size() - 1));
    EXPECT_EQ(status_of(waiting[0]->answer()), 201);
    int status = 503;
    for (int tries = 0; tries < 200 && status != 201; ++tries) {
        Raw next(port, other);
        next.send(report_head + report);
        status = status_of(next.answer());
    }
    EXPECT_EQ(status, 201);
}

TEST(Connections, a_request_head_that_stops_coming_or_grows_too_long_ends_its_connection)
{
    auto settings = TestServer::fast_settings();
    settings.request_timeout_seconds = 1;
    TestServer server(settings);

    Raw silent(server.port());
    silent.send("GET /api/v1/spaces HTTP/1.1\r\nX-Slow: ");
    EXPECT_TRUE(silent.closed_by_server());

    Raw large(server.port());
    large.send("GET /__test/streams HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port())
        + "\r\nX-Large: " + std::string(100 * 1024, 'a') + "\r\n\r\n");
    auto answer = large.answer();
    EXPECT_EQ(status_of(answer), 431) << answer.substr(0, 200);
    EXPECT_TRUE(large.closed_by_server());
}

// Sends `pieces` on a connection one at a time, `pause` apart, as a client
// that trickles its request does, until the server ends the connection or
// the pieces run out.
class Dribble {
public:
    Dribble(int port, std::vector<std::string> pieces, std::chrono::milliseconds pause)
        : m_raw(port)
    {
        EXPECT_TRUE(m_raw.connected());
        m_thread = std::thread([this, pieces = std::move(pieces), pause] {
            std::unique_lock lock(m_mutex);
            for (auto const& piece : pieces) {
                if (m_done || !m_raw.send(piece))
                    break;
                ++m_sent;
                m_wake.wait_for(lock, pause, [this] { return m_done; });
            }
            m_ran_out = m_sent == pieces.size();
        });
    }
    ~Dribble()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    Raw& raw() { return m_raw; }
    // Whether every piece went out (the server never ended it meanwhile).
    bool ran_out()
    {
        std::lock_guard lock(m_mutex);
        return m_ran_out;
    }

private:
    Raw m_raw;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done { false };
    size_t m_sent { 0 };
    bool m_ran_out { false };
    std::thread m_thread;
};

TEST(Connections, a_request_head_or_first_line_that_trickles_in_is_cut_at_its_deadline)
{
    auto settings = TestServer::fast_settings();
    settings.test_control = TestSurface::Disabled;
    // Each piece below comes well within the silence time-outs.
    settings.request_timeout_seconds = 30;
    settings.idle_connection_seconds = 3;
    settings.head_timeout_seconds = 2;
    TestServer server(settings);
    auto ann = server.sign_up("ann@example.test", "Ann");
    int const port = server.port();
    std::string const host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    std::string const call = "GET /api/v1/spaces/user/" + ann.id + "?viewMode=search HTTP/1.1\r\n" + host
        + "Authorization: Bearer " + ann.token + "\r\n\r\n";

    // A head sent a header line a second, and a first line sent a byte a
    // second (its head not begun for the library), on a new connection
    // and on one kept alive after an answer: each would take a minute.
    std::vector<std::string> lines { "GET /api/v1/billing/plans HTTP/1.1\r\n" };
    std::vector<std::string> bytes;
    for (int i = 0; i < 60; ++i) {
        lines.push_back("X-Slow-" + std::to_string(i) + ": a\r\n");
        bytes.push_back(std::string(1, "GET /api/v1/billing/plans?padding="[std::min(i, 33)]));
    }
    std::vector<std::unique_ptr<Dribble>> slow;
    for (auto const* pieces : { &lines, &bytes }) {
        for (bool const kept_first : { false, true }) {
            std::vector<std::string> sent = *pieces;
            if (kept_first)
                sent.insert(sent.begin(), call);
            slow.push_back(std::make_unique<Dribble>(port, sent, 1000ms));
        }
    }
    // Beside them, a kept connection carries calls whose heads come whole,
    // for longer than either deadline, and a head sent in parts is whole
    // in time.
    Raw kept(port);
    for (auto const& c : slow) {
        while (!c->raw().closed_by_server(200ms)) {
            ASSERT_TRUE(kept.send(call));
            auto got = kept.answer();
            ASSERT_EQ(status_of(got), 200) << got.substr(0, 300);
        }
        EXPECT_FALSE(c->ran_out()) << "a trickled head was only cut by a silence time-out";
    }
    ASSERT_TRUE(kept.send(call.substr(0, 20)));
    ASSERT_TRUE(kept.send(call.substr(20)));
    EXPECT_EQ(status_of(kept.answer()), 200) << "a head sent in parts on a connection older than the deadlines";
    // The trickled head on a kept connection had its first answer.
    EXPECT_EQ(status_of(slow[1]->raw().answer(0ms)), 200);
}

TEST(Connections, a_kept_connection_carries_requests_whether_their_heads_come_whole_or_in_parts)
{
    TestServer server;
    Raw kept(server.port());
    std::string probe = "GET /__test/streams HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n\r\n";
    for (int i = 0; i < 3; ++i) {
        kept.send(probe);
        EXPECT_EQ(status_of(kept.answer()), 200) << "request " << i << " on one connection";
    }
    // A head that comes in parts is answered once it is whole.
    kept.send(probe.substr(0, 10));
    EXPECT_FALSE(kept.closed_by_server(100ms));
    kept.send(probe.substr(10));
    EXPECT_EQ(status_of(kept.answer()), 200) << "a head sent in two parts";
}

TEST(Connections, a_progress_stream_lasts_longer_than_a_request_head_may_take)
{
    auto settings = TestServer::fast_settings();
    settings.request_timeout_seconds = 1;
    settings.analysis_step_ms = 400;
    TestServer server(settings);
    auto ann = server.sign_up("ann@example.test", "Ann");
    auto space = server.create_space(ann, "Ann's space", { "https://example.com/a" });
    std::string resource = server.call("GET", "/api/v1/spaces/" + space, ann.token).body["resources"][0]["id"];

    std::promise<void> opened;
    auto events = std::async(
        std::launch::async, [&] { return server.read_stream(resource, ann.token, [&] { opened.set_value(); }); });
    opened.get_future().wait();
    EXPECT_EQ(server
                  .call("POST", "/api/v1/spaces/" + space + "/analyze?resourceId=" + resource + "&forceUpdate=false",
                      ann.token)
                  .status,
        200);
    auto received = events.get();
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back().value("status", ""), "completed") << received.back().dump();
}

TEST(Connections, a_post_without_a_length_has_an_empty_body_and_the_connection_carries_on)
{
    TestServer server;
    auto ann = server.sign_up("ann@example.test", "Ann");
    std::string host = "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";

    // Two requests in one write: the first announces no body, so the second
    // is a request of its own rather than the first one's body.
    Raw c(server.port());
    c.send("POST /api/v1/spaces HTTP/1.1\r\n" + host + "Authorization: Bearer " + ann.token + "\r\n\r\n"
        + "GET /api/v1/spaces/user/" + ann.id + "?viewMode=search HTTP/1.1\r\n" + host + "Authorization: Bearer "
        + ann.token + "\r\n\r\n");
    auto created = c.answer();
    EXPECT_EQ(status_of(created), 400) << created.substr(0, 300);
    EXPECT_EQ(body_of(created)["error"], "userId is required") << created.substr(0, 300);
    auto listed = c.answer();
    EXPECT_EQ(status_of(listed), 200) << listed.substr(0, 300);

    // A signed-in route without a token answers at once too.
    Raw anonymous(server.port());
    anonymous.send("POST /api/v1/spaces HTTP/1.1\r\n" + host + "\r\n");
    EXPECT_EQ(status_of(anonymous.answer()), 401);
}

TEST(Connections, a_multipart_body_gets_the_refusing_routes_own_answer)
{
    TestServer server;
    auto ann = server.sign_up("ann@example.test", "Ann");
    struct Case {
        char const* path;
        bool signed_in;
        int status;
    };
    for (auto const& [path, signed_in, status] : std::initializer_list<Case> {
             { "/api/v1/uploadFile", false, 401 },
             { "/api/v1/no-such-route", true, 404 },
             { "/api/v1/spaces", true, 415 },
         }) {
        auto c = server.client();
        httplib::Headers headers;
        if (signed_in)
            headers.emplace("Authorization", "Bearer " + ann.token);
        httplib::MultipartFormDataItems form { { "file", "some bytes", "notes.txt", "text/plain" } };
        auto r = c->Post(path, headers, form);
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->status, status) << path << ": " << r->body;
        // The connection carries the next call.
        auto next = c->Get("/__test/streams");
        ASSERT_TRUE(next) << path;
        EXPECT_EQ(next->status, 200) << path;
    }
}

TEST(Connections, only_requests_addressed_to_the_stand_in_itself_are_answered)
{
    TestServer server;
    auto ann = server.sign_up("ann@example.test", "Ann");
    std::string port = std::to_string(server.port());
    std::string other_port = std::to_string(server.port() == 65535 ? 1 : server.port() + 1);
    struct Case {
        std::string host_lines;
        int status;
    };
    for (auto const& [host_lines, status] : std::vector<Case> {
             { "Host: 127.0.0.1:" + port + "\r\n", 200 },
             { "Host: localhost:" + port + "\r\n", 200 },
             { "Host: LocalHost:" + port + "\r\n", 200 },
             { "Host: [::1]:" + port + "\r\n", 200 },
             { "Host: evil.example:" + port + "\r\n", 421 },
             { "Host: evil.example:8790\r\n", 421 },
             { "Host: 127.0.0.1:" + other_port + "\r\n", 421 },
             { "Host: 127.0.0.1\r\n", 421 },
             { "Host: localhost.evil.example:" + port + "\r\n", 421 },
             { "", 400 },
             { "Host: 127.0.0.1:" + port + "\r\nHost: evil.example:" + port + "\r\n", 400 },
         }) {
        for (auto const* method : { "GET", "OPTIONS" }) {
            Raw c(server.port());
            c.send(std::string(method) + " /api/v1/users/email/" + ann.email + " HTTP/1.1\r\n" + host_lines
                + "Origin: http://127.0.0.1:9527\r\nAuthorization: Bearer " + ann.token + "\r\n\r\n");
            auto answer = c.answer();
            int expected = status == 200 && std::string(method) == "OPTIONS" ? 204 : status;
            EXPECT_EQ(status_of(answer), expected) << method << " " << host_lines << answer.substr(0, 300);
            // Without a Host the HTTP library answers in its own words.
            if (status != 200 && !host_lines.empty()) {
                EXPECT_EQ(body_of(answer).value("success", true), false) << host_lines;
            }
        }
    }
}

// Sends a request's start, then one block again and again as fast as the
// server takes it, until the server ends the connection, the test is done
// with it, or a safety limit passes.
class Flood {
public:
    Flood(int port, std::string const& start, std::string block)
        : m_raw(port)
    {
        EXPECT_TRUE(m_raw.connected());
        m_raw.send(start);
        m_thread = std::thread([this, block = std::move(block)] {
            auto const until = std::chrono::steady_clock::now() + 120s;
            while (!m_done && std::chrono::steady_clock::now() < until && m_raw.send(block)) { }
            m_ended = true;
        });
    }
    ~Flood() { stop(); }
    void stop()
    {
        m_done = true;
        ::shutdown(m_raw.fd(), SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
    }
    Raw& raw() { return m_raw; }
    bool ended() const { return m_ended; }

private:
    Raw m_raw;
    std::atomic<bool> m_done { false };
    std::atomic<bool> m_ended { false };
    std::thread m_thread;
};

// What the process's allocator holds now.
size_t heap_bytes()
{
    auto const info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

TEST(Connections, a_client_sending_at_full_speed_never_holds_the_front)
{
    struct Case {
        char const* what;
        char const* path;
        std::string block;
    };
    auto repeated = [](std::string const& piece) {
        std::string out;
        while (out.size() < 256 * 1024)
            out += piece;
        return out;
    };
    for (auto const& c : std::vector<Case> {
             // Chunk extensions are read past; the body ends at its limit.
             { "chunk extensions", "/api/bug-reports", repeated("1;" + std::string(4000, 'x') + "\r\n{\r\n") },
             // One-byte chunks as fast as they come.
             { "one-byte chunks", "/api/bug-reports", repeated("1\r\n \r\n") },
             // A body refused from its head, and bytes that keep coming.
             { "bytes after a refusal", "/api/v1/chat/stream", repeated("x") },
         }) {
        auto settings = TestServer::fast_settings();
        settings.test_control = TestSurface::Disabled;
        settings.bug_report_max_bytes = 64 * 1024;
        TestServer server(settings);
        auto ann = server.sign_up("ann@example.test", "Ann");
        auto space = server.create_space(ann, "Ann's space", { "https://example.com/a" });
        int port = server.port();
        std::string start = std::string(c.path) == "/api/v1/chat/stream" ? post_head(port, c.path, "", size_t(1) << 40)
                                                                         : chunked_head(port, c.path, "");
        Flood flood(port, start, c.block);
        auto client = server.client();
        client->set_read_timeout(60, 0);
        for (int i = 0; i < 3; ++i) {
            auto r = client->Get(("/api/v1/spaces/" + space).c_str(), { { "Authorization", "Bearer " + ann.token } });
            ASSERT_TRUE(r) << c.what << ": the call got no answer beside the flood";
            EXPECT_EQ(r->status, 200) << c.what;
        }
        // A body past its limit is refused and read past only so far: the
        // connection ends.
        EXPECT_TRUE(flood.raw().closed_by_server(60s)) << c.what;
    }
}

TEST(Connections, announced_lengths_alone_never_fill_the_waiting_bodies_budget)
{
    auto settings = TestServer::fast_settings();
    settings.test_control = TestSurface::Disabled;
    settings.waiting_bodies_max_bytes = 1000 * 1000;
    settings.request_timeout_seconds = 600;
    TestServer server(settings);
    int port = server.port();

    // Heads announcing three times the budget, without a byte of body.
    std::vector<std::unique_ptr<Raw>> heads;
    for (size_t length : { 900u * 1000, 900u * 1000, 400u * 1000, 400u * 1000, 65537u, 65537u }) {
        heads.push_back(std::make_unique<Raw>(port));
        heads.back()->send(post_head(port, "/api/bug-reports", "", length));
    }
    for (auto& h : heads)
        EXPECT_FALSE(h->closed_by_server(50ms));

    // An ordinary report of 200 kB is taken beside them.
    std::string report = Json {
        { "description", "It broke" }, { "userEmail", "ann@example.test" }, { "userAgent", "test" },
        { "timestamp", "2026-01-01T00:00:00Z" }, { "url", "https://example.com/" }
    }.dump();
    report.insert(report.size() - 1, std::string(200 * 1000 - report.size(), ' '));
    for (int i = 0; i < 3; ++i) {
        Raw c(port);
        c.send(post_head(port, "/api/bug-reports", "", report.size()) + report);
        auto got = c.answer();
        EXPECT_EQ(status_of(got), 201) << "report " << i << ": " << got.substr(0, 300);
    }
}

// A bug report whose head is `head_bytes` long and whose body of
// `body_bytes` is sent but for its last byte.
std::string report_but_its_last_byte(int port, size_t head_bytes, size_t body_bytes)
{
    std::string head = post_head(port, "/api/bug-reports", "", body_bytes);
    for (int i = 0; head.size() < head_bytes; ++i) {
        std::string line = "X-Pad-" + std::to_string(i) + ": ";
        line += std::string(std::min<size_t>(4000, head_bytes - head.size()), 'a') + "\r\n";
        head.insert(head.size() - 2, line);
    }
    return head + std::string(body_bytes - 1, ' ');
}

TEST(Connections, requests_waiting_to_end_hold_bounded_memory_and_calls_go_on)
{
    auto settings = TestServer::fast_settings();
    settings.test_control = TestSurface::Disabled;
    settings.waiting_bodies_max_bytes = 4u << 20;
    settings.request_timeout_seconds = 2;
    TestServer server(settings);
    auto ann = server.sign_up("ann@example.test", "Ann");
    int port = server.port();
    size_t const before = heap_bytes();

    // Each connection holds a 12 KiB head and all but one byte of a 64 KiB
    // body: 600 of them would hold 46 MB.
    constexpr int kConnections = 600;
    std::string const request = report_but_its_last_byte(port, 12 * 1024, 64 * 1024);
    std::vector<std::unique_ptr<Raw>> waiting;
    for (int i = 0; i < kConnections; ++i) {
        waiting.push_back(std::make_unique<Raw>(port));
        waiting.back()->send(request);
    }
    // The bodies that find no room in the budget are refused and let go,
    // so what stays is the budget and each connection's own memory (the
    // library's and the request's copy of its head).
    for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
        if (std::all_of(waiting.begin(), waiting.end(), [](auto& w) { return w->all_received(); }))
            break;
    }
    EXPECT_LT(heap_bytes() - std::min(before, heap_bytes()),
        settings.waiting_bodies_max_bytes + 2 * kConnections * settings.connection_memory_bytes + (4u << 20));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(server.call("GET", "/api/v1/spaces/user/" + ann.id + "?viewMode=search", ann.token).status, 200);
    // They end with their connections' time-out.
    for (auto& w : waiting)
        EXPECT_TRUE(w->closed_by_server(30s));
}

TEST(Connections, a_chunked_body_is_charged_for_what_its_buffer_holds)
{
    auto settings = TestServer::fast_settings();
    settings.test_control = TestSurface::Disabled;
    size_t const budget = 8u << 20;
    settings.waiting_bodies_max_bytes = budget;
    settings.request_timeout_seconds = 600;
    TestServer server(settings);
    int port = server.port();
    size_t const before = heap_bytes();

    // Chunked reports of many sizes, together twice the budget, each
    // waiting for its end; those that find no room are refused.
    std::vector<std::unique_ptr<Raw>> waiting;
    size_t sent = 0;
    for (size_t size = 300 * 1000; sent < 2 * budget; size += 37 * 1000) {
        waiting.push_back(std::make_unique<Raw>(port));
        std::string body = chunked_head(port, "/api/bug-reports", "");
        for (size_t at = 0; at < size; at += 16000)
            body += chunk(std::string(std::min<size_t>(16000, size - at), ' '));
        waiting.back()->send(body);
        sent += size;
    }
    for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
        if (std::all_of(waiting.begin(), waiting.end(), [](auto& w) { return w->all_received(); }))
            break;
    }
    // The front has read what came before a later call's head.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(server.call("GET", "/api/v1/billing/plans").status, 401);
    EXPECT_LT(heap_bytes() - std::min(before, heap_bytes()), budget + budget / 4 + (1u << 20));
}

} // namespace
} // namespace qv::standin::testing

namespace qv::standin::testing {
namespace {

TEST(Connections, kept_connections_hold_no_body_between_requests)
{
    auto settings = TestServer::fast_settings();
    settings.test_control = TestSurface::Disabled;
    settings.waiting_bodies_max_bytes = 4u << 20;
    settings.request_timeout_seconds = 600;
    TestServer server(settings);
    int port = server.port();
    std::string report = Json {
        { "description", "It broke" }, { "userEmail", "ann@example.test" }, { "userAgent", "test" },
        { "timestamp", "2026-01-01T00:00:00Z" }, { "url", "https://example.com/" }
    }.dump();
    report.insert(report.size() - 1, std::string(126 * 1024 - report.size(), ' '));
    std::string const request = post_head(port, "/api/bug-reports", "", report.size()) + report;
    size_t const before = heap_bytes();

    // 300 connections each carry one 126 KiB report and stay open: 37 MiB
    // kept in their buffers would fill the budget many times over.
    std::vector<std::unique_ptr<Raw>> kept;
    for (int i = 0; i < 300; ++i) {
        kept.push_back(std::make_unique<Raw>(port));
        kept.back()->send(request);
        ASSERT_EQ(status_of(kept.back()->answer()), 201) << "report " << i;
    }
    EXPECT_LT(heap_bytes() - std::min(before, heap_bytes()), 300 * 2 * settings.connection_memory_bytes + (4u << 20));
    // The budget is whole for the next large body, on a kept connection too.
    for (int i = 0; i < 3; ++i) {
        Raw fresh(port);
        fresh.send(request);
        EXPECT_EQ(status_of(fresh.answer()), 201);
        kept[static_cast<size_t>(i)]->send(request);
        EXPECT_EQ(status_of(kept[static_cast<size_t>(i)]->answer()), 201);
    }
}

TEST(Connections, a_body_is_framed_one_way_only)
{
    auto settings = TestServer::fast_settings();
    settings.test_control = TestSurface::Disabled;
    TestServer server(settings);
    auto ann = server.sign_up("ann@example.test", "Ann");
    std::string const host = "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
    std::string const smuggled = "GET /api/v1/spaces/user/" + ann.id + "?viewMode=search HTTP/1.1\r\n" + host
        + "Authorization: Bearer " + ann.token + "\r\n\r\n";

    // A GET or OPTIONS whose body holds a request: the body is never read
    // as one.
    for (auto const* method : { "GET", "OPTIONS" }) {
        Raw c(server.port());
        c.send(std::string(method) + " /api/v1/billing/plans HTTP/1.1\r\n" + host
            + "Content-Length: " + std::to_string(smuggled.size()) + "\r\n\r\n" + smuggled);
        auto first = c.answer();
        EXPECT_NE(status_of(first), -1) << method;
        // What comes next is the end of the connection, or the answer to a
        // request sent after the first answer; an answer to the body would
        // come before either.
        c.send("GET /api/v1/no-such-marker HTTP/1.1\r\n" + host + "\r\n");
        auto second = c.answer();
        EXPECT_TRUE(second.empty() ? c.closed_by_server() : status_of(second) == 404)
            << method << ": the body was answered as a request: " << second.substr(0, 300);
    }

    // A line folded onto a field belongs to that field, never stands as a
    // field of its own; the connection carries on in step.
    {
        Raw c(server.port());
        c.send("GET /api/v1/billing/plans HTTP/1.1\r\n" + host + "X-Note: one\r\n Authorization: Bearer " + ann.token
            + "\r\n\r\n" + smuggled);
        auto folded = c.answer();
        EXPECT_EQ(status_of(folded), 401) << folded.substr(0, 300);
        EXPECT_EQ(status_of(c.answer()), 200);
    }

    // Refused, each ending its connection: two lengths, chunks in HTTP/1.0.
    struct Case {
        char const* what;
        std::string request;
    };
    for (auto const& c : std::vector<Case> {
             { "two lengths",
                 "POST /analytics/capture HTTP/1.1\r\n" + host
                     + "Content-Type: application/json\r\nContent-Length: 2\r\nContent-Length: 40\r\n\r\n{}" },
             { "chunks in HTTP/1.0",
                 "POST /analytics/capture HTTP/1.0\r\n" + host
                     + "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n" },
         }) {
        Raw raw(server.port());
        raw.send(c.request + smuggled);
        auto got = raw.answer();
        EXPECT_EQ(status_of(got) / 100, 4) << c.what << ": " << got.substr(0, 300);
        // The connection ends with nothing more: an answer to the request
        // behind it would come first.
        EXPECT_EQ(raw.answer(), "") << c.what << ": the connection read on";
        EXPECT_TRUE(raw.closed_by_server()) << c.what;
    }
}

} // namespace
} // namespace qv::standin::testing

namespace qv::standin::testing {
namespace {

TEST(Connections, a_connection_with_no_request_on_it_outlasts_the_request_time_out)
{
    auto settings = TestServer::fast_settings();
    settings.test_control = TestSurface::Disabled;
    settings.request_timeout_seconds = 1;
    settings.idle_connection_seconds = 60;
    TestServer server(settings);
    auto ann = server.sign_up("ann@example.test", "Ann");
    int const port = server.port();
    std::string const call = "GET /api/v1/spaces/user/" + ann.id + "?viewMode=search HTTP/1.1\r\nHost: 127.0.0.1:"
        + std::to_string(port) + "\r\nAuthorization: Bearer " + ann.token + "\r\n\r\n";
    std::string const stalled_head = "GET /api/v1/spaces HTTP/1.1\r\nX-Slow: ";

    // A connection opened ahead of its first request, and one kept alive
    // after an answer.
    Raw ahead(port);
    Raw kept(port);
    kept.send(call);
    ASSERT_EQ(status_of(kept.answer()), 200);
    // Heads that stop coming, on a new connection and on a kept one, begun
    // after those two went idle: they are cut at the request time-out, so
    // once they are, the idle two have been idle longer than that.
    Raw stalled(port);
    stalled.send(stalled_head);
    Raw kept_then_stalled(port);
    kept_then_stalled.send(call);
    ASSERT_EQ(status_of(kept_then_stalled.answer()), 200);
    kept_then_stalled.send(stalled_head);
    EXPECT_TRUE(stalled.closed_by_server());
    EXPECT_TRUE(kept_then_stalled.closed_by_server());
    for (auto* idle : { &ahead, &kept }) {
        ASSERT_TRUE(idle->send(call));
        auto got = idle->answer();
        EXPECT_EQ(status_of(got), 200) << (idle == &ahead ? "opened ahead" : "kept alive") << ": " << got;
    }

    // An idle connection still ends, at the idle time-out.
    settings.idle_connection_seconds = 1;
    TestServer brief(settings);
    Raw unused(brief.port());
    Raw used(brief.port());
    used.send("GET /api/v1/billing/plans HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(brief.port()) + "\r\n\r\n");
    EXPECT_EQ(status_of(used.answer()), 401);
    EXPECT_TRUE(unused.closed_by_server());
    EXPECT_TRUE(used.closed_by_server());
}

TEST(Connections, bodies_that_fall_below_the_minimum_rate_give_their_room_back)
{
    auto settings = TestServer::fast_settings();
    settings.test_control = TestSurface::Disabled;
    // Room for the two reports below at their most (both whole, and the
    // second's last buffer while it is copied), not for a third.
    settings.waiting_bodies_max_bytes = 2 * 400 * 1000 + 256 * 1024 + 50 * 1000;
    settings.body_grace_seconds = 10;
    settings.body_min_bytes_per_second = 256 * 1024;
    TestServer server(settings);
    int const port = server.port();
    std::string const report = padded_report(400 * 1000);
    std::string const head = post_head(port, "/api/bug-reports", "", report.size());

    // Two reports send all but 1,000 bytes at once and fill the budget,
    // then hold it with a byte each 100 ms, within the request time-out.
    BodyTricklers holders(port, std::vector<std::string>(2, head + report.substr(0, report.size() - 1000)));
    for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
        if (holders.connection(0).all_received() && holders.connection(1).all_received())
            break;
    }
    auto upload = [&] {
        Raw c(port);
        c.send(head + report);
        return status_of(c.answer());
    };
    EXPECT_EQ(upload(), 503) << "the holders were cut before they held the budget";

    // Once they fall below the rate (10 s and 1.5 s for what they sent),
    // they are answered 408 and closed, and the room is back.
    for (size_t i = 0; i < 2; ++i) {
        auto& holder = holders.connection(i);
        EXPECT_TRUE(holder.closed_by_server(30s)) << "holder " << i;
        auto got = holder.answer(0ms);
        // A byte sent as the server closes may reset the connection first.
        EXPECT_TRUE(status_of(got) == 408 || holder.reset()) << "holder " << i << ": " << got.substr(0, 300);
    }
    EXPECT_EQ(upload(), 201);
}

TEST(Connections, a_body_sent_steadily_above_the_minimum_rate_is_taken_however_long_it_takes)
{
    auto settings = TestServer::fast_settings();
    settings.test_control = TestSurface::Disabled;
    settings.body_grace_seconds = 1;
    settings.body_min_bytes_per_second = 64 * 1024;
    TestServer server(settings);
    int const port = server.port();

    // Eight times the rate for three times the grace, with Content-Length
    // and in chunks; a sender that falls behind catches up.
    std::string const report = padded_report(1536 * 1024);
    for (bool const chunked : { false, true }) {
        Raw c(port);
        c.send(chunked ? chunked_head(port, "/api/bug-reports", "")
                       : post_head(port, "/api/bug-reports", "", report.size()));
        auto const begun = std::chrono::steady_clock::now();
        for (size_t at = 0; at < report.size();) {
            auto const elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
            size_t const due = std::min(report.size(), static_cast<size_t>(elapsed * 8 * 64 * 1024));
            if (due > at) {
                auto const piece = report.substr(at, due - at);
                ASSERT_TRUE(c.send(chunked ? chunk(piece) : piece)) << (chunked ? "chunked" : "with a length");
                at = due;
            }
            std::this_thread::sleep_for(20ms);
        }
        if (chunked)
            c.send("0\r\n\r\n");
        auto got = c.answer();
        EXPECT_EQ(status_of(got), 201) << (chunked ? "chunked" : "with a length") << ": " << got.substr(0, 300);
    }
}

} // namespace
} // namespace qv::standin::testing

namespace qv::standin::testing {
namespace {

// A front serving a router of its own on a free port, until it ends.
class BareFront {
public:
    explicit BareFront(Router& router)
        : m_front(router, FrontLimits {})
        , m_port(m_front.bind(0))
    {
        router.set_own_hosts({ "127.0.0.1:" + std::to_string(m_port) });
        m_thread = std::thread([this] { m_front.run(); });
    }
    ~BareFront()
    {
        m_front.stop();
        m_thread.join();
    }
    int port() const { return m_port; }

private:
    ConnectionFront m_front;
    int m_port;
    std::thread m_thread;
};

TEST(Connections, a_failure_on_a_worker_is_answered_500_and_the_front_goes_on)
{
    // Checking a session reaches the database outside any handler; here it
    // is always busy. A streamed answer's provider fails after one message.
    Router router(
        [](std::string_view) -> std::optional<AuthUser> { throw DatabaseError("database is locked"); }, 64 * 1024);
    router.add({ "GET", "/signed-in", Access::SignedIn, [](RequestContext&) { return Reply::json({}); } });
    router.add({ "POST", "/signed-in", Access::SignedIn, [](RequestContext&) { return Reply::json({}); } });
    router.add({ "GET", "/plain", Access::Public, [](RequestContext&) { return Reply::json({ { "ok", true } }); } });
    router.add({ "GET", "/stream", Access::Public, [](RequestContext& ctx) {
                    ctx.response().set_chunked_content_provider("text/event-stream", [](size_t offset, DataSink& sink) {
                        if (offset == 0)
                            return sink.write("data: one\n\n", 11);
                        throw DatabaseError("database is locked");
                    });
                    return Reply::streaming();
                } });
    BareFront front(router);
    int const port = front.port();
    std::string const host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\nOrigin: http://127.0.0.1:9527\r\n";
    std::string const plain = "GET /plain HTTP/1.1\r\n" + host + "\r\n";
    std::string const post = "POST /signed-in HTTP/1.1\r\n" + host
        + "Authorization: Bearer t\r\nContent-Type: application/json\r\nContent-Length: 2\r\n";

    // Decided whole, and from the head (the body then read past, or never
    // asked for): each is the house's error, readable by the page.
    struct Case {
        char const* what;
        std::string request;
        bool kept;
    };
    for (auto const& c : std::vector<Case> {
             { "whole", "GET /signed-in HTTP/1.1\r\n" + host + "Authorization: Bearer t\r\n\r\n", true },
             { "from the head", post + "\r\n{}", false },
             { "from the head, not asked for", post + "Expect: 100-continue\r\n\r\n", false },
         }) {
        Raw raw(port);
        ASSERT_TRUE(raw.send(c.request)) << c.what;
        auto got = raw.answer();
        EXPECT_EQ(status_of(got), 500) << c.what << ": " << got.substr(0, 300);
        EXPECT_EQ(body_of(got).value("error", ""), "Internal error") << c.what << ": " << got.substr(0, 300);
        EXPECT_NE(got.find("Access-Control-Allow-Origin: http://127.0.0.1:9527\r\n"), std::string::npos) << c.what;
        if (c.kept) {
            raw.send(plain);
            EXPECT_EQ(status_of(raw.answer()), 200) << c.what << ": the connection carries the next call";
        } else {
            EXPECT_TRUE(raw.closed_by_server()) << c.what;
            EXPECT_FALSE(raw.reset()) << c.what;
        }
    }

    // The stream ends where it failed, without its last chunk.
    Raw stream(port);
    stream.send("GET /stream HTTP/1.1\r\n" + host + "\r\n");
    EXPECT_EQ(status_of(stream.answer()), 200);
    EXPECT_TRUE(stream.closed_by_server());
    auto const sent = stream.answer(0ms);
    EXPECT_NE(sent.find("data: one"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("0\r\n\r\n"), std::string::npos) << sent;

    Raw after(port);
    after.send(plain);
    EXPECT_EQ(status_of(after.answer()), 200);
}

std::string get_request(int port, std::string const& target, std::string const& token)
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port)
        + (token.empty() ? "" : "\r\nAuthorization: Bearer " + token) + "\r\n\r\n";
}

TEST(Connections, one_client_holds_a_share_of_the_workers_and_a_vanished_clients_request_is_dropped)
{
    auto settings = TestServer::fast_settings();
    settings.max_connections = 8;
    settings.max_connections_per_client = 4;
    settings.max_streams = 2;
    TestServer server(settings);
    auto ann = server.sign_up("ann@example.test", "Ann");
    int const port = server.port();
    char const* const other = "127.0.0.2";
    std::string const held_path = "/api/v1/spaces/user/" + ann.id;
    std::string const flood_call = get_request(port, held_path + "?viewMode=all", ann.token);

    // Another address sends as many requests as there are workers, each
    // held by the test once it runs: its share runs, the rest wait.
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(server.call("POST", "/__test/requests/hold", "", Json { { "path", held_path } }).status, 200);
    auto held = [&] {
        auto holds = server.call("GET", "/__test/holds").body["holds"];
        return std::count_if(holds.begin(), holds.end(), [](Json const& h) { return h["state"] == "held"; });
    };
    std::vector<std::unique_ptr<Raw>> flood;
    for (int i = 0; i < 4; ++i) {
        flood.push_back(std::make_unique<Raw>(port, other));
        flood.back()->send(flood_call);
    }
    for (auto until = std::chrono::steady_clock::now() + 20s; held() < 4 && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(held(), 4);
    for (int i = 0; i < 4; ++i) {
        flood.push_back(std::make_unique<Raw>(port, other));
        flood.back()->send(flood_call);
    }

    // Calls from Ann's address find workers of their own.
    auto c = server.client();
    c->set_read_timeout(20, 0);
    auto r = c->Get("/auth/me", { { "Authorization", "Bearer " + ann.token } });
    ASSERT_TRUE(r) << "a call from another address waited for the flood's workers";
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(held(), 4);

    // The waiting requests' clients go away: once the held ones end, those
    // are never worked on.
    for (size_t i = 4; i < flood.size(); ++i)
        ::shutdown(flood[i]->fd(), SHUT_RDWR);
    ASSERT_EQ(server.call("POST", "/__test/holds/release", "", Json::object()).status, 200);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(status_of(flood[i]->answer()), 200) << i;
    // A later call from that address waits behind the dropped ones.
    Raw last(port, other);
    last.send(get_request(port, "/auth/me", ann.token));
    EXPECT_EQ(status_of(last.answer()), 200);
    auto log = server.call("GET", "/__test/requests").body["requests"];
    auto const worked = std::count_if(log.begin(), log.end(), [&](Json const& q) { return q["path"] == held_path; });
    EXPECT_EQ(worked, 4);
}

TEST(Connections, every_body_is_charged_so_small_bodies_cannot_outgrow_the_budget)
{
    auto settings = TestServer::fast_settings();
    settings.test_control = TestSurface::Disabled;
    // Room for three bodies of 64 KiB, their buffers' own sizes.
    settings.waiting_bodies_max_bytes = settings.client_bodies_max_bytes = 3 * 64 * 1024;
    settings.request_timeout_seconds = 2;
    TestServer server(settings);
    int const port = server.port();
    std::string const report = padded_report(64 * 1024);
    std::string const head = post_head(port, "/api/bug-reports", "", report.size());

    // Twelve reports of 64 KiB wait for their last byte: three fit at most,
    // the others are refused 503 at once; those that fit are answered 408
    // once silent for the time-out (two seconds: loopback sends 64 KiB in
    // well under a tenth of that).
    std::vector<std::unique_ptr<Raw>> waiting;
    for (int i = 0; i < 12; ++i) {
        waiting.push_back(std::make_unique<Raw>(port));
        waiting.back()->send(head + report.substr(0, report.size() - 1));
    }
    int refused = 0, cut = 0;
    for (auto& w : waiting) {
        int const status = status_of(w->answer());
        refused += status == 503;
        cut += status == 408;
    }
    EXPECT_GE(refused, 9);
    EXPECT_EQ(refused + cut, 12);
}

TEST(Connections, sign_ins_are_limited_per_account_and_per_address)
{
    auto settings = TestServer::fast_settings();
    settings.test_control = TestSurface::Disabled;
    settings.sign_in_failures_per_account = 3;
    settings.sign_in_failures_per_address = 5;
    TestServer server(settings);
    int const port = server.port();
    server.sign_up("ann@example.test", "Ann");
    server.sign_up("bea@example.test", "Bea");
    auto sign_in = [&](char const* from, std::string const& email, std::string const& password) {
        std::string const body = Json { { "email", email }, { "name", "X" }, { "password", password } }.dump();
        std::string head = post_head(port, "/auth/sign-up-or-in", "", body.size());
        Raw c(port, from);
        c.send(head.insert(head.size() - 2, "Origin: http://127.0.0.1:9527\r\n") + body);
        return c.answer();
    };
    // Three wrong passwords for Ann are answered 401; then her account is
    // answered 429 with when to try again, the right password too, before
    // any hash; other accounts still sign in.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(status_of(sign_in("127.0.0.2", "ann@example.test", "wrong-password")), 401) << i;
    for (char const* password : { "wrong-password", "password123" }) {
        auto limited = sign_in("127.0.0.3", "ann@example.test", password);
        EXPECT_EQ(status_of(limited), 429) << limited.substr(0, 400);
        std::smatch after;
        std::string const head = limited.substr(0, limited.find("\r\n\r\n"));
        ASSERT_TRUE(std::regex_search(head, after, std::regex("\r\nRetry-After: (\\d+)"))) << head;
        EXPECT_GT(std::stoi(after[1]), 0);
        EXPECT_LE(std::stoi(after[1]), settings.sign_in_failure_window_seconds);
        EXPECT_NE(body_of(limited).value("error", "").find("Too many sign-in attempts"), std::string::npos);
        // The page may read it.
        EXPECT_NE(head.find("\r\nAccess-Control-Expose-Headers: Retry-After"), std::string::npos) << head;
    }
    EXPECT_EQ(status_of(sign_in("127.0.0.2", "bea@example.test", "password123")), 200);
    // Five wrong passwords from one address, across accounts, and that
    // address is answered 429 for any account; another address is not.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(status_of(sign_in("127.0.0.4", "guess" + std::to_string(i) + "@example.test", "password123")), 200);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(status_of(sign_in("127.0.0.4", "guess" + std::to_string(i) + "@example.test", "wrong-password")), 401)
            << i;
    EXPECT_EQ(status_of(sign_in("127.0.0.4", "bea@example.test", "password123")), 429);
    EXPECT_EQ(status_of(sign_in("127.0.0.5", "bea@example.test", "password123")), 200);
}

TEST(Connections, an_encoded_nul_in_a_target_is_refused)
{
    auto settings = TestServer::fast_settings();
    settings.test_control = TestSurface::Disabled;
    TestServer server(settings);
    auto ann = server.sign_up("ann@example.test", "Ann");
    int const port = server.port();
    for (std::string const target : {
             "/api/v1/spaces/user/" + ann.id + "?viewMode=all%00",
             "/api/v1/spaces/user/" + ann.id + "%00?viewMode=all",
         }) {
        Raw c(port);
        c.send(get_request(port, target, ann.token));
        auto got = c.answer();
        EXPECT_EQ(status_of(got), 400) << target << ": " << got.substr(0, 300);
        EXPECT_EQ(body_of(got).value("error", ""), "Request target holds an encoded NUL") << target;
    }
    Raw plain(port);
    plain.send(get_request(port, "/api/v1/spaces/user/" + ann.id + "?viewMode=all", ann.token));
    EXPECT_EQ(status_of(plain.answer()), 200);
}

} // namespace
} // namespace qv::standin::testing
