#include "db.h"
#include "server.h"
#include "settings.h"

#include <pthread.h>
#include <signal.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv)
{
    // SIGINT and SIGTERM are taken by a waiting thread rather than a handler,
    // so stopping may lock and join like ordinary code. The mask is set before
    // any thread starts, so every thread inherits it.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    std::vector<std::string> args(argv + 1, argv + argc);
    auto parsed = qv::standin::parse_settings(args, [](char const* name) -> std::optional<std::string> {
        char const* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    });
    if (parsed.show_help) {
        std::fputs(qv::standin::kUsage, stdout);
        return 0;
    }
    if (!parsed.settings) {
        std::fprintf(stderr, "qv-standin: %s\n%s", parsed.error.c_str(), qv::standin::kUsage);
        return 2;
    }
    try {
        qv::standin::Server server(*parsed.settings);
        if (parsed.settings->seed_demo) {
            qv::standin::SeedOutcome outcome {};
            if (auto error = server.seed_demo(&outcome); !error.empty()) {
                std::fprintf(stderr, "qv-standin: %s\n", error.c_str());
                return 1;
            }
            std::fprintf(stderr, "qv-standin: demo account %s %s\n", parsed.settings->demo_email.c_str(),
                outcome == qv::standin::SeedOutcome::Seeded ? "created" : "already present");
        }
        int port = server.bind();
        if (port < 0) {
            std::fprintf(stderr, "qv-standin: cannot listen on 127.0.0.1:%d\n", parsed.settings->port);
            return 1;
        }
        std::thread waiter([&server, signals] {
            int received = 0;
            sigwait(&signals, &received);
            if (received != 0)
                server.stop();
        });
        std::printf("qv-standin listening on http://127.0.0.1:%d\n", port);
        std::fflush(stdout);
        server.run();
        // Wakes the waiter when the server stopped for another reason.
        pthread_kill(waiter.native_handle(), SIGTERM);
        waiter.join();
    } catch (qv::standin::DatabaseError const& e) {
        std::fprintf(stderr, "qv-standin: %s\n", e.what());
        return 1;
    }
    return 0;
}
