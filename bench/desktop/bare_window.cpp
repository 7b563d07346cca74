// What the desktop bench at rest measures the program beside: a bare
// WebKitGTK window of the program's size on a blank page, painted the way
// the program paints on this machine (without compositing where there is no
// graphics processor). It prints "ready" once the page has loaded and runs
// until it is ended.
// Also unmaps and maps again the windows of another process, as a desktop
// does when a window is minimised and restored (there is no window manager
// under Xvfb to ask).
// Usage: qv-bare-window WIDTHxHEIGHT
//        qv-bare-window --unmap PID | --map PID

#include "platform/gtk/renderer.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

enum class Change { Unmap, Map };

// The process that owns `window`, as the window says (_NET_WM_PID), or 0.
long window_pid(Display* display, Window window)
{
    Atom const property = XInternAtom(display, "_NET_WM_PID", True);
    if (property == None)
        return 0;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    long pid = 0;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &left, &data)
            == Success
        && data && count == 1 && format == 32)
        pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    if (data)
        XFree(data);
    return pid;
}

// Unmaps or maps every top-level window of `pid`; answers how many.
int change_windows(long pid, Change change)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return -1;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    int changed = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (window_pid(display, children[i]) != pid || !XGetWindowAttributes(display, children[i], &attributes)
                || attributes.c_class != InputOutput)
                continue;
            bool const mapped = attributes.map_state != IsUnmapped;
            if (change == Change::Unmap && mapped) {
                XUnmapWindow(display, children[i]);
                ++changed;
            } else if (change == Change::Map && !mapped) {
                XMapWindow(display, children[i]);
                ++changed;
            }
        }
        if (children)
            XFree(children);
    }
    XSync(display, False);
    XCloseDisplay(display);
    return changed;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer)
{
    if (event != WEBKIT_LOAD_FINISHED)
        return;
    std::printf("ready\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    std::string const first = argc > 1 ? argv[1] : "";
    if ((first == "--unmap" || first == "--map") && argc == 3) {
        int const changed = change_windows(std::atol(argv[2]), first == "--unmap" ? Change::Unmap : Change::Map);
        std::printf("%d\n", changed);
        return changed < 0 ? EXIT_FAILURE : EXIT_SUCCESS;
    }
    int width = 0, height = 0;
    if (argc != 2 || std::sscanf(first.c_str(), "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) {
        std::fprintf(stderr, "usage: %s WIDTHxHEIGHT | --unmap PID | --map PID\n", argv[0]);
        return EXIT_FAILURE;
    }
    gtk_init(&argc, &argv);
    auto* settings = webkit_settings_new();
    if (qv::platform::machine_renderer() == qv::platform::Renderer::Software)
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_settings(settings));
    g_object_unref(settings);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    auto* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "bare window");
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(view, "about:blank");
    gtk_main();
    return EXIT_SUCCESS;
}
