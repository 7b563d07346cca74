// The desktop program itself, started as a user starts it and watched from
// outside through the X server, as a window manager would see it.

#include "harness.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

// Last, because Xlib's macros (None, Status, ...) would break the headers
// above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace qv::gtk_test {

namespace {

namespace fs = std::filesystem;

struct Started {
    pid_t pid { -1 };
    fs::path error_log;
};

Started start_program(fs::path const& error_log)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, error_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    char program[] = QV_DESKTOP_PROGRAM;
    char* argv[] = { program, nullptr };
    Started started;
    started.error_log = error_log;
    if (posix_spawn(&started.pid, program, &actions, nullptr, argv, environ) != 0)
        started.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return started;
}

// Waits for the child without blocking for ever; nothing when it is still
// running once the bound has passed.
std::optional<int> wait_for_exit(pid_t pid, std::chrono::seconds bound = std::chrono::seconds(60))
{
    auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
}

std::string read_text(fs::path const& path)
{
    std::ifstream in(path);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

class XConnection {
public:
    XConnection()
        : m_display(XOpenDisplay(nullptr))
    {
    }
    ~XConnection()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    Display* display() const { return m_display; }

    std::string title_of(Window window) const
    {
        Atom utf8 = XInternAtom(m_display, "UTF8_STRING", False);
        Atom name = XInternAtom(m_display, "_NET_WM_NAME", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        std::string title;
        if (XGetWindowProperty(m_display, window, name, 0, 1024, False, utf8, &type, &format, &count, &after, &data)
                == Success
            && data) {
            title.assign(reinterpret_cast<char*>(data), count);
            XFree(data);
        }
        return title;
    }

    // The visible client windows with this title. A window manager puts
    // each client window inside a frame of its own, so the search looks a
    // few levels below the root, not only at its children.
    std::vector<Window> windows_titled(std::string const& title) const
    {
        std::vector<Window> found;
        XSync(m_display, False);
        collect_titled(DefaultRootWindow(m_display), title, 3, found);
        return found;
    }

    // The first icon of _NET_WM_ICON as width and height, if there is one.
    std::optional<std::pair<long, long>> icon_size(Window window) const
    {
        Atom icon = XInternAtom(m_display, "_NET_WM_ICON", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        std::optional<std::pair<long, long>> size;
        if (XGetWindowProperty(
                m_display, window, icon, 0, 2, False, AnyPropertyType, &type, &format, &count, &after, &data)
                == Success
            && data) {
            if (format == 32 && count == 2) {
                auto* values = reinterpret_cast<long*>(data);
                size.emplace(values[0], values[1]);
            }
            XFree(data);
        }
        return size;
    }

    // What the window manager sends when the user clicks the close button.
    void request_close(Window window) const
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_display, window, False, NoEventMask, &event);
        XFlush(m_display);
    }

private:
    void collect_titled(Window parent, std::string const& title, int depth, std::vector<Window>& found) const
    {
        Window root = 0;
        Window grandparent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (depth == 0 || !XQueryTree(m_display, parent, &root, &grandparent, &children, &count))
            return;
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes {};
            if (!XGetWindowAttributes(m_display, children[i], &attributes) || attributes.map_state != IsViewable)
                continue;
            if (title_of(children[i]) == title)
                found.push_back(children[i]);
            else
                collect_titled(children[i], title, depth - 1, found);
        }
        if (children)
            XFree(children);
    }

    Display* m_display;
};

TEST(DesktopProgram, OpensOneWindowOf1280By800AndEndsWithStatusZeroWhenTheUserClosesIt)
{
    TemporaryHome home;
    XConnection x;
    ASSERT_NE(x.display(), nullptr) << "the tests need a display (scripts/test.sh starts Xvfb)";

    auto program = start_program(home.path() / "stderr.txt");
    ASSERT_GT(program.pid, 0);

    std::vector<Window> windows;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (windows.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        windows = x.windows_titled("Quorvandelle");
    }
    ASSERT_EQ(windows.size(), 1u);

    XWindowAttributes attributes {};
    ASSERT_TRUE(XGetWindowAttributes(x.display(), windows[0], &attributes));
    EXPECT_EQ(attributes.width, 1280);
    EXPECT_EQ(attributes.height, 800);

    // The window carries the program's 32 x 32 icon.
    auto icon = x.icon_size(windows[0]);
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->first, 32);
    EXPECT_EQ(icon->second, 32);

    // A window that cannot be resized says so with equal minimum and
    // maximum sizes in its hints.
    XSizeHints hints {};
    long supplied = 0;
    if (XGetWMNormalHints(x.display(), windows[0], &hints, &supplied) && (hints.flags & PMinSize)
        && (hints.flags & PMaxSize)) {
        EXPECT_FALSE(hints.min_width == hints.max_width && hints.min_height == hints.max_height);
    }

    x.request_close(windows[0]);
    auto status = wait_for_exit(program.pid);
    if (!status) {
        ::kill(program.pid, SIGKILL);
        ::waitpid(program.pid, nullptr, 0);
        FAIL() << "the program did not end after its window was closed";
    }
    ASSERT_TRUE(WIFEXITED(*status)) << read_text(program.error_log);
    EXPECT_EQ(WEXITSTATUS(*status), 0) << read_text(program.error_log);
}

TEST(DesktopProgram, AWebViewThatCannotGetItsStorageEndsTheStartWithFailedToSetupApp)
{
    TemporaryHome home;
    // The data folder's place is taken by a file, so no folder can be made
    // for the web view's storage.
    auto blocked = home.path() / "data-is-a-file";
    {
        std::ofstream(blocked) << "not a folder";
    }
    ::setenv("XDG_DATA_HOME", blocked.c_str(), 1);

    auto program = start_program(home.path() / "stderr.txt");
    ASSERT_GT(program.pid, 0);
    auto status = wait_for_exit(program.pid);
    if (!status) {
        ::kill(program.pid, SIGKILL);
        ::waitpid(program.pid, nullptr, 0);
        FAIL() << "the program kept running without storage";
    }
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 101);
    auto errors = read_text(program.error_log);
    EXPECT_NE(errors.find("Failed to setup app: "), std::string::npos) << errors;
}

}

}
