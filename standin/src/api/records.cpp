#include "api/records.h"

#include "text.h"

#include <charconv>

namespace qv::standin {

namespace {

Json tag_highlights(Tx& tx, std::string const& resource_id)
{
    auto q = tx.query("SELECT signal FROM analyses WHERE resource_id = ?1");
    q.bind(1, resource_id);
    Json out = Json::object();
    if (!q.step())
        return out;
    Json signal = Json::parse(q.text(0), nullptr, false);
    if (!signal.is_object() || !signal.contains("hierarchy"))
        return out;
    for (auto const& branch : signal["hierarchy"].value("branches", Json::array())) {
        for (auto const& sub : branch.value("subbranches", Json::array())) {
            std::string tag = sub.value("interest_type", "Concept");
            auto& entry = out[tag];
            if (entry.is_null())
                entry = { { "count", 0 }, { "highlights", Json::array() } };
            entry["count"] = entry["count"].get<int>() + 1;
            entry["highlights"].push_back(sub.value("name", ""));
        }
    }
    return out;
}

} // namespace

std::string trimmed(std::string const& text)
{
    // A text of nothing but blanks and invisible characters is empty.
    if (is_blank(text))
        return {};
    auto start = text.find_first_not_of(" \t\r\n");
    auto end = text.find_last_not_of(" \t\r\n");
    return text.substr(start, end - start + 1);
}

Json resource_json(Tx& tx, std::string const& resource_id, std::string const& viewer_id)
{
    auto q = tx.query("SELECT space_id, title, link, resource_type, description, metadata, extraction_id, created_at, "
                      "updated_at FROM resources WHERE id = ?1");
    q.bind(1, resource_id);
    if (!q.step())
        return nullptr;
    Json metadata = Json::parse(q.text(5), nullptr, false);
    if (!metadata.is_object())
        metadata = Json::object();
    if (!metadata.contains("createdAt"))
        metadata["createdAt"] = q.text(7);
    Json out = { { "id", resource_id }, { "spaceId", q.text(0) }, { "title", q.text(1) }, { "link", q.text(2) },
        { "resourceType", q.text(3) }, { "description", q.text(4) }, { "metadata", metadata },
        { "createdAt", q.text(7) }, { "updatedAt", q.text(8) } };
    if (!q.is_null(6))
        out["extractionId"] = q.text(6);

    auto counts
        = tx.query("SELECT COUNT(*), COALESCE(SUM(s.learning_status = 'Learned'), 0) FROM memory_sections m "
                   "LEFT JOIN memory_status s ON s.memory_id = m.id AND s.user_id = ?2 WHERE m.resource_id = ?1");
    counts.bind(1, resource_id).bind(2, viewer_id);
    counts.step();
    int64_t total = counts.integer(0), learned = counts.integer(1);
    out["learningCounts"] = { { "New", total - learned }, { "Learned", learned } };
    out["tagHighlights"] = tag_highlights(tx, resource_id);

    Json playlists = Json::array();
    auto p = tx.query("SELECT p.id, p.name FROM playlists p JOIN playlist_items i ON i.playlist_id = p.id "
                      "WHERE i.resource_id = ?1 ORDER BY p.created_at, p.id");
    p.bind(1, resource_id);
    while (p.step())
        playlists.push_back({ { "id", p.text(0) }, { "name", p.text(1) } });
    out["playlists"] = playlists;
    return out;
}

Json sharing_setting_json(Tx& tx, std::string const& space_id)
{
    auto q = tx.query("SELECT is_public FROM spaces WHERE id = ?1");
    q.bind(1, space_id);
    bool is_public = q.step() && q.integer(0) != 0;
    Json users = Json::array();
    auto s = tx.query("SELECT s.email, s.status, u.name FROM space_shares s LEFT JOIN users u ON u.email = s.email "
                      "WHERE s.space_id = ?1 ORDER BY s.created_at, s.email");
    s.bind(1, space_id);
    while (s.step()) {
        std::string email = s.text(0);
        std::string name = s.is_null(2) ? email.substr(0, email.find('@')) : s.text(2);
        users.push_back({ { "userName", name }, { "inviteEmail", email }, { "invitationStatus", s.text(1) } });
    }
    return { { "isPublic", is_public }, { "sharedUsers", users }, { "sharedTeams", Json::array() } };
}

Json space_json(Tx& tx, std::string const& space_id, std::optional<std::string> const& viewer_id,
    IncludeResources include, SpaceView view)
{
    auto q
        = tx.query("SELECT s.title, s.description, s.owner_id, u.name, u.email, s.public_token, s.learning_path, "
                   "s.created_at, s.updated_at, (SELECT COUNT(*) FROM resources r WHERE r.space_id = s.id), s.revision "
                   "FROM spaces s JOIN users u ON u.id = s.owner_id WHERE s.id = ?1");
    q.bind(1, space_id);
    if (!q.step())
        return nullptr;
    std::string owner_id = q.text(2);
    Json owner = { { "id", owner_id }, { "name", q.text(3) } };
    if (view != SpaceView::Visitor)
        owner["email"] = q.text(4);
    Json out = { { "id", space_id }, { "title", q.text(0) }, { "description", q.text(1) }, { "spaceType", "space" },
        { "user", owner }, { "resourceCount", q.integer(9) }, { "sharedResourcesCount", q.integer(9) },
        { "createdAt", q.text(7) }, { "updatedAt", q.text(8) }, { "revision", q.integer(10) } };
    out["learningPath"] = q.is_null(6) ? Json(nullptr) : Json::parse(q.text(6), nullptr, false);
    if (view == SpaceView::Owner && !q.is_null(5))
        out["publicToken"] = q.text(5);
    out["sharingSetting"] = sharing_setting_json(tx, space_id);
    if (view == SpaceView::Visitor)
        out["sharingSetting"]["sharedUsers"] = Json::array();
    if (include == IncludeResources::Yes) {
        Json resources = Json::array();
        auto r = tx.query("SELECT id FROM resources WHERE space_id = ?1 ORDER BY position, created_at");
        r.bind(1, space_id);
        std::vector<std::string> ids;
        while (r.step())
            ids.push_back(r.text(0));
        for (auto const& id : ids)
            resources.push_back(resource_json(tx, id, viewer_id.value_or(owner_id)));
        out["resources"] = resources;
    }
    return out;
}

Result<Paging> read_paging(RequestContext const& ctx, int64_t default_limit)
{
    Paging paging { 1, default_limit };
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
    int64_t pages = total == 0 ? 0 : (total + paging.limit - 1) / paging.limit;
    Json pagination
        = { { "page", paging.page }, { "limit", paging.limit }, { "total", total }, { "totalPages", pages } };
    return Reply::json({ { "success", true }, { "data", std::move(data) }, { "pagination", pagination } });
}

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

void revise_space(Tx& tx, std::string const& space_id)
{
    tx.query("UPDATE spaces SET revision = revision + 1 WHERE id = ?1").bind(1, space_id).run();
}

std::string quota_day()
{
    return iso_now().substr(0, 10);
}

int64_t analyses_used_today(Tx& tx, std::string const& user_id)
{
    auto q = tx.query("SELECT used FROM analysis_quota WHERE user_id = ?1 AND day = ?2");
    q.bind(1, user_id).bind(2, quota_day());
    return q.step() ? q.integer(0) : 0;
}

} // namespace qv::standin
