#include "support.h"

#include "host/asset_server.h"
#include "qv_bench_catalogue.h"
#include "qv_host_no_shell_catalogue.h"
#include "qv_host_site_catalogue.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <future>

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
    explicit RunningServer(CatalogueDescription description, std::vector<ListenAddress> addresses = { ipv4_loopback },
                           uint16_t port = 0)
        : m_catalogue(description)
        , m_server(m_catalogue, { std::move(addresses), port })
    {
        auto bound = m_server.bind();
        EXPECT_TRUE(bound.ok()) << (bound.ok() ? "" : bound.error());
        m_server.start();
    }

    uint16_t port() const { return m_server.port(); }

private:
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
    };
    for (auto const* ask : asks) {
        SCOPED_TRACE(ask);
        auto response = exchange(m_site.port(), simple_request("GET", "/", ask));
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.headers.count("Content-Encoding"), 0u);
        EXPECT_EQ(response.headers.count("Content-Range"), 0u);
        EXPECT_EQ(response.body, catalogue_file("/index.html"));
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

    // A new client must be answered long before the idle connections'
    // keep-alive time runs out.
    auto other = std::async(std::launch::async, [&] { return exchange(m_site.port(), simple_request("GET", "/about")); });
    ASSERT_EQ(other.wait_for(std::chrono::seconds(3)), std::future_status::ready);
    EXPECT_EQ(other.get().status, 200);
    for (int fd : idle)
        ::close(fd);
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
