#pragma once

#include "context/result.h"

#include <chrono>
#include <string>
#include <variant>

namespace qv::platform {

// Hands a URL or a folder to the desktop's default handler.
class Launcher {
public:
    virtual ~Launcher() = default;
    // May block for a moment while the handler starts: never called on the
    // main thread.
    virtual Result<std::monostate> open(std::string const& target) = 0;
};

// Starts "xdg-open" with the target as its one argument, without a shell,
// and with every descriptor beyond the standard three closed in the child
// (the host's sockets and files are none of the browser's business), then
// waits for its exit status, so that a handler that is missing or fails is
// told to the page instead of taken for an open browser: a program that
// cannot be started answers the system's error text, one that exits with
// a status other than 0 or is ended by a signal answers that. A program
// still running after `patience` has started its handler in its own way
// (some run the browser in the foreground): that counts as opened, and the
// child is reaped in the background.
class SystemLauncher final : public Launcher {
public:
    static constexpr std::chrono::milliseconds kPatience { 5000 };

    explicit SystemLauncher(std::string program = "xdg-open", std::chrono::milliseconds patience = kPatience);
    Result<std::monostate> open(std::string const& target) override;

private:
    std::string m_program;
    std::chrono::milliseconds m_patience;
};

}
