#pragma once

#include "api/access.h"
#include "api/request.h"
#include "db.h"
#include "http.h"
#include "result.h"

#include <optional>
#include <string>
#include <vector>

namespace qv::standin {

enum class IncludeResources { Yes, No };

// Answers whose shape the client reads. `viewer_id` selects whose learning
// progress the counts show (the owner's on public pages).
Json space_json(Tx& tx, std::string const& space_id, std::optional<std::string> const& viewer_id,
    IncludeResources include, SpaceView view);
Json resource_json(Tx& tx, std::string const& resource_id, std::string const& viewer_id);
// The spaces `ids` with their resources, in that order, each as the viewer
// sees it: as its owner when it is theirs, else as a member. Read in a few
// statements however many there are.
std::vector<Json> listed_spaces_json(Tx& tx, std::vector<std::string> const& ids, std::string const& viewer_id);
Json sharing_setting_json(Tx& tx, std::string const& space_id);

// Marks the space as changed now.
void touch_space(Tx& tx, std::string const& space_id);

// Counts a change of what the space holds (its title, description, resources
// or playlists) in its revision, which a save from an older copy must name.
void revise_space(Tx& tx, std::string const& space_id);

// The day the daily analysis allowance counts in, as YYYY-MM-DD.
std::string quota_day();

// How much of the allowance of that day the user has used.
int64_t analyses_used_today(Tx& tx, std::string const& user_id);

// Parses "page" and "limit" query values; bad values are an error, not a
// silent default.
struct Paging {
    int64_t page { 1 };
    int64_t limit { 50 };
};
Result<Paging> read_paging(RequestContext const& ctx, int64_t default_limit);

// The answer of a paged list: one page of items and where it lies among
// `total`.
Reply paged_reply(Json data, Paging const& paging, int64_t total);

// Escapes LIKE wildcards so that a search for "%" finds a literal percent.
std::string like_pattern(std::string const& text);

std::string trimmed(std::string const& text);

} // namespace qv::standin
