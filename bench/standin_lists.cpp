// Figures for the stand-in's list of a user's spaces (GET /spaces/user/{id},
// viewMode=all, as the client asks for it): the time one page takes for
// users with 10, 1,000 and 10,000 spaces of three links each, beside each
// other; the user with 10 spaces is the floor. The figures are taken in
// turns, a short while each over several rounds, so that a change of the
// machine's load meets every column alike. Prints figures; asserts nothing.
// Usage: bench/standin-lists.sh [rounds]

#include "db.h"
#include "standin_bench_support.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::json;
using qv::bench::Clock;
using qv::bench::ms_since;
using qv::bench::percentile;

struct User {
    int spaces { 0 };
    std::string id;
    httplib::Headers auth;
};

// Gives the user `count` spaces of three links each, written straight into
// the database (the calls that make them would take minutes), each changed
// two by two at the same time, which the list's order breaks by id.
void give_spaces(qv::standin::Database& db, std::string const& user_id, int count)
{
    db.write([&](qv::standin::Tx& tx) {
        for (int s = 0; s < count; ++s) {
            std::string const id = qv::standin::new_id();
            int const t = s / 2;
            char at[32];
            std::snprintf(at, sizeof at, "2026-01-01T%02d:%02d:%02d.000Z", (t / 3600) % 24, (t / 60) % 60, t % 60);
            tx.query("INSERT INTO spaces (id, owner_id, title, description, created_at, updated_at) VALUES "
                     "(?1, ?2, ?3, '', ?4, ?4)")
                .bind(1, id)
                .bind(2, user_id)
                .bind(3, "Space " + std::to_string(s))
                .bind(4, std::string(at))
                .run();
            for (int r = 0; r < 3; ++r)
                tx.query("INSERT INTO resources (id, space_id, position, title, link, resource_type, created_at, "
                         "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, 'webpage', ?6, ?6)")
                    .bind(1, qv::standin::new_id())
                    .bind(2, id)
                    .bind(3, r)
                    .bind(4, "Link " + std::to_string(r))
                    .bind(5, "https://example.com/" + std::to_string(s) + "/" + std::to_string(r))
                    .bind(6, std::string(at))
                    .run();
        }
    });
}

} // namespace

int main(int argc, char** argv)
{
    int const rounds = argc > 1 ? std::atoi(argv[1]) : 8;
    qv::standin::Settings settings;
    settings.port = 0;
    settings.password_iterations = 1000;
    qv::bench::Running running(settings, "qv-standin-lists-bench");
    auto db = qv::standin::Database::open((running.dir / "bench.db").string());

    std::vector<User> users;
    for (int count : { 10, 1000, 10000 }) {
        httplib::Client c("127.0.0.1", running.port);
        std::string const email = "lists" + std::to_string(count) + "@example.test";
        auto answer = c.Post("/auth/sign-up-or-in",
            Json { { "email", email }, { "name", "Lists" }, { "password", "password123" } }.dump(), "application/json");
        if (!answer || answer->status != 200) {
            std::fprintf(stderr, "cannot sign up %s\n", email.c_str());
            return EXIT_FAILURE;
        }
        Json const signed_in = Json::parse(answer->body);
        User user { count, signed_in["user"]["userId"], {} };
        user.auth = { { "Authorization", "Bearer " + signed_in["sessionJwt"].get<std::string>() } };
        give_spaces(*db, user.id, count);
        users.push_back(std::move(user));
    }

    struct Column {
        char const* name;
        int limit;
        bool last;
    };
    std::vector<Column> const rows
        = { { "first page of 10", 10, false }, { "first page of 100", 100, false }, { "last page of 10", 10, true } };
    // latencies[row][user]
    std::vector<std::vector<std::vector<double>>> latencies(
        rows.size(), std::vector<std::vector<double>>(users.size()));
    long failed = 0;
    for (int round = 0; round < rounds; ++round) {
        for (size_t row = 0; row < rows.size(); ++row) {
            for (size_t u = 0; u < users.size(); ++u) {
                int const page = rows[row].last ? (users[u].spaces + rows[row].limit - 1) / rows[row].limit : 1;
                std::string const path = "/api/v1/spaces/user/" + users[u].id + "?page=" + std::to_string(page)
                    + "&limit=" + std::to_string(rows[row].limit) + "&viewMode=all";
                httplib::Client c("127.0.0.1", running.port);
                c.set_keep_alive(true);
                c.Get(path.c_str(), users[u].auth); // the connection, and the statements, made
                auto const start = Clock::now();
                while (ms_since(start) < 250) {
                    auto const sent = Clock::now();
                    auto answer = c.Get(path.c_str(), users[u].auth);
                    latencies[row][u].push_back(ms_since(sent));
                    if (!answer || answer->status != 200)
                        ++failed;
                }
            }
        }
    }

    std::printf("the list of a user's spaces (GET /spaces/user/{id}?viewMode=all, 3 links a space), one client on "
                "one kept connection, %d rounds of 250 ms a figure in turns; median (p90) ms a call, and the median "
                "beside the floor's (the user with 10 spaces):\n",
        rounds);
    std::printf("%-20s", "");
    for (auto const& user : users)
        std::printf("%26s", (std::to_string(user.spaces) + " spaces").c_str());
    std::printf("\n");
    for (size_t row = 0; row < rows.size(); ++row) {
        std::printf("%-20s", rows[row].name);
        double const floor = percentile(latencies[row][0], 0.5);
        for (size_t u = 0; u < users.size(); ++u) {
            double const median = percentile(latencies[row][u], 0.5);
            char cell[64];
            std::snprintf(
                cell, sizeof cell, "%.2f (%.2f) %.1fx", median, percentile(latencies[row][u], 0.9), median / floor);
            std::printf("%26s", cell);
        }
        std::printf("\n");
    }
    if (failed > 0)
        std::printf("%ld calls failed\n", failed);
    return failed > 0 ? EXIT_FAILURE : EXIT_SUCCESS;
}
