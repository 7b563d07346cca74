/*
 * Lists the program's windows and the display's monitors, and turns a window's page into a PNG.
 * Each public method hands its work to call_on_main_thread as a task that reports through a done
 * callback. The two lists are complete when their task returns. A capture is not: its callback
 * moves to the heap and travels with the snapshot request to snapshot_ready, which encodes the
 * image and answers.
 */
#include "gtk_platform.h"

#include "generated/app_constants.h"

#include <cairo.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace qv::platform {

namespace {

using PngDone = std::function<void(Result<std::vector<uint8_t>>)>;

// Cairo calls this repeatedly with successive pieces of the file; closure is the vector in
// encode_png, so appending keeps them in order.
cairo_status_t append_png_bytes(void* closure, unsigned char const* data, unsigned int length)
{
    auto& bytes = *static_cast<std::vector<uint8_t>*>(closure);
    bytes.insert(bytes.end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

// The surface stays the caller's to destroy. On failure the bytes gathered so far are dropped and
// only the error is returned.
Result<std::vector<uint8_t>> encode_png(cairo_surface_t* surface)
{
    std::vector<uint8_t> bytes;
    auto status = cairo_surface_write_to_png_stream(surface, append_png_bytes, &bytes);
    if (status != CAIRO_STATUS_SUCCESS)
        return make_error(std::string("cannot encode the capture as PNG: ") + cairo_status_to_string(status));
    return bytes;
}

void snapshot_ready(GObject* source, GAsyncResult* result, gpointer data)
{
    // Takes back the callback that capture_window_png allocated, so it is freed on the error path
    // as well as after success.
    std::unique_ptr<PngDone> done(static_cast<PngDone*>(data));
    GError* error = nullptr;
    auto* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (!surface) {
        // The message is copied because g_error_free releases the original before the text is
        // used.
        std::string text = error ? error->message : "the web view gave no image";
        if (error)
            g_error_free(error);
        (*done)(make_error("cannot capture the window: " + text));
        return;
    }
    auto png = encode_png(surface);
    // The finish call gave this function its own reference to the surface, and the PNG bytes no
    // longer need it.
    cairo_surface_destroy(surface);
    (*done)(std::move(png));
}

bool is_minimized(GtkWidget* window)
{
    auto* native = gtk_widget_get_window(window);
    // A widget that is not yet realized has no GDK window; it counts as not minimized.
    if (!native)
        return false;
    // The state is a set of flags, so the one bit is tested whatever others are set.
    return (gdk_window_get_state(native) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

}

Result<std::vector<OwnWindow>> GtkCapture::list_windows()
{
    return m_platform.call_on_main_thread<std::vector<OwnWindow>>([this](auto done) {
        std::vector<OwnWindow> windows;
        for (auto const& [label, window] : m_platform.m_windows) {
            OwnWindow own;
            own.id = window->id;
            char const* title = gtk_window_get_title(GTK_WINDOW(window->window));
            // GTK returns null for a window without a title, which a std::string cannot be built
            // from.
            own.title = title ? title : "";
            // The program's name as its desktop entry and version record
            // give it; the executable's file name says less.
            own.app_name = std::string(generated::kProductName);
            own.minimized = is_minimized(window->window);
            windows.push_back(std::move(own));
        }
        // Ids follow the order in which the windows were made.
        std::sort(windows.begin(), windows.end(), [](auto const& a, auto const& b) { return a.id < b.id; });
        done(std::move(windows));
    });
}

Result<std::vector<uint8_t>> GtkCapture::capture_window_png(uint32_t id)
{
    return m_platform.call_on_main_thread<std::vector<uint8_t>>([this, id](PngDone done) {
        for (auto const& [label, window] : m_platform.m_windows) {
            if (window->id != id)
                continue;
            // The visible region of the web view is the page's viewport,
            // nothing of the frame or of other windows, at the view's own
            // device scale: the page crops it by the viewport's proportions.
            webkit_web_view_get_snapshot(window->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                nullptr, snapshot_ready, new PngDone(std::move(done)));
            // No answer has been given yet at this point; snapshot_ready gives it when the image
            // arrives.
            return;
        }
        // Reached when no open window has this id, for example because it was closed after being
        // listed.
        done(make_error("Window not found"));
    });
}

Result<std::vector<Monitor>> GtkCapture::list_monitors()
{
    return m_platform.call_on_main_thread<std::vector<Monitor>>([](auto done) {
        std::vector<Monitor> monitors;
        auto* display = gdk_display_get_default();
        // Without a display the caller gets an error, not an empty list.
        if (!display) {
            done(make_error("no display is open"));
            return;
        }
        int count = gdk_display_get_n_monitors(display);
        for (int i = 0; i < count; ++i) {
            auto* monitor = gdk_display_get_monitor(display, i);
            char const* model = monitor ? gdk_monitor_get_model(monitor) : nullptr;
            Monitor record;
            // Ids are positions counted from 1, so index 0 becomes id 1. They follow GDK's present
            // order and may name another monitor once one is plugged in or removed.
            record.id = static_cast<uint32_t>(i + 1);
            // A null or empty model falls back to the position, as in "Monitor 2" for index 1.
            record.name = model && *model ? model : "Monitor " + std::to_string(i + 1);
            monitors.push_back(std::move(record));
        }
        done(std::move(monitors));
    });
}

}
