#pragma once

#include "server.h"
#include "settings.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace qv::standin::testing {

using Json = nlohmann::json;

struct Answer {
    int status { 0 };
    Json body;
    httplib::Headers headers;
};

struct Account {
    std::string token;
    std::string refresh;
    std::string id;
    std::string email;
};

// A scratch folder removed when the test ends.
class TempDir {
public:
    TempDir();
    ~TempDir();
    std::string file(std::string const& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

// The real server, in this process, on a free loopback port with a fresh
// database and fast analysis timing.
class TestServer {
public:
    explicit TestServer(Settings settings = fast_settings());
    ~TestServer();

    static Settings fast_settings();

    int port() const { return m_port; }
    // The server's database file, for a test that sets what no call can (such as times).
    std::string db_file() const { return m_dir.file("standin.db"); }
    std::unique_ptr<httplib::Client> client() const;

    Answer call(std::string const& method, std::string const& path, std::string const& token = {},
        std::optional<Json> const& body = std::nullopt) const;
    Answer call_raw(std::string const& method, std::string const& path, std::string const& token,
        std::string const& body, std::string const& content_type = "application/json") const;

    Account sign_up(std::string const& email, std::string const& name = "Tester",
        std::string const& password = "password123") const;

    // Creates a space owned by the account with the given links; answers its id.
    std::string create_space(
        Account const& account, std::string const& title, std::vector<std::string> const& links = {}) const;

    // Sends `request` as raw bytes on a fresh connection and answers what
    // came back before the server closed it or `wait` passed.
    std::string exchange(std::string const& request, std::chrono::milliseconds wait) const;

    // Asks for the address of a resource's progress stream as the page does:
    // with a session token, or without one and with a share token.
    Answer stream_address(
        std::string const& resource_id, std::string const& token, std::string const& share_token = {}) const;
    // The path and query of an address on this server.
    static std::string local_target(std::string const& url);

    struct StreamRead {
        int status { 0 };
        std::vector<Json> events;
    };
    // Reads a whole progress stream at the target (until the server ends
    // it); `on_open` runs once the headers of a 200 have arrived.
    StreamRead read_stream_at(std::string const& target, std::function<void()> const& on_open = {}) const;
    // The same for the stream of a resource, at the address the session
    // token is given; no events when it is given none.
    std::vector<Json> read_stream(
        std::string const& resource_id, std::string const& token, std::function<void()> const& on_open = {}) const;

private:
    TempDir m_dir;
    std::unique_ptr<Server> m_server;
    std::thread m_thread;
    int m_port { -1 };
};

} // namespace qv::standin::testing
