#pragma once

#include "platform/platform.h"
#include "plugin.h"

#include <filesystem>
#include <functional>
#include <map>
#include <span>
#include <string>

namespace qv {

inline constexpr std::string_view kCapturePluginName = "screenshots";

// The "screenshots" plugin: lists the host's own windows and the monitors,
// writes window captures as "window-<id>.png" into the capture folder, and
// removes them again. Monitor captures are refused, so the page can never
// see what other programs show on the screen.
class CaptureService final : public Plugin {
public:
    // The folder is looked up on every call, so that it follows the user's
    // data folder as the environment names it.
    using FolderSource = std::function<Result<std::filesystem::path>()>;

    // Without a back end the service uses the platform's once the
    // application has been built.
    explicit CaptureService(platform::CaptureBackend* backend = nullptr, FolderSource folder = {});

    std::string_view name() const override { return kCapturePluginName; }
    Result<Done> setup(App& app) override;
    PluginCommand const* command(std::string_view command) const override;

    Result<Json> screenshotable_windows() const;
    Result<Json> screenshotable_monitors() const;
    Result<Json> window_screenshot(uint32_t id) const;
    Result<Json> monitor_screenshot(uint32_t id) const;
    Result<Json> remove_screenshot(std::string_view kind, uint32_t id) const;
    Result<Json> clear_screenshots() const;

private:
    platform::CaptureBackend* m_backend;
    FolderSource m_folder;
    std::map<std::string, PluginCommand, std::less<>> m_commands;
};

// The application's capture folder, as the platform names it for the
// context's identifier.
Result<std::filesystem::path> capture_folder(App& app);

// "<app name>" when the title is empty or the same, else "<app name> - <title>".
std::string screenshotable_name(std::string_view app_name, std::string_view title);

// Writes the bytes under a temporary name in the same folder and renames it
// into place, so a reader sees either the old file or the whole new one.
Result<Done> write_file_atomically(std::filesystem::path const& path, std::span<uint8_t const> bytes);

inline constexpr std::string_view kMonitorCaptureRefused = "Monitor screenshots are not available";

}
