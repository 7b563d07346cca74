/*
 * Serves the page's screenshot commands: listing windows and monitors, writing a window's picture
 * into the capture folder, and deleting pictures. The constructor fills a table that maps command
 * names to runners, and each runner calls one of the const methods. Those methods use the backend
 * and the folder source unchecked, so set-up has to come first unless the constructor was given
 * both. No record of pictures is kept: taking and removing meet only through the file name.
 */
#include "capture_service.h"

#include "app_builder.h"
#include "platform/known_folders.h"
#include "platform/system_error.h"

#include "generated/app_constants.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace qv {

namespace {

// Kind and id alone make the name: window 7 gives "window-7.png". A new picture of the same window
// therefore replaces the last, and a window and a monitor with equal ids stay apart.
std::string file_name_for(std::string_view kind, uint32_t id)
{
    return std::string(kind) + "-" + std::to_string(id) + ".png";
}

}

Result<std::filesystem::path> capture_folder(App& app)
{
    return app.platform().folders().capture(app.context().config.identifier, generated::kCaptureSubfolder);
}

// "Editor" with the title "notes" gives "Editor - notes"; with no title, or the title "Editor", it
// stays "Editor".
std::string screenshotable_name(std::string_view app_name, std::string_view title)
{
    if (title.empty() || title == app_name)
        return std::string(app_name);
    return std::string(app_name) + " - " + std::string(title);
}

Result<Done> write_file_atomically(std::filesystem::path const& path, std::span<uint8_t const> bytes)
{
    // The temporary file lies beside its target because a rename cannot cross file systems.
    // mkostemp overwrites the six X in place, so the pattern must be a writable string and
    // afterwards holds the real name.
    auto temporary = path.parent_path() / ("." + path.filename().string() + ".XXXXXX");
    std::string pattern = temporary.string();
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return make_error(platform::system_error_text(errno));

    // For use only while the descriptor is open. The error number comes in as a value, since close
    // and unlink may overwrite errno.
    auto fail = [&](int error_number) {
        ::close(fd);
        ::unlink(pattern.c_str());
        return make_error(platform::system_error_text(error_number));
    };

    size_t written = 0;
    // One write may take fewer bytes than offered, so the next goes on from where it stopped.
    // Empty input skips the loop and yields an empty file.
    while (written < bytes.size()) {
        auto n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        written += static_cast<size_t>(n);
    }
    // The descriptor is not to be used again even when close fails, so from here on the errors are
    // handled without the helper above, which would close it a second time.
    if (::close(fd) != 0) {
        int error_number = errno;
        ::unlink(pattern.c_str());
        return make_error(platform::system_error_text(error_number));
    }
    // The rename replaces an existing file in one step: a reader finds either the old picture or
    // the complete new one.
    if (::rename(pattern.c_str(), path.c_str()) != 0) {
        int error_number = errno;
        ::unlink(pattern.c_str());
        return make_error(platform::system_error_text(error_number));
    }
    return Done {};
}

// A null backend or an empty folder source is accepted here and filled in at set-up. The runners
// capture this object's address, so it must stay in place for as long as its commands may run.
CaptureService::CaptureService(platform::CaptureBackend* backend, FolderSource folder)
    : m_backend(backend)
    , m_folder(std::move(folder))
{
    auto add = [this](std::string name, std::function<Result<Json>(Json const&)> run) {
        m_commands.emplace(std::move(name),
            PluginCommand { Execution::TaskRuntime,
                [run = std::move(run)](Json const& args, AdmittedCall const&) { return run(args); } });
    };
    // Runs the given step only when "id" reads as a 32-bit number; otherwise the argument's error
    // is the answer. The runners below copy this helper, because it is a local that ends with the
    // constructor.
    auto with_id = [](std::string_view command, Json const& args, auto&& then) -> Result<Json> {
        auto id = u32_argument(args, command, "id");
        if (!id.ok())
            return make_error(id.error());
        return then(*id);
    };

    add("get_screenshotable_windows", [this](Json const&) { return screenshotable_windows(); });
    add("get_screenshotable_monitors", [this](Json const&) { return screenshotable_monitors(); });
    add("get_window_screenshot", [this, with_id](Json const& args) {
        return with_id("get_window_screenshot", args, [this](uint32_t id) { return window_screenshot(id); });
    });
    add("get_monitor_screenshot", [this, with_id](Json const& args) {
        return with_id("get_monitor_screenshot", args, [this](uint32_t id) { return monitor_screenshot(id); });
    });
    add("remove_window_screenshot", [this, with_id](Json const& args) {
        return with_id(
            "remove_window_screenshot", args, [this](uint32_t id) { return remove_screenshot("window", id); });
    });
    add("remove_monitor_screenshot", [this, with_id](Json const& args) {
        return with_id(
            "remove_monitor_screenshot", args, [this](uint32_t id) { return remove_screenshot("monitor", id); });
    });
    add("clear_screenshots", [this](Json const&) { return clear_screenshots(); });
}

Result<Done> CaptureService::setup(App& app)
{
    // What the constructor was given is kept; only gaps are filled from the application.
    if (!m_backend)
        m_backend = &app.platform().capture();
    if (!m_folder)
        m_folder = [&app] { return capture_folder(app); };
    return Done {};
}

// The pointer leads into the table, which is filled in the constructor and not changed by the
// methods here. An unknown name gives null.
PluginCommand const* CaptureService::command(std::string_view command) const
{
    auto found = m_commands.find(command);
    return found == m_commands.end() ? nullptr : &found->second;
}

Result<Json> CaptureService::screenshotable_windows() const
{
    auto windows = m_backend->list_windows();
    if (!windows.ok())
        return make_error(windows.error());
    Json list = Json::array();
    for (auto const& window : *windows) {
        // Left out because a screenshot of a minimized window is refused below.
        if (window.minimized)
            continue;
        Json record;
        record["id"] = window.id;
        record["name"] = screenshotable_name(window.app_name, window.title);
        record["title"] = window.title;
        record["appName"] = window.app_name;
        list.push_back(std::move(record));
    }
    return list;
}

Result<Json> CaptureService::screenshotable_monitors() const
{
    auto monitors = m_backend->list_monitors();
    if (!monitors.ok())
        return make_error(monitors.error());
    Json list = Json::array();
    for (auto const& monitor : *monitors) {
        Json record;
        record["id"] = monitor.id;
        record["name"] = monitor.name;
        list.push_back(std::move(record));
    }
    return list;
}

Result<Json> CaptureService::window_screenshot(uint32_t id) const
{
    // The windows are listed afresh, since the one the page chose may have been closed or
    // minimized in the meantime. The pointer taken below leads into this list and is valid only
    // while it lives.
    auto windows = m_backend->list_windows();
    if (!windows.ok())
        return make_error(windows.error());
    platform::OwnWindow const* window = nullptr;
    for (auto const& candidate : *windows) {
        if (candidate.id == id) {
            window = &candidate;
            break;
        }
    }
    if (!window)
        return make_error("Window not found");
    if (window->minimized)
        return make_error("Minimized windows can't take screenshots");

    // Captured before the folder is touched, so a failed capture leaves nothing on disk.
    auto png = m_backend->capture_window_png(id);
    if (!png.ok())
        return make_error(png.error());

    auto folder = m_folder();
    if (!folder.ok())
        return make_error(folder.error());
    if (auto made = platform::ensure_private_folder(*folder); !made.ok())
        return make_error(made.error());

    auto path = *folder / file_name_for("window", id);
    if (auto written = write_file_atomically(path, *png); !written.ok())
        return make_error(written.error());
    return Json(path.string());
}

// Captures nothing: a known id gets the refusal text and an unknown one "Monitor not found", so
// both outcomes are errors.
Result<Json> CaptureService::monitor_screenshot(uint32_t id) const
{
    auto monitors = m_backend->list_monitors();
    if (!monitors.ok())
        return make_error(monitors.error());
    for (auto const& monitor : *monitors) {
        if (monitor.id == id)
            return make_error(std::string(kMonitorCaptureRefused));
    }
    return make_error("Monitor not found");
}

Result<Json> CaptureService::remove_screenshot(std::string_view kind, uint32_t id) const
{
    auto folder = m_folder();
    if (!folder.ok())
        return make_error(folder.error());
    if (auto made = platform::ensure_private_folder(*folder); !made.ok())
        return make_error(made.error());
    auto path = *folder / file_name_for(kind, id);
    // A picture that is not there is an error, so removing the same one twice fails the second
    // time.
    if (::unlink(path.c_str()) != 0)
        return make_error(platform::system_error_text(errno));
    return Json(nullptr);
}

Result<Json> CaptureService::clear_screenshots() const
{
    auto folder = m_folder();
    if (!folder.ok())
        return make_error(folder.error());
    std::error_code error;
    // Asked separately because remove_all treats a missing folder as success. The status is that
    // of the entry itself, so a link counts as present even when its target is gone.
    if (!std::filesystem::exists(std::filesystem::symlink_status(*folder, error)))
        return make_error(platform::system_error_text(ENOENT));
    // The folder goes along with its contents, so clearing twice in a row reports the second time
    // that it does not exist. Taking a screenshot ensures the folder again before writing.
    std::filesystem::remove_all(*folder, error);
    if (error)
        return make_error(platform::system_error_text(error.value()));
    return Json(nullptr);
}

}
