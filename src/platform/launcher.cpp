/*
 * Spawns the program with the target as its argument and turns the way the child ends into the
 * result. open() gives wait_until() a deadline on the steady clock, so a change of the wall clock
 * cannot stretch or cut the wait. A status that comes back means the child is already reaped;
 * without one, a detached thread takes over the reaping.
 */
#include "launcher.h"

#include "system_error.h"

#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

extern char** environ;

namespace qv::platform {

namespace {

using Clock = std::chrono::steady_clock;

// The child's status once it has ended, or nothing when it still runs at
// the deadline. The wait sleeps on a process descriptor where the kernel
// has them; elsewhere it looks again every few milliseconds.
std::optional<int> wait_until(pid_t child, Clock::time_point deadline)
{
    // The child is not reaped yet, so its pid cannot belong to another process. A failed call
    // gives -1, which selects the sleeping branch below.
    int descriptor = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    std::optional<int> ended;
    for (;;) {
        int status = 0;
        pid_t reaped = ::waitpid(child, &status, WNOHANG);
        if (reaped == child) {
            ended = status;
            break;
        }
        // A waitpid that fails for good leaves no status, which open() treats like a child still
        // running.
        if (reaped < 0 && errno != EINTR)
            break;
        // Rounded up, so that 0.4 ms left waits 1 ms instead of counting as expired.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left <= std::chrono::milliseconds(0))
            break;
        if (descriptor >= 0) {
            pollfd ready { descriptor, POLLIN, 0 };
            ::poll(&ready, 1, static_cast<int>(left.count()));
        } else {
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(10)));
        }
    }
    if (descriptor >= 0)
        ::close(descriptor);
    return ended;
}

std::string signal_name(int signal_number)
{
    // Signal 15 gives "TERM", hence "SIGTERM"; a signal without an abbreviation is told by its
    // number.
    char const* name = ::sigabbrev_np(signal_number);
    return name ? std::string("SIG") + name : std::to_string(signal_number);
}

}

SystemLauncher::SystemLauncher(std::string program, std::chrono::milliseconds patience)
    : m_program(std::move(program))
    , m_patience(patience)
{
}

Result<std::monostate> SystemLauncher::open(std::string const& target)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    std::vector<char*> argv { m_program.data(), const_cast<char*>(target.c_str()), nullptr };
    pid_t child = 0;
    // The error comes back as the return value, not through errno.
    int error = posix_spawnp(&child, m_program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return make_error(system_error_text(error));

    auto status = wait_until(child, Clock::now() + m_patience);
    if (!status) {
        // Captures only the pid, so the thread may outlive the launcher.
        std::thread([child] {
            int ignored = 0;
            while (::waitpid(child, &ignored, 0) < 0 && errno == EINTR) { }
        }).detach();
        return std::monostate {};
    }
    if (WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        return std::monostate {};
    if (WIFEXITED(*status))
        return make_error(m_program + " exited with status " + std::to_string(WEXITSTATUS(*status)));
    if (WIFSIGNALED(*status))
        return make_error(m_program + " was ended by signal " + signal_name(WTERMSIG(*status)));
    return make_error(m_program + " ended without an exit status");
}

}
