#pragma once

#include "db.h"
#include "http.h"

#include <string>

namespace qv::standin {

// The short form of the organization the user owns ({id, orgName, orgUrl,
// createdAt}), or null when the user owns none.
Json owned_org_json(Tx& tx, std::string const& user_id);

// True when the user may manage the members of some organization: its owner,
// or an active member holding the role "admin" or "owner".
bool manages_an_organization(Tx& tx, std::string const& user_id);

// True when the user belongs to an organization that `manager_id` manages.
bool shares_managed_organization(Tx& tx, std::string const& manager_id, std::string const& user_id);

} // namespace qv::standin
