#pragma once

#include "api/records.h"

#include <string>
#include <vector>

namespace qv::standin {

// One page of the spaces that `visible` selects, newest change first, as the
// viewer sees them; `total` is how many it selects. `visible` is a query that
// answers the columns id and updated_at, with `binds` as its values ?1, ?2...
// Paged and counted in SQL, so a page costs about the same however many
// spaces there are, where an index leads the query to them in that order;
// `counted`, when given, answers the number with the same values (a kept
// count), else the rows of `visible` are counted.
Json list_spaces(Tx& tx, std::string const& visible, std::vector<std::string> const& binds, Paging const& paging,
    std::string const& viewer_id, int64_t& total, std::string const& counted = {});

} // namespace qv::standin
