#include "gtk_platform.h"

#include "renderer.h"
#include "storage.h"

#include "context/url.h"
#include "generated/app_constants.h"
#include "platform/bridge_script.h"
#include "platform/known_folders.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>

namespace qv::platform {

namespace {

std::string js_string(std::string_view text)
{
    return nlohmann::json(std::string(text)).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

std::string random_hex(size_t bytes)
{
    // std::random_device reads the kernel's random source on Linux; the
    // token has to be unguessable, not merely different per run.
    std::random_device source;
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    while (text.size() < bytes * 2) {
        auto word = source();
        for (int i = 0; i < 4 && text.size() < bytes * 2; ++i) {
            auto byte = static_cast<uint8_t>(word >> (8 * i));
            text.push_back(digits[byte >> 4]);
            text.push_back(digits[byte & 0xf]);
        }
    }
    return text;
}

std::string origin_of(std::string const& address)
{
    auto url = Url::parse(address);
    if (!url.ok())
        return {};
    return url->origin();
}

// The page half of the transport. The message handler is visible to every
// frame of the page, cross-origin frames included, so the back end cannot
// tell from the message itself who sent it. Genuine messages therefore start
// with a token that only this script knows; it runs only in the top frame of
// the window's own origin, and keeps the token in a closure that no other
// script can reach. It also names the document, so that an answer can never
// settle a call of a later page that happens to reuse the call's number.
// The web view's requests for a new window do not say which frame asked, so
// this page also announces every link it activates and every window.open it
// makes; only a request that such an announcement named goes to the opener.
constexpr std::string_view kPostFunctionTemplate = R"JS((function () {
  var channel = window.webkit.messageHandlers[@CHANNEL@];
  var post = channel.postMessage;
  var apply = Reflect.apply;
  var bytes = new Uint8Array(16);
  window.crypto.getRandomValues(bytes);
  var identity = "";
  for (var i = 0; i < bytes.length; i++) {
    identity += (bytes[i] + 256).toString(16).slice(1);
  }
  Object.defineProperty(window, @DOCUMENT@, { value: identity, writable: false, configurable: false, enumerable: false });
  var prefix = @TOKEN@ + ":" + identity + ":";
  function claim(address) {
    try {
      apply(post, channel, [prefix + "open:" + new URL(address, document.baseURI).href]);
    } catch (error) {}
  }
  function claimLink(event) {
    var path = event.composedPath();
    for (var i = 0; i < path.length; i++) {
      if (path[i] && path[i].tagName === "A" && path[i].href) {
        claim(path[i].href);
        return;
      }
    }
  }
  window.addEventListener("click", claimLink, true);
  window.addEventListener("auxclick", claimLink, true);
  var open = window.open;
  window.open = function (address) {
    if (address !== undefined && address !== null && String(address) !== "") {
      claim(String(address));
    }
    return apply(open, window, arguments);
  };
  return function (text) {
    apply(post, channel, [prefix + text]);
  };
})())JS";

void replace_marker(std::string& text, std::string_view marker, std::string_view value)
{
    text.replace(text.find(marker), marker.size(), value);
}

// Every script runs only on pages of the window's own origin. The user
// script's URL list narrows the pages by scheme and host (WebKit's patterns
// do not look at ports); this check narrows them to the exact origin.
std::string for_own_origin(std::string_view origin, std::string_view script)
{
    return "if (window.location.origin === " + js_string(origin) + ") {\n" + std::string(script) + "\n}\n";
}

gboolean run_task(gpointer data)
{
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void delete_task(gpointer data)
{
    delete static_cast<std::function<void()>*>(data);
}

GdkPixbuf* icon_pixbuf(WindowIcon const& icon)
{
    if (icon.width == 0 || icon.height == 0 || icon.rgba.size() < size_t(icon.width) * icon.height * 4)
        return nullptr;
    auto* pixbuf
        = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width), static_cast<int>(icon.height));
    if (!pixbuf)
        return nullptr;
    auto stride = static_cast<size_t>(gdk_pixbuf_get_rowstride(pixbuf));
    auto* pixels = gdk_pixbuf_get_pixels(pixbuf);
    for (uint32_t row = 0; row < icon.height; ++row) {
        std::copy_n(icon.rgba.data() + size_t(row) * icon.width * 4, size_t(icon.width) * 4, pixels + row * stride);
    }
    return pixbuf;
}

}

// The GLib signal handlers, which hand each signal to the platform.
struct GtkSignals {
    static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data)
    {
        auto& window = *static_cast<GtkPlatform::Window*>(data);
        auto* value = webkit_javascript_result_get_js_value(result);
        if (!value || !jsc_value_is_string(value))
            return;
        char* text = jsc_value_to_string(value);
        if (!text)
            return;
        std::string copy(text);
        g_free(text);
        window.owner->message_received(window, copy);
    }

    static void on_destroy(GtkWidget*, gpointer data)
    {
        auto* window = static_cast<GtkPlatform::Window*>(data);
        window->owner->window_destroyed(window);
    }

    static gboolean on_decide_policy(
        WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
    {
        auto& window = *static_cast<GtkPlatform::Window*>(data);
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            if (!webkit_response_policy_decision_is_main_frame_main_resource(response))
                return FALSE;
            auto* request = webkit_response_policy_decision_get_request(response);
            char const* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
            if (!window.owner->outside_load_reached(window, uri ? uri : ""))
                return FALSE;
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }

        auto* action
            = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        auto* request = action ? webkit_navigation_action_get_request(action) : nullptr;
        char const* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
        std::string target = uri ? uri : "";

        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
            bool const gesture = action && webkit_navigation_action_is_user_gesture(action)
                && !webkit_navigation_action_is_redirect(action);
            if (window.owner->navigation_asked(window, target, gesture))
                return FALSE;
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
            return FALSE;
        // The program has one window; when the window's own page asks for
        // another, web addresses go to the system's browser and others
        // nowhere. A frame's request gets the web view's own answer.
        if (!window.owner->claimed_by_page(window, target))
            return FALSE;
        webkit_policy_decision_ignore(decision);
        window.owner->new_window_requested(window, target);
        return TRUE;
    }

    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError* error, gpointer data)
    {
        // A load that the policy itself stopped leaves the page as it was.
        if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
            return FALSE;
        // Nor does an outside address that cannot be reached replace the
        // page with the web view's error page.
        auto& window = *static_cast<GtkPlatform::Window*>(data);
        return window.owner->outside_load_reached(window, failing_uri ? failing_uri : "") ? TRUE : FALSE;
    }

    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data)
    {
        if (event == WEBKIT_LOAD_FINISHED) {
            auto& window = *static_cast<GtkPlatform::Window*>(data);
            window.owner->page_loaded(window);
        }
    }

    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer)
    {
        // Requests for a new window are all answered in the policy decision;
        // should one still get here, no window is made for it.
        return nullptr;
    }

    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data)
    {
        std::fprintf(stderr, "the page's web process ended (%s)\n",
            reason == WEBKIT_WEB_PROCESS_CRASHED                     ? "crashed"
                : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "out of memory"
                                                                     : "terminated");
        auto& window = *static_cast<GtkPlatform::Window*>(data);
        window.owner->page_process_ended(window);
    }

    static gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer)
    {
        auto folder = downloads_folder();
        std::error_code error;
        if (folder.ok())
            std::filesystem::create_directories(*folder, error);
        if (!folder.ok() || error) {
            webkit_download_cancel(download);
            return TRUE;
        }
        // WebKit writes the file only once data arrives, so a second download
        // that starts meanwhile must not be handed the same name.
        static std::set<std::filesystem::path> handed_out;
        auto path = unique_download_path(*folder, safe_download_name(suggested ? suggested : ""),
            [](auto const& candidate) { return handed_out.contains(candidate); });
        handed_out.insert(path);
        char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
        if (!uri) {
            webkit_download_cancel(download);
            return TRUE;
        }
        webkit_download_set_destination(download, uri);
        g_free(uri);
        return TRUE;
    }

    static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer)
    {
        // A download never replaces a file the user already has; the
        // destination is a fresh name ("name (1).png") when the name is taken.
        webkit_download_set_allow_overwrite(download, FALSE);
        g_signal_connect(download, "decide-destination", G_CALLBACK(GtkSignals::on_decide_destination), nullptr);
    }
};

void iterate_main_context()
{
    g_main_context_iteration(nullptr, TRUE);
}

GtkPlatform::GtkPlatform(WebViewSetup setup)
    : m_capture(*this)
    , m_setup(std::move(setup))
    , m_token(random_hex(32))
    , m_document_property("__quorvandelleDocument_" + random_hex(8))
{
}

GtkPlatform::~GtkPlatform()
{
    m_loop_running = false;
    // Windows still open when the platform goes (an event loop that ended
    // with an error) are torn down here, before the web context they use.
    while (!m_windows.empty()) {
        auto* widget = m_windows.begin()->second->window;
        gtk_widget_destroy(widget);
    }
    if (m_web_context)
        g_object_unref(m_web_context);
}

bool GtkPlatform::on_main_thread() const
{
    return m_main_thread == std::this_thread::get_id();
}

void GtkPlatform::add_document_start_script(std::string script)
{
    m_scripts.push_back(std::move(script));
}

void GtkPlatform::set_bridge_handler(BridgeHandler handler)
{
    m_handler = std::move(handler);
}

void GtkPlatform::set_navigation_policy(NavigationPolicy policy)
{
    m_navigation_policy = std::move(policy);
}

void GtkPlatform::set_page_ended_handler(PageEndedHandler handler)
{
    m_page_ended_handler = std::move(handler);
}

Result<Done> GtkPlatform::run_event_loop(std::function<void()> on_ready)
{
    if (!gtk_init_check(nullptr, nullptr))
        return make_error("cannot open the display" + std::string(g_getenv("DISPLAY") ? "" : " (DISPLAY is not set)"));

    m_main_thread = std::this_thread::get_id();
    m_loop_running = true;
    post_to_main_thread(std::move(on_ready));
    gtk_main();
    loop_ended();
    return Done {};
}

void GtkPlatform::loop_ended()
{
    m_loop_running = false;
    {
        std::lock_guard lock(m_wait_mutex);
        m_loop_ended = true;
    }
    m_wait_changed.notify_all();
}

void GtkPlatform::post_to_main_thread(std::function<void()> task)
{
    // GLib's idle sources may be added from any thread; they run in order
    // of addition on the default context, which the event loop turns.
    g_idle_add_full(G_PRIORITY_DEFAULT, run_task, new std::function<void()>(std::move(task)), delete_task);
}

Result<WebKitWebContext*> GtkPlatform::web_context()
{
    if (m_web_context)
        return m_web_context;

    auto data = web_view_data_folder(generated::kIdentifier);
    if (!data.ok())
        return make_error("cannot find the web view's storage folder: " + data.error());
    auto cache = web_view_cache_folder(generated::kIdentifier);
    if (!cache.ok())
        return make_error("cannot find the web view's cache folder: " + cache.error());
    // The storage holds the sign-in session, so only the user may read it.
    if (auto made = ensure_private_folder(*data); !made.ok())
        return make_error("cannot create the web view's storage folder " + data->string() + ": " + made.error());
    if (auto made = ensure_private_folder(*cache); !made.ok())
        return make_error("cannot create the web view's cache folder " + cache->string() + ": " + made.error());

    auto* manager = webkit_website_data_manager_new(
        "base-data-directory", data->c_str(), "base-cache-directory", cache->c_str(), nullptr);
    if (!manager)
        return make_error("cannot create the web view's storage");
    auto cookies = (*data / "cookies.sqlite").string();
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager),
        cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

    auto* context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    if (!context)
        return make_error("cannot create the web view's context");
    webkit_web_context_set_automation_allowed(context, m_setup.automation == Automation::Allowed);
    g_signal_connect(context, "download-started", G_CALLBACK(GtkSignals::on_download_started), nullptr);
    m_web_context = context;
    if (m_setup.on_context)
        m_setup.on_context(context);
    return m_web_context;
}

Result<Done> GtkPlatform::create_window(WindowSpec const& spec)
{
    if (!m_loop_running || !on_main_thread())
        return make_error("windows can only be created on the main thread while the event loop runs");
    if (m_windows.contains(spec.label))
        return make_error("a window labelled " + spec.label + " exists already");
    auto url = Url::parse(spec.url);
    if (!url.ok() || !url->has_authority)
        return make_error("the window's address " + spec.url + " is not a URL with a host");

    auto context = web_context();
    if (!context.ok())
        return make_error(context.error());

    auto window = std::make_unique<Window>();
    auto* raw = window.get();
    raw->owner = this;
    raw->label = spec.label;
    raw->id = m_next_window_id++;
    raw->origin = url->origin();
    raw->address = spec.url;

    auto* content = webkit_user_content_manager_new();
    std::string signal = "script-message-received::" + std::string(kBridgeChannel);
    g_signal_connect(content, signal.c_str(), G_CALLBACK(GtkSignals::on_script_message), raw);
    if (!webkit_user_content_manager_register_script_message_handler(content, std::string(kBridgeChannel).c_str())) {
        g_object_unref(content);
        return make_error("cannot create the web view: the page channel is not available");
    }

    std::string post = std::string(kPostFunctionTemplate);
    replace_marker(post, "@CHANNEL@", js_string(kBridgeChannel));
    replace_marker(post, "@DOCUMENT@", js_string(m_document_property));
    replace_marker(post, "@TOKEN@", js_string(m_token));

    // Without a graphics processor the engine paints only what changed
    // instead of compositing the whole window again on every frame, and the
    // page is told, so that it moves things only a few times a second.
    bool const software = machine_renderer() == Renderer::Software;

    std::vector<std::string> scripts;
    scripts.push_back(bridge_page_script(
        generated::kBridgeProperty, post, software ? PageGraphics::Software : PageGraphics::Hardware));
    scripts.insert(scripts.end(), m_scripts.begin(), m_scripts.end());

    auto pattern = url->scheme + "://" + url->host + "/*";
    char const* allow_list[] = { pattern.c_str(), nullptr };
    for (auto const& script : scripts) {
        auto source = for_own_origin(raw->origin, script);
        auto* user_script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
        webkit_user_content_manager_add_script(content, user_script);
        webkit_user_script_unref(user_script);
    }

    // The shipped program offers no inspector: the page holds the sign-in
    // session, and nothing but the page itself should see into it.
    auto* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    if (software)
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    auto* view
        = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", *context, "user-content-manager", content,
            "settings", settings, "is-controlled-by-automation", m_setup.automation == Automation::Allowed, nullptr));
    g_object_unref(content);
    g_object_unref(settings);
    if (!view)
        return make_error("cannot create the web view");
    raw->view = view;
    g_signal_connect(view, "decide-policy", G_CALLBACK(GtkSignals::on_decide_policy), raw);
    g_signal_connect(view, "create", G_CALLBACK(GtkSignals::on_create), raw);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(GtkSignals::on_web_process_terminated), raw);
    g_signal_connect(view, "load-failed", G_CALLBACK(GtkSignals::on_load_failed), raw);
    g_signal_connect(view, "load-changed", G_CALLBACK(GtkSignals::on_load_changed), raw);

    auto* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    raw->window = widget;
    gtk_window_set_title(GTK_WINDOW(widget), spec.title.c_str());
    // The default size of a GTK 3 window is the size of its content, the
    // frame that the window manager adds not counted.
    gtk_window_set_default_size(
        GTK_WINDOW(widget), static_cast<int>(spec.inner_width), static_cast<int>(spec.inner_height));
    gtk_window_set_resizable(GTK_WINDOW(widget), spec.resizable == Resizable::Yes);
    if (auto* icon = icon_pixbuf(spec.icon)) {
        gtk_window_set_icon(GTK_WINDOW(widget), icon);
        g_object_unref(icon);
    }
    gtk_container_add(GTK_CONTAINER(widget), GTK_WIDGET(view));
    g_signal_connect(widget, "destroy", G_CALLBACK(GtkSignals::on_destroy), raw);

    m_windows.emplace(spec.label, std::move(window));
    gtk_widget_show_all(widget);
    webkit_web_view_load_uri(view, spec.url.c_str());
    return Done {};
}

void GtkPlatform::window_destroyed(Window* window)
{
    auto found = m_windows.find(window->label);
    if (found == m_windows.end() || found->second.get() != window)
        return;
    m_windows.erase(found);
    if (m_windows.empty() && m_loop_running && gtk_main_level() > 0)
        gtk_main_quit();
}

namespace {

// How long a page's announcement of a new window stays good.
constexpr std::chrono::seconds kClaimLifetime { 2 };

void drop_stale_claims(GtkPlatform::Window& window)
{
    auto now = std::chrono::steady_clock::now();
    std::erase_if(window.claims, [now](auto const& claim) { return now - claim.second > kClaimLifetime; });
}

}

void GtkPlatform::message_received(Window& window, std::string_view text)
{
    // Anything without the token comes from a frame or a page that the
    // bridge was never offered to; it gets no answer, not even a refusal.
    if (text.size() <= m_token.size() || text.substr(0, m_token.size()) != m_token || text[m_token.size()] != ':')
        return;
    text.remove_prefix(m_token.size() + 1);
    auto colon = text.find(':');
    if (colon == std::string_view::npos)
        return;
    std::string document(text.substr(0, colon));
    text.remove_prefix(colon + 1);

    if (text.starts_with("open:")) {
        drop_stale_claims(window);
        window.claims.emplace_back(std::string(text.substr(5)), std::chrono::steady_clock::now());
        return;
    }

    auto posted = parse_posted_call(text);
    if (!posted.ok())
        return;

    auto host_id = m_next_call_id++;
    m_pending[host_id] = PendingCall { window.label, posted->call_id, std::move(document), false };

    char const* uri = webkit_web_view_get_uri(window.view);
    deliver(BridgeMessage { window.label, window.label, uri ? uri : "", host_id, std::move(posted->command),
        std::move(posted->args_json) });
}

bool GtkPlatform::claimed_by_page(Window& window, std::string const& uri)
{
    drop_stale_claims(window);
    auto& claims = window.claims;
    auto claim = std::find_if(claims.begin(), claims.end(), [&uri](auto const& entry) { return entry.first == uri; });
    if (claim == claims.end())
        return false;
    claims.erase(claim);
    return true;
}

void GtkPlatform::new_window_requested(Window& window, std::string const& uri)
{
    auto url = Url::parse(uri);
    if (!url.ok() || (url->scheme != "http" && url->scheme != "https"))
        return;
    open_outside(window, uri);
}

void GtkPlatform::open_outside(Window& window, std::string const& uri)
{
    // The address goes the way a click on such a link goes: to the opener,
    // through the same admission as every page call, judged on the page
    // that the window shows.
    auto host_id = m_next_call_id++;
    m_pending[host_id] = PendingCall { window.label, 0, {}, true };
    nlohmann::json args { { "url", uri } };
    char const* current = webkit_web_view_get_uri(window.view);
    deliver(BridgeMessage {
        window.label, window.label, current ? current : "", host_id, "plugin:opener|open_url", args.dump() });
}

namespace {

// How long an outside navigation's record waits for its answer.
constexpr std::chrono::seconds kNavigationRecordLifetime { 60 };

}

bool GtkPlatform::navigation_asked(Window& window, std::string const& uri, bool user_gesture)
{
    if (!m_navigation_policy)
        return true;
    auto decision = m_navigation_policy(Navigation { window.label, uri, user_gesture });
    if (decision == NavigationDecision::Follow)
        return true;

    // The web view does not say which frame navigates. A frame may show a
    // page of anywhere, so a web address goes ahead until its answer, where
    // a main-frame load is stopped; an address that no frame can show as a
    // page (mail, telephone, files, other schemes) is stopped at once.
    auto url = Url::parse(uri);
    bool const page = url.ok() && (url->scheme == "http" || url->scheme == "https" || url->scheme == "blob");
    if (!page) {
        if (decision == NavigationDecision::OpenOutside)
            open_outside(window, uri);
        return false;
    }
    auto now = std::chrono::steady_clock::now();
    auto& records = window.outside_navigations;
    std::erase_if(records, [now](auto const& record) { return now - record.asked > kNavigationRecordLifetime; });
    if (records.size() >= 64)
        records.erase(records.begin());
    records.push_back({ uri, user_gesture, now });
    return true;
}

bool GtkPlatform::outside_load_reached(Window& window, std::string const& uri)
{
    if (!m_navigation_policy)
        return false;
    bool user_gesture = false;
    auto& records = window.outside_navigations;
    auto record
        = std::find_if(records.begin(), records.end(), [&uri](auto const& entry) { return entry.target == uri; });
    if (record != records.end()) {
        user_gesture = record->user_gesture;
        records.erase(record);
    }
    auto decision = m_navigation_policy(Navigation { window.label, uri, user_gesture });
    if (decision == NavigationDecision::Follow)
        return false;
    if (decision == NavigationDecision::OpenOutside)
        open_outside(window, uri);
    return true;
}

void GtkPlatform::page_process_ended(Window& window)
{
    if (!m_page_ended_handler)
        return;
    auto recovery = m_page_ended_handler(window.label);
    if (recovery.kind == PageRecovery::Kind::ErrorPage) {
        window.after_reload.clear();
        webkit_web_view_load_alternate_html(
            window.view, recovery.content.c_str(), window.address.c_str(), window.address.c_str());
        return;
    }
    window.after_reload = std::move(recovery.content);
    char const* uri = webkit_web_view_get_uri(window.view);
    if (uri && origin_of(uri) == window.origin)
        webkit_web_view_reload(window.view);
    else
        webkit_web_view_load_uri(window.view, window.address.c_str());
}

void GtkPlatform::page_loaded(Window& window)
{
    if (window.after_reload.empty())
        return;
    auto script = std::move(window.after_reload);
    window.after_reload.clear();
    webkit_web_view_evaluate_javascript(
        window.view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr, nullptr, nullptr);
}

void GtkPlatform::deliver(BridgeMessage message)
{
    if (!m_handler) {
        reject(message.window_label, message.call_id, "the host is not ready for commands");
        return;
    }
    m_handler(std::move(message));
}

void GtkPlatform::resolve(std::string const& window_label, uint64_t call_id, std::string json)
{
    settle(window_label, call_id, Settlement::Resolve, json);
}

void GtkPlatform::reject(std::string const& window_label, uint64_t call_id, std::string error)
{
    settle(window_label, call_id, Settlement::Reject, error);
}

void GtkPlatform::settle(
    std::string const& window_label, uint64_t call_id, Settlement settlement, std::string const& payload)
{
    auto found = m_pending.find(call_id);
    if (found == m_pending.end())
        return;
    auto call = std::move(found->second);
    m_pending.erase(found);
    if (call.internal || call.window_label != window_label)
        return;
    auto window = m_windows.find(window_label);
    if (window == m_windows.end())
        return;

    // An answer is code run in whatever page the window shows now. When the
    // window has gone to another origin meanwhile, that page is not the one
    // that asked, and it sees nothing of the answer; a later page of the
    // same origin ignores it, since it is addressed to the asking document.
    char const* uri = webkit_web_view_get_uri(window->second->view);
    if (!uri || origin_of(uri) != window->second->origin)
        return;
    auto script = "if (window[" + js_string(m_document_property) + "] === " + js_string(call.document) + ") {\n"
        + settle_call_script(generated::kBridgeProperty, call.page_call_id, settlement, payload) + "\n}";
    webkit_web_view_evaluate_javascript(window->second->view, script.c_str(), static_cast<gssize>(script.size()),
        nullptr, nullptr, nullptr, nullptr, nullptr);
}

WebKitWebView* GtkPlatform::web_view(std::string_view label) const
{
    auto found = m_windows.find(label);
    return found == m_windows.end() ? nullptr : found->second->view;
}

GtkWidget* GtkPlatform::native_window(std::string_view label) const
{
    auto found = m_windows.find(label);
    return found == m_windows.end() ? nullptr : found->second->window;
}

std::unique_ptr<Platform> create_desktop_platform()
{
    // WebKit opens a remote inspector on the address these name. The
    // shipped program offers no inspection, so they are dropped before
    // WebKit can read them (and before any other thread exists).
    g_unsetenv("WEBKIT_INSPECTOR_SERVER");
    g_unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
    return std::make_unique<GtkPlatform>();
}

std::unique_ptr<Platform> create_platform()
{
    return create_desktop_platform();
}

}
