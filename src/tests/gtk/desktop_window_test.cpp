/*
 * Runs the desktop application's real window and web view and checks the outcome from several
 * sides: the page's own script, the window's facts, the recording launcher, the disk and local web
 * servers. A window test makes a temporary home, then any server it needs, then a DesktopHost, and
 * passes run a lambda that drives the page; run's result is checked once the event loop has ended.
 * Commands travel from invoke through a generated script to the page's bridge, and come back as
 * JSON that says how the promise settled. The declaration order matters, because locals are
 * destroyed in reverse: the host goes first, and the servers and home it uses go after it.
 */
#include "harness.h"

#include "generated/app_constants.h"
#include "host/base64.h"
#include "platform/gtk/renderer.h"
#include "qv_gtk_fixture_catalogue.h"
#include "qv_web_catalogue.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>
#include <webkit2/webkit2.h>

namespace qv::gtk_test {

namespace {

namespace fs = std::filesystem;

// A file that can't be opened gives an empty vector and no error, so callers check the size before
// they rely on the bytes.
std::vector<uint8_t> read_bytes(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// Calls a host command from the page and reports how the promise settled,
// with the type of what it settled with.
std::string invoke_script(std::string const& command, Json const& args)
{
    // Both the command and its arguments are written as JSON, which is also valid script, so
    // quotes in them can't break the text: read_file with no arguments becomes invoke("read_file",
    // {}). JSON has no undefined, so a command that resolves without a value reports null. The
    // type is kept beside the text because String(error) would hide whether the rejection was a
    // plain string or an Error object.
    return "try {\n"
           "  const value = await "
        + bridge() + ".invoke(" + Json(command).dump() + ", " + args.dump()
        + ");\n"
          "  return { settled: \"resolved\", value: value === undefined ? null : value };\n"
          "} catch (error) {\n"
          "  return { settled: \"rejected\", type: typeof error, value: String(error) };\n"
          "}";
}

// Returns an object whose "settled" is "resolved", "rejected" or, when the script itself could not
// be run, "script failed". The third value matches neither of the others, so a test that compares
// "settled" fails with the reason in "value" instead of throwing.
Json invoke(DesktopHost& host, std::string const& command, Json const& args = Json::object())
{
    auto answer = host.evaluate(invoke_script(command, args));
    if (!answer.ok())
        return Json { { "settled", "script failed" }, { "value", answer.error() } };
    return *answer;
}

// Polls the launcher every 50 ms for up to 30 seconds. More launches than asked for also satisfy
// it, so a caller that cares about the exact number must compare the opened list afterwards.
bool wait_for_launches(DesktopHost& host, size_t count)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        if (host.launcher().opened().size() >= count)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(DesktopWindow, OpensOneWindowTitledQuorvandelleWhosePageViewportIs1280By800)
{
    TemporaryHome home;
    DesktopHost desktop(gtk_fixture::catalogue_description());
    // A failed ASSERT inside the lambda returns from the lambda alone; the test body goes on, and
    // the check on ran below still happens.
    auto ran = desktop.run([](DesktopHost& host) {
        ASSERT_TRUE(host.wait_for_page("/"));
        auto facts = host.window_facts();
        ASSERT_TRUE(facts.ok()) << facts.error();
        EXPECT_EQ(facts->title, "Quorvandelle");
        EXPECT_EQ(facts->content_width, 1280);
        EXPECT_EQ(facts->content_height, 800);
        EXPECT_TRUE(facts->resizable);
        EXPECT_EQ(facts->windows, 1u);
        EXPECT_FALSE(facts->developer_extras);

        // The page measures its own viewport, apart from the content size that the window reported
        // above. Both have to say 1280 by 800, so a bar or border that took space from the page
        // would show here.
        auto page = host.evaluate("return { href: location.href, width: innerWidth, height: innerHeight, graphics: "
            + bridge() + ".graphics };");
        ASSERT_TRUE(page.ok()) << page.error();
        EXPECT_EQ((*page)["href"], "http://localhost:9527/");
        EXPECT_EQ((*page)["width"], 1280);
        EXPECT_EQ((*page)["height"], 800);
        // The page is told how the window draws it, as the machine offers.
        EXPECT_EQ((*page)["graphics"],
            platform::machine_renderer() == platform::Renderer::Hardware ? "hardware" : "software");
    });
    // Closing the window, as the user does, ends the event loop normally.
    EXPECT_TRUE(ran.ok()) << ran.error();
}

// Uses the generated web catalogue in place of the fixture pages. The client may settle on a path
// of its own, so the wait names none and the check below covers the origin alone.
TEST(DesktopWindow, TheWebClientsOwnPageFindsTheBridgeAndItsWindowByTitle)
{
    TemporaryHome home;
    DesktopHost desktop(generated::web_catalogue());
    auto ran = desktop.run([](DesktopHost& host) {
        ASSERT_TRUE(host.wait_for_page());
        auto found = host.evaluate("const windows = await " + bridge()
            + ".invoke(\"plugin:screenshots|get_screenshotable_windows\", {});"
              " return { origin: location.origin, titles: windows.map((w) => w.title),"
              " convert: typeof "
            + bridge() + ".convertFileSrc };");
        ASSERT_TRUE(found.ok()) << found.error();
        EXPECT_EQ((*found)["origin"], "http://localhost:9527");
        // The whole array is compared, so this also says that exactly one window is offered for
        // capture.
        EXPECT_EQ((*found)["titles"], Json({ "Quorvandelle" }));
        EXPECT_EQ((*found)["convert"], "function");
    });
    EXPECT_TRUE(ran.ok()) << ran.error();
}

// Needs no window. The variables are set before the platform is created and read after it, while
// the platform is still alive, so it is the creation itself that has to remove them from the
// process environment that child processes inherit.
TEST(DesktopWindow, TheDesktopPlatformDropsTheRemoteInspectorSwitches)
{
    ::setenv("WEBKIT_INSPECTOR_SERVER", "127.0.0.1:9222", 1);
    ::setenv("WEBKIT_INSPECTOR_HTTP_SERVER", "127.0.0.1:9223", 1);
    auto platform = platform::create_desktop_platform();
    EXPECT_EQ(std::getenv("WEBKIT_INSPECTOR_SERVER"), nullptr);
    EXPECT_EQ(std::getenv("WEBKIT_INSPECTOR_HTTP_SERVER"), nullptr);
}

TEST(DesktopBridge, ThePageCapturesItsOwnWindowReadsThePngBackAndRemovesIt)
{
    TemporaryHome home;
    DesktopHost desktop(gtk_fixture::catalogue_description());
    auto ran = desktop.run([&home](DesktopHost& host) {
        ASSERT_TRUE(host.wait_for_page("/"));

        auto windows = invoke(host, "plugin:screenshots|get_screenshotable_windows");
        ASSERT_EQ(windows["settled"], "resolved") << windows.dump();
        ASSERT_EQ(windows["value"].size(), 1u) << windows.dump();
        // A reference into windows, so that answer has to stay in place as long as own is used.
        auto const& own = windows["value"][0];
        EXPECT_EQ(own["title"], "Quorvandelle");
        EXPECT_EQ(own["name"], "Quorvandelle");
        EXPECT_EQ(own["appName"], "Quorvandelle");
        // Asks the page for the keys of the object as it received it, in order, so an added,
        // missing or reordered field fails here even if the three values above are right.
        auto keys = host.evaluate("const [w] = await " + bridge()
            + ".invoke(\"plugin:screenshots|get_screenshotable_windows\", {});"
              " return Object.keys(w);");
        ASSERT_TRUE(keys.ok()) << keys.error();
        EXPECT_EQ(*keys, Json({ "id", "name", "title", "appName" }));
        // The id is handed back exactly as it was listed; the capture, its file name and the
        // removal all depend on it.
        auto id = own["id"];

        auto captured = invoke(host, "plugin:screenshots|get_window_screenshot", { { "id", id } });
        ASSERT_EQ(captured["settled"], "resolved") << captured.dump();
        fs::path path = captured["value"].get<std::string>();
        // The file name comes from the window's id: id 5 gives window-5.png in the capture folder.
        EXPECT_EQ(path, home.capture_folder() / ("window-" + std::to_string(id.get<uint32_t>()) + ".png"));

        // The image is the page's viewport, pixel for pixel: its size, and
        // the page's own background colour in the middle.
        auto bytes = read_bytes(path);
        ASSERT_FALSE(bytes.empty());
        // On failure cairo returns a surface in an error state, not null, so the status has to be
        // checked before the size or the pixels are read.
        auto* surface = cairo_image_surface_create_from_png(path.c_str());
        ASSERT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS);
        EXPECT_EQ(cairo_image_surface_get_width(surface), 1280);
        EXPECT_EQ(cairo_image_surface_get_height(surface), 800);
        // Cairo requires a flush before the pixel memory is read directly, so that pending drawing
        // has reached it.
        cairo_surface_flush(surface);
        auto* pixels = cairo_image_surface_get_data(surface);
        // The stride is the length of a row in bytes. It can be larger than width times four, so
        // rows are found with it and not with the width.
        auto stride = cairo_image_surface_get_stride(surface);
        // Row 400, column 640, four bytes to a pixel. With a stride of 5120 that is 400 * 5120 +
        // 640 * 4 = 2050560 bytes from the start.
        auto centre = *reinterpret_cast<uint32_t const*>(pixels + 400 * stride + 640 * 4);
        // Cairo keeps a pixel as one native 32-bit number with the colour in the low 24 bits. The
        // mask drops the top byte, which holds alpha or nothing, and leaves red 0x33, green 0x66
        // and blue 0xcc.
        EXPECT_EQ(centre & 0xffffff, 0x3366ccu);
        cairo_surface_destroy(surface);

        auto read = invoke(host, "read_file_as_base64", { { "path", path.string() } });
        // The answer carries the whole image as text, so a failure message shows just its first
        // 200 characters.
        ASSERT_EQ(read["settled"], "resolved") << read.dump().substr(0, 200);
        // The expected text is encoded from the bytes that the test read from the disk itself, so
        // the command has to return the file unchanged.
        EXPECT_EQ(read["value"], base64_encode(bytes));

        // What the page does with it: a data address it can decode and read.
        auto decoded = host.evaluate("const image = new Image();"
                                     " image.src = \"data:image/png;base64,\" + (await "
            + bridge() + ".invoke(\"read_file_as_base64\", { path: " + Json(path.string()).dump()
            + " }));"
              " await image.decode();"
              " return { width: image.naturalWidth, height: image.naturalHeight,"
              " viewportWidth: innerWidth * devicePixelRatio, viewportHeight: innerHeight * devicePixelRatio };");
        ASSERT_TRUE(decoded.ok()) << decoded.error();
        // The image is in device pixels and innerWidth in CSS pixels, hence the factor
        // devicePixelRatio in the script. At a ratio of 1 both sides are 1280.
        EXPECT_EQ((*decoded)["width"], (*decoded)["viewportWidth"]);
        EXPECT_EQ((*decoded)["height"], (*decoded)["viewportHeight"]);

        // Removal takes the window's id, not the path, and has to arrive at the same file that the
        // capture wrote.
        auto removed = invoke(host, "plugin:screenshots|remove_window_screenshot", { { "id", id } });
        EXPECT_EQ(removed["settled"], "resolved") << removed.dump();
        EXPECT_FALSE(fs::exists(path));

        auto gone = invoke(host, "read_file_as_base64", { { "path", path.string() } });
        EXPECT_EQ(gone["settled"], "rejected");
        EXPECT_EQ(gone["type"], "string");
        // Just the start of the text is fixed here; what follows it is left open.
        EXPECT_TRUE(gone["value"].get<std::string>().starts_with("failed to read file: ")) << gone.dump();

        // Removing a capture twice is not a silent success: the second call rejects with the
        // system's text for a missing file, error 2.
        auto again = invoke(host, "plugin:screenshots|remove_window_screenshot", { { "id", id } });
        EXPECT_EQ(again["settled"], "rejected");
        EXPECT_EQ(again["value"], "No such file or directory (os error 2)");

        // Clearing the captures takes their folder and nothing beside it:
        // the web view's storage (the sign-in session) stays.
        auto cleared = invoke(host, "plugin:screenshots|clear_screenshots");
        EXPECT_EQ(cleared["settled"], "resolved") << cleared.dump();
        EXPECT_FALSE(fs::exists(home.capture_folder()));
        EXPECT_TRUE(fs::is_directory(home.data() / "ai.quorvandelle.app" / "webview"));
        // The page still answers after the clearing, so the running web view has not lost what it
        // needs.
        EXPECT_TRUE(host.wait_until("document.readyState === \"complete\""));
    });
    EXPECT_TRUE(ran.ok()) << ran.error();
}

// One call that must be rejected: the command, the arguments it is given, and the complete text
// that the page must receive.
struct RefusalCase {
    char const* command;
    Json args;
    char const* text;
};

TEST(DesktopBridge, RefusedAndFailingCommandsRejectWithTheHostsTextAsAPlainString)
{
    TemporaryHome home;
    DesktopHost desktop(gtk_fixture::catalogue_description());
    auto ran = desktop.run([](DesktopHost& host) {
        ASSERT_TRUE(host.wait_for_page("/"));
        // The first three are refused by the command's name, whatever the arguments; read_file is
        // refused although the longer read_file_as_base64 is a working command. The fourth is a
        // working command refused for its address, and the last two fail on what they are asked to
        // capture.
        RefusalCase const cases[] = {
            { "plugin:opener|open_path", { { "path", "/etc" } }, "Command plugin:opener|open_path not allowed by ACL" },
            { "plugin:window|close", Json::object(), "Command plugin:window|close not allowed by ACL" },
            { "read_file", Json::object(), "Command read_file not allowed by ACL" },
            { "plugin:opener|open_url", { { "url", "file:///etc/passwd" } },
                "Not allowed to open url file:///etc/passwd" },
            { "plugin:screenshots|get_window_screenshot", { { "id", 77 } }, "Window not found" },
            { "plugin:screenshots|get_monitor_screenshot", { { "id", 1 } }, "Monitor screenshots are not available" },
        };
        for (auto const& c : cases) {
            auto answer = invoke(host, c.command, c.args);
            EXPECT_EQ(answer["settled"], "rejected") << c.command;
            // An Error object would report "object" here, so this is what shows that the page gets
            // a bare string.
            EXPECT_EQ(answer["type"], "string") << c.command;
            EXPECT_EQ(answer["value"], c.text) << c.command;
        }

        // Monitors are listed, only their capture is refused.
        auto monitors = invoke(host, "plugin:screenshots|get_screenshotable_monitors");
        EXPECT_EQ(monitors["settled"], "resolved");
        EXPECT_GE(monitors["value"].size(), 1u) << monitors.dump();
        // None of the calls above may have opened anything, the file address included.
        EXPECT_TRUE(host.launcher().opened().empty());
    });
    EXPECT_TRUE(ran.ok()) << ran.error();
}

TEST(DesktopBridge, AFrameFromAnotherLoopbackOriginCannotInvokeAnything)
{
    TemporaryHome home;
    DesktopHost desktop(gtk_fixture::catalogue_description());
    auto ran = desktop.run([](DesktopHost& host) {
        ASSERT_TRUE(host.wait_for_page("/"));
        // The script answers before the new page has loaded, so the next line waits for the new
        // path before anything is asked of it.
        ASSERT_TRUE(host.evaluate("location.href = \"/framed.html\"; return true;").ok());
        ASSERT_TRUE(host.wait_for_page("/framed.html"));
        // The frame's report is read after its done flag is set; before that, fields could still
        // be missing.
        ASSERT_TRUE(host.wait_until("window.frameReport && window.frameReport.done"));

        auto report = host.evaluate("return window.frameReport;");
        ASSERT_TRUE(report.ok()) << report.error();
        EXPECT_EQ((*report)["hasBridge"], false);
        EXPECT_EQ((*report)["parentBridge"], "blocked");
        // The message channel itself does reach into the frame, and the
        // frame has used it; only the host's checks keep it out.
        EXPECT_EQ((*report)["hasChannel"], true);

        // A click inside the frame on a link that asks for a new window
        // gets the web view's own answer, not the system's browser.
        ASSERT_TRUE(
            host.evaluate(
                    "document.querySelector(\"iframe\").contentWindow.postMessage(\"click\", \"*\"); return true;")
                .ok());
        // The click has to be handled in the frame before the page makes its own call below,
        // because that call serves as the marker that the frame's earlier messages are through.
        ASSERT_TRUE(host.wait_until("window.frameClicked"));

        // The page itself still reaches the host, and its call is answered
        // only after everything the frame sent before it has been handled.
        auto own = invoke(host, "plugin:opener|open_url", { { "url", "https://example.test/own" } });
        EXPECT_EQ(own["settled"], "resolved") << own.dump();
        // The list holds the page's own address and nothing else, so neither the frame's calls nor
        // its clicked link got to the launcher.
        EXPECT_EQ(host.launcher().opened(), std::vector<std::string> { "https://example.test/own" });
    });
    EXPECT_TRUE(ran.ok()) << ran.error();
}

TEST(DesktopBridge, APageOfAnotherOriginThatTheWindowNavigatesToGetsNoBridge)
{
    TemporaryHome home;
    DesktopHost desktop(gtk_fixture::catalogue_description());
    auto ran = desktop.run([](DesktopHost& host) {
        ASSERT_TRUE(host.wait_for_page("/"));
        // Even an origin that the capability tables admit is not the
        // window's own page once the window has left it.
        ASSERT_TRUE(host.evaluate("location.href = \"http://127.0.0.1:9527/frame.html\"; return true;").ok());
        // The host name is tested together with the report, so the page being left can't satisfy
        // the wait.
        ASSERT_TRUE(
            host.wait_until("location.host === \"127.0.0.1:9527\" && window.frameReport && window.frameReport.done"));
        auto report = host.evaluate("return window.frameReport;");
        ASSERT_TRUE(report.ok()) << report.error();
        EXPECT_EQ((*report)["hasBridge"], false);
        // Its links that ask for a new window do not reach the opener either.
        // The click is dispatched at once, so its request has left for the
        // host before the page answers.
        ASSERT_TRUE(host.evaluate("document.getElementById(\"out\").dispatchEvent(new MouseEvent(\"click\","
                                  " { bubbles: true, cancelable: true, button: 0 })); return true;")
                        .ok());

        // Back on its own page, the window's bridge works again.
        ASSERT_TRUE(host.evaluate("location.href = \"http://localhost:9527/\"; return true;").ok());
        // The page being left is already complete, so readyState alone would be true too early;
        // the host name tells the two apart.
        ASSERT_TRUE(host.wait_until("location.host === \"localhost:9527\" && document.readyState === \"complete\""));
        auto own = invoke(host, "plugin:opener|open_url", { { "url", "https://example.test/home" } });
        EXPECT_EQ(own["settled"], "resolved") << own.dump();
        // One entry means that the link clicked on the other origin was not opened; its request
        // came before this call.
        EXPECT_EQ(host.launcher().opened(), std::vector<std::string> { "https://example.test/home" });
    });
    EXPECT_TRUE(ran.ok()) << ran.error();
}

// Two calls are held open across a navigation, one from each page, and released in order. The
// page's outcome variable then shows which answer settled the second call.
TEST(DesktopBridge, AnAnswerForAPageThatHasBeenReplacedNeverSettlesACallOfTheNextPage)
{
    TemporaryHome home;
    DesktopHost desktop(gtk_fixture::catalogue_description());
    auto ran = desktop.run([](DesktopHost& host) {
        ASSERT_TRUE(host.wait_for_page("/"));
        std::string const first = "https://example.test/first";
        std::string const second = "https://example.test/second";
        host.launcher().hold(first);
        // The first answer is made a failure with its own text. If it reached the next page's
        // call, the outcome would be "rejected" with this text, which can't be mistaken for the
        // second call's success.
        host.launcher().fail(first, "the answer for the first page");
        host.launcher().hold(second);

        // The first page's first call is still open when the page goes.
        ASSERT_TRUE(host.evaluate(bridge() + ".invoke(\"plugin:opener|open_url\", { url: " + Json(first).dump()
                            + " }).catch(() => {}); return true;")
                        .ok());
        // The page may be replaced only once the launcher has the call; otherwise the navigation
        // could drop the call and there would be no late answer to test.
        ASSERT_TRUE(host.launcher().wait_for_opened(1));
        // A changed query loads a new document, while a changed hash would keep the old one and
        // its open call.
        ASSERT_TRUE(host.evaluate("location.href = \"/?second\"; return true;").ok());
        ASSERT_TRUE(host.wait_until("location.search === \"?second\" && document.readyState === \"complete\""));

        // The next page's first call carries the same number as the first
        // page's call did.
        ASSERT_TRUE(host.evaluate("window.outcome = null; " + bridge()
                            + ".invoke(\"plugin:opener|open_url\", { url: " + Json(second).dump()
                            + " }).then((value) => { window.outcome = { settled: \"resolved\", value: value }; },"
                              " (error) => { window.outcome = { settled: \"rejected\", value: String(error) }; });"
                              " return true;")
                        .ok());
        // The count covers the whole run, so two means the first page's call and this one.
        ASSERT_TRUE(host.launcher().wait_for_opened(2));

        host.launcher().release(first);
        // A call made after the release is answered after the released one.
        auto later = invoke(host, "plugin:screenshots|get_screenshotable_windows");
        EXPECT_EQ(later["settled"], "resolved");
        // The outcome was set to null before the call, so null here means that the promise is
        // still open.
        EXPECT_EQ(host.evaluate("return window.outcome;").value(), nullptr);

        // Now the second call may settle. Its outcome is an object that says "resolved" with a
        // null value, which differs from the bare null checked above.
        host.launcher().release(second);
        ASSERT_TRUE(host.wait_until("window.outcome !== null"));
        EXPECT_EQ(
            host.evaluate("return window.outcome;").value(), Json({ { "settled", "resolved" }, { "value", nullptr } }));
    });
    EXPECT_TRUE(ran.ok()) << ran.error();
}

// A web server of another origin on this machine, whose pages frame
// themselves into the application or take the whole window.
class OutsideSite {
public:
    // The routes are set and the port is bound before the thread starts, so address() is usable as
    // soon as the constructor returns.
    OutsideSite()
    {
        // One handler takes every path. Paths without a branch of their own, such as /away.html,
        // /clicked.html and /top.html, get the plain page at the end.
        m_server.Get(".*", [this](httplib::Request const& request, httplib::Response& response) {
            {
                // The handler runs on the server's threads while the test runs on another, so the
                // list is guarded; the lock is released before the answer is built.
                std::lock_guard lock(m_mutex);
                m_requests.push_back(request.path);
            }
            if (request.path == "/framed.html") {
                // Navigates itself further; its next page tells the parent.
                response.set_content(
                    "<!doctype html><title>Framed</title><script>location.href = \"/framed-next.html\";"
                    "</script>",
                    "text/html");
                return;
            }
            if (request.path == "/framed-next.html") {
                response.set_content("<!doctype html><title>Framed next</title><script>"
                                     "parent.postMessage(\"outside frame \" + location.pathname, \"*\");</script>",
                    "text/html");
                return;
            }
            // The script stands after the link in the page, so by the time the parent hears
            // "ready" the link is there to be clicked.
            if (request.path == "/takes-top.html") {
                // All of it is a link that takes the whole window.
                response.set_content("<!doctype html><title>Takes top</title><style>html, body, a { margin: 0;"
                                     " display: block; width: 100%; height: 100%; }</style>"
                                     "<a id=\"top\" href=\"/top.html\" target=\"_top\">top</a>"
                                     "<script>parent.postMessage(\"outside frame ready\", \"*\");</script>",
                    "text/html");
                return;
            }
            response.set_content("<!doctype html><title>Outside</title><p>outside</p>", "text/html");
        });
        // The system picks a free port, so this server can't collide with the application's fixed
        // one, and its different port makes it another origin.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~OutsideSite()
    {
        // Stopping makes listen_after_bind return, which lets the join finish. The order can't be
        // turned round: the join would wait for a server that nobody has stopped.
        m_server.stop();
        m_thread.join();
    }

    std::string address(std::string const& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
    std::vector<std::string> requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    httplib::Server m_server;
    int m_port { 0 };
    std::thread m_thread;
    // Mutable so that the const requests() can lock it.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
};

// Main-frame loads that ended without the page being replaced, by address.
class FailedLoads {
public:
    // The signal is connected on the main thread, where GTK objects have to be used. The pointer
    // to this object travels with it as user data and comes back in on_failed.
    explicit FailedLoads(DesktopHost& host)
    {
        host.platform().post_to_main_thread([this, &host] {
            g_signal_connect(host.platform().web_view("main"), "load-failed", G_CALLBACK(on_failed), this);
        });
    }

    // Waits up to 30 seconds for a failed load of exactly this address. The list is looked at
    // before the wait begins and entries are never removed, so a failure that came before the call
    // counts too.
    bool wait_for(std::string const& uri)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30),
            [&] { return std::find(m_failed.begin(), m_failed.end(), uri) != m_failed.end(); });
    }

private:
    // Called by WebKit when a main-frame load fails. It notes the address, with a null one kept as
    // empty text, and returns FALSE so that WebKit's own handling of the failure goes on.
    static gboolean on_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, gpointer data)
    {
        auto& self = *static_cast<FailedLoads*>(data);
        {
            std::lock_guard lock(self.m_mutex);
            self.m_failed.emplace_back(uri ? uri : "");
        }
        // The lock has been released by now, so the woken waiter can take it at once.
        self.m_changed.notify_all();
        return FALSE;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_failed;
};

TEST(DesktopNavigation, TheWindowNeverLeavesTheApplicationWhileItsFramesGoWhereTheyLike)
{
    TemporaryHome home;
    // Declared before the host, so the site still answers while the host is being destroyed.
    OutsideSite outside;
    DesktopHost desktop(gtk_fixture::catalogue_description());
    auto ran = desktop.run([&outside](DesktopHost& host) {
        ASSERT_TRUE(host.wait_for_page("/"));
        // Has to be listening before the page tries to leave, or the refused load below could pass
        // unseen.
        FailedLoads failed(host);

        // A frame of another origin navigates itself, and is let be.
        ASSERT_TRUE(
            host.evaluate("window.framed = []; window.addEventListener(\"message\", (event) => "
                          "window.framed.push(event.data)); const frame = document.createElement(\"iframe\");"
                          " frame.src = "
                    + Json(outside.address("/framed.html")).dump() + "; document.body.appendChild(frame); return true;")
                .ok());
        // This message is sent by the frame's second page, so it proves both that the frame loaded
        // and that its own navigation went through.
        ASSERT_TRUE(host.wait_until("window.framed.includes(\"outside frame /framed-next.html\")"));

        // The page's own script sends the window away: refused, the page stays.
        auto away = outside.address("/away.html");
        ASSERT_TRUE(host.evaluate("location.href = \"/leave.html?to=\" + encodeURIComponent(" + Json(away).dump()
                            + "); return true;")
                        .ok());
        ASSERT_TRUE(failed.wait_for(away));
        // The step to the application's own leave page was allowed; the step from there to the
        // outside was not, so the window is still on it.
        EXPECT_EQ(
            host.evaluate("return location.origin + location.pathname;").value(), "http://localhost:9527/leave.html");

        // A link that the user follows goes to the system's browser instead,
        // whether the page's own or one in a frame that takes the window.
        ASSERT_TRUE(host.evaluate("location.href = \"/\"; return true;").ok());
        ASSERT_TRUE(host.wait_for_page("/"));
        auto clicked = outside.address("/clicked.html");
        ASSERT_TRUE(host.evaluate("const link = document.createElement(\"a\"); link.href = " + Json(clicked).dump()
                            + "; link.textContent = \"out\"; document.body.appendChild(link); link.click();"
                              " return true;")
                        .ok());
        ASSERT_TRUE(host.launcher().wait_for_opened(1));

        // The listener and the list are set up anew because the window has loaded the root page
        // again since the first frame.
        ASSERT_TRUE(host.evaluate("window.framed = []; window.addEventListener(\"message\", (event) => "
                                  "window.framed.push(event.data)); const frame = document.createElement(\"iframe\");"
                                  " frame.style.cssText = \"position: fixed; left: 0; top: 0; width: 300px;"
                                  " height: 200px; border: 0\"; frame.src = "
                            + Json(outside.address("/takes-top.html")).dump()
                            + "; document.body.appendChild(frame); return true;")
                        .ok());
        ASSERT_TRUE(host.wait_until("window.framed.includes(\"outside frame ready\")"));
        // The page's script can't reach into a frame of another origin, so the click goes through
        // the host at window coordinates. The frame is 300 by 200 at the top left corner, which
        // makes (150, 100) its centre.
        ASSERT_TRUE(host.click_at(150, 100).ok());
        ASSERT_TRUE(host.launcher().wait_for_opened(2));
        // The frame's link is written as "/top.html" and resolves against the outside site, not
        // against the application. The order is the order of the two clicks.
        EXPECT_EQ(host.launcher().opened(), (std::vector<std::string> { clicked, outside.address("/top.html") }));
        EXPECT_EQ(host.evaluate("return location.href;").value(), "http://localhost:9527/");

        // The application's own page still has its bridge.
        auto own = invoke(host, "plugin:screenshots|get_screenshotable_windows");
        EXPECT_EQ(own["settled"], "resolved") << own.dump();
    });
    EXPECT_TRUE(ran.ok()) << ran.error();
}

// The web processes that this process started, however deep.
std::vector<pid_t> web_processes()
{
    // One pass over /proc collects names and parents first; the walk up the tree needs the
    // complete table, since a parent may be listed after its child.
    std::map<pid_t, pid_t> parents;
    std::map<pid_t, std::string> names;
    for (auto const& entry : fs::directory_iterator("/proc")) {
        auto name = entry.path().filename().string();
        // In /proc, a directory whose name is all digits stands for a process; the rest is
        // skipped.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // A process can end between the listing and this read. The text is then empty, no bracket
        // is found, and the entry is skipped below.
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        auto open = text.find('(');
        // The command name stands in brackets and may itself contain brackets, so it runs from the
        // first "(" to the last ")".
        auto close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 >= text.size())
            continue;
        pid_t pid = std::atoi(name.c_str());
        names[pid] = text.substr(open + 1, close - open - 1);
        // In "4242 (WebKitWebProces) S 4200 ..." the closing bracket is followed by a space, the
        // state letter and another space, so the parent's number starts four characters after the
        // bracket. atoi stops at the next space and gives 4200.
        parents[pid] = std::atoi(text.c_str() + close + 4);
    }
    std::vector<pid_t> found;
    for (auto const& [pid, command] : names) {
        // The kernel cuts command names to 15 characters, so the 16 letters of WebKitWebProcess
        // appear without the last one.
        if (!command.starts_with("WebKitWebProces"))
            continue;
        // Climbs from parent to parent until it meets this process. It gives up at process 1, or
        // at 0 when a parent is not in the table. This leaves out web processes that belong to
        // other programs.
        for (pid_t up = parents[pid]; up > 1; up = parents.contains(up) ? parents[up] : 0) {
            if (up == ::getpid()) {
                found.push_back(pid);
                break;
            }
        }
    }
    return found;
}

// Returns whether there was a process to end, not whether it has gone. The signal can't be caught,
// but its effect on the window comes later, so callers wait for the page to change.
bool end_web_processes()
{
    auto pids = web_processes();
    for (pid_t pid : pids)
        ::kill(pid, SIGKILL);
    return !pids.empty();
}

TEST(DesktopCrash, AnEndedWebProcessReloadsThePageOnceAndASecondEndShowsTheErrorPage)
{
    TemporaryHome home;
    DesktopHost desktop(gtk_fixture::catalogue_description());
    auto ran = desktop.run([](DesktopHost& host) {
        ASSERT_TRUE(host.wait_for_page("/"));
        // Marks the current document. A reloaded page has no such variable, which is how the wait
        // below tells the new page from the old one.
        ASSERT_TRUE(host.evaluate("window.before = true; return true;").ok());

        ASSERT_TRUE(end_web_processes());
        // A fresh page, which tells the user what happened.
        ASSERT_TRUE(host.wait_until("location.origin === \"http://localhost:9527\" && !window.before"
                                    " && document.getElementById(\"quorvandelle-reload-notice\") !== null"));
        auto notice = host.evaluate("return document.getElementById(\"quorvandelle-reload-notice\").textContent;");
        ASSERT_TRUE(notice.ok()) << notice.error();
        EXPECT_EQ(*notice, "The page stopped unexpectedly and has been reloaded.");
        // The reloaded page runs in a new web process, and the bridge has to work there as well.
        auto own = invoke(host, "plugin:screenshots|get_screenshotable_windows");
        EXPECT_EQ(own["settled"], "resolved") << own.dump();

        // Again within the minute: the error page, not another reload.
        ASSERT_TRUE(end_web_processes());
        ASSERT_TRUE(host.wait_until("document.getElementById(\"quorvandelle-reload\") !== null"));
        EXPECT_EQ(host.evaluate("return document.title;").value(), "The page stopped unexpectedly");

        // Its button brings the application back.
        ASSERT_TRUE(host.evaluate("document.getElementById(\"quorvandelle-reload\").click(); return true;").ok());
        ASSERT_TRUE(host.wait_until("document.title === \"Bridge fixture\" && document.readyState === \"complete\""));
        // The notice belongs to the automatic reload; a return through the button shows none.
        EXPECT_EQ(host.evaluate("return document.getElementById(\"quorvandelle-reload-notice\");").value(), nullptr);
    });
    EXPECT_TRUE(ran.ok()) << ran.error();
}

struct ClickCase {
    char const* link;
    // Pasted into the options of the MouseEvent as script text. Empty text leaves a comma before
    // the closing brace, which script allows.
    char const* modifiers;
    // Whether the page's click script takes the click (and cancels it).
    bool taken_by_script;
    // Whether the link ends up in the system's browser, by the script or
    // as the web view's own request for a new window.
    bool goes_out;
};

TEST(DesktopLinks, BlankTargetAndModifiedClicksGoToTheSystemBrowserWhilePlainClicksStay)
{
    TemporaryHome home;
    DesktopHost desktop(gtk_fixture::catalogue_description());
    auto ran = desktop.run([](DesktopHost& host) {
        ASSERT_TRUE(host.wait_for_page("/"));
        ClickCase const cases[] = {
            { "blank", "", true, true },
            { "ctrl", "ctrlKey: true", true, true },
            { "shift", "shiftKey: true", true, true },
            // The script leaves a Meta-click alone; the link's own target
            // then asks for a new window, which is no window either.
            { "meta", "metaKey: true", false, true },
            { "plain", "", false, false },
            // A new window for anything but a web address is simply not made.
            { "about", "", false, false },
        };
        // Grows by one for each link that goes out, so its size is also the number of launches to
        // wait for.
        std::vector<std::string> expected;
        for (auto const& c : cases) {
            auto clicked = host.evaluate(std::string("const link = document.getElementById(\"") + c.link
                + "\"); return link.dispatchEvent(new MouseEvent(\"click\", "
                  "{ bubbles: true, cancelable: true, button: 0, "
                + c.modifiers + " }));");
            ASSERT_TRUE(clicked.ok()) << clicked.error();
            // dispatchEvent returns false when a listener has cancelled the event, so a click that
            // the script took gives false.
            EXPECT_EQ(*clicked, !c.taken_by_script) << c.link;
            if (c.goes_out) {
                expected.push_back(std::string("https://example.test/") + c.link);
                // Waiting here before the next click keeps the launches in the order of the table,
                // which the comparison at the end relies on.
                ASSERT_TRUE(wait_for_launches(host, expected.size())) << c.link;
            }
        }
        // The plain link was followed inside the page and changed only its hash.
        EXPECT_EQ(host.evaluate("return location.hash;").value(), "#plain");

        // Checked after the last case, so a launch by the plain link would make the lists differ.
        EXPECT_EQ(host.launcher().opened(), expected);
        auto facts = host.window_facts();
        ASSERT_TRUE(facts.ok());
        EXPECT_EQ(facts->windows, 1u);
    });
    EXPECT_TRUE(ran.ok()) << ran.error();
}

TEST(DesktopStorage, LocalStorageAndCookiesWrittenInOneRunAreThereInTheNext)
{
    TemporaryHome home(TemporaryHome::Cleanup::Remove);
    // The first run is a process of its own, as a real restart is: the
    // web view's storage has to reach the disk before the process ends.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The exit status is the child's only report: 0 when the value was written and read back,
        // 1 when the page or the write failed, 2 when the event loop failed. Leaving through _exit
        // runs no destructors, so the child does not tear down the home that the second run needs.
        int status = 1;
        DesktopHost desktop(gtk_fixture::catalogue_description());
        auto ran = desktop.run([&status](DesktopHost& host) {
            if (!host.wait_for_page("/"))
                return;
            // The max-age makes the cookie a lasting one; without an expiry it would be a session
            // cookie, which is not meant to outlive the run.
            auto wrote = host.evaluate("localStorage.setItem(\"kept\", \"from the first run\");"
                                       " document.cookie = \"session=first; max-age=3600; path=/\";"
                                       " return localStorage.getItem(\"kept\");");
            if (wrote.ok() && *wrote == "from the first run")
                status = 0;
        });
        ::_exit(ran.ok() ? status : 2);
    }
    int status = 0;
    // The first run has to be over before the second opens the same storage.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit code below has a meaning only if the child ended by itself and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    DesktopHost desktop(gtk_fixture::catalogue_description());
    auto ran = desktop.run([](DesktopHost& host) {
        ASSERT_TRUE(host.wait_for_page("/"));
        auto read = host.evaluate("return { kept: localStorage.getItem(\"kept\"), cookie: document.cookie };");
        ASSERT_TRUE(read.ok()) << read.error();
        EXPECT_EQ((*read)["kept"], "from the first run");
        // document.cookie gives back just name and value, without the max-age and path it was set
        // with.
        EXPECT_EQ((*read)["cookie"], "session=first");
    });
    EXPECT_TRUE(ran.ok()) << ran.error();
    // The lasting storage and the cache have separate places in the home, and the cookies must not
    // lie in the folder that holds the captures.
    EXPECT_TRUE(fs::exists(home.data() / "ai.quorvandelle.app" / "webview" / "cookies.sqlite"));
    EXPECT_TRUE(fs::is_directory(home.path() / "cache" / "ai.quorvandelle.app" / "webview"));
    EXPECT_FALSE(fs::exists(home.capture_folder() / "cookies.sqlite"));
}

TEST(DesktopStorage, DownloadsGoToTheDownloadsFolderWithoutReplacingFiles)
{
    TemporaryHome home;
    auto downloads = home.path() / "Downloads";
    fs::create_directories(downloads);
    {
        // The name is taken before the page saves, so the first download has to move on to "space
        // (1).png". The temporary stream is closed at the end of this statement, which puts the
        // text on the disk.
        std::ofstream(downloads / "space.png") << "the user's own file";
    }

    DesktopHost desktop(gtk_fixture::catalogue_description());
    auto ran = desktop.run([&](DesktopHost& host) {
        ASSERT_TRUE(host.wait_for_page("/"));
        // One export after the other, as the user saves twice.
        for (auto name : { "space (1).png", "space (2).png" }) {
            // The same button is clicked both times. The second click comes after the first file
            // is there, so the free name is then "space (2).png".
            ASSERT_TRUE(host.evaluate("document.getElementById(\"save\").click(); return true;").ok());
            // A file can appear before its content does, so the wait asks for a size above zero.
            // Running out of time is not reported here; the checks on the files below catch it.
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (std::chrono::steady_clock::now() < deadline
                && !(fs::exists(downloads / name) && fs::file_size(downloads / name) > 0))
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    EXPECT_TRUE(ran.ok()) << ran.error();

    std::ifstream original(downloads / "space.png");
    std::string text((std::istreambuf_iterator<char>(original)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "the user's own file");
    for (auto name : { "space (1).png", "space (2).png" }) {
        auto bytes = read_bytes(downloads / name);
        // A PNG file starts with eight signature bytes, of which the second to fourth are the
        // letters PNG. A missing file reads as empty and stops here, before the bytes are indexed.
        ASSERT_GE(bytes.size(), 8u) << name;
        EXPECT_EQ(bytes[1], 'P') << name;
        EXPECT_EQ(bytes[2], 'N') << name;
        EXPECT_EQ(bytes[3], 'G') << name;
    }
}

// Stands where the asset server would: holds the port on both loopback
// addresses and answers every request with one page, writing down what it
// was asked for.
class PortHolder {
public:
    PortHolder()
    {
        // Takes the place of the library's own socket options and sets just SO_REUSEADDR, which
        // allows a bind while old connections on the port fade out. On Linux, SO_REUSEPORT on both
        // sides would let two programs listen on the port together, and the port would not really
        // be held.
        auto plain_reuse = [](socket_t socket) {
            int yes = 1;
            ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        };
        // The name localhost can lead to either address, and a server listens on one, so there is
        // a server for each.
        for (auto address : { "127.0.0.1", "::1" }) {
            auto server = std::make_unique<httplib::Server>();
            server->set_socket_options(plain_reuse);
            server->Get(".*", [this](httplib::Request const& request, httplib::Response& response) {
                {
                    std::lock_guard lock(m_mutex);
                    // Kept as method and path, for example "GET /".
                    m_requests.push_back(request.method + " " + request.path);
                }
                response.set_content("<!doctype html><title>Someone else</title><p>another program</p>", "text/html");
            });
            // An address that can't be bound, such as ::1 on a machine without IPv6, is dropped
            // and its server destroyed.
            if (server->bind_to_port(address, generated::kAssetServerPort)) {
                // The thread gets the plain pointer before the owner is moved into the list. The
                // move leaves the server itself where it is, so the pointer stays right.
                m_threads.emplace_back([raw = server.get()] { raw->listen_after_bind(); });
                m_servers.push_back(std::move(server));
            }
        }
    }
    ~PortHolder()
    {
        // All servers are stopped before the first join, and the servers outlive the joins because
        // the list is destroyed after this body.
        for (auto& server : m_servers)
            server->stop();
        for (auto& thread : m_threads)
            thread.join();
    }
    // True if at least one of the two addresses was bound.
    bool holds_port() const { return !m_servers.empty(); }
    std::vector<std::string> requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::vector<std::unique_ptr<httplib::Server>> m_servers;
    std::vector<std::thread> m_threads;
};

TEST(DesktopStartup, TheWindowsFirstRequestIsForTheRootPath)
{
    TemporaryHome home;
    // Made before the host, so that the port is already taken when the application starts.
    PortHolder holder;
    ASSERT_TRUE(holder.holds_port());
    DesktopHost desktop(gtk_fixture::catalogue_description());
    auto ran = desktop.run([&holder](DesktopHost& host) {
        ASSERT_TRUE(host.wait_for_page("/"));
        auto requests = holder.requests();
        ASSERT_FALSE(requests.empty());
        // Looks at the first entry alone; whatever the page or the web view asks for later does
        // not matter.
        EXPECT_EQ(requests.front(), "GET /");
    });
    EXPECT_TRUE(ran.ok()) << ran.error();
}

TEST(DesktopStartup, WhileAnotherProgramHoldsThePortEveryCallIsRefused)
{
    TemporaryHome home;
    PortHolder holder;
    ASSERT_TRUE(holder.holds_port());
    DesktopHost desktop(gtk_fixture::catalogue_description());
    auto ran = desktop.run([](DesktopHost& host) {
        ASSERT_TRUE(host.wait_for_page("/"));
        auto page = host.evaluate("return { title: document.title, bridge: typeof " + bridge() + " };");
        ASSERT_TRUE(page.ok()) << page.error();
        // The window opens all the same, on whatever answers there.
        EXPECT_EQ((*page)["title"], "Someone else");
        // The address is the application's own, so the page does get a bridge. What fails is each
        // call made through it.
        ASSERT_EQ((*page)["bridge"], "object");

        // These three are commands that other tests here see resolve on the application's own
        // page, so the refusal comes from who answers on the port and not from the names.
        for (auto command :
            { "plugin:screenshots|get_screenshotable_windows", "read_file_as_base64", "plugin:opener|open_url" }) {
            // One set of arguments serves all three commands, so each finds the url or path it
            // would use and can't be failing for want of it.
            auto answer = invoke(host, command, { { "url", "https://example.test/" }, { "path", "/etc/passwd" } });
            EXPECT_EQ(answer["settled"], "rejected") << command;
            EXPECT_EQ(answer["type"], "string") << command;
            EXPECT_EQ(answer["value"], "Command " + std::string(command) + " not allowed by ACL");
        }
        EXPECT_TRUE(host.launcher().opened().empty());
    });
    EXPECT_TRUE(ran.ok()) << ran.error();
}

}

}
