/*
 * Checks how the local server plugin binds the loopback addresses, what follows for commands when
 * it cannot, and which responses carry the security policy. A RunningApp runs the application on
 * its own thread and keeps the server state that the set-up step saw. The tests choose the port
 * beforehand, then either fetch pages over real sockets or send commands through the bridge.
 */
#include "support.h"

#include "host/app_commands.h"
#include "host/capture_service.h"
#include "host/local_server_plugin.h"
#include "host/opener_service.h"
#include "platform/headless/headless_platform.h"
#include "qv_host_site_catalogue.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <future>
#include <thread>

namespace qv {
namespace {

using platform::Answer;
using platform::BridgeMessage;

// The plugins and the command table on the headless platform, with the
// event loop on a thread of its own; the set-up step returns once the
// server has bound or failed to.
class RunningApp {
public:
    // Leaving the policy out stands for an application configured without one. The constructor
    // returns only after the set-up step has stored the final state, so state() can be read
    // straight away.
    RunningApp(LocalServerSettings server, std::optional<std::string> policy = std::nullopt)
    {
        auto launcher = std::make_unique<platform::FakeLauncher>();
        // Only borrowed: the OpenerService owns the launcher after the move below.
        m_launcher = launcher.get();
        m_platform.fake_capture().set_windows({ { 1, "Quorvandelle", "Quorvandelle", false } });

        AppBuilder builder;
        builder.plugin(std::make_unique<LocalServerPlugin>(std::move(server)))
            .plugin(std::make_unique<OpenerService>(ClickScript::On, std::move(launcher)))
            .plugin(std::make_unique<CaptureService>())
            .invoke_handler(invoke_handler)
            .setup([this](App& app) {
                for (int i = 0; i < 500 && app.asset_server_status().state() == ServerState::Binding; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                // Written before the promise is fulfilled, so that the waiting test thread sees
                // the value without a lock. After about five seconds of waiting it may still be
                // Binding, which the tests then report as a mismatch.
                m_state = app.asset_server_status().state();
                m_ready.set_value();
                return Result<Done>(Done {});
            });

        auto context = generate_context(host_fixture::site::catalogue_description());
        // This replaces whatever the generated context held, also when no policy is given, so a
        // test's result does not depend on the catalogue's setting.
        context.config.content_security_policy = std::move(policy);
        m_loop = std::thread([this, builder = std::move(builder), context = std::move(context)]() mutable {
            EXPECT_TRUE(builder.run(std::move(context), m_platform).ok());
        });
        m_ready.get_future().wait();
    }

    // The loop ends once its windows are closed, so the closing has to come before the join.
    ~RunningApp()
    {
        m_platform.close_all_windows();
        m_loop.join();
    }

    Answer call(std::string command, std::string args_json)
    {
        auto id = ++m_next_id;
        // The window and page URL are fixed to ones the command table admits. That way a rejection
        // in these tests comes from the server's state and not from the caller's origin.
        m_platform.send(
            BridgeMessage { "main", "main", "http://localhost:9527/", id, std::move(command), std::move(args_json) });
        for (auto const& answer : m_platform.wait_for_answers(id)) {
            if (answer.call_id == id)
                return answer;
        }
        ADD_FAILURE() << "no answer for call " << id;
        return {};
    }

    ServerState state() const { return m_state; }
    size_t opened() { return m_launcher->opened().size(); }

private:
    platform::HeadlessPlatform m_platform;
    platform::FakeLauncher* m_launcher { nullptr };
    std::promise<void> m_ready;
    ServerState m_state { ServerState::Binding };
    std::thread m_loop;
    uint64_t m_next_id { 0 };
};

// Looks for ::1 among the machine's loopback addresses; tests that need both families skip
// themselves without it.
bool machine_has_ipv6()
{
    auto addresses = machine_loopback_addresses();
    return std::find(addresses.begin(), addresses.end(), ListenAddress { AF_INET6, "::1" }) != addresses.end();
}

// A port that is free on both loopback addresses a moment ago.
uint16_t free_port()
{
    // A number the system finds free for IPv4 may be held by another program on IPv6, so the
    // search starts over with a fresh port, up to 20 times.
    for (int attempt = 0; attempt < 20; ++attempt) {
        auto listener = platform::listen_on({ AF_INET, "127.0.0.1" }, 0);
        if (!listener.ok())
            continue;
        auto port = platform::local_port(*listener);
        // The same number is tried on ::1 while the IPv4 listener is still open. Without IPv6 the
        // first port will do and the second listen is not attempted.
        if (!machine_has_ipv6() || platform::listen_on({ AF_INET6, "::1" }, port).ok())
            return port;
    }
    return 0;
}

TEST(LocalServerPlugin, ServesBothLoopbackAddressesWhenTheResolverNamesOnlyIPv4)
{
    if (!machine_has_ipv6())
        GTEST_SKIP() << "no IPv6 loopback address on this machine";
    // As on a machine whose hosts file maps "localhost" to 127.0.0.1 only.
    LocalServerSettings settings;
    // Only the IPv4 address is given, yet the loop below expects an answer over both families: the
    // plugin has to add the other loopback address by itself.
    settings.addresses = { { AF_INET, "127.0.0.1" } };
    settings.port = free_port();
    RunningApp app(settings);
    ASSERT_EQ(app.state(), ServerState::Serving);
    for (int family : { AF_INET, AF_INET6 }) {
        auto page = test::exchange(settings.port, test::simple_request("GET", "/"), family);
        EXPECT_EQ(page.status, 200) << family;
        // With no policy configured the header must be absent, not present with an empty value.
        EXPECT_EQ(page.headers.count("Content-Security-Policy"), 0u);
    }
}

TEST(LocalServerPlugin, AdmitsNoCommandWhenAnotherProgramHoldsTheIPv6Loopback)
{
    if (!machine_has_ipv6())
        GTEST_SKIP() << "no IPv6 loopback address on this machine";
    // Another program's listener on [::1].
    auto squatter = platform::listen_on({ AF_INET6, "::1" }, 0);
    ASSERT_TRUE(squatter.ok());
    LocalServerSettings settings;
    settings.addresses = { { AF_INET, "127.0.0.1" } };
    settings.port = platform::local_port(*squatter);
    RunningApp app(settings);
    EXPECT_EQ(app.state(), ServerState::Failed);

    for (auto const* command : { "plugin:opener|open_url", "plugin:screenshots|get_screenshotable_windows",
             "plugin:screenshots|get_window_screenshot", "read_file_as_base64" }) {
        // The arguments cover what all four commands need, so a rejection cannot be put down to a
        // missing key.
        auto answer = app.call(command, R"({"url":"https://example.com","path":"/x","id":1})");
        EXPECT_EQ(answer.kind, Answer::Kind::Rejected) << command;
    }
    EXPECT_EQ(app.opened(), 0u);
}

TEST(LocalServerPlugin, SendsTheConfiguredContentSecurityPolicyWithPagesOnly)
{
    LocalServerSettings settings;
    settings.addresses = { { AF_INET, "127.0.0.1" } };
    settings.port = free_port();
    RunningApp app(settings, "default-src 'self'");
    ASSERT_EQ(app.state(), ServerState::Serving);

    // This is a path inside the application, and it is answered as a page with status 200 and the
    // policy. The script fetched next is an asset and must come without it.
    auto page = test::exchange(settings.port, test::simple_request("GET", "/spaces/abc"));
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.headers["Content-Security-Policy"], "default-src 'self'");
    auto script = test::exchange(settings.port, test::simple_request("GET", "/assets/app.js"));
    EXPECT_EQ(script.status, 200);
    EXPECT_EQ(script.headers.count("Content-Security-Policy"), 0u);
}

}
}
