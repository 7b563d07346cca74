#include "server.h"

#include "analysis.h"
#include "app.h"
#include "auth.h"
#include "crypto.h"
#include "db.h"
#include "http.h"
#include "test_control.h"

#include <fcntl.h>
#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace qv::standin {

namespace {

// Serves every connection on a thread of its own, up to a cap; later
// connections wait for one to end. A connection that sits on a progress
// stream or an idle keep-alive then never delays anyone else's call, which a
// fixed pool of workers would.
class ConnectionThreads : public httplib::TaskQueue {
public:
    explicit ConnectionThreads(size_t max_threads)
        : m_max_threads(max_threads)
    {
    }

    void enqueue(std::function<void()> task) override
    {
        std::lock_guard lock(m_mutex);
        if (m_running >= m_max_threads) {
            m_waiting.push_back(std::move(task));
            return;
        }
        ++m_running;
        std::thread([this, task = std::move(task)]() mutable { serve(std::move(task)); }).detach();
    }

    // Waits until every connection has ended; the server stopped accepting.
    void shutdown() override
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return m_running == 0; });
    }

private:
    void serve(std::function<void()> task)
    {
        for (;;) {
            task();
            task = nullptr;
            std::lock_guard lock(m_mutex);
            if (m_waiting.empty()) {
                --m_running;
                m_idle.notify_all();
                return;
            }
            task = std::move(m_waiting.front());
            m_waiting.pop_front();
        }
    }

    size_t m_max_threads;
    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_waiting;
    size_t m_running { 0 };
};

// The port is ours alone: SO_REUSEPORT (the HTTP library's default) would let
// another process bind it too and take a share of the connections.
// SO_REUSEADDR only allows binding again while old connections linger.
void set_listening_socket_options(int socket)
{
    int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (int flags = fcntl(socket, F_GETFD); flags >= 0)
        fcntl(socket, F_SETFD, flags | FD_CLOEXEC);
}

} // namespace

struct Server::Impl {
    explicit Impl(Settings s)
        : settings(std::move(s))
        , db(Database::open(settings.db_path))
        , auth(*db, settings)
        , analysis(*db, settings)
        , app { settings, *db, auth, analysis, random_bytes(32), 0 }
        , router([this](std::string_view token) { return auth.verify_session(token); }, settings.json_max_bytes)
    {
        if (settings.test_control == TestSurface::Enabled) {
            test_control = std::make_unique<TestControl>(*db, analysis.hub());
            router.set_observer(test_control.get());
            analysis.set_faults(test_control.get());
            test_control->register_routes(router);
        }
        auth.register_routes(router);
        router.add_all(api_routes(app));
        router.add_all(intake_routes(app));
        router.add_all(analysis_routes(app));

        auto threads = static_cast<size_t>(settings.max_connections);
        http.new_task_queue = [threads] { return new ConnectionThreads(threads); };
        http.set_socket_options([this](int socket) {
            set_listening_socket_options(socket);
            listening_socket = socket;
        });
        http.set_tcp_nodelay(true);
        http.set_keep_alive_max_count(1000);
        http.set_payload_max_length(std::max({ settings.bug_report_max_bytes, settings.upload_max_bytes,
                                        settings.json_max_bytes, size_t(5 << 20) })
            + 65536);
        router.install(http);
    }

    Settings settings;
    std::unique_ptr<Database> db;
    AuthService auth;
    AnalysisEngine analysis;
    App app;
    Router router;
    std::unique_ptr<TestControl> test_control;
    httplib::Server http;
    int bound_port { -1 };
    int listening_socket { -1 };
};

Server::Server(Settings settings)
    : m_impl(std::make_unique<Impl>(std::move(settings)))
{
}

Server::~Server()
{
    stop();
}

int Server::bind()
{
    auto& impl = *m_impl;
    if (impl.settings.port == 0)
        impl.bound_port = impl.http.bind_to_any_port("127.0.0.1");
    else
        impl.bound_port = impl.http.bind_to_port("127.0.0.1", impl.settings.port) ? impl.settings.port : -1;
    // The HTTP library listens with a backlog of a few connections; a burst
    // of clients beyond it would wait for their connection attempts to be
    // retried, seconds later.
    if (impl.bound_port >= 0 && impl.listening_socket >= 0)
        ::listen(impl.listening_socket, SOMAXCONN);
    impl.app.port = impl.bound_port;
    return impl.bound_port;
}

void Server::run()
{
    m_impl->http.listen_after_bind();
}

void Server::stop()
{
    // Open progress streams end first, so their workers are free when the
    // HTTP server joins its pool.
    m_impl->analysis.shutdown();
    m_impl->http.stop();
}

int Server::port() const
{
    return m_impl->bound_port;
}

std::string Server::seed_demo(SeedOutcome* outcome)
{
    auto& impl = *m_impl;
    if (!impl.settings.demo_password)
        return "the demo account needs a password";
    auto signed_in = impl.auth.sign_up_or_in(impl.settings.demo_email, "Demo Learner", *impl.settings.demo_password);
    if (auto* e = std::get_if<ApiError>(&signed_in))
        return "cannot use the demo account: " + e->message;
    const auto& user = std::get<SignInResult>(signed_in).user;

    struct DemoSpace {
        const char* title;
        const char* description;
        std::vector<std::pair<const char*, const char*>> links;
    };
    const std::vector<DemoSpace> spaces {
        { "Learning how to learn", "Techniques for studying well.",
            { { "How memory works", "https://example.com/articles/how-memory-works" },
                { "Spaced repetition explained", "https://www.youtube.com/watch?v=dQw4w9WgXcQ" },
                { "Retrieval practice study", "https://example.org/papers/retrieval-practice.pdf" } } },
        { "Systems thinking", "Seeing wholes, loops and leverage points.",
            { { "Leverage points", "https://example.com/essays/leverage-points" },
                { "Feedback loops in practice", "https://github.com/example/feedback-loops/blob/main/README.md" } } },
        { "Product craft", "", { { "Writing good specs", "https://example.net/blog/writing-good-specs" } } },
    };

    std::vector<std::string> resource_ids;
    bool seeded = impl.db->write([&](Tx& tx) {
        auto q = tx.query("SELECT 1 FROM meta WHERE key = ?1");
        q.bind(1, "demo_seeded:" + user.id);
        if (q.step())
            return false;
        tx.query("INSERT INTO meta (key, value) VALUES (?1, '1')").bind(1, "demo_seeded:" + user.id).run();
        for (const auto& space : spaces) {
            std::string space_id = new_id();
            std::string now = iso_now();
            tx.query("INSERT INTO spaces (id, owner_id, title, description, created_at, updated_at) VALUES (?1, ?2, "
                     "?3, ?4, ?5, ?5)")
                .bind(1, space_id)
                .bind(2, user.id)
                .bind(3, space.title)
                .bind(4, space.description)
                .bind(5, now)
                .run();
            int64_t position = 0;
            for (const auto& [title, link] : space.links) {
                std::string id = new_id();
                tx.query("INSERT INTO resources (id, space_id, position, title, link, resource_type, metadata, "
                         "created_at, updated_at) "
                         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, '{}', ?7, ?7)")
                    .bind(1, id)
                    .bind(2, space_id)
                    .bind(3, position++)
                    .bind(4, title)
                    .bind(5, link)
                    .bind(6, resource_type_for(link))
                    .bind(7, now)
                    .run();
                resource_ids.push_back(id);
            }
        }
        return true;
    });
    // The first resource of every space but the last is analysed, so the
    // demo shows both analysed and fresh resources.
    for (size_t i = 0; i + 1 < resource_ids.size(); i += 2)
        impl.analysis.store_now(resource_ids[i]);
    if (outcome)
        *outcome = seeded ? SeedOutcome::Seeded : SeedOutcome::AlreadyPresent;
    return {};
}

} // namespace qv::standin
