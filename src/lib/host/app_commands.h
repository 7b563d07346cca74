#pragma once

#include "command_bridge.h"
#include "context/result.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace qv {

inline constexpr std::string_view kReadFileAsBase64 = "read_file_as_base64";

// The application's command table. Its one command reads a capture file
// for the page; every other name is left to the bridge ("not found").
Handled invoke_handler(Invocation& call);

// The bytes of a regular file inside the capture folder, as standard
// base64. Every failure reads "failed to read file: " and the reason.
// Paths are compared after both sides have been made canonical, component
// by component, and the opened file is checked again, so neither "..", a
// link, nor a sibling folder whose name starts like the capture folder's
// leads outside it.
Result<std::string> read_file_as_base64(std::string_view path, std::filesystem::path const& capture_folder);

// True when `path` lies strictly below `folder`; both must be canonical.
bool lies_inside(std::filesystem::path const& path, std::filesystem::path const& folder);

}
