#pragma once

// Where the desktop back end keeps the web view's storage and puts the
// page's downloads. The rules follow the XDG base directory specification,
// read from the environment on every call.

#include "context/result.h"

#include <filesystem>
#include <functional>
#include <string_view>

namespace qv::platform {

// The web view's own sub-folder, beside (never inside) the capture folder,
// so that clearing the captures cannot take the sign-in session with it.
inline constexpr std::string_view kWebViewStorageSubfolder = "webview";

// $XDG_CACHE_HOME when it holds an absolute path, else "~/.cache".
Result<std::filesystem::path> user_cache_folder();

// "<data folder>/<identifier>/webview": local storage, cookies, IndexedDB.
Result<std::filesystem::path> web_view_data_folder(std::string_view identifier);

// "<cache folder>/<identifier>/webview": the HTTP cache and the like.
Result<std::filesystem::path> web_view_cache_folder(std::string_view identifier);

// The user's Downloads folder as the desktop names it, else "~/Downloads".
Result<std::filesystem::path> downloads_folder();

// A file name that a page suggested, reduced to its last component and
// stripped of what could make it a hidden file, a path or a device name.
std::string safe_download_name(std::string_view suggested);

// The first of "name.ext", "name (1).ext", "name (2).ext", ... that does not
// exist in the folder yet and is not `reserved` (a destination handed to a
// download that has not written its file yet).
std::filesystem::path unique_download_path(std::filesystem::path const& folder, std::string_view file_name,
    std::function<bool(std::filesystem::path const&)> const& reserved = {});

}
