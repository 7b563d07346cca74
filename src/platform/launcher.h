#pragma once

#include "context/result.h"

#include <string>
#include <variant>

namespace qv::platform {

// Hands a URL or a folder to the desktop's default handler.
class Launcher {
public:
    virtual ~Launcher() = default;
    virtual Result<std::monostate> open(std::string const& target) = 0;
};

// Starts "xdg-open" with the target as its one argument, without a shell,
// and with every descriptor beyond the standard three closed in the child
// (the host's sockets and files are none of the browser's business). The
// child is reaped in the background: desktop handlers may take their time,
// and the page is not kept waiting for them.
class SystemLauncher final : public Launcher {
public:
    explicit SystemLauncher(std::string program = "xdg-open");
    Result<std::monostate> open(std::string const& target) override;

private:
    std::string m_program;
};

}
