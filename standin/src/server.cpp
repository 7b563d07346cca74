#include "server.h"

#include "analysis.h"
#include "app.h"
#include "auth.h"
#include "crypto.h"
#include "db.h"
#include "http.h"
#include "test_control.h"

#include <algorithm>

namespace qv::standin {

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
        register_intake_routes(router, app);
        analysis.register_routes(router);

        int threads = settings.worker_threads;
        http.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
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
