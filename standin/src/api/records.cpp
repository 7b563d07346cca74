/*
 * Turns rows for resources and spaces into the JSON that the API answers with, and holds small
 * helpers for paging, search patterns, space revisions and the daily analysis count. The
 * single-item functions and the list function share two batch readers, read_resources and
 * read_spaces, which bind all ids as one JSON array and join the rows of several statements in
 * memory. read_spaces calls read_resources when resources are wanted and files each under its
 * space. What a viewer sees of a space depends on the SpaceView the caller supplies, so access has
 * to be settled before these functions are called.
 */
#include "api/records.h"

#include "text.h"

#include <charconv>
#include <map>
#include <vector>

namespace qv::standin {

namespace {

// A list of ids bound as one value; the statements unpack it with json_each,
// so one statement reads the rows of any number of ids.
constexpr char const* kIdList = "(SELECT value FROM json_each(?1))";

// An empty list becomes "[]", which json_each unpacks to no rows, so the statements then select
// nothing.
std::string id_list(std::vector<std::string> const& ids)
{
    return Json(ids).dump();
}

// Groups the sub-branches of an analysis by their interest_type. Sub-branches A (Concept), B
// (Example) and C (Concept) give Concept a count of 2 with A and C, and Example a count of 1 with
// B. Text that is not valid JSON, or has no hierarchy, gives an empty object, as parse is told not
// to throw.
Json tag_highlights(std::string const& signal_text)
{
    Json out = Json::object();
    Json signal = Json::parse(signal_text, nullptr, false);
    if (!signal.is_object() || !signal.contains("hierarchy"))
        return out;
    for (auto const& branch : signal["hierarchy"].value("branches", Json::array())) {
        for (auto const& sub : branch.value("subbranches", Json::array())) {
            std::string tag = sub.value("interest_type", "Concept");
            // Indexing creates a null entry the first time a tag is met, and that null is the sign
            // to set up its counter and list.
            auto& entry = out[tag];
            if (entry.is_null())
                entry = { { "count", 0 }, { "highlights", Json::array() } };
            entry["count"] = entry["count"].get<int>() + 1;
            entry["highlights"].push_back(sub.value("name", ""));
        }
    }
    return out;
}

// Someone invited without a known user name is shown by the part of the email before the "@", or
// by the whole text if it has none.
Json shared_user_json(std::string const& email, std::string const& status, std::optional<std::string> const& name)
{
    return { { "userName", name ? *name : email.substr(0, email.find('@')) }, { "inviteEmail", email },
        { "invitationStatus", status } };
}

// Which resources a batch read covers: those of the listed spaces, or the
// listed resources themselves.
enum class ResourcesOf { Spaces, Ids };

struct ReadResource {
    // Kept beside the JSON so that read_spaces can find the space without looking into the object.
    std::string space_id;
    Json json;
};

// The resources that `ids` select, each space's in its order, with their
// learning counts as `viewer_id` sees them (the space's owner when none),
// tags and playlists: four statements whatever their number.
std::vector<ReadResource> read_resources(
    Tx& tx, ResourcesOf of, std::vector<std::string> const& ids, std::optional<std::string> const& viewer_id)
{
    // All four statements use this same condition. The later ones can therefore only return
    // resources that the first one found, which is what at.at relies on; it throws for an unknown
    // id.
    std::string const which = std::string(of == ResourcesOf::Spaces ? "r.space_id" : "r.id") + " IN " + kIdList;
    std::string const list = id_list(ids);
    std::vector<ReadResource> out;
    // Maps a resource id to its index in out. An index stays valid while the vector grows, where a
    // pointer would not.
    std::map<std::string, size_t> at;
    auto q = tx.query("SELECT r.id, r.space_id, r.title, r.link, r.resource_type, r.description, r.metadata, "
                      "r.extraction_id, r.created_at, r.updated_at FROM resources r WHERE "
        + which + " ORDER BY r.space_id, r.position, r.created_at");
    q.bind(1, list);
    while (q.step()) {
        Json metadata = Json::parse(q.text(6), nullptr, false);
        if (!metadata.is_object())
            metadata = Json::object();
        if (!metadata.contains("createdAt"))
            metadata["createdAt"] = q.text(8);
        // The counts, tags and playlists start out empty because the later statements return no
        // row for a resource that has none.
        Json r = { { "id", q.text(0) }, { "spaceId", q.text(1) }, { "title", q.text(2) }, { "link", q.text(3) },
            { "resourceType", q.text(4) }, { "description", q.text(5) }, { "metadata", metadata },
            { "createdAt", q.text(8) }, { "updatedAt", q.text(9) },
            { "learningCounts", { { "New", 0 }, { "Learned", 0 } } }, { "tagHighlights", Json::object() },
            { "playlists", Json::array() } };
        if (!q.is_null(7))
            r["extractionId"] = q.text(7);
        at[q.text(0)] = out.size();
        out.push_back({ q.text(1), std::move(r) });
    }
    if (out.empty())
        return out;

    // The user is matched in the join, not in WHERE, so that sections without a status for that
    // user still count. Five sections, two of them Learned, one with another status and two with
    // none, give New 3 and Learned 2. COALESCE turns the null sum of a resource with no status at
    // all into 0.
    auto counts
        = tx.query("SELECT m.resource_id, COUNT(*), COALESCE(SUM(st.learning_status = 'Learned'), 0) "
                   "FROM resources r JOIN spaces sp ON sp.id = r.space_id "
                   "JOIN memory_sections m ON m.resource_id = r.id "
                   "LEFT JOIN memory_status st ON st.memory_id = m.id AND st.user_id = COALESCE(?2, sp.owner_id) "
                   "WHERE "
            + which + " GROUP BY m.resource_id");
    counts.bind(1, list).bind_optional(2, viewer_id);
    while (counts.step()) {
        int64_t total = counts.integer(1), learned = counts.integer(2);
        out[at.at(counts.text(0))].json["learningCounts"] = { { "New", total - learned }, { "Learned", learned } };
    }

    auto signals = tx.query("SELECT a.resource_id, a.signal FROM analyses a JOIN resources r ON r.id = a.resource_id "
                            "WHERE "
        + which);
    signals.bind(1, list);
    while (signals.step())
        out[at.at(signals.text(0))].json["tagHighlights"] = tag_highlights(signals.text(1));

    auto p = tx.query("SELECT i.resource_id, p.id, p.name FROM playlist_items i JOIN playlists p ON p.id = "
                      "i.playlist_id JOIN resources r ON r.id = i.resource_id WHERE "
        + which + " ORDER BY p.created_at, p.id");
    p.bind(1, list);
    while (p.step())
        out[at.at(p.text(0))].json["playlists"].push_back({ { "id", p.text(1) }, { "name", p.text(2) } });
    return out;
}

// The spaces `ids`, in that order (null for one that does not exist), each
// as `view_of` its owner's id says the viewer sees it: a few statements
// whatever their number.
template <typename ViewOf>
std::vector<Json> read_spaces(Tx& tx, std::vector<std::string> const& ids, std::optional<std::string> const& viewer_id,
    IncludeResources include, ViewOf const& view_of)
{
    std::string const list = id_list(ids);
    std::map<std::string, Json> spaces;
    // Remembered from the first statement, because the shares read below must follow the same
    // view.
    std::map<std::string, SpaceView> views;
    auto q = tx.query("SELECT s.id, s.title, s.description, s.owner_id, u.name, u.email, s.public_token, "
                      "s.learning_path, s.created_at, s.updated_at, "
                      "(SELECT COUNT(*) FROM resources r WHERE r.space_id = s.id), s.revision, s.is_public "
                      "FROM spaces s JOIN users u ON u.id = s.owner_id WHERE s.id IN "
        + std::string(kIdList));
    q.bind(1, list);
    while (q.step()) {
        std::string const id = q.text(0);
        std::string const owner_id = q.text(3);
        // A Visitor gets neither the owner's email nor the shared users; only an Owner gets the
        // public token.
        SpaceView const view = view_of(owner_id);
        Json owner = { { "id", owner_id }, { "name", q.text(4) } };
        if (view != SpaceView::Visitor)
            owner["email"] = q.text(5);
        Json out = { { "id", id }, { "title", q.text(1) }, { "description", q.text(2) }, { "spaceType", "space" },
            { "user", owner }, { "resourceCount", q.integer(10) }, { "sharedResourcesCount", q.integer(10) },
            { "createdAt", q.text(8) }, { "updatedAt", q.text(9) }, { "revision", q.integer(11) } };
        out["learningPath"] = q.is_null(7) ? Json(nullptr) : Json::parse(q.text(7), nullptr, false);
        if (view == SpaceView::Owner && !q.is_null(6))
            out["publicToken"] = q.text(6);
        out["sharingSetting"] = { { "isPublic", q.integer(12) != 0 }, { "sharedUsers", Json::array() },
            { "sharedTeams", Json::array() } };
        // Set even before the resources are read, so a space without them answers an empty array
        // instead of lacking the key.
        if (include == IncludeResources::Yes)
            out["resources"] = Json::array();
        views[id] = view;
        spaces[id] = std::move(out);
    }

    // The LEFT JOIN keeps invitations to emails that no user has; their name is then null.
    auto s = tx.query("SELECT s.space_id, s.email, s.status, u.name FROM space_shares s LEFT JOIN users u ON u.email "
                      "= s.email WHERE s.space_id IN "
        + std::string(kIdList) + " ORDER BY s.created_at, s.email");
    s.bind(1, list);
    while (s.step()) {
        auto space = spaces.find(s.text(0));
        if (space != spaces.end() && views[space->first] != SpaceView::Visitor)
            space->second["sharingSetting"]["sharedUsers"].push_back(
                shared_user_json(s.text(1), s.text(2), s.optional_text(3)));
    }

    if (include == IncludeResources::Yes) {
        // The rows arrive in each space's own order, so appending them keeps it.
        for (auto& resource : read_resources(tx, ResourcesOf::Spaces, ids, viewer_id)) {
            auto space = spaces.find(resource.space_id);
            if (space != spaces.end())
                space->second["resources"].push_back(std::move(resource.json));
        }
    }

    // The map is sorted by id, so the result is put back into the order asked for. Each space is
    // copied, not moved, so that an id listed twice gets its full object both times.
    std::vector<Json> out;
    out.reserve(ids.size());
    for (auto const& id : ids) {
        auto space = spaces.find(id);
        out.push_back(space == spaces.end() ? Json(nullptr) : space->second);
    }
    return out;
}

} // namespace

std::string trimmed(std::string const& text)
{
    // A text of nothing but blanks and invisible characters is empty.
    if (is_blank(text))
        return {};
    // Only these four characters are cut, and only at the ends: "  a b " has start 2 and end 4 and
    // gives "a b".
    auto start = text.find_first_not_of(" \t\r\n");
    auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(start, end - start + 1);
}

Json resource_json(Tx& tx, std::string const& resource_id, std::string const& viewer_id)
{
    auto read = read_resources(tx, ResourcesOf::Ids, { resource_id }, viewer_id);
    return read.empty() ? Json(nullptr) : std::move(read.front().json);
}

// Has the same shape as the sharingSetting that read_spaces builds, so the two must change
// together. It takes no view and lists the shared users' emails for any caller. A space that does
// not exist reads as not public and shared with nobody.
Json sharing_setting_json(Tx& tx, std::string const& space_id)
{
    auto q = tx.query("SELECT is_public FROM spaces WHERE id = ?1");
    q.bind(1, space_id);
    bool is_public = q.step() && q.integer(0) != 0;
    Json users = Json::array();
    auto s = tx.query("SELECT s.email, s.status, u.name FROM space_shares s LEFT JOIN users u ON u.email = s.email "
                      "WHERE s.space_id = ?1 ORDER BY s.created_at, s.email");
    s.bind(1, space_id);
    while (s.step())
        users.push_back(shared_user_json(s.text(0), s.text(1), s.optional_text(2)));
    return { { "isPublic", is_public }, { "sharedUsers", users }, { "sharedTeams", Json::array() } };
}

Json space_json(Tx& tx, std::string const& space_id, std::optional<std::string> const& viewer_id,
    IncludeResources include, SpaceView view)
{
    // read_spaces returns one entry for each id, null for an unknown space, so front() always has
    // something to return.
    return read_spaces(tx, { space_id }, viewer_id, include, [view](std::string const&) { return view; }).front();
}

// A viewer who is not the owner is treated as a Member, never as a Visitor, so the ids must be of
// spaces the viewer belongs to.
std::vector<Json> listed_spaces_json(Tx& tx, std::vector<std::string> const& ids, std::string const& viewer_id)
{
    return read_spaces(tx, ids, viewer_id, IncludeResources::Yes, [&viewer_id](std::string const& owner_id) {
        return owner_id == viewer_id ? SpaceView::Owner : SpaceView::Member;
    });
}

Result<Paging> read_paging(RequestContext const& ctx, int64_t default_limit)
{
    Paging paging { 1, default_limit };
    // The number must take up the whole text: "", " 5", "+5" and "12a" all fail, as does a value
    // too large for int64_t. The output is written only on success. With these bounds, page times
    // limit stays at or below 500,000,000.
    auto parse = [](std::string const& text, int64_t& out, int64_t min, int64_t max) {
        int64_t value = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max)
            return false;
        out = value;
        return true;
    };
    if (auto page = ctx.query("page"); page && !parse(*page, paging.page, 1, 1000000))
        return ApiError { 400, "page must be a whole number of at least 1" };
    if (auto limit = ctx.query("limit"); limit && !parse(*limit, paging.limit, 1, 500))
        return ApiError { 400, "limit must be a whole number from 1 to 500" };
    return paging;
}

Reply paged_reply(Json data, Paging const& paging, int64_t total)
{
    // Rounds up: 41 entries at 20 a page give 60 / 20 = 3 pages, and 40 give 59 / 20 = 2. The
    // limit must not be 0, which read_paging ensures for one taken from the request.
    int64_t pages = total == 0 ? 0 : (total + paging.limit - 1) / paging.limit;
    Json pagination
        = { { "page", paging.page }, { "limit", paging.limit }, { "total", total }, { "totalPages", pages } };
    return Reply::json({ { "success", true }, { "data", std::move(data) }, { "pagination", pagination } });
}

// Makes a "contains" pattern in which the user's own wildcards are plain characters: 50%_a becomes
// %50\%\_a%. SQLite's LIKE has no escape character by default, so the statement must name the
// backslash with ESCAPE. An empty text matches every text.
std::string like_pattern(std::string const& text)
{
    std::string out = "%";
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('%');
    return out;
}

void touch_space(Tx& tx, std::string const& space_id)
{
    tx.query("UPDATE spaces SET updated_at = ?1 WHERE id = ?2").bind(1, iso_now()).bind(2, space_id).run();
}

// Adds the one inside the statement, so no earlier value has to be read. It leaves updated_at
// alone; that is touch_space's part.
void revise_space(Tx& tx, std::string const& space_id)
{
    tx.query("UPDATE spaces SET revision = revision + 1 WHERE id = ?1").bind(1, space_id).run();
}

// The date part of the current time, which is the key of the quota rows. Whatever writes those
// rows must use the same form for the count to be found.
std::string quota_day()
{
    return iso_now().substr(0, 10);
}

int64_t analyses_used_today(Tx& tx, std::string const& user_id)
{
    auto q = tx.query("SELECT used FROM analysis_quota WHERE user_id = ?1 AND day = ?2");
    q.bind(1, user_id).bind(2, quota_day());
    // A day without a row counts as 0, so the count starts afresh each day with no reset.
    return q.step() ? q.integer(0) : 0;
}

} // namespace qv::standin
