#include "launcher.h"

#include "system_error.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

extern char** environ;

namespace qv::platform {

SystemLauncher::SystemLauncher(std::string program)
    : m_program(std::move(program))
{
}

Result<std::monostate> SystemLauncher::open(std::string const& target)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    std::vector<char*> argv { m_program.data(), const_cast<char*>(target.c_str()), nullptr };
    pid_t child = 0;
    int error = posix_spawnp(&child, m_program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return make_error(system_error_text(error));

    std::thread([child] {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    }).detach();
    return std::monostate {};
}

}
