#pragma once

// The folders of the user's session that the host keeps its files in, as
// the XDG base directory rules name them. The environment is read on every
// call, so the folders follow it.

#include "context/result.h"

#include <filesystem>
#include <string_view>

namespace qv::platform {

class KnownFolders {
public:
    // $HOME when it holds an absolute path, else the password database's
    // entry for the user.
    Result<std::filesystem::path> home() const;

    // The user's data folder: $XDG_DATA_HOME when it holds an absolute
    // path, else the home folder's ".local/share". The home folder is $HOME,
    // else the password database's entry for the user.
    Result<std::filesystem::path> user_data() const;

    // The one folder of capture files: the data folder, the application's
    // identifier, then the capture service's own sub-folder. The identifier
    // folder itself also holds the web view's storage, which is why nothing
    // may treat it as the capture folder.
    Result<std::filesystem::path> capture(std::string_view identifier, std::string_view subfolder) const;
};

// Creates the folder and any missing parents with mode 0700, so that only
// the user can list or read what the host keeps there. The folder itself is
// set to 0700 when it exists at another mode.
Result<std::filesystem::path> ensure_private_folder(std::filesystem::path const& folder);

}
