#include "support.h"

#include "host/asset_server.h"
#include "qv_bench_catalogue.h"
#include "qv_host_no_shell_catalogue.h"
#include "qv_host_site_catalogue.h"

#include <cerrno>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <thread>

namespace qv {
namespace {

using test::exchange;
using test::simple_request;

ListenAddress const ipv4_loopback { AF_INET, "127.0.0.1" };
ListenAddress const ipv6_loopback { AF_INET6, "::1" };

bool ipv6_loopback_available()
{
    int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in6 address {};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

std::string catalogue_file(std::string_view key)
{
    AssetCatalogue catalogue(host_fixture::site::catalogue_description());
    auto bytes = catalogue.get(key);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

class RunningServer {
public:
    explicit RunningServer(
        CatalogueDescription description, std::vector<ListenAddress> addresses = { ipv4_loopback }, uint16_t port = 0)
        : m_catalogue(description)
        , m_server(m_catalogue, { std::move(addresses), port })
    {
        start();
    }
    RunningServer(CatalogueDescription description, platform::HttpServerLimits limits)
        : m_catalogue(description)
        , m_server(m_catalogue, with_limits(limits))
    {
        start();
    }

    uint16_t port() const { return m_server.port(); }

private:
    static AssetServerOptions with_limits(platform::HttpServerLimits limits)
    {
        AssetServerOptions options({ ipv4_loopback });
        options.limits = limits;
        return options;
    }
    void start()
    {
        auto bound = m_server.bind();
        EXPECT_TRUE(bound.ok()) << (bound.ok() ? "" : bound.error());
        m_server.start();
    }

    AssetCatalogue m_catalogue;
    AssetServer m_server;
};

class AssetServerTest : public ::testing::Test {
protected:
    RunningServer m_site { host_fixture::site::catalogue_description() };
};

struct ServedCase {
    char const* method;
    char const* target;
    char const* body;
    char const* content_type;
    char const* served_key;
};

TEST_F(AssetServerTest, AnswersEveryMethodAndPathFromTheCatalogueWithItsTypeAndNoCache)
{
    ServedCase const cases[] = {
        { "GET", "/", "", "text/html", "/index.html" },
        { "GET", "/index.html", "", "text/html", "/index.html" },
        { "GET", "/assets/app.js", "", "text/javascript", "/assets/app.js" },
        { "GET", "/assets/logo.png", "", "image/png", "/assets/logo.png" },
        { "GET", "/about", "", "text/html", "/about.html" },
        { "GET", "/assets/empty.txt", "", "text/plain", "/assets/empty.txt" },
        { "GET", "/docs", "", "text/html", "/docs/index.html" },
        { "GET", "/spaces/abc", "", "text/html", "/index.html" },
        { "GET", "/open-space/1/2?view=map", "", "text/html", "/index.html" },
        { "GET", "/index.html?x=1", "", "text/html", "/index.html" },
        { "GET", "/assets/app.js#top", "", "text/javascript", "/assets/app.js" },
        { "GET", "http://localhost:9527/assets/app.js?v=2", "", "text/javascript", "/assets/app.js" },
        { "GET", "/%61bout", "", "text/html", "/about.html" },
        { "GET", "/<not-a-uri>", "", "text/html", "/index.html" },
        { "GET", "/%zz", "", "text/html", "/index.html" },
        { "GET", "/%0D%0ASet-Cookie:%20x=1", "", "text/html", "/index.html" },
        { "GET", "/assets/app.js%0A", "", "text/html", "/index.html" },
        { "POST", "/api/bug-reports", "{\"description\":\"broken\"}", "text/html", "/index.html" },
        { "PUT", "/assets/app.js", "replaced?", "text/javascript", "/assets/app.js" },
        { "PATCH", "/spaces", "x", "text/html", "/index.html" },
        { "DELETE", "/index.html", "", "text/html", "/index.html" },
        { "OPTIONS", "/", "", "text/html", "/index.html" },
        { "TRACE", "/", "", "text/html", "/index.html" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.target);
        auto response = exchange(m_site.port(), simple_request(c.method, c.target, "", c.body));
        ASSERT_TRUE(response.answered);
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.headers["Content-Type"], c.content_type);
        EXPECT_EQ(response.headers["Cache-Control"], "no-cache");
        EXPECT_EQ(response.headers.count("Content-Security-Policy"), 0u);
        EXPECT_EQ(response.headers.count("Content-Encoding"), 0u);
        EXPECT_EQ(response.body, catalogue_file(c.served_key));
    }
}

TEST_F(AssetServerTest, AnswersHeadWithTheHeadersOfGetAndNoBody)
{
    auto get = exchange(m_site.port(), simple_request("GET", "/assets/app.js"));
    auto head = exchange(m_site.port(), simple_request("HEAD", "/assets/app.js"));
    ASSERT_TRUE(head.answered);
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.headers["Content-Type"], "text/javascript");
    EXPECT_EQ(head.headers["Cache-Control"], "no-cache");
    EXPECT_EQ(head.headers["Content-Length"], std::to_string(get.body.size()));
    EXPECT_EQ(head.body, "");
}

TEST_F(AssetServerTest, AnswersAnEmptyFileWithAnEmptyBodyOnAKeptAliveConnection)
{
    int fd = test::connect_loopback(m_site.port());
    ASSERT_GE(fd, 0);
    test::send_all(fd, "GET /assets/empty.txt HTTP/1.1\r\nHost: localhost\r\n\r\n");
    char buffer[4096];
    auto got = ::recv(fd, buffer, sizeof buffer, 0);
    ASSERT_GT(got, 0);
    auto first = test::parse_response(std::string(buffer, static_cast<size_t>(got)));
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.headers["Content-Length"], "0");
    EXPECT_EQ(first.body, "");

    // The same connection goes on to the next request.
    test::send_all(fd, "GET / HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
    auto second = test::parse_response(test::receive_all(fd));
    ::close(fd);
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(second.body, catalogue_file("/index.html"));
}

TEST_F(AssetServerTest, SendsFilesUncompressedAndWholeWhateverTheClientAsksFor)
{
    char const* const asks[] = {
        "Accept-Encoding: br\r\n",
        "Accept-Encoding: gzip, deflate, br\r\n",
        "Range: bytes=0-3\r\n",
        "Range: bytes=0-1,4-5\r\n",
        "If-None-Match: \"x\"\r\nIf-Modified-Since: Tue, 15 Dec 2026 00:00:00 GMT\r\n",
        "Range: bytes=abc\r\n",
        "Range: bytes=9999999-\r\n",
        "Range: lines=1-2\r\n",
    };
    for (auto const* ask : asks) {
        SCOPED_TRACE(ask);
        auto response = exchange(m_site.port(), simple_request("GET", "/", ask));
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.headers.count("Content-Encoding"), 0u);
        EXPECT_EQ(response.headers.count("Content-Range"), 0u);
        EXPECT_EQ(response.headers.count("Accept-Ranges"), 0u);
        EXPECT_EQ(response.body, catalogue_file("/index.html"));
    }
}

TEST_F(AssetServerTest, AnswersPostedBodiesOfAnyKindWithThePageShellAndNoOtherHeaders)
{
    std::string const multipart = "--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.txt\"\r\n"
                                  "Content-Type: text/plain\r\n\r\nhello\r\n--b--\r\n";
    std::string const requests[] = {
        simple_request("POST", "/api/bug-reports", "Content-Type: multipart/form-data; boundary=b\r\n", multipart),
        simple_request("POST", "/api/bug-reports", "Content-Type: multipart/form-data\r\n", "not multipart"),
        simple_request("POST", "/x", "Content-Type: application/x-www-form-urlencoded\r\n", "a=%zz&&=="),
        "POST /x HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n\r\n"
        "5;ext=1\r\nhello\r\n0\r\nTrailer: x\r\n\r\n",
    };
    for (auto const& request : requests) {
        SCOPED_TRACE(request.substr(0, 60));
        auto response = exchange(m_site.port(), request);
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.body, catalogue_file("/index.html"));
        std::set<std::string> names;
        for (auto const& header : response.headers)
            names.insert(header.first);
        EXPECT_EQ(
            names, (std::set<std::string> { "Cache-Control", "Connection", "Content-Length", "Content-Type", "Date" }));
    }
}

TEST_F(AssetServerTest, AnswersEveryRequestOfAPipelinedOrHalfClosedConnection)
{
    // The client shuts its sending half after its requests; each is
    // answered, in order, before the server closes.
    for (int round = 0; round < 20; ++round) {
        int fd = test::connect_loopback(m_site.port());
        ASSERT_GE(fd, 0);
        test::send_all(fd,
            "GET /about HTTP/1.1\r\nHost: localhost\r\n\r\n"
            "POST / HTTP/1.1\r\nHost: localhost\r\nContent-Length: 3\r\n\r\nabc"
            "GET /assets/app.js HTTP/1.1\r\nHost: localhost\r\n\r\n");
        ::shutdown(fd, SHUT_WR);
        auto received = test::receive_all(fd);
        ::close(fd);
        auto const about = catalogue_file("/about.html");
        auto const shell = catalogue_file("/index.html");
        auto const script = catalogue_file("/assets/app.js");
        auto first = received.find(about);
        auto second = received.find(shell, first);
        auto third = received.find(script, second);
        ASSERT_NE(first, std::string::npos) << round;
        ASSERT_NE(second, std::string::npos) << round;
        ASSERT_NE(third, std::string::npos) << round;
    }
}

TEST_F(AssetServerTest, RefusesARequestWhoseBodyCouldEndInTwoPlacesAndClosesItsConnection)
{
    // Each sent with a second request behind it on the same connection: a
    // request whose body's end two readers could take for different places
    // is answered 400 and its connection closed, so that nothing after it
    // is taken for a request; the others are answered and the next one too.
    struct Case {
        char const* name;
        char const* head;
        char const* body;
        bool refused;
    } const cases[] = {
        { "Content-Length beside chunked", "Content-Length: 4\r\nTransfer-Encoding: chunked\r\n", "0\r\n\r\n", true },
        { "chunked beside Content-Length", "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n", "0\r\n\r\n", true },
        { "two Content-Lengths that differ", "Content-Length: 2\r\nContent-Length: 3\r\n", "abc", true },
        { "two Content-Lengths that agree", "Content-Length: 3\r\nContent-Length: 3\r\n", "abc", false },
        { "one Content-Length", "Content-Length: 3\r\n", "abc", false },
        { "chunked alone", "Transfer-Encoding: chunked\r\n", "3\r\nabc\r\n0\r\n\r\n", false },
    };
    auto const shell = catalogue_file("/index.html");
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        int fd = test::connect_loopback(m_site.port());
        ASSERT_GE(fd, 0);
        test::send_all(fd,
            std::string("POST /api/bug-reports HTTP/1.1\r\nHost: localhost\r\n") + c.head + "\r\n" + c.body
                + "GET /about HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
        auto const received = test::receive_all(fd);
        ::close(fd);
        auto const first = test::parse_response(received);
        if (c.refused) {
            EXPECT_EQ(first.status, 400);
            EXPECT_EQ(received.find("HTTP/1.1", 1), std::string::npos) << "the connection went on: " << received;
        } else {
            EXPECT_EQ(first.status, 200);
            EXPECT_NE(received.find("HTTP/1.1 200", 1), std::string::npos) << "the next request was not answered";
        }
    }
}

TEST(AssetServerWithoutShell, AnswersAnEmpty500WhenNotEvenThePageShellCanBeServed)
{
    RunningServer server(host_fixture::no_shell::catalogue_description());
    auto missing = exchange(server.port(), simple_request("GET", "/spaces/abc"));
    EXPECT_EQ(missing.status, 500);
    EXPECT_EQ(missing.body, "");

    auto present = exchange(server.port(), simple_request("GET", "/style.css"));
    EXPECT_EQ(present.status, 200);
    EXPECT_EQ(present.headers["Content-Type"], "text/css");
}

TEST_F(AssetServerTest, SurvivesMalformedRequestsAndAnswersTheNextOne)
{
    std::string const long_line(70000, 'a');
    std::string const malformed[] = {
        "GARBAGE\r\n\r\n",
        "GET\r\n\r\n",
        "GET / HTTP/9.9\r\n\r\n",
        "GET / HTTP/1.1\r\nno colon here\r\n\r\n",
        "GET /" + long_line + " HTTP/1.1\r\n\r\n",
        "GET / HTTP/1.1\r\nX: " + long_line + "\r\n\r\n",
        std::string("GET /\0x HTTP/1.1\r\n\r\n", 20),
        "POST / HTTP/1.1\r\nContent-Length: -5\r\n\r\n",
        "POST / HTTP/1.1\r\nContent-Length: 100\r\n\r\nshort",
        "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
        "FOO / HTTP/1.1\r\n\r\n",
        "\r\n\r\n\r\n",
        "GET / HTTP/1.1\r\nHost: localhost\r\n",
    };
    for (auto const& request : malformed) {
        SCOPED_TRACE(request.substr(0, 40));
        int fd = test::connect_loopback(m_site.port());
        ASSERT_GE(fd, 0);
        test::send_all(fd, request);
        ::shutdown(fd, SHUT_WR);
        auto answer = test::parse_response(test::receive_all(fd));
        ::close(fd);
        if (answer.answered) {
            EXPECT_TRUE(answer.status == 200 || (answer.status >= 400 && answer.status < 600)) << answer.status;
        }

        auto next = exchange(m_site.port(), simple_request("GET", "/"));
        EXPECT_EQ(next.status, 200);
    }
}

TEST(AssetServerLargeAnswer, KeepsServingAfterAClientLeavesHalfWayThroughAnAnswer)
{
    RunningServer server(bench::catalogue_description());
    for (int round = 0; round < 3; ++round) {
        int fd = test::connect_loopback(server.port());
        ASSERT_GE(fd, 0);
        int small = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        test::send_all(fd, simple_request("GET", "/assets/synthetic.js"));
        char buffer[1024];
        ASSERT_GT(::recv(fd, buffer, sizeof buffer, 0), 0);
        // Closing with unread data makes the kernel reset the connection
        // while the server is still writing.
        ::close(fd);
    }
    auto next = exchange(server.port(), simple_request("GET", "/assets/synthetic.js"));
    EXPECT_EQ(next.status, 200);
    EXPECT_GT(next.body.size(), 4u * 1000 * 1000);
}

// Reads `count` answers from a kept-alive connection and answers their
// bodies, chunked ones put together; stops early when the stream ends.
std::vector<std::string> read_answers(int fd, size_t count)
{
    std::string stream;
    size_t at = 0;
    auto need = [&](size_t bytes) {
        char buffer[65536];
        while (stream.size() < at + bytes) {
            auto n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return false;
            stream.append(buffer, static_cast<size_t>(n));
        }
        return true;
    };
    auto line = [&](std::string& out) {
        for (;;) {
            auto end = stream.find("\r\n", at);
            if (end != std::string::npos) {
                out = stream.substr(at, end - at);
                at = end + 2;
                return true;
            }
            if (!need(stream.size() - at + 1))
                return false;
        }
    };
    std::vector<std::string> bodies;
    while (bodies.size() < count) {
        std::string text;
        bool chunked = false;
        size_t length = 0;
        if (!line(text) || !text.starts_with("HTTP/1.1 200"))
            break;
        while (line(text) && !text.empty()) {
            if (text == "Transfer-Encoding: chunked")
                chunked = true;
            if (text.starts_with("Content-Length: "))
                length = std::stoul(text.substr(16));
        }
        std::string body;
        if (!chunked) {
            if (!need(length))
                break;
            body = stream.substr(at, length);
            at += length;
        } else {
            for (;;) {
                if (!line(text))
                    return bodies;
                auto size = std::stoul(text, nullptr, 16);
                if (!need(size + 2))
                    return bodies;
                body += stream.substr(at, size);
                at += size + 2;
                if (size == 0)
                    break;
            }
        }
        bodies.push_back(std::move(body));
    }
    return bodies;
}

// Limits whose times lie far beyond any test.
platform::HttpServerLimits patient_limits()
{
    platform::HttpServerLimits limits;
    limits.first_request = std::chrono::minutes(5);
    limits.idle_between_requests = std::chrono::minutes(5);
    limits.request_arrival = std::chrono::minutes(5);
    limits.stalled_exchange = std::chrono::minutes(5);
    return limits;
}

// An exchange whose only limit is a safety net far beyond any busy machine:
// what a test judges is what came, not how soon.
test::RawResponse patient_exchange(uint16_t port, std::string_view request, time_t safety_seconds = 240)
{
    int fd = test::connect_loopback(port);
    if (fd < 0)
        return {};
    timeval safety_net { safety_seconds, 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &safety_net, sizeof safety_net);
    test::send_all(fd, request);
    auto text = test::receive_all(fd);
    ::close(fd);
    return test::parse_response(text);
}

TEST(AssetServerSlowReaders, ClientsThatDoNotReadTheirAnswersHoldUpNobodyElse)
{
    RunningServer server(bench::catalogue_description());
    std::string const script_request = "GET /assets/synthetic.js HTTP/1.1\r\nHost: localhost\r\n\r\n";
    std::vector<int> stalled;
    for (int i = 0; i < 20; ++i) {
        int fd = test::connect_loopback(server.port());
        ASSERT_GE(fd, 0);
        int small = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        test::send_all(fd, script_request + script_request);
        stalled.push_back(fd);
    }
    // One more that does not read for now, with the usual buffers.
    int late = test::connect_loopback(server.port());
    ASSERT_GE(late, 0);
    test::send_all(late, script_request + script_request);

    // A page load beside them: the page shell, then the script itself.
    auto const started = std::chrono::steady_clock::now();
    auto page = std::async(std::launch::async, [&] {
        auto shell = patient_exchange(server.port(), simple_request("GET", "/"));
        auto script = patient_exchange(server.port(), simple_request("GET", "/assets/synthetic.js"));
        return std::pair(shell.status, script.body.size());
    });
    // That the page was answered while the stalled clients held their
    // connections is checked below; the wait is only a safety net (a quiet
    // machine answers in well under a second, the figure is recorded).
    ASSERT_EQ(page.wait_for(std::chrono::minutes(5)), std::future_status::ready);
    auto [shell_status, script_size] = page.get();
    EXPECT_EQ(shell_status, 200);
    EXPECT_GT(script_size, 4u * 1000 * 1000);
    RecordProperty("page_load_ms",
        static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count()));
    // ...and it was answered while every stalled client still held its
    // connection with unread answer bytes waiting, not after they were dropped.
    for (int fd : stalled) {
        char byte = 0;
        EXPECT_EQ(::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT), 1);
    }

    // One that starts reading late still gets both answers whole and in turn.
    AssetCatalogue catalogue(bench::catalogue_description());
    auto expected = catalogue.get("/assets/synthetic.js");
    ASSERT_TRUE(expected);
    auto bodies = read_answers(late, 2);
    ::close(late);
    ASSERT_EQ(bodies.size(), 2u);
    for (auto const& body : bodies)
        EXPECT_TRUE(body == std::string(expected->begin(), expected->end()));
    for (int fd : stalled)
        ::close(fd);
}

TEST(AssetServerSlowReaders, APageLoadLosesNothingToClientsThatAskAgainAndAgainAndNeverRead)
{
    AssetCatalogue catalogue(bench::catalogue_description());
    AssetServerOptions options({ ipv4_loopback });
    // Far beyond the test, so that no stalled answer ends by its time.
    options.limits = patient_limits();
    AssetServer server(catalogue, std::move(options));
    ASSERT_TRUE(server.bind().ok());
    server.start();

    // Clients that each ask for the large script many times over and read
    // none of it.
    std::string const script_request = "GET /assets/synthetic.js HTTP/1.1\r\nHost: localhost\r\n\r\n";
    std::string pipelined;
    for (int i = 0; i < 30; ++i)
        pipelined += script_request;
    std::vector<int> stalled;
    for (int i = 0; i < 16; ++i) {
        int fd = test::connect_loopback(server.port());
        ASSERT_GE(fd, 0);
        int small = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        test::send_all(fd, pipelined);
        stalled.push_back(fd);
    }
    // Each has its answer under way before the page comes.
    for (int fd : stalled) {
        char byte = 0;
        ASSERT_EQ(::recv(fd, &byte, 1, MSG_PEEK), 1);
    }

    // A page load over six connections opened at once, each asking for its
    // files one after the other.
    std::vector<int> page;
    for (int i = 0; i < 6; ++i) {
        int fd = test::connect_loopback(server.port());
        ASSERT_GE(fd, 0);
        timeval safety_net { 60, 0 };
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &safety_net, sizeof safety_net);
        page.push_back(fd);
    }
    std::vector<std::future<size_t>> loads;
    for (int fd : page)
        loads.push_back(std::async(std::launch::async, [fd] {
            size_t answered = 0;
            for (auto const* target : { "/", "/spaces", "/assets/synthetic.js", "/settings", "/" }) {
                test::send_all(fd, std::string("GET ") + target + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
                if (read_answers(fd, 1).size() != 1)
                    break;
                ++answered;
            }
            return answered;
        }));
    size_t answered = 0;
    for (auto& load : loads)
        answered += load.get();
    EXPECT_EQ(answered, 30u) << "the page load lost fetches to clients that never read";
    for (int fd : page)
        ::close(fd);
    for (int fd : stalled)
        ::close(fd);
}

// A client that asks for the large script with tiny buffers and never reads
// it; answers once its answer is under way.
int stalled_client(uint16_t port)
{
    int fd = test::connect_loopback(port);
    if (fd < 0)
        return fd;
    int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    timeval safety_net { 240, 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &safety_net, sizeof safety_net);
    test::send_all(fd, "GET /assets/synthetic.js HTTP/1.1\r\nHost: localhost\r\n\r\n");
    char byte = 0;
    if (::recv(fd, &byte, 1, MSG_PEEK) != 1) {
        ::close(fd);
        return -1;
    }
    return fd;
}

TEST(AssetServerSlowReaders, AReaderThatStopsForAWhileIsNeverCutForNewcomers)
{
    AssetCatalogue catalogue(bench::catalogue_description());
    AssetServerOptions options({ ipv4_loopback });
    // Far beyond the test: only room for newcomers could end an answer here.
    options.limits = patient_limits();
    AssetServer server(catalogue, std::move(options));
    ASSERT_TRUE(server.bind().ok());
    server.start();
    auto expected = catalogue.get("/assets/synthetic.js");
    ASSERT_TRUE(expected);

    std::vector<int> stalled;
    for (int i = 0; i < 15; ++i) {
        stalled.push_back(stalled_client(server.port()));
        ASSERT_GE(stalled.back(), 0);
    }
    // A page that reads the first megabyte of the script, then is not
    // scheduled for a while, as on a busy machine.
    int page = test::connect_loopback(server.port());
    ASSERT_GE(page, 0);
    int buffers = 16 * 1024;
    ::setsockopt(page, SOL_SOCKET, SO_RCVBUF, &buffers, sizeof buffers);
    timeval safety_net { 240, 0 };
    ::setsockopt(page, SOL_SOCKET, SO_RCVTIMEO, &safety_net, sizeof safety_net);
    // HTTP/1.0: the body runs to the connection's end, so a cut answer is
    // simply a short one.
    test::send_all(page, "GET /assets/synthetic.js HTTP/1.0\r\nHost: localhost\r\n\r\n");
    std::string received;
    char buffer[16 * 1024];
    while (received.size() < 1024 * 1024) {
        auto n = ::recv(page, buffer, sizeof buffer, 0);
        ASSERT_GT(n, 0);
        received.append(buffer, static_cast<size_t>(n));
    }

    // Meanwhile clients that ask and never read come, each until it has its
    // answer under way.
    for (int i = 0; i < 40; ++i) {
        stalled.push_back(stalled_client(server.port()));
        ASSERT_GE(stalled.back(), 0) << "newcomer " << i << " got no answer";
    }

    // The page reads on and gets the whole script.
    for (;;) {
        auto n = ::recv(page, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        received.append(buffer, static_cast<size_t>(n));
    }
    ::close(page);
    for (int fd : stalled)
        ::close(fd);
    auto head_end = received.find("\r\n\r\n");
    ASSERT_NE(head_end, std::string::npos);
    auto body = received.substr(head_end + 4);
    EXPECT_EQ(body.size(), expected->size()) << "the answer being read was cut for a newcomer";
    EXPECT_TRUE(body == std::string(expected->begin(), expected->end()));
}

// Reads one answer to the end of the connection as a page does, a piece
// every few milliseconds, and answers its body.
std::string read_at_a_steady_pace(int fd, size_t piece, std::chrono::milliseconds pause)
{
    std::string received;
    std::vector<char> buffer(piece);
    for (;;) {
        auto n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0)
            break;
        received.append(buffer.data(), static_cast<size_t>(n));
        std::this_thread::sleep_for(pause);
    }
    auto head_end = received.find("\r\n\r\n");
    return head_end == std::string::npos ? std::string() : received.substr(head_end + 4);
}

TEST(AssetServerSlowReaders, ConnectionsThatOnlyOpenNeverCutAnAnswerThatIsBeingRead)
{
    AssetCatalogue catalogue(bench::catalogue_description());
    AssetServerOptions options({ ipv4_loopback });
    options.limits = patient_limits();
    AssetServer server(catalogue, std::move(options));
    ASSERT_TRUE(server.bind().ok());
    server.start();
    auto expected = catalogue.get("/assets/synthetic.js");
    ASSERT_TRUE(expected);

    int page = test::connect_loopback(server.port());
    ASSERT_GE(page, 0);
    int small = 16 * 1024;
    ::setsockopt(page, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    // HTTP/1.0: the body runs to the connection's end, so a cut answer is
    // simply a short one.
    test::send_all(page, "GET /assets/synthetic.js HTTP/1.0\r\nHost: localhost\r\n\r\n");
    char first = 0;
    ASSERT_EQ(::recv(page, &first, 1, MSG_PEEK), 1);

    // Beside it, clients that open connections, one every two
    // milliseconds, and never send a thing, until the page has its answer.
    std::atomic<bool> done { false };
    std::vector<int> openers;
    std::thread flood([&] {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(server.port());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        while (!done && openers.size() < 1000) {
            int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0)
                break;
            ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
            openers.push_back(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    // The page's other connection asks for one file after another, so that
    // the answering thread has other requests waiting and hands the script's
    // answer back whenever its client's buffer is full.
    std::thread other([&] {
        int fd = test::connect_loopback(server.port());
        while (fd >= 0 && !done) {
            test::send_all(fd, "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n");
            if (read_answers(fd, 1).size() != 1)
                break;
        }
        if (fd >= 0)
            ::close(fd);
    });
    auto body = read_at_a_steady_pace(page, 16 * 1024, std::chrono::milliseconds(2));
    done = true;
    flood.join();
    other.join();
    ::close(page);
    for (int fd : openers)
        ::close(fd);
    EXPECT_GT(openers.size(), 16u);
    EXPECT_EQ(body.size(), expected->size());
    EXPECT_TRUE(body == std::string(expected->begin(), expected->end()));
}

// Options whose timeouts lie far beyond any test, so that only the server's
// room for connections decides who gets in.
AssetServerOptions patient_options()
{
    AssetServerOptions options({ ipv4_loopback });
    options.limits = patient_limits();
    return options;
}

// A connection that has sent nothing; a blocking connect returns once the
// system's listen queue holds it.
int connection_with_receive_buffer(uint16_t port, int receive_buffer)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (receive_buffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    timeval safety_net { 120, 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &safety_net, sizeof safety_net);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void close_all(std::vector<int> const& fds)
{
    for (int fd : fds)
        if (fd >= 0)
            ::close(fd);
}

TEST(AssetServerCrowds, APagesConnectionsKeepTheirPlacesUntilTheirRequestsComeBesideSilentClients)
{
    AssetCatalogue catalogue(host_fixture::site::catalogue_description());
    AssetServer server(catalogue, patient_options());
    ASSERT_TRUE(server.bind().ok());
    server.start();

    // A web view opens its connections a moment before it has requests for
    // them; beside them, clients that open connections and never send.
    std::vector<int> silent;
    for (int i = 0; i < 600; ++i)
        silent.push_back(connection_with_receive_buffer(server.port(), 0));
    std::vector<int> page;
    for (int i = 0; i < 12; ++i)
        page.push_back(connection_with_receive_buffer(server.port(), 0));
    for (int i = 0; i < 100; ++i)
        silent.push_back(connection_with_receive_buffer(server.port(), 0));
    ASSERT_EQ(std::count(silent.begin(), silent.end(), -1), 0);
    ASSERT_EQ(std::count(page.begin(), page.end(), -1), 0);
    // Connections are taken from the listen queue in turn: once one opened
    // after them all is answered, the server has taken every one of them.
    ASSERT_EQ(exchange(server.port(), simple_request("GET", "/")).status, 200);

    auto const about = catalogue_file("/about.html");
    size_t answered = 0;
    for (int fd : page) {
        test::send_all(fd, simple_request("GET", "/about"));
        auto response = test::parse_response(test::receive_all(fd));
        if (response.status == 200 && response.body == about)
            ++answered;
    }
    EXPECT_EQ(answered, page.size()) << "the page's connections were closed before their requests came";
    close_all(page);
    close_all(silent);
}

// Whether the connection's peer has closed it: what it has not read yet is
// read past, and a connection still open answers at once that nothing more
// has come.
bool closed_by_server(int fd)
{
    char buffer[65536];
    for (;;) {
        auto const got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0)
            continue;
        return got == 0 || errno == ECONNRESET;
    }
}

TEST(AssetServerCrowds, ConnectionsWaitingForARequestAreClosedOldestFirstToMakeRoomForOnesThatAsk)
{
    AssetCatalogue catalogue(bench::catalogue_description());
    auto const shell_bytes = catalogue.get("/index.html");
    ASSERT_TRUE(shell_bytes);
    std::string const shell(shell_bytes->begin(), shell_bytes->end());
    struct Case {
        char const* name;
        // What each of the crowd sends; its answers are read whole.
        char const* sent;
    } const cases[] = {
        { "connections that send nothing", "" },
        { "connections kept alive after an answer", "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Every time limit far beyond the test: only room made for newcomers
        // can close a connection here. One thread, so that connections are
        // taken from the system's queue strictly in turn.
        auto options = patient_options();
        options.limits.max_connections = 32;
        options.limits.threads = 1;
        AssetServer server(catalogue, std::move(options));
        ASSERT_TRUE(server.bind().ok());
        server.start();

        // Oldest of all, an answer under way that its client does not read:
        // never closed for room, however long it has stood.
        int const stalled = stalled_client(server.port());
        ASSERT_GE(stalled, 0);
        // Then as many connections as the server holds.
        std::vector<int> crowd;
        for (int i = 0; i < 32; ++i) {
            int fd = connection_with_receive_buffer(server.port(), 0);
            ASSERT_GE(fd, 0);
            if (*c.sent) {
                test::send_all(fd, c.sent);
                ASSERT_EQ(read_answers(fd, 1).size(), 1u);
            }
            crowd.push_back(fd);
        }

        // A newcomer that asks at once is answered. Without room made it
        // waits in the system's queue until the crowd's limits run out, long
        // after this safety net.
        auto const newcomer = patient_exchange(server.port(), simple_request("GET", "/"), 60);
        EXPECT_EQ(newcomer.status, 200);
        EXPECT_TRUE(newcomer.body == shell);

        // The room came from the crowd, oldest first, and not from the
        // answer under way.
        char byte = 0;
        EXPECT_EQ(::recv(stalled, &byte, 1, MSG_PEEK | MSG_DONTWAIT), 1) << "the answer under way was cut";
        size_t closed = 0;
        while (closed < crowd.size() && closed_by_server(crowd[closed]))
            ++closed;
        EXPECT_GT(closed, 0u) << "no room was made";
        EXPECT_LT(closed, crowd.size()) << "more room was made than asked for";
        for (size_t i = closed; i < crowd.size(); ++i)
            EXPECT_FALSE(closed_by_server(crowd[i])) << "closed out of turn: " << i << " of " << crowd.size();
        close_all(crowd);
        ::close(stalled);
    }
}

TEST(AssetServerCrowds, ClientsWhoseWindowsGrowWithoutReadingDoNotKeepAPageOut)
{
    AssetCatalogue catalogue(bench::catalogue_description());
    AssetServer server(catalogue, patient_options());
    ASSERT_TRUE(server.bind().ok());
    server.start();
    auto expected = catalogue.get("/assets/synthetic.js");
    ASSERT_TRUE(expected);

    // Clients with large receive buffers, whose windows open wider as the
    // answer fills them although they never read a byte.
    std::string const script_request = "GET /assets/synthetic.js HTTP/1.1\r\nHost: localhost\r\n\r\n";
    std::vector<int> crowd;
    for (int i = 0; i < 300; ++i) {
        int fd = connection_with_receive_buffer(server.port(), 256 * 1024);
        ASSERT_GE(fd, 0);
        test::send_all(fd, script_request);
        crowd.push_back(fd);
    }
    // Each has its answer under way before the page comes.
    std::vector<pollfd> waiting;
    for (int fd : crowd)
        waiting.push_back({ fd, POLLIN, 0 });
    size_t under_way = 0;
    auto const safety_net = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (under_way < crowd.size() && std::chrono::steady_clock::now() < safety_net) {
        ::poll(waiting.data(), waiting.size(), 1000);
        for (auto& entry : waiting) {
            if (entry.fd >= 0 && entry.revents) {
                entry.fd = -1;
                ++under_way;
            }
        }
    }
    EXPECT_EQ(under_way, crowd.size()) << "clients were kept waiting for room by those before them";

    // A page load over six connections: the shell, then the script.
    std::vector<std::future<size_t>> loads;
    for (int c = 0; c < 6; ++c)
        loads.push_back(std::async(std::launch::async, [&] {
            int fd = connection_with_receive_buffer(server.port(), 0);
            size_t whole = 0;
            for (auto const* target : { "/", "/assets/synthetic.js" }) {
                test::send_all(fd, std::string("GET ") + target + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
                auto bodies = read_answers(fd, 1);
                if (bodies.size() != 1)
                    break;
                if (target[1] == '\0' || bodies[0] == std::string(expected->begin(), expected->end()))
                    ++whole;
            }
            if (fd >= 0)
                ::close(fd);
            return whole;
        }));
    size_t whole = 0;
    for (auto& load : loads)
        whole += load.get();
    EXPECT_EQ(whole, 12u) << "the page lost files to clients that never read";
    close_all(crowd);
}

TEST(AssetServerCrowds, ManyReadersAtOnceAreEachAnsweredWholeHoweverLongTheyWaitForTheirTurn)
{
    AssetCatalogue catalogue(bench::catalogue_description());
    // The server's own limits: a connection may stand still for 10 s,
    // longer than all 400 answers take together on a busy machine (5.5 s at
    // load 65 on 8 cores), while a reader waits to be read again for a
    // round of the loop below. Time spent waiting for the answering thread
    // does not count at all.
    AssetServerOptions options({ ipv4_loopback });
    AssetServer server(catalogue, std::move(options));
    ASSERT_TRUE(server.bind().ok());
    server.start();
    auto expected = catalogue.get("/assets/synthetic.js");
    ASSERT_TRUE(expected);

    // Each asks at once on a connection of its own and is read, as far as
    // it has come, by one loop; HTTP/1.0, so that a body runs to the end of
    // its connection and a cut one is simply short.
    struct Reader {
        int fd;
        std::string head;
        size_t body { 0 };
    };
    std::vector<Reader> readers;
    for (int i = 0; i < 400; ++i) {
        int fd = connection_with_receive_buffer(server.port(), 0);
        ASSERT_GE(fd, 0);
        test::send_all(fd, "GET /assets/synthetic.js HTTP/1.0\r\nHost: localhost\r\n\r\n");
        readers.push_back({ fd, {} });
    }
    std::vector<char> buffer(256 * 1024);
    std::vector<pollfd> handles;
    size_t open = readers.size();
    auto const safety_net = std::chrono::steady_clock::now() + std::chrono::minutes(4);
    while (open > 0 && std::chrono::steady_clock::now() < safety_net) {
        handles.clear();
        for (auto const& reader : readers)
            handles.push_back({ reader.fd, POLLIN, 0 });
        ::poll(handles.data(), handles.size(), 1000);
        for (size_t i = 0; i < readers.size(); ++i) {
            auto& reader = readers[i];
            if (reader.fd < 0 || !handles[i].revents)
                continue;
            auto got = ::recv(reader.fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                continue;
            if (got > 0) {
                size_t taken = static_cast<size_t>(got);
                if (reader.head.find("\r\n\r\n") == std::string::npos) {
                    reader.head.append(buffer.data(), taken);
                    auto end = reader.head.find("\r\n\r\n");
                    if (end != std::string::npos) {
                        reader.body = reader.head.size() - end - 4;
                        reader.head.resize(end + 4);
                    }
                } else {
                    reader.body += taken;
                }
                continue;
            }
            ::close(reader.fd);
            reader.fd = -1;
            --open;
        }
    }
    size_t whole = 0;
    for (auto& reader : readers) {
        if (reader.fd >= 0)
            ::close(reader.fd);
        if (reader.head.starts_with("HTTP/1.") && reader.head.substr(8, 5) == " 200 "
            && reader.body == expected->size())
            ++whole;
    }
    EXPECT_EQ(whole, readers.size()) << "answers being read were cut";
}

TEST_F(AssetServerTest, IdleKeepAliveConnectionsDoNotHoldUpOtherClients)
{
    // More idle connections than a web view keeps open per host.
    std::vector<int> idle;
    for (int i = 0; i < 8; ++i) {
        int fd = test::connect_loopback(m_site.port());
        ASSERT_GE(fd, 0);
        test::send_all(fd, "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n");
        char buffer[4096];
        ASSERT_GT(::recv(fd, buffer, sizeof buffer, 0), 0);
        idle.push_back(fd);
    }

    // A new client is answered while the idle connections still hold
    // their places, not once their keep-alive time has run out.
    EXPECT_EQ(patient_exchange(m_site.port(), simple_request("GET", "/about")).status, 200);
    for (int fd : idle)
        EXPECT_FALSE(closed_by_server(fd)) << "answered only once the idle connections were closed";
    for (int fd : idle)
        ::close(fd);
}

TEST(AssetServerTrickles, ClientsTricklingTheirRequestsDoNotDelayAnyoneElse)
{
    // The tricklers' limits lie far beyond the test: the page is answered
    // while they all still hold their connections.
    RunningServer site(host_fixture::site::catalogue_description(), patient_limits());
    std::vector<int> tricklers;
    for (int i = 0; i < 40; ++i) {
        int fd = test::connect_loopback(site.port());
        ASSERT_GE(fd, 0);
        test::send_all(fd, "GET / HTTP/1.1\r\nHost: localhost\r\n");
        tricklers.push_back(fd);
    }
    auto const started = std::chrono::steady_clock::now();
    auto page
        = std::async(std::launch::async, [&] { return patient_exchange(site.port(), simple_request("GET", "/")); });
    // One more header line from each, as a slow client would.
    for (int fd : tricklers)
        test::send_all(fd, "X-Slow: 1\r\n");
    EXPECT_EQ(page.get().status, 200);
    RecordProperty("page_load_ms",
        static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count()));
    for (int fd : tricklers)
        EXPECT_FALSE(closed_by_server(fd)) << "answered only once the tricklers were closed";
    for (int fd : tricklers)
        ::close(fd);
}

TEST(AssetServerTimeouts, AConnectionOnWhichNothingMovesGivesUpItsPlaceWhenItsTimeRunsOut)
{
    AssetCatalogue catalogue(bench::catalogue_description());
    auto expected = catalogue.get("/assets/synthetic.js");
    auto shell_bytes = catalogue.get("/index.html");
    ASSERT_TRUE(expected && shell_bytes);
    std::string const shell(shell_bytes->begin(), shell_bytes->end());

    using std::chrono::minutes;
    using std::chrono::seconds;
    // Each case's own limit is short; the other lies far beyond the test.
    struct Case {
        char const* name;
        char const* sent;
        // Its answer is read whole before the connection stands still.
        bool reads_an_answer;
        int receive_buffer;
        seconds first_request;
        seconds idle_between_requests;
        seconds stalled_exchange;
    } const cases[] = {
        { "a request head that never ends", "GET / HTTP/1.1\r\nHost: localhost\r\n", false, 0, minutes(5), minutes(5),
            seconds(1) },
        // HTTP/1.0, so that the body runs to the end of the connection.
        { "an answer its client never reads", "GET /assets/synthetic.js HTTP/1.0\r\n\r\n", false, 4096, minutes(5),
            minutes(5), seconds(1) },
        { "a connection that never sends a request", "", false, 0, seconds(1), minutes(5), minutes(5) },
        { "a kept-alive connection that sends no next request", "GET /about HTTP/1.1\r\nHost: localhost\r\n\r\n", true,
            0, minutes(5), seconds(1), minutes(5) },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        AssetServerOptions options({ ipv4_loopback });
        // Room for one connection only: another client gets in once that
        // one's time has run out.
        options.limits = patient_limits();
        options.limits.max_connections = 1;
        options.limits.threads = 1;
        options.limits.first_request = c.first_request;
        options.limits.idle_between_requests = c.idle_between_requests;
        options.limits.stalled_exchange = c.stalled_exchange;
        AssetServer server(catalogue, std::move(options));
        ASSERT_TRUE(server.bind().ok());
        server.start();

        int holder = connection_with_receive_buffer(server.port(), c.receive_buffer);
        ASSERT_GE(holder, 0);
        test::send_all(holder, c.sent);
        if (c.reads_an_answer) {
            ASSERT_EQ(read_answers(holder, 1).size(), 1u);
        }
        // Asks again whenever its connection is closed without an answer,
        // as a browser does.
        test::RawResponse newcomer;
        for (int attempt = 0; attempt < 600 && !newcomer.answered; ++attempt)
            newcomer = patient_exchange(server.port(), simple_request("GET", "/about"));
        EXPECT_EQ(newcomer.status, 200);
        EXPECT_EQ(newcomer.body, shell);

        // The one that stood still was closed: what it reads now ends, short
        // of the whole file.
        std::string held;
        char buffer[65536];
        ssize_t got = 0;
        while ((got = ::recv(holder, buffer, sizeof buffer, 0)) > 0)
            held.append(buffer, static_cast<size_t>(got));
        EXPECT_TRUE(got == 0 || errno == ECONNRESET) << "the connection was not closed";
        ::close(holder);
        auto head_end = held.find("\r\n\r\n");
        if (head_end != std::string::npos) {
            EXPECT_LT(held.size() - head_end - 4, expected->size());
        }
    }
}

// What a client that sends its request slowly gets back: it sends `start` at
// once, then `piece` every quarter of a second (well inside a limit of 1 s
// on silence, which alone must not end it), until its connection ends or a
// minute has gone by (sixty times the deadlines below); then closes it.
struct Trickled {
    bool closed { false };
    std::string received;
};

Trickled trickle(int fd, std::string_view start, std::string_view piece)
{
    Trickled result;
    test::send_all(fd, start);
    char buffer[4096];
    for (int i = 0; i < 240 && !result.closed; ++i) {
        if (::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL) < 0) {
            result.closed = true;
            break;
        }
        pollfd handle { fd, POLLIN, 0 };
        if (::poll(&handle, 1, 250) <= 0)
            continue;
        auto got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0)
            result.received.append(buffer, static_cast<size_t>(got));
        else if (got == 0 || errno == ECONNRESET)
            result.closed = true;
    }
    ::close(fd);
    return result;
}

TEST(AssetServerDeadlines, ARequestThatDoesNotArriveInTimeLosesItsConnectionAndItsPlace)
{
    AssetCatalogue catalogue(host_fixture::site::catalogue_description());
    auto const about = catalogue_file("/about.html");
    using std::chrono::minutes;
    using std::chrono::seconds;
    // Each piece comes well inside the time the connection may stand still
    // (5 minutes), so only the deadline for the whole can end it; each
    // case's own deadline is short, the others lie far beyond the test.
    struct Case {
        char const* name;
        // Answered whole first, on the same connection.
        char const* answered_first;
        char const* start;
        char const* piece;
        seconds first_request;
        seconds idle_between_requests;
        seconds request_arrival;
    } const cases[] = {
        { "a head a header line at a time", "", "GET / HTTP/1.1\r\nHost: localhost\r\n", "X-Slow: 1\r\n", minutes(5),
            minutes(5), seconds(1) },
        { "a body a byte at a time", "", "POST / HTTP/1.1\r\nHost: localhost\r\nContent-Length: 100000\r\n\r\n", "x",
            minutes(5), minutes(5), seconds(1) },
        { "a first request line a byte at a time", "", "GET /", "a", seconds(1), minutes(5), minutes(5) },
        { "a kept-alive connection's next request line a byte at a time",
            "GET /about HTTP/1.1\r\nHost: localhost\r\n\r\n", "GET /", "a", minutes(5), seconds(1), minutes(5) },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        AssetServerOptions options({ ipv4_loopback });
        options.limits = patient_limits();
        // Room for one connection only: the page's fetch gets in once the
        // trickling client has lost its place.
        options.limits.max_connections = 1;
        options.limits.threads = 1;
        options.limits.first_request = c.first_request;
        options.limits.idle_between_requests = c.idle_between_requests;
        options.limits.request_arrival = c.request_arrival;
        AssetServer server(catalogue, std::move(options));
        ASSERT_TRUE(server.bind().ok());
        server.start();

        int slow = connection_with_receive_buffer(server.port(), 0);
        ASSERT_GE(slow, 0);
        if (*c.answered_first) {
            test::send_all(slow, c.answered_first);
            ASSERT_EQ(read_answers(slow, 1).size(), 1u);
        }
        auto trickled = std::async(std::launch::async, [&] { return trickle(slow, c.start, c.piece); });
        // A page's fetch beside it, asked again whenever its connection is
        // closed without an answer, as a browser does.
        test::RawResponse page;
        for (int attempt = 0; attempt < 600 && !page.answered; ++attempt)
            page = patient_exchange(server.port(), simple_request("GET", "/about"));
        auto const slow_result = trickled.get();
        EXPECT_TRUE(slow_result.closed) << "the trickled request kept its connection";
        EXPECT_EQ(slow_result.received, "");
        EXPECT_EQ(page.status, 200);
        EXPECT_EQ(page.body, about);
    }
}

TEST(AssetServerDeadlines, ConnectionsWaitingForARequestOutliveTheDeadlinesOfOnesThatStoodStillOrTrickledMidRequest)
{
    AssetCatalogue catalogue(host_fixture::site::catalogue_description());
    AssetServerOptions options({ ipv4_loopback });
    options.limits = patient_limits();
    options.limits.stalled_exchange = std::chrono::seconds(1);
    options.limits.request_arrival = std::chrono::seconds(1);
    AssetServer server(catalogue, std::move(options));
    ASSERT_TRUE(server.bind().ok());
    server.start();

    // A connection opened ahead of need, as a web view opens them, and one
    // kept alive after its answer.
    int ahead = connection_with_receive_buffer(server.port(), 0);
    int kept_alive = connection_with_receive_buffer(server.port(), 0);
    ASSERT_GE(ahead, 0);
    ASSERT_GE(kept_alive, 0);
    test::send_all(kept_alive, "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n");
    ASSERT_EQ(read_answers(kept_alive, 1).size(), 1u);

    // After both, a request whose head never ends and one whose head
    // trickles in: once the server has closed them, the other two have
    // waited longer than either limit.
    int stalled = connection_with_receive_buffer(server.port(), 0);
    ASSERT_GE(stalled, 0);
    test::send_all(stalled, "GET / HTTP/1.1\r\nHost: localhost\r\n");
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::recv(stalled, buffer, sizeof buffer, 0)) > 0) { }
    ASSERT_TRUE(got == 0 || errno == ECONNRESET) << "the stalled request was not closed";
    ::close(stalled);
    int slow = connection_with_receive_buffer(server.port(), 0);
    ASSERT_GE(slow, 0);
    ASSERT_TRUE(trickle(slow, "GET / HTTP/1.1\r\n", "X-Slow: 1\r\n").closed) << "the trickled head was not closed";

    // Each then sends a request at the usual speed, however large: a head
    // of 8 KiB and a body of 256 KiB.
    std::string headers;
    for (int i = 0; headers.size() < 8 * 1024; ++i)
        headers += "X-Header-" + std::to_string(i) + ": " + std::string(100, 'v') + "\r\n";
    std::string const body(256 * 1024, 'b');
    auto const about = catalogue_file("/about.html");
    struct Waiting {
        char const* name;
        int fd;
    } const waiting[] = { { "opened ahead of need", ahead }, { "kept alive after an answer", kept_alive } };
    for (auto const& w : waiting) {
        SCOPED_TRACE(w.name);
        test::send_all(w.fd, simple_request("POST", "/about", headers, body));
        auto response = test::parse_response(test::receive_all(w.fd));
        ::close(w.fd);
        EXPECT_EQ(response.status, 200) << "closed while waiting for its request, or while it came";
        EXPECT_EQ(response.body, about);
    }
}

TEST(AssetServerBinding, ASecondBindOfTheSamePortFailsOnEachAddressFamily)
{
    std::vector<ListenAddress> families { ipv4_loopback };
    if (ipv6_loopback_available())
        families.push_back(ipv6_loopback);
    for (auto const& address : families) {
        SCOPED_TRACE(address.numeric);
        AssetCatalogue catalogue(host_fixture::site::catalogue_description());
        AssetServer first(catalogue, { { address }, 0 });
        ASSERT_TRUE(first.bind().ok());

        AssetServer second(catalogue, { { address }, first.port() });
        EXPECT_FALSE(second.bind().ok());

        // Not even a socket that asks to share the port gets in beside us.
        int sharer = ::socket(address.family, SOCK_STREAM, 0);
        int yes = 1;
        ::setsockopt(sharer, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
        ::setsockopt(sharer, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        int bound = -1;
        if (address.family == AF_INET) {
            sockaddr_in in {};
            in.sin_family = AF_INET;
            in.sin_port = htons(first.port());
            in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            bound = ::bind(sharer, reinterpret_cast<sockaddr*>(&in), sizeof in);
        } else {
            sockaddr_in6 in {};
            in.sin6_family = AF_INET6;
            in.sin6_port = htons(first.port());
            in.sin6_addr = in6addr_loopback;
            bound = ::bind(sharer, reinterpret_cast<sockaddr*>(&in), sizeof in);
        }
        EXPECT_NE(bound, 0);
        ::close(sharer);
    }
}

TEST(AssetServerBinding, BindsEveryAddressOrNone)
{
    if (!ipv6_loopback_available())
        GTEST_SKIP() << "no IPv6 loopback address on this machine";

    AssetCatalogue catalogue(host_fixture::site::catalogue_description());
    AssetServer squatter(catalogue, { { ipv6_loopback }, 0 });
    ASSERT_TRUE(squatter.bind().ok());

    AssetServer both(catalogue, { { ipv4_loopback, ipv6_loopback }, squatter.port() });
    EXPECT_FALSE(both.bind().ok());

    // The IPv4 socket bound on the way was released again.
    AssetServer ipv4_only(catalogue, { { ipv4_loopback }, squatter.port() });
    EXPECT_TRUE(ipv4_only.bind().ok());
}

TEST(AssetServerBinding, ServesTheSameFilesOnEveryBoundAddress)
{
    if (!ipv6_loopback_available())
        GTEST_SKIP() << "no IPv6 loopback address on this machine";
    RunningServer server(host_fixture::site::catalogue_description(), { ipv6_loopback, ipv4_loopback });
    EXPECT_EQ(exchange(server.port(), simple_request("GET", "/"), AF_INET).status, 200);
    EXPECT_EQ(exchange(server.port(), simple_request("GET", "/"), AF_INET6).status, 200);
}

TEST(LoopbackResolution, LocalhostResolvesToLoopbackAddressesOnly)
{
    auto addresses = resolve_loopback_addresses("localhost");
    ASSERT_TRUE(addresses.ok()) << addresses.error();
    ASSERT_FALSE(addresses->empty());
    for (auto const& address : *addresses)
        EXPECT_TRUE(address.numeric == "127.0.0.1" || address.numeric == "::1") << address.numeric;

    EXPECT_FALSE(resolve_loopback_addresses("192.0.2.1").ok());
}

TEST(RequestTargets, TheLookedUpPathIsTheTargetsPathOrItsRawText)
{
    struct Case {
        char const* target;
        char const* path;
    } const cases[] = {
        { "/", "/" },
        { "/spaces/abc", "/spaces/abc" },
        { "/index.html?x=1", "/index.html" },
        { "/a#frag", "/a" },
        { "/a%20b", "/a%20b" },
        { "http://localhost:9527/x/y?z", "/x/y" },
        { "http://localhost:9527", "/" },
        { "/<bad>?q", "/<bad>?q" },
        { "/%zz?q", "/%zz?q" },
        { "*", "*" },
        { "", "" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(request_path_for_target(c.target), c.path) << c.target;
}

}
}
