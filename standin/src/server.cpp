/*
 * Assembles the database, the services, the routes and the connection front into one server and
 * takes it from binding to shutdown. Impl owns all the parts and wires them together by reference,
 * so their order of declaration matters. bind has to succeed before run, because it also tells the
 * router which host names to accept. Demo seeding bypasses HTTP and uses the same services and
 * database directly.
 */
#include "server.h"

#include "analysis.h"
#include "app.h"
#include "auth.h"
#include "crypto.h"
#include "db.h"
#include "front.h"
#include "http.h"
#include "test_control.h"

#include <algorithm>

namespace qv::standin {

// Members are built in the order declared and destroyed in reverse. settings comes first because
// the others read it, and the database precedes the services that refer to it. The front comes
// last, so it goes away before the router, the test control and the database its requests use. The
// router's callback captures this, so an Impl must stay at one address, which the unique_ptr in
// Server provides.
struct Server::Impl {
    explicit Impl(Settings s)
        : settings(std::move(s))
        , db(Database::open(settings.db_path))
        , auth(*db, settings)
        , analysis(*db, settings)
        , app { settings, *db, auth, analysis, random_bytes(32), 0 }
        , router([this](std::string_view token) { return auth.verify_session(token); }, settings.json_max_bytes)
    {
        // The router and the analysis engine get plain pointers to the test control, which Impl
        // keeps owning. With the surface disabled it stays null and its routes are never
        // registered.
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
    }

    Settings settings;
    std::unique_ptr<Database> db;
    AuthService auth;
    AnalysisEngine analysis;
    App app;
    Router router;
    std::unique_ptr<TestControl> test_control;
    ConnectionFront front { router, front_limits(settings) };
    // Negative until bind succeeds; port() returns it as it stands.
    int bound_port { -1 };

    static FrontLimits front_limits(Settings const& settings)
    {
        FrontLimits limits;
        limits.max_workers = static_cast<size_t>(settings.max_connections);
        limits.client_workers = static_cast<size_t>(std::max(1, settings.max_connections_per_client));
        // Values below 1 are raised to 1, so a setting of 0 gives a one-second timeout and does
        // not switch it off. Only the body grace may be 0.
        limits.request_timeout = std::chrono::seconds(std::max(1, settings.request_timeout_seconds));
        limits.idle_timeout = std::chrono::seconds(std::max(1, settings.idle_connection_seconds));
        limits.head_timeout = std::chrono::seconds(std::max(1, settings.head_timeout_seconds));
        limits.body_grace = std::chrono::seconds(std::max(0, settings.body_grace_seconds));
        limits.body_min_rate = std::max<size_t>(1, settings.body_min_bytes_per_second);
        limits.connection_memory = settings.connection_memory_bytes;
        limits.waiting_bodies_max_bytes = settings.waiting_bodies_max_bytes;
        limits.client_bodies_max_bytes = settings.client_bodies_max_bytes;
        return limits;
    }
};

Server::Server(Settings settings)
    : m_impl(std::make_unique<Impl>(std::move(settings)))
{
}

Server::~Server()
{
    // Also runs after an explicit stop, so shutting down the analysis engine and the front must
    // both tolerate a second call.
    stop();
}

int Server::bind()
{
    auto& impl = *m_impl;
    impl.bound_port = impl.front.bind(impl.settings.port);
    // The port the front reports is used from here on, not the configured one, so the app and the
    // host names match the actual listener.
    impl.app.port = impl.bound_port;
    if (impl.bound_port < 0)
        return -1;
    // Only requests addressed to the stand-in itself are answered: a page
    // of another site whose name was pointed at 127.0.0.1 names that site.
    std::vector<std::string> hosts;
    // Browsers leave the default port out of the Host header, so port 80 needs the bare names as
    // well. Port 8080 gives three entries such as "localhost:8080"; port 80 gives six.
    for (std::string name : { "127.0.0.1", "localhost", "[::1]" }) {
        hosts.push_back(name + ":" + std::to_string(impl.bound_port));
        if (impl.bound_port == 80)
            hosts.push_back(name);
    }
    impl.router.set_own_hosts(std::move(hosts));
    return impl.bound_port;
}

void Server::run()
{
    m_impl->front.run();
}

void Server::stop()
{
    // Open progress streams end first, so their workers are free when the
    // front waits for the answers in progress.
    m_impl->analysis.shutdown();
    m_impl->front.stop();
}

int Server::port() const
{
    return m_impl->bound_port;
}

// Returns an empty string on success and otherwise a message for the caller. outcome may be null
// and is written only on success.
std::string Server::seed_demo(SeedOutcome* outcome)
{
    auto& impl = *m_impl;
    if (!impl.settings.demo_password)
        return "the demo account needs a password";
    auto signed_in = impl.auth.sign_up_or_in(impl.settings.demo_email, "Demo Learner", *impl.settings.demo_password);
    if (auto* e = std::get_if<ApiError>(&signed_in))
        return "cannot use the demo account: " + e->message;
    // Refers into signed_in, which must therefore outlive each use of user below.
    auto const& user = std::get<SignInResult>(signed_in).user;

    struct DemoSpace {
        char const* title;
        char const* description;
        std::vector<std::pair<char const*, char const*>> links;
    };
    std::vector<DemoSpace> const spaces {
        { "Learning how to learn", "Techniques for studying well.",
            { { "How memory works", "https://example.com/articles/how-memory-works" },
                { "Spaced repetition explained", "https://www.youtube.com/watch?v=dQw4w9WgXcQ" },
                { "Retrieval practice study", "https://example.org/papers/retrieval-practice.pdf" } } },
        { "Systems thinking", "Seeing wholes, loops and leverage points.",
            { { "Leverage points", "https://example.com/essays/leverage-points" },
                { "Feedback loops in practice", "https://github.com/example/feedback-loops/blob/main/README.md" } } },
        { "Product craft", "", { { "Writing good specs", "https://example.net/blog/writing-good-specs" } } },
    };

    // Filled only when this call does the seeding. If the demo was already present it stays empty,
    // and the analysis loop below does nothing.
    std::vector<std::string> resource_ids;
    bool seeded = impl.db->write([&](Tx& tx) {
        // The marker is kept per user and written in the same transaction as the spaces, so a
        // repeated call adds no duplicates. It tests the marker and not the spaces, so demo spaces
        // deleted since are not created again.
        auto q = tx.query("SELECT 1 FROM meta WHERE key = ?1");
        q.bind(1, "demo_seeded:" + user.id);
        if (q.step())
            return false;
        tx.query("INSERT INTO meta (key, value) VALUES (?1, '1')").bind(1, "demo_seeded:" + user.id).run();
        for (auto const& space : spaces) {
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
            // Positions restart at 0 in each space. Its resources share one created_at, so
            // position is what orders them in the recent list.
            int64_t position = 0;
            for (auto const& [title, link] : space.links) {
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
