#include "asset_server.h"

#include "context/url.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qv {

namespace {

bool is_loopback(sockaddr const* address)
{
    if (address->sa_family == AF_INET) {
        auto const* v4 = reinterpret_cast<sockaddr_in const*>(address);
        return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
    }
    if (address->sa_family == AF_INET6) {
        auto const* v6 = reinterpret_cast<sockaddr_in6 const*>(address);
        return IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr);
    }
    return false;
}

std::string numeric_host(sockaddr const* address, socklen_t length)
{
    char buffer[NI_MAXHOST] = {};
    if (getnameinfo(address, length, buffer, sizeof buffer, nullptr, 0, NI_NUMERICHOST) != 0)
        return {};
    return buffer;
}

bool is_uri_char(char c)
{
    auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u))
        return true;
    return std::strchr("-._~:/?#[]@!$&'()*+,;=%", c) != nullptr && c != '\0';
}

bool is_hex(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// A target parses when it holds only URI characters and every "%" starts
// a complete escape.
bool parses_as_uri_reference(std::string_view target)
{
    for (size_t i = 0; i < target.size(); ++i) {
        char c = target[i];
        if (!is_uri_char(c))
            return false;
        if (c == '%' && (i + 2 >= target.size() || !is_hex(target[i + 1]) || !is_hex(target[i + 2])))
            return false;
    }
    return true;
}

// The listening sockets must not be shared with anyone: SO_REUSEPORT (the
// embedded server's default) would let a second process bind the same port
// and take a share of our connections. SO_REUSEADDR alone only lets us bind
// again while old connections linger in TIME_WAIT. Close-on-exec keeps the
// socket out of the programs that the opener starts.
void set_listening_socket_options(int socket)
{
    int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (int flags = fcntl(socket, F_GETFD); flags >= 0)
        fcntl(socket, F_SETFD, flags | FD_CLOEXEC);
}

}

Result<std::vector<ListenAddress>> resolve_loopback_addresses(std::string_view host_name)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::string name(host_name);
    if (int error = getaddrinfo(name.c_str(), nullptr, &hints, &found); error != 0)
        return make_error(std::string("cannot resolve ") + name + ": " + gai_strerror(error));

    std::vector<ListenAddress> addresses;
    for (addrinfo* entry = found; entry; entry = entry->ai_next) {
        if (!is_loopback(entry->ai_addr))
            continue;
        ListenAddress address { entry->ai_family, numeric_host(entry->ai_addr, entry->ai_addrlen) };
        if (address.numeric.empty())
            continue;
        if (std::find(addresses.begin(), addresses.end(), address) == addresses.end())
            addresses.push_back(std::move(address));
    }
    freeaddrinfo(found);

    std::stable_sort(addresses.begin(), addresses.end(), [](ListenAddress const& a, ListenAddress const& b) {
        return a.family == AF_INET6 && b.family != AF_INET6;
    });
    if (addresses.empty())
        return make_error(name + " resolves to no loopback address");
    return addresses;
}

std::string request_path_for_target(std::string_view target)
{
    if (target.empty() || !parses_as_uri_reference(target))
        return std::string(target);

    if (target.front() == '/') {
        auto end = target.find_first_of("?#");
        return std::string(target.substr(0, end));
    }

    auto url = Url::parse(target);
    if (!url.ok() || !url->has_authority)
        return std::string(target);
    return url->path.empty() ? std::string("/") : url->path;
}

class AssetServer::Listener {
public:
    Listener(AssetServer& owner, ListenAddress address, size_t workers)
        : m_address(std::move(address))
    {
        m_server.set_address_family(m_address.family);
        m_server.set_socket_options([this](int socket) {
            set_listening_socket_options(socket);
            m_socket = socket;
        });
        m_server.new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
        m_server.set_keep_alive_max_count(100);
        // The headers and the body go out in separate writes; without this
        // the body of every answer on a kept-alive connection would wait
        // for the client's delayed acknowledgement of the headers.
        m_server.set_tcp_nodelay(true);

        auto answer = [&owner](httplib::Request const& request, httplib::Response& response) {
            owner_answer(owner, request, response);
        };
        // Handlers that take a content reader let the body be read and
        // thrown away in pieces: the body is never looked at, and it must
        // leave the connection before the next request is parsed.
        auto answer_after_body = [&owner](httplib::Request const& request, httplib::Response& response,
                                          httplib::ContentReader const& reader) {
            reader([](char const*, size_t) { return true; });
            owner_answer(owner, request, response);
        };
        m_server.Get(".*", answer);
        m_server.Post(".*", answer_after_body);
        m_server.Put(".*", answer_after_body);
        m_server.Patch(".*", answer_after_body);
        m_server.Delete(".*", answer_after_body);
        m_server.Options(".*", answer);
        // Methods without a route of their own (CONNECT, TRACE) carry no body
        // and get the same answer as every other method.
        m_server.set_pre_routing_handler([&owner](httplib::Request const& request, httplib::Response& response) {
            if (request.method != "CONNECT" && request.method != "TRACE")
                return httplib::Server::HandlerResponse::Unhandled;
            owner_answer(owner, request, response);
            return httplib::Server::HandlerResponse::Handled;
        });
    }

    ~Listener()
    {
        // The embedded server closes its socket only when its accept loop
        // ends; a socket that was bound but never served is closed here, so
        // that a failed all-or-nothing bind leaves no address taken.
        if (m_bound && !m_started.load() && m_socket >= 0)
            ::close(m_socket);
    }

    bool bind(uint16_t port)
    {
        m_bound = m_server.bind_to_port(m_address.numeric, port);
        return m_bound;
    }

    int bind_any()
    {
        int port = m_server.bind_to_any_port(m_address.numeric);
        m_bound = port > 0;
        return port;
    }

    // Called before the accept loop's thread starts, so that a stop that
    // follows at once knows there is a loop to wait for.
    void mark_started() { m_started = true; }

    void listen()
    {
        m_server.listen_after_bind();
        m_finished = true;
    }

    void stop()
    {
        if (!m_started.load())
            return;
        // The accept loop marks itself running only once it has begun; a
        // stop before that would be lost and the loop would never end.
        while (!m_server.is_running() && !m_finished.load())
            std::this_thread::yield();
        m_server.stop();
    }

private:
    static void owner_answer(AssetServer& owner, httplib::Request const& request, httplib::Response& response);

    ListenAddress m_address;
    httplib::Server m_server;
    int m_socket { -1 };
    bool m_bound { false };
    std::atomic<bool> m_started { false };
    std::atomic<bool> m_finished { false };
};

void AssetServer::Listener::owner_answer(AssetServer& owner, httplib::Request const& request,
                                         httplib::Response& response)
{
    // The server answers whole files only. The embedded server has already
    // parsed any Range header into the request, and it would cut the body
    // to those ranges after this handler returns; forgetting them here is
    // the one way to keep it from doing so. The request object is the
    // server's own non-const local, so the cast is sound.
    const_cast<httplib::Request&>(request).ranges.clear();

    // Held from the look-up until the body has been written; the content
    // provider's releaser lets go of it once the answer is finished.
    auto lock = std::make_shared<std::unique_lock<std::mutex>>(owner.m_answer_lock);

    auto asset = lookup_asset(owner.m_catalogue, request_path_for_target(request.target));
    if (!asset.ok()) {
        response.status = 500;
        return;
    }

    response.status = 200;
    response.set_header("Cache-Control", "no-cache");
    if (asset->policy)
        response.set_header("Content-Security-Policy", *asset->policy);

    // An empty file goes out as an empty body: a content provider of size
    // zero would be taken for one of unknown length and never finish. The
    // lock is let go as this function returns.
    if (asset->bytes.empty()) {
        response.set_content(std::string(), asset->content_type);
        return;
    }

    // A sized content provider goes out exactly as given: the embedded
    // server compresses only bodies that it holds itself or chunked ones,
    // and the catalogue's files must reach the web view byte for byte.
    auto bytes = std::make_shared<std::vector<uint8_t>>(std::move(asset->bytes));
    response.set_content_provider(
        bytes->size(), asset->content_type,
        [bytes](size_t offset, size_t length, httplib::DataSink& sink) {
            auto const* data = reinterpret_cast<char const*>(bytes->data()) + offset;
            return sink.write(data, std::min(length, bytes->size() - offset));
        },
        [lock](bool) {
            if (lock->owns_lock())
                lock->unlock();
        });
}

AssetServer::AssetServer(AssetCatalogue const& catalogue, AssetServerOptions options)
    : m_catalogue(catalogue)
    , m_options(std::move(options))
    , m_port(m_options.port)
{
}

AssetServer::~AssetServer()
{
    stop();
}

Result<Done> AssetServer::bind()
{
    if (m_options.addresses.empty())
        return make_error("no address to listen on");

    std::vector<std::unique_ptr<Listener>> listeners;
    uint16_t port = m_options.port;
    for (auto const& address : m_options.addresses) {
        auto listener = std::make_unique<Listener>(*this, address, m_options.workers_per_address);
        if (port == 0) {
            int chosen = listener->bind_any();
            if (chosen <= 0)
                return make_error("cannot bind " + address.numeric);
            port = static_cast<uint16_t>(chosen);
        } else if (!listener->bind(port)) {
            return make_error("cannot bind " + address.numeric + " port " + std::to_string(port));
        }
        listeners.push_back(std::move(listener));
    }
    m_port = port;
    m_listeners = std::move(listeners);
    return Done {};
}

void AssetServer::start()
{
    for (auto& listener : m_listeners) {
        auto* raw = listener.get();
        raw->mark_started();
        m_threads.emplace_back([raw] { raw->listen(); });
    }
}

void AssetServer::wait()
{
    for (auto& thread : m_threads) {
        if (thread.joinable())
            thread.join();
    }
}

void AssetServer::stop()
{
    for (auto& listener : m_listeners)
        listener->stop();
    wait();
    m_threads.clear();
}

}
