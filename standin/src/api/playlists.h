#pragma once

#include "db.h"

#include <string>
#include <string_view>
#include <vector>

namespace qv::standin {

// The value of an address's "list" query parameter (before any "#"), or
// nothing.
std::string_view playlist_id_of(std::string_view url);

// Creates a playlist of the given resources, in order; answers its id.
std::string insert_playlist(
    Tx& tx, std::string const& space_id, std::string const& name, std::vector<std::string> const& ids);

} // namespace qv::standin
