/*
 * Sends bridge messages to a complete application on the headless platform and checks the answers.
 * A RunningApp starts the event loop on a second thread and returns from its constructor once the
 * set-up step has signalled that the server has settled. call() then sends a message from the test
 * thread and waits for the answer with the same id. The tests cover admission by command, window
 * and page origin, routing to the handlers, the thread a handler runs on, and the refusal of
 * commands when the server has no port.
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

// Records what it is asked to open and on which thread. Commands arrive on another thread than the
// one the test reads from, so the lists are guarded by a mutex and handed out as copies.
class ThreadRecordingLauncher final : public platform::Launcher {
public:
    Result<Done> open(std::string const& target) override
    {
        std::lock_guard lock(m_mutex);
        // Both entries are added under one lock, so the same index in the two lists belongs to the
        // same call.
        m_opened.push_back(target);
        m_threads.push_back(std::this_thread::get_id());
        return Done {};
    }
    std::vector<std::string> opened()
    {
        std::lock_guard lock(m_mutex);
        return m_opened;
    }
    std::vector<std::thread::id> threads()
    {
        std::lock_guard lock(m_mutex);
        return m_threads;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_opened;
    std::vector<std::thread::id> m_threads;
};

// A port that something else already listens on, as when a second copy of
// the program starts.
class OccupiedPort {
public:
    OccupiedPort()
    {
        // The port in the address stays zero, so the system picks a free one at bind; getsockname
        // then tells which. The listener remains open for the life of the object, which is what
        // keeps others from binding the port.
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_fd, 1);
        socklen_t length = sizeof address;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        // The port comes back in network byte order and must be converted before it is used as a
        // number.
        m_port = ntohs(address.sin_port);
    }
    ~OccupiedPort() { ::close(m_fd); }
    uint16_t port() const { return m_port; }

private:
    int m_fd { -1 };
    uint16_t m_port { 0 };
};

enum class ServerPort {
    Free,
    Taken,
};

// The whole framework on the headless platform: the three plugins, the
// command table and a set-up step, with the event loop on a thread of its
// own that plays the main thread.
class RunningApp {
public:
    explicit RunningApp(ServerPort server_port)
    {
        LocalServerSettings server;
        server.addresses = { { AF_INET, "127.0.0.1" } };
        // Port 0 lets the system choose. The page URLs in the tests say 9527 all the same, because
        // admission goes by the URL carried in the message and not by the port the server really
        // has.
        server.port = server_port == ServerPort::Taken ? m_occupied.port() : 0;

        auto launcher = std::make_unique<ThreadRecordingLauncher>();
        // The pointer is taken before the launcher moves into the OpenerService, which owns it
        // from then on.
        m_launcher = launcher.get();
        m_platform.fake_capture().set_windows({ { 1, "Quorvandelle", "Quorvandelle", false } });
        m_platform.fake_capture().set_image(1, { 'p', 'n', 'g' });

        AppBuilder builder;
        builder.plugin(std::make_unique<LocalServerPlugin>(std::move(server)))
            .plugin(std::make_unique<OpenerService>(ClickScript::On, std::move(launcher)))
            .plugin(std::make_unique<CaptureService>())
            .invoke_handler(invoke_handler)
            .setup([this](App& app) {
                // The set-up step runs on the loop's thread, so this id is the one handlers are
                // compared with. The wait below lasts at most about 500 times 10 ms, or five
                // seconds.
                m_main_thread = std::this_thread::get_id();
                // Calls are judged only once the server has settled; a
                // test that sends earlier would race with the bind.
                for (int i = 0; i < 500 && app.asset_server_status().state() == ServerState::Binding; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                // Signalling comes last: the future's wait makes m_main_thread visible to the test
                // thread, so main_thread() needs no lock.
                m_ready.set_value();
                return Result<Done>(Done {});
            });

        // The builder is moved into the lambda because it holds the plugins handed over as unique
        // pointers. The lambda is mutable so that run() gets a builder it can modify.
        m_loop = std::thread([this, builder = std::move(builder)]() mutable {
            auto ran = builder.run(generate_context(host_fixture::site::catalogue_description()), m_platform);
            EXPECT_TRUE(ran.ok());
        });
        m_ready.get_future().wait();
    }

    // Closing the windows is what lets the event loop return. Joining first would wait for ever,
    // and destroying the thread unjoined would end the process.
    ~RunningApp()
    {
        m_platform.close_all_windows();
        m_loop.join();
    }

    Answer call(std::string command, std::string args_json = "{}", std::string page_url = "http://localhost:9527/",
        std::string window = "main")
    {
        // Ids start at 1 and are used once per RunningApp, so an answer to an earlier call cannot
        // be taken for this one. The counter has no lock, as calls are made from the test thread
        // only.
        auto id = ++m_next_id;
        m_platform.send(BridgeMessage { window, window, page_url, id, std::move(command), std::move(args_json) });
        for (auto const& answer : m_platform.wait_for_answers(id)) {
            if (answer.call_id == id)
                return answer;
        }
        ADD_FAILURE() << "no answer for call " << id;
        return {};
    }

    platform::HeadlessPlatform& platform() { return m_platform; }
    ThreadRecordingLauncher& launcher() { return *m_launcher; }
    std::thread::id main_thread() const { return m_main_thread; }

private:
    // Constructed in every case, but its port is used only for ServerPort::Taken. It must precede
    // use in the constructor body and stay open while the server tries to bind.
    OccupiedPort m_occupied;
    platform::HeadlessPlatform m_platform;
    ThreadRecordingLauncher* m_launcher { nullptr };
    std::promise<void> m_ready;
    std::thread::id m_main_thread;
    std::thread m_loop;
    uint64_t m_next_id { 0 };
};

// One message and the answer it must get. The payload is JSON text for a resolved call, such as
// null, and plain error text for a rejected one.
struct CallCase {
    char const* name;
    char const* command;
    char const* args;
    char const* page_url;
    char const* window;
    Answer::Kind kind;
    char const* payload;
};

TEST(CommandBridge, AdmitsThroughTheCapabilityTablesAndRoutesToTheHandlers)
{
    test::TempDir data;
    // The override must be in place before the application starts, so that captures go under the
    // temporary folder. Being declared earlier, it is also undone only after the application has
    // stopped.
    test::ScopedEnv data_home("XDG_DATA_HOME", data.path().string());
    RunningApp app(ServerPort::Free);

    auto const rejected = Answer::Kind::Rejected;
    auto const resolved = Answer::Kind::Resolved;
    // The error text tells which stage refused. Admission quotes the full name, as in "Command
    // plugin:opener|open_path not allowed by ACL", while routing, which comes later, uses the bare
    // one, as in "Command title not found". The argument errors likewise show that the command had
    // been admitted.
    CallCase const cases[] = {
        { "an admitted opener call", "plugin:opener|open_url", R"({"url":"https://example.com"})",
            "http://localhost:9527/spaces", "main", resolved, "null" },
        { "an admitted call from 127.0.0.1", "plugin:opener|open_url", R"({"url":"mailto:a@example.com"})",
            "http://127.0.0.1:9527/", "main", resolved, "null" },
        { "a scheme outside the opener's scope", "plugin:opener|open_url", R"({"url":"file:///etc/passwd"})",
            "http://localhost:9527/", "main", rejected, "Not allowed to open url file:///etc/passwd" },
        { "a command no declaration grants", "plugin:opener|open_path", R"({"path":"/"})", "http://localhost:9527/",
            "main", rejected, "Command plugin:opener|open_path not allowed by ACL" },
        { "a misspelt plugin command", "plugin:opener|open_ur", "{}", "http://localhost:9527/", "main", rejected,
            "Command plugin:opener|open_ur not allowed by ACL" },
        { "another window", "plugin:screenshots|get_screenshotable_windows", "{}", "http://localhost:9527/", "other",
            rejected, "Command plugin:screenshots|get_screenshotable_windows not allowed by ACL" },
        { "another port", "plugin:screenshots|get_screenshotable_windows", "{}", "http://localhost:9528/", "main",
            rejected, "Command plugin:screenshots|get_screenshotable_windows not allowed by ACL" },
        { "https on our port", "plugin:screenshots|get_screenshotable_windows", "{}", "https://localhost:9527/", "main",
            rejected, "Command plugin:screenshots|get_screenshotable_windows not allowed by ACL" },
        { "the file command from the development origin", "read_file_as_base64", R"({"path":"/etc/passwd"})",
            "http://localhost:5173/", "main", rejected, "Command read_file_as_base64 not allowed by ACL" },
        { "an unknown application command", "delete_everything", "{}", "http://localhost:9527/", "main", rejected,
            "Command delete_everything not allowed by ACL" },
        { "an admitted command that nothing handles", "plugin:window|title", "{}", "http://localhost:9527/", "main",
            rejected, "Command title not found" },
        { "arguments that are no object", "plugin:opener|open_url", "[1,2]", "http://localhost:9527/", "main", rejected,
            "invalid args for command `open_url`: expected a JSON object" },
        { "arguments that are no JSON", "plugin:opener|open_url", "{url:", "http://localhost:9527/", "main", rejected,
            "invalid args for command `open_url`: expected a JSON object" },
        { "the capture listing", "plugin:screenshots|get_screenshotable_windows", "{}", "http://localhost:5173/x",
            "main", resolved, R"([{"id":1,"name":"Quorvandelle","title":"Quorvandelle","appName":"Quorvandelle"}])" },
        { "the file command outside the capture folder", "read_file_as_base64", R"({"path":"/etc/passwd"})",
            "http://localhost:9527/open-space/1/2?view=map#top", "main", rejected,
            "failed to read file: the path lies outside the capture folder" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = app.call(c.command, c.args, c.page_url, c.window);
        EXPECT_EQ(answer.kind, c.kind);
        EXPECT_EQ(answer.payload, c.payload);
        // The answer must go back to the window that asked, including when the call was refused.
        EXPECT_EQ(answer.window_label, c.window);
    }
    // All cases share one application, so this also proves that no rejected opener call reached
    // the launcher.
    EXPECT_EQ(app.launcher().opened(), (std::vector<std::string> { "https://example.com", "mailto:a@example.com" }));
}

TEST(CommandBridge, ACaptureReadBackThroughTheFileCommandYieldsTheSameBytes)
{
    test::TempDir data;
    test::ScopedEnv data_home("XDG_DATA_HOME", data.path().string());
    RunningApp app(ServerPort::Free);

    auto captured = app.call("plugin:screenshots|get_window_screenshot", R"({"id":1})");
    ASSERT_EQ(captured.kind, Answer::Kind::Resolved) << captured.payload;
    // The payload is a JSON string with quotes and escapes, so it is parsed to get the plain path.
    auto path = Json::parse(captured.payload).get<std::string>();
    EXPECT_EQ(path, (data.path() / "ai.quorvandelle.app" / "screenshots" / "window-1.png").string());

    auto read = app.call("read_file_as_base64", Json { { "path", path } }.dump());
    EXPECT_EQ(read.kind, Answer::Kind::Resolved);
    // The fake image holds the bytes p, n, g. Their 24 bits split into 28, 6, 57 and 39, which
    // base64 writes as cG5n; the quotes belong to the JSON string.
    EXPECT_EQ(read.payload, "\"cG5n\"");

    EXPECT_EQ(app.call("plugin:screenshots|remove_window_screenshot", R"({"id":1})").kind, Answer::Kind::Resolved);
    auto gone = app.call("read_file_as_base64", Json { { "path", path } }.dump());
    // The path is still inside the capture folder, so the folder check passes and the system's own
    // error comes through.
    EXPECT_EQ(gone.payload, "failed to read file: No such file or directory (os error 2)");
}

TEST(CommandBridge, RunsPluginCommandsOffTheMainThread)
{
    RunningApp app(ServerPort::Free);
    ASSERT_EQ(app.call("plugin:opener|open_url", R"({"url":"https://example.com"})").kind, Answer::Kind::Resolved);
    auto threads = app.launcher().threads();
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_NE(threads.front(), app.main_thread());
}

// These commands pass admission in the first test, so the failed bind alone makes the difference.
// One argument object carries both url and path to serve them all.
TEST(CommandBridge, AdmitsNoCommandAtAllWhenTheAssetServerCouldNotBind)
{
    RunningApp app(ServerPort::Taken);
    for (auto const* command : { "plugin:opener|open_url", "plugin:screenshots|get_screenshotable_windows",
             "read_file_as_base64", "plugin:window|title" }) {
        auto answer = app.call(command, R"({"url":"https://example.com","path":"/x"})");
        EXPECT_EQ(answer.kind, Answer::Kind::Rejected);
        // Comparing the full text shows that admission refused the call, and not a handler that
        // disliked its arguments.
        EXPECT_EQ(answer.payload, std::string("Command ") + command + " not allowed by ACL");
    }
    EXPECT_TRUE(app.launcher().opened().empty());
}

TEST(CommandBridge, InstallsTheOpenersClickScriptBeforeAnyWindow)
{
    RunningApp app(ServerPort::Free);
    auto scripts = app.platform().scripts();
    // Of the three plugins only the opener contributes a script, so a second entry would mean that
    // another one has begun to.
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts.front(), opener_click_script("__quorvandelleHost"));
}

}
}
