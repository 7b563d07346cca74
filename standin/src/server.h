#pragma once

#include "settings.h"

#include <memory>
#include <string>

namespace qv::standin {

enum class SeedOutcome { Seeded, AlreadyPresent };

// The whole stand-in back end: database, sign-in service, API, analysis
// streams and (when enabled) the test-control surface, served on loopback.
class Server {
public:
    explicit Server(Settings settings);
    ~Server();

    // Binds 127.0.0.1 on the configured port (0 picks a free one); answers
    // the bound port, or -1 when the port cannot be bound.
    int bind();
    // Serves until stop() is called.
    void run();
    void stop();
    int port() const;

    // Creates the demo account with its spaces unless it already exists;
    // answers an error text when the account exists with another password.
    std::string seed_demo(SeedOutcome* outcome = nullptr);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace qv::standin
