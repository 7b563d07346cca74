#pragma once

#include "db.h"

#include <string>
#include <vector>

namespace qv::standin {

// Creates a playlist of the given resources, in order; answers its id.
std::string insert_playlist(
    Tx& tx, std::string const& space_id, std::string const& name, std::vector<std::string> const& ids);

} // namespace qv::standin
