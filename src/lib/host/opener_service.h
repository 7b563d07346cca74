#pragma once

#include "context/capability_table.h"
#include "framework.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

inline constexpr std::string_view kOpenerPluginName = "opener";

// Hands a URL or a folder to the desktop's default handler.
class Launcher {
public:
    virtual ~Launcher() = default;
    virtual Result<Done> open(std::string const& target) = 0;
};

// Starts "xdg-open" with the target as its one argument, without a shell,
// and with every descriptor beyond the standard three closed in the child
// (the host's sockets and files are none of the browser's business). The
// child is reaped in the background: desktop handlers may take their time,
// and the page is not kept waiting for them.
class SystemLauncher final : public Launcher {
public:
    explicit SystemLauncher(std::string program = "xdg-open");
    Result<Done> open(std::string const& target) override;

private:
    std::string m_program;
};

enum class ClickScript {
    Off,
    On,
};

// The "opener" plugin: "open_url" within the opener's global scope and
// "reveal_item_in_dir"; optionally the page script that sends external
// link clicks to the system's browser.
class OpenerService final : public Plugin {
public:
    explicit OpenerService(ClickScript click_script, std::unique_ptr<Launcher> launcher = nullptr);

    std::string_view name() const override { return kOpenerPluginName; }
    std::optional<std::string> page_script() const override;
    PluginCommand const* command(std::string_view command) const override;

    Result<Json> open_url(std::string const& url, std::optional<std::string> const& with,
                          ScopeLists const* scope) const;
    Result<Json> reveal_items(std::vector<std::string> const& paths) const;

private:
    ClickScript m_click_script;
    std::unique_ptr<Launcher> m_launcher;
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
