#pragma once

#include "api/records.h"

#include <string>
#include <vector>

namespace qv::standin {

// One page of the spaces that `sql_ids` selects (in its order, with `binds`
// as its values), as the viewer sees them; `total` is how many it selects.
Json list_spaces(Tx& tx, std::string const& sql_ids, std::vector<std::string> const& binds, Paging const& paging,
    std::string const& viewer_id, int64_t& total);

} // namespace qv::standin
