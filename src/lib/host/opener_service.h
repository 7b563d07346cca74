#pragma once

#include "context/capability_table.h"
#include "platform/launcher.h"
#include "plugin.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

inline constexpr std::string_view kOpenerPluginName = "opener";

enum class ClickScript {
    Off,
    On,
};

// The "opener" plugin: "open_url" within the opener's global scope and
// "reveal_item_in_dir"; optionally the page script that sends external
// link clicks to the system's browser.
class OpenerService final : public Plugin {
public:
    // Without a launcher of its own the service uses the platform's once
    // the application has been built.
    explicit OpenerService(ClickScript click_script, std::unique_ptr<platform::Launcher> launcher = nullptr);

    std::string_view name() const override { return kOpenerPluginName; }
    Result<Done> setup(App& app) override;
    std::optional<std::string> page_script() const override;
    PluginCommand const* command(std::string_view command) const override;

    Result<Json> open_url(
        std::string const& url, std::optional<std::string> const& with, ScopeLists const* scope) const;
    Result<Json> reveal_items(std::vector<std::string> const& paths) const;

private:
    ClickScript m_click_script;
    std::unique_ptr<platform::Launcher> m_own_launcher;
    platform::Launcher* m_launcher;
    std::map<std::string, PluginCommand, std::less<>> m_commands;
};

// Judges a URL against the scope: any matching deny entry refuses, then the
// first matching allow entry admits. An entry admits a call that names a
// program only when the entry itself names that program.
bool scope_admits(ScopeLists const& scope, std::string_view url, std::optional<std::string> const& with);

// The page script for link clicks, with the bridge object's window
// property filled in.
std::string opener_click_script(std::string_view bridge_property);

}
