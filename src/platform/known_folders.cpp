#include "known_folders.h"

#include "system_error.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace qv::platform {

Result<std::filesystem::path> KnownFolders::home() const
{
    if (char const* home = std::getenv("HOME"); home && *home == '/')
        return std::filesystem::path(home);

    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir
        && *found->pw_dir == '/')
        return std::filesystem::path(found->pw_dir);
    return make_error("cannot find the home folder");
}

Result<std::filesystem::path> KnownFolders::user_data() const
{
    // A relative XDG_DATA_HOME is invalid by the XDG base directory rules
    // and is ignored, which also keeps the folder from moving with the
    // working directory.
    if (char const* data_home = std::getenv("XDG_DATA_HOME"); data_home && *data_home == '/')
        return std::filesystem::path(data_home);
    auto home = this->home();
    if (!home.ok())
        return make_error(home.error());
    return *home / ".local" / "share";
}

Result<std::filesystem::path> KnownFolders::capture(std::string_view identifier, std::string_view subfolder) const
{
    auto data = user_data();
    if (!data.ok())
        return data;
    return *data / std::filesystem::path(identifier) / std::filesystem::path(subfolder);
}

Result<std::filesystem::path> ensure_private_folder(std::filesystem::path const& folder)
{
    std::filesystem::path built;
    for (auto const& part : folder) {
        built /= part;
        if (part == built.root_path() || part.empty())
            continue;
        if (::mkdir(built.c_str(), 0700) == 0 || errno == EEXIST)
            continue;
        return make_error(system_error_text(errno));
    }
    struct stat info { };
    if (::stat(folder.c_str(), &info) != 0)
        return make_error(system_error_text(errno));
    if (!S_ISDIR(info.st_mode))
        return make_error(system_error_text(ENOTDIR));
    // A folder left behind at another mode is made private too; the
    // parents on the way are the user's own business.
    if ((info.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0)
        return make_error(system_error_text(errno));
    return folder;
}

}
