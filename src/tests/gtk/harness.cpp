#include "harness.h"

#include "context/app_context.h"
#include "generated/app_constants.h"
#include "host/app_builder.h"
#include "host/app_commands.h"
#include "host/capture_service.h"
#include "host/local_server_plugin.h"
#include "host/setup.h"

// Before Xlib, whose None and Bool macros break names that it declares.
#include <gtest/gtest.h>

#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace qv::gtk_test {

namespace fs = std::filesystem;

TemporaryHome::TemporaryHome(Cleanup cleanup)
    : m_cleanup(cleanup)
{
    std::string pattern = (fs::temp_directory_path() / "qv-desktop-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        std::abort();
    m_path = pattern;
    point_environment_here();
}

TemporaryHome::TemporaryHome(fs::path existing, Cleanup cleanup)
    : m_path(std::move(existing))
    , m_cleanup(cleanup)
{
    point_environment_here();
}

TemporaryHome::~TemporaryHome()
{
    if (m_cleanup == Cleanup::Remove) {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
}

void TemporaryHome::point_environment_here() const
{
    // The folders exist, as they do in a user's home; the graphics
    // libraries complain about a missing cache folder otherwise.
    std::error_code ignored;
    for (auto name : { "data", "cache", "config" })
        fs::create_directories(m_path / name, ignored);
    ::setenv("HOME", m_path.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (m_path / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (m_path / "cache").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (m_path / "config").c_str(), 1);
}

Result<Done> RecordingLauncher::open(std::string const& target)
{
    std::unique_lock lock(m_mutex);
    m_opened.push_back(target);
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return std::find(m_held.begin(), m_held.end(), target) == m_held.end(); });
    if (auto failure = m_failures.find(target); failure != m_failures.end())
        return make_error(failure->second);
    return Done {};
}

std::vector<std::string> RecordingLauncher::opened() const
{
    std::lock_guard lock(m_mutex);
    return m_opened;
}

bool RecordingLauncher::wait_for_opened(size_t count, std::chrono::seconds bound) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, bound, [&] { return m_opened.size() >= count; });
}

void RecordingLauncher::hold(std::string target)
{
    std::lock_guard lock(m_mutex);
    m_held.push_back(std::move(target));
}

void RecordingLauncher::release(std::string const& target)
{
    {
        std::lock_guard lock(m_mutex);
        std::erase(m_held, target);
    }
    m_changed.notify_all();
}

void RecordingLauncher::fail(std::string target, std::string error)
{
    std::lock_guard lock(m_mutex);
    m_failures[std::move(target)] = std::move(error);
}

std::string bridge()
{
    return "window[\"" + std::string(generated::kBridgeProperty) + "\"]";
}

DesktopHost::DesktopHost(CatalogueDescription catalogue)
    : m_catalogue(catalogue)
{
}

Result<Done> DesktopHost::run(std::function<void(DesktopHost&)> scenario)
{
    auto launcher = std::make_unique<RecordingLauncher>();
    m_launcher = launcher.get();

    LocalServerSettings server;
    server.port = generated::kAssetServerPort;

    std::thread driver;
    AppBuilder builder;
    builder.plugin(std::make_unique<LocalServerPlugin>(std::move(server)))
        .plugin(std::make_unique<OpenerService>(ClickScript::On, std::move(launcher)))
        .plugin(std::make_unique<CaptureService>())
        .invoke_handler(invoke_handler)
        .setup([this, &driver, &scenario](App& app) -> Result<Done> {
            auto opened = setup(app);
            if (!opened.ok())
                return opened;
            driver = std::thread([this, &scenario] {
                scenario(*this);
                close_main_window();
            });
            return Done {};
        });

    m_platform = std::make_unique<platform::GtkPlatform>();
    auto ran = builder.run(generate_context(m_catalogue), *m_platform);
    if (driver.joinable())
        driver.join();
    return ran;
}

namespace {

using JsonDone = std::function<void(Result<Json>)>;

void script_finished(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<JsonDone> done(static_cast<JsonDone*>(data));
    GError* error = nullptr;
    auto* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (!value) {
        std::string text = error ? error->message : "the script gave no value";
        if (error)
            g_error_free(error);
        (*done)(make_error(text));
        return;
    }
    char* text = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
    g_object_unref(value);
    Json parsed = text ? Json::parse(text, nullptr, false) : Json(nullptr);
    g_free(text);
    (*done)(std::move(parsed));
}

}

Result<Json> DesktopHost::evaluate(std::string const& body)
{
    return m_platform->call_on_main_thread<Json>([this, body](JsonDone done) {
        auto* view = m_platform->web_view("main");
        if (!view) {
            done(make_error("the main window is gone"));
            return;
        }
        webkit_web_view_call_async_javascript_function(view, body.c_str(), static_cast<gssize>(body.size()), nullptr,
            nullptr, nullptr, nullptr, script_finished, new JsonDone(std::move(done)));
    });
}

bool DesktopHost::wait_until(std::string const& expression, std::chrono::seconds bound)
{
    auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
        auto value = evaluate("return Boolean(" + expression + ");");
        if (value.ok() && value->is_boolean() && value->get<bool>())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

bool DesktopHost::wait_for_page(std::string const& path)
{
    // Before its first load the web view shows an empty page of its own,
    // which is "complete" too; only a page of the window's origin counts.
    std::string expression = "location.origin === \"http://localhost:9527\" && document.readyState === \"complete\"";
    if (!path.empty())
        expression += " && location.pathname === " + Json(path).dump();
    return wait_until(expression);
}

void DesktopHost::close_main_window()
{
    m_platform->post_to_main_thread([this] {
        // The same request the window manager sends when the user clicks
        // the window's close button.
        if (auto* window = m_platform->native_window("main"))
            gtk_window_close(GTK_WINDOW(window));
    });
}

Result<Done> DesktopHost::click_at(int x, int y)
{
    return m_platform->call_on_main_thread<Done>([this, x, y](auto done) {
        auto* view = m_platform->web_view("main");
        auto* display = gdk_display_get_default();
        if (!view || !display || !GDK_IS_X11_DISPLAY(display)) {
            done(make_error("no main window on an X display"));
            return;
        }
        int left = 0;
        int top = 0;
        gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(view)), &left, &top);
        auto* xdisplay = gdk_x11_display_get_xdisplay(display);
        XTestFakeMotionEvent(xdisplay, -1, left + x, top + y, CurrentTime);
        XTestFakeButtonEvent(xdisplay, 1, True, CurrentTime);
        XTestFakeButtonEvent(xdisplay, 1, False, CurrentTime);
        XFlush(xdisplay);
        done(Done {});
    });
}

Result<DesktopHost::WindowFacts> DesktopHost::window_facts()
{
    return m_platform->call_on_main_thread<WindowFacts>([this](auto done) {
        auto* window = m_platform->native_window("main");
        auto* view = m_platform->web_view("main");
        if (!window || !view) {
            done(make_error("the main window is gone"));
            return;
        }
        WindowFacts facts;
        facts.title = gtk_window_get_title(GTK_WINDOW(window));
        facts.content_width = gtk_widget_get_allocated_width(GTK_WIDGET(view));
        facts.content_height = gtk_widget_get_allocated_height(GTK_WIDGET(view));
        facts.resizable = gtk_window_get_resizable(GTK_WINDOW(window));
        facts.developer_extras = webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view));
        GList* toplevels = gtk_window_list_toplevels();
        for (GList* item = toplevels; item; item = item->next) {
            if (gtk_widget_get_visible(GTK_WIDGET(item->data)))
                ++facts.windows;
        }
        g_list_free(toplevels);
        done(std::move(facts));
    });
}

}
