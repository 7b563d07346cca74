/*
 * Runs a real server on a loopback port in a background thread and gives tests ways to talk to it
 * over HTTP. Construction picks settings, binds, starts the thread and polls until an answer
 * comes; destruction stops the server and then joins the thread. The JSON helpers go through
 * call() to call_raw(), which opens a new client for each request, while exchange() writes raw
 * bytes to a socket. Reading a stream takes two steps: a POST yields its address, then a GET on
 * that address collects the events.
 */
#include "test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "crypto.h"

#include <gtest/gtest.h>

namespace qv::standin::testing {

TempDir::TempDir()
    : m_path(std::filesystem::temp_directory_path() / ("qv-standin-test-" + new_id()))
{
    std::filesystem::create_directories(m_path);
}

TempDir::~TempDir()
{
    // The error_code overload reports filesystem failures without throwing; an exception leaving a
    // destructor would end the test process.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

Settings TestServer::fast_settings()
{
    Settings s;
    // Port 0 leaves the choice to the system, so the port to connect to is the one bind() returns.
    s.port = 0;
    s.test_control = TestSurface::Enabled;
    s.analysis_step_ms = 2;
    s.password_iterations = 1000;
    return s;
}

TestServer::TestServer(Settings settings)
{
    settings.db_path = m_dir.file("standin.db");
    m_server = std::make_unique<Server>(settings);
    m_port = m_server->bind();
    // Throwing here is still simple: the thread has not started, so nothing needs joining.
    if (m_port <= 0)
        throw std::runtime_error("cannot bind a test port");
    m_thread = std::thread([this] { m_server->run(); });
    // Wait until the server answers, so tests never race its start.
    for (int i = 0; i < 200; ++i) {
        auto c = client();
        // Any response ends the wait, whatever its status, since a result is false only when no
        // response arrived.
        if (auto r = c->Get("/__test/probe"); r)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TestServer::~TestServer()
{
    // stop() has to come first, because join() blocks until run() returns.
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

std::unique_ptr<httplib::Client> TestServer::client() const
{
    auto c = std::make_unique<httplib::Client>("127.0.0.1", m_port);
    c->set_read_timeout(20, 0);
    return c;
}

// Status -1 with a null body means that no HTTP response arrived at all, as opposed to an error
// status from the server.
Answer TestServer::call_raw(std::string const& method, std::string const& path, std::string const& token,
    std::string const& body, std::string const& content_type) const
{
    auto c = client();
    httplib::Headers headers;
    if (!token.empty())
        headers.emplace("Authorization", "Bearer " + token);
    auto send = [&]() -> httplib::Result {
        if (method == "GET")
            return c->Get(path.c_str(), headers);
        if (method == "POST")
            return c->Post(path.c_str(), headers, body, content_type.c_str());
        if (method == "PUT")
            return c->Put(path.c_str(), headers, body, content_type.c_str());
        if (method == "PATCH")
            return c->Patch(path.c_str(), headers, body, content_type.c_str());
        if (method == "DELETE")
            return c->Delete(path.c_str(), headers, body, content_type.c_str());
        // Every method name not matched above ends up here, and the body is not sent.
        return c->Options(path.c_str(), headers);
    };
    auto r = send();
    if (!r)
        return { -1, nullptr, {} };
    // With exceptions turned off, text that is not JSON gives a discarded value, which is then
    // replaced by the raw text as a JSON string. An empty body becomes "".
    Answer a { r->status, Json::parse(r->body, nullptr, false), r->headers };
    if (a.body.is_discarded())
        a.body = r->body;
    return a;
}

namespace {

// True once `text` holds a whole answer with a Content-Length.
bool answer_complete(std::string const& text)
{
    size_t end = text.find("\r\n\r\n");
    if (end == std::string::npos)
        return false;
    std::string head = text.substr(0, end);
    // Header names are case-insensitive, so the head is lowered before the search.
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
    size_t at = head.find("content-length: ");
    // For "HTTP/1.1 200 OK", CRLF, "Content-Length: 5", end is 34, so 34 + 4 + 5 = 43 bytes are
    // needed. Without the header this stays false and the caller reads until close or timeout.
    return at != std::string::npos && text.size() >= end + 4 + std::stoul(head.substr(at + 16));
}

} // namespace

// Sends the request bytes untouched and returns what arrived within the wait, possibly a partial
// answer. The result is empty if connecting or sending the whole request fails.
std::string TestServer::exchange(std::string const& request, std::chrono::milliseconds wait) const
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(m_port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string out;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        auto deadline = std::chrono::steady_clock::now() + wait;
        char buffer[4096];
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p { fd, POLLIN, 0 };
            auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // The floor of 1 matters: a remainder under a millisecond truncates to 0, and a
            // negative timeout would make poll() wait forever.
            if (::poll(&p, 1, static_cast<int>(std::max<int64_t>(left.count(), 1))) <= 0)
                break;
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            out.append(buffer, static_cast<size_t>(n));
            if (answer_complete(out))
                break;
        }
    }
    ::close(fd);
    return out;
}

Answer TestServer::call(
    std::string const& method, std::string const& path, std::string const& token, std::optional<Json> const& body) const
{
    return call_raw(method, path, token, body ? body->dump() : std::string(), "application/json");
}

Account TestServer::sign_up(std::string const& email, std::string const& name, std::string const& password) const
{
    auto a = call(
        "POST", "/auth/sign-up-or-in", {}, Json { { "email", email }, { "name", name }, { "password", password } });
    EXPECT_EQ(a.status, 200) << a.body.dump();
    return { a.body["sessionJwt"], a.body["refreshJwt"], a.body["user"]["userId"], a.body["user"]["email"] };
}

std::string TestServer::create_space(
    Account const& account, std::string const& title, std::vector<std::string> const& links) const
{
    Json resources = Json::array();
    for (auto const& link : links)
        resources.push_back({ { "title", link }, { "url", link } });
    auto a = call("POST", "/api/v1/spaces", account.token,
        Json { { "userId", account.id }, { "title", title }, { "description", "" }, { "resources", resources } });
    EXPECT_EQ(a.status, 201) << a.body.dump();
    // An answer object without an id gives an empty string.
    return a.body.value("id", "");
}

Answer TestServer::stream_address(
    std::string const& resource_id, std::string const& token, std::string const& share_token) const
{
    std::string path = "/api/v1/resources/" + resource_id + "/analysis-progress/address";
    // The share token is appended unescaped, so it must already be fit for a query string.
    if (!share_token.empty())
        path += "?token=" + share_token;
    return call("POST", path, token);
}

std::string TestServer::local_target(std::string const& url)
{
    auto scheme = url.find("://");
    auto start = scheme == std::string::npos ? std::string::npos : url.find('/', scheme + 3);
    return start == std::string::npos ? url : url.substr(start);
}

TestServer::StreamRead TestServer::read_stream_at(std::string const& target, std::function<void()> const& on_open) const
{
    auto c = client();
    std::string buffer;
    StreamRead read;
    c->Get(
        target.c_str(), httplib::Headers {},
        [&](httplib::Response const& res) {
            // This handler runs before any body data, so on_open fires while the stream is open
            // and must return before events are read.
            read.status = res.status;
            if (res.status == 200 && on_open)
                on_open();
            return true;
        },
        [&](char const* data, size_t length) {
            if (read.status != 200)
                return true;
            buffer.append(data, length);
            size_t end;
            // Network chunks need not match event borders. After "data: {}", a blank line and
            // "da", one event is taken and "da" waits for the next chunk.
            while ((end = buffer.find("\n\n")) != std::string::npos) {
                std::string block = buffer.substr(0, end);
                buffer.erase(0, end + 2);
                // Blocks that do not start with "data: " are dropped; the 6 skips that prefix.
                if (block.rfind("data: ", 0) == 0)
                    read.events.push_back(Json::parse(block.substr(6)));
            }
            return true;
        });
    return read;
}

std::vector<Json> TestServer::read_stream(
    std::string const& resource_id, std::string const& token, std::function<void()> const& on_open) const
{
    auto address = stream_address(resource_id, token);
    EXPECT_EQ(address.status, 200) << address.body.dump();
    // EXPECT_EQ records a failure but carries on, so the early return is needed to avoid reading a
    // URL from an error answer.
    if (address.status != 200)
        return {};
    return read_stream_at(local_target(address.body["data"]["url"].get<std::string>()), on_open).events;
}

} // namespace qv::standin::testing
