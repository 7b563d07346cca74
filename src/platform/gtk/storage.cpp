#include "storage.h"

#include "platform/known_folders.h"

#include <glib.h>

#include <cstdlib>
#include <system_error>

namespace qv::platform {

Result<std::filesystem::path> user_cache_folder()
{
    // Relative paths are invalid in the base directory specification and
    // are ignored, exactly as for the data folder.
    if (char const* cache_home = std::getenv("XDG_CACHE_HOME"); cache_home && *cache_home == '/')
        return std::filesystem::path(cache_home);
    auto home = KnownFolders {}.home();
    if (!home.ok())
        return home;
    return *home / ".cache";
}

Result<std::filesystem::path> web_view_data_folder(std::string_view identifier)
{
    auto data = KnownFolders {}.user_data();
    if (!data.ok())
        return data;
    return *data / std::filesystem::path(identifier) / std::filesystem::path(kWebViewStorageSubfolder);
}

Result<std::filesystem::path> web_view_cache_folder(std::string_view identifier)
{
    auto cache = user_cache_folder();
    if (!cache.ok())
        return cache;
    return *cache / std::filesystem::path(identifier) / std::filesystem::path(kWebViewStorageSubfolder);
}

Result<std::filesystem::path> downloads_folder()
{
    // GLib reads the user-dirs file of the desktop; without one it answers
    // nothing (or, on older versions, the home folder itself, which is no
    // place to drop files into).
    if (char const* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); special && *special == '/') {
        std::filesystem::path folder(special);
        auto home = KnownFolders {}.home();
        if (!home.ok() || folder != *home)
            return folder;
    }
    auto home = KnownFolders {}.home();
    if (!home.ok())
        return home;
    return *home / "Downloads";
}

std::string safe_download_name(std::string_view suggested)
{
    auto slash = suggested.find_last_of("/\\");
    if (slash != std::string_view::npos)
        suggested.remove_prefix(slash + 1);

    std::string name;
    for (char c : suggested) {
        auto u = static_cast<unsigned char>(c);
        name.push_back(u < 0x20 || u == 0x7f ? '_' : c);
    }
    // A leading dot would hide the file, and "." or ".." are no file names.
    auto first = name.find_first_not_of(". ");
    name = first == std::string::npos ? std::string() : name.substr(first);
    while (!name.empty() && (name.back() == ' ' || name.back() == '.'))
        name.pop_back();
    if (name.empty())
        return "download";
    return name;
}

std::filesystem::path unique_download_path(std::filesystem::path const& folder, std::string_view file_name,
    std::function<bool(std::filesystem::path const&)> const& reserved)
{
    auto taken = [&reserved](std::filesystem::path const& path) {
        std::error_code error;
        return std::filesystem::exists(std::filesystem::symlink_status(path, error)) || (reserved && reserved(path));
    };
    std::filesystem::path name(file_name);
    auto candidate = folder / name;
    if (!taken(candidate))
        return candidate;

    // "archive.tar.gz" becomes "archive.tar (1).gz", as other desktop
    // programs do; only the last extension moves behind the number.
    auto stem = name.stem().string();
    auto extension = name.extension().string();
    for (unsigned n = 1;; ++n) {
        candidate = folder / (stem + " (" + std::to_string(n) + ")" + extension);
        if (!taken(candidate))
            return candidate;
    }
}

}
