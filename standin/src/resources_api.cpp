/*
 * Serves the HTTP routes for resources, the maps drawn from their analyses and the memory sections
 * readers study. Handlers that take a body or query options check them before they touch the
 * database, then do their work in a single db.read or db.write callback. Inside it, permission is
 * settled before a row is changed or its content returned, either by an access check or by a query
 * limited to the signed-in user's own spaces. The helpers at the top return data or an error and
 * leave the HTTP reply to their callers.
 */
#include "app.h"
#include "crypto.h"
#include "library.h"

#include <algorithm>
#include <random>

namespace qv::standin {

namespace {

// Returns one object keyed by section_key, so two sections of a resource with the same key would
// leave just the later one. viewer_id decides whose progress is shown: the signed-in route passes
// the reader, the public route passes the owner of the space.
Json memory_json(Tx& tx, const std::string& resource_id, const std::string& viewer_id)
{
    Json out = Json::object();
    // The user condition belongs in the ON clause. In the WHERE clause it would drop the sections
    // this viewer has never marked, because their joined columns are null.
    auto q
        = tx.query("SELECT m.id, m.section_key, m.posts, s.learning_status, s.signal_usefulness FROM memory_sections m "
                   "LEFT JOIN memory_status s ON s.memory_id = m.id AND s.user_id = ?2 WHERE m.resource_id = ?1 ORDER "
                   "BY m.branch_index");
    q.bind(1, resource_id).bind(2, viewer_id);
    while (q.step()) {
        // A null status covers two cases: no memory_status row at all, or a row made by a PATCH
        // that sent only the usefulness. Parsing posts with exceptions turned off gives a
        // discarded value for malformed text instead of throwing out of the handler.
        Json section = { { "memoryId", q.text(0) }, { "learningStatus", q.is_null(3) ? "New" : q.text(3) },
            { "signalUsefulness", q.is_null(4) ? Json(nullptr) : Json(q.text(4)) },
            { "posts", Json::parse(q.text(2), nullptr, false) } };
        out[q.text(1)] = section;
    }
    return out;
}

// Answers nullopt when the pair matches. The posts routes check access on the space alone, so this
// ties the resource in the path to that space; without it a reader of one space could name a
// resource of another.
std::optional<ApiError> resource_in_space(Tx& tx, const std::string& resource_id, const std::string& space_id)
{
    auto q = tx.query("SELECT 1 FROM resources WHERE id = ?1 AND space_id = ?2");
    q.bind(1, resource_id).bind(2, space_id);
    if (!q.step())
        return ApiError { 404, "Resource not found in this space" };
    return std::nullopt;
}

// Applies one rename to a stored map; answers false when the location does
// not name a node of this map.
bool rename_node(Json& hierarchy, const Json& location, const std::string& value)
{
    std::string type = location.value("type", "");
    if (type == "root") {
        hierarchy["name"] = value;
        return true;
    }
    // On a mutable Json, operator[] adds a missing key as null, and null has size 0. A map without
    // branches therefore refuses each index below and the function answers false.
    auto& branches = hierarchy["branches"];
    // The contains test has to come first: location is const, and operator[] on a const object
    // must not be used with a key that is absent.
    if (!location.contains("branchIndex") || !location["branchIndex"].is_number_integer())
        return false;
    auto b = location["branchIndex"].get<int64_t>();
    // The range is checked while the index is still signed, since -1 cast to size_t would become a
    // huge number. An index past the end must be refused too, because operator[] on a mutable
    // array would grow it with nulls. With three branches, 0 to 2 pass and 3 is refused.
    if (b < 0 || b >= static_cast<int64_t>(branches.size()))
        return false;
    auto& branch = branches[static_cast<size_t>(b)];
    if (type == "branch") {
        branch["name"] = value;
        return true;
    }
    // A subbranch needs both indexes, and the second counts within its own branch: branchIndex 1
    // with subbranchIndex 0 renames the first subbranch of the second branch.
    if (type != "subbranch" || !location.contains("subbranchIndex") || !location["subbranchIndex"].is_number_integer())
        return false;
    auto s = location["subbranchIndex"].get<int64_t>();
    auto& subs = branch["subbranches"];
    if (s < 0 || s >= static_cast<int64_t>(subs.size()))
        return false;
    subs[static_cast<size_t>(s)]["name"] = value;
    return true;
}

} // namespace

// The handlers capture the database that app.db refers to, not this function's local name for it,
// so they stay valid after it returns. The database must outlive the router that holds them.
void register_resource_routes(Router& router, App& app)
{
    Database& db = app.db;
    router.add_all({
        { "GET", "/api/v1/resources/recent", Access::SignedIn,
            [&db](RequestContext& ctx) {
                Paging paging;
                if (auto e = read_paging(ctx, paging, 10))
                    return Reply::error(*e);
                std::string shuffle = ctx.query("shuffle").value_or("false");
                if (shuffle != "true" && shuffle != "false")
                    return Reply::error(400, "shuffle must be true or false");
                // Three cases differ here. Without spaceIds the optional stays empty and nothing
                // is filtered; with an empty spaceIds the list exists but holds no id, so no row
                // matches and the answer is an empty array; otherwise just the listed spaces pass.
                std::optional<std::vector<std::string>> space_filter;
                if (auto ids = ctx.query("spaceIds")) {
                    space_filter.emplace();
                    size_t start = 0;
                    // Splits on commas and skips empty parts. For "a,,b" the start moves 0, 2, 3
                    // and then 5, which is past the size of 4 and ends the loop, leaving a and b.
                    // A trailing comma adds nothing.
                    while (start <= ids->size() && !ids->empty()) {
                        size_t end = ids->find(',', start);
                        if (end == std::string::npos)
                            end = ids->size();
                        if (end > start)
                            space_filter->push_back(ids->substr(start, end - start));
                        start = end + 1;
                    }
                }
                return db.read([&](Tx& tx) {
                    // The owner condition is what limits access here. The space filter only
                    // narrows these rows, so the id of somebody else's space simply matches
                    // nothing. Resources created at the same moment are ordered by position,
                    // highest first.
                    auto q = tx.query(
                        "SELECT r.id, r.space_id, s.title FROM resources r JOIN spaces s ON s.id = r.space_id "
                        "WHERE s.owner_id = ?1 ORDER BY r.created_at DESC, r.position DESC");
                    q.bind(1, ctx.user().id);
                    std::vector<std::tuple<std::string, std::string, std::string>> rows;
                    while (q.step()) {
                        std::string space_id = q.text(1);
                        if (space_filter
                            && std::find(space_filter->begin(), space_filter->end(), space_id) == space_filter->end())
                            continue;
                        rows.emplace_back(q.text(0), space_id, q.text(2));
                    }
                    // Shuffling comes before the limit, so the answer is a sample of the whole
                    // list: with 40 rows and a limit of 10, each of the 40 can appear, not just
                    // the newest 10.
                    if (shuffle == "true") {
                        std::mt19937 rng(std::random_device {}());
                        std::shuffle(rows.begin(), rows.end(), rng);
                    }
                    Json out = Json::array();
                    // The limit is applied here and not in the SQL because the filter and the
                    // shuffle need the full list first. resource_json then runs only for the rows
                    // that are sent.
                    for (size_t i = 0; i < rows.size() && static_cast<int64_t>(i) < paging.limit; ++i) {
                        const auto& [id, space_id, space_title] = rows[i];
                        Json r = resource_json(tx, id, ctx.user().id);
                        r["spaceTitle"] = space_title;
                        // Lifts the duration out of metadata to the top level, as 0 when it is
                        // absent. The int default also sets the result type, so a stored 12.7
                        // would come out as 12.
                        r["duration"] = r["metadata"].value("duration", 0);
                        out.push_back(r);
                    }
                    return Reply::json(out);
                });
            } },
        { "GET", "/api/v1/resources/by-extraction/:extractionId", Access::SignedIn,
            [&db](RequestContext& ctx) {
                return db.read([&](Tx& tx) {
                    // The inner join means that a resource with this extraction id but no analyses
                    // row also gets the 404. Only the first match is used.
                    auto q = tx.query("SELECT r.id, a.extraction FROM resources r JOIN analyses a ON a.resource_id = "
                                      "r.id WHERE r.extraction_id = ?1");
                    q.bind(1, ctx.param("extractionId"));
                    if (!q.step())
                        return Reply::error(404, "Extraction not found");
                    // The resource is known only once the row has been found, so the permission
                    // check has to follow the lookup. The extraction text is held back until that
                    // check passes.
                    std::string resource_id = q.text(0), content = q.text(1);
                    if (auto access = check_resource(tx, resource_id, ctx.user(), Permission::Read); access.error)
                        return Reply::error(*access.error);
                    return Reply::json({ { "success", true }, { "content", content } });
                });
            } },
        { "PUT", "/api/v1/resources/:resourceId", Access::SignedIn,
            [&db](RequestContext& ctx) {
                Json body;
                if (auto e = ctx.parse_object(body))
                    return Reply::error(*e);
                Fields f(body);
                // Both fields are optional, and one that is left out keeps its stored value. The
                // error is looked at once, after both have been read.
                auto title = f.string("title", Required::No, 1000);
                auto description = f.string("description", Required::No, 10000);
                if (f.error())
                    return Reply::error(*f.error());
                if (!title && !description)
                    return Reply::error(400, "Nothing to update: send title or description");
                // A title of spaces alone is refused because it is stored trimmed. A description
                // is stored exactly as sent, so an empty one is accepted and clears the text.
                if (title && trimmed(*title).empty())
                    return Reply::error(400, "title must not be empty");
                return db.write([&](Tx& tx) {
                    const auto& id = ctx.param("resourceId");
                    auto access = check_resource(tx, id, ctx.user(), Permission::Write);
                    if (access.error)
                        return Reply::error(*access.error);
                    // One timestamp serves every update below, so the resource and its space end
                    // up with the same updated_at.
                    std::string now = iso_now();
                    if (title)
                        tx.query("UPDATE resources SET title = ?1, updated_at = ?2 WHERE id = ?3")
                            .bind(1, trimmed(*title))
                            .bind(2, now)
                            .bind(3, id)
                            .run();
                    if (description)
                        tx.query("UPDATE resources SET description = ?1, updated_at = ?2 WHERE id = ?3")
                            .bind(1, *description)
                            .bind(2, now)
                            .bind(3, id)
                            .run();
                    // A change to a resource counts as a change to its space. The space id comes
                    // from the access check, as the path names only the resource.
                    tx.query("UPDATE spaces SET updated_at = ?1 WHERE id = ?2")
                        .bind(1, now)
                        .bind(2, access.space_id)
                        .run();
                    // Built inside the same transaction, after the updates, so the reply shows the
                    // new values.
                    return Reply::json(resource_json(tx, id, ctx.user().id));
                });
            } },
        { "DELETE", "/api/v1/resources/:resourceId", Access::SignedIn,
            [&db](RequestContext& ctx) {
                return db.write([&](Tx& tx) {
                    const auto& id = ctx.param("resourceId");
                    auto access = check_resource(tx, id, ctx.user(), Permission::Write);
                    if (access.error)
                        return Reply::error(*access.error);
                    // The access check has already supplied the space id needed by the next
                    // update; once this row is gone it could no longer be looked up from the
                    // resource.
                    tx.query("DELETE FROM resources WHERE id = ?1").bind(1, id).run();
                    tx.query("UPDATE spaces SET updated_at = ?1 WHERE id = ?2")
                        .bind(1, iso_now())
                        .bind(2, access.space_id)
                        .run();
                    return Reply::envelope({ { "resourceId", id } });
                });
            } },
        { "GET", "/api/v1/user/:userId/resources", Access::SignedIn,
            [&db](RequestContext& ctx) {
                // The id in the path must be the caller's own. The queries below then use the
                // signed-in id and never the one from the path.
                if (ctx.param("userId") != ctx.user().id)
                    return Reply::error(not_yourself());
                Paging paging;
                if (auto e = read_paging(ctx, paging, 50))
                    return Reply::error(*e);
                return db.read([&](Tx& tx) {
                    // The total ignores paging and is counted in the same read as the page, so the
                    // two describe the same state. COUNT yields a row even when nothing matches,
                    // which is why the result of step is not tested.
                    auto count = tx.query(
                        "SELECT COUNT(*) FROM resources r JOIN spaces s ON s.id = r.space_id WHERE s.owner_id = ?1");
                    count.bind(1, ctx.user().id);
                    count.step();
                    int64_t total = count.integer(0);
                    // Ordering by id after created_at gives equal timestamps a fixed order;
                    // without it a row could appear on two pages or on none. Page 3 with a limit
                    // of 20 skips (3 - 1) * 20 = 40 rows.
                    auto q = tx.query("SELECT r.id, s.title, (SELECT COUNT(*) FROM memory_sections m WHERE "
                                      "m.resource_id = r.id) FROM resources r "
                                      "JOIN spaces s ON s.id = r.space_id WHERE s.owner_id = ?1 ORDER BY r.created_at "
                                      "DESC, r.id LIMIT ?2 OFFSET ?3");
                    q.bind(1, ctx.user().id).bind(2, paging.limit).bind(3, (paging.page - 1) * paging.limit);
                    std::vector<std::tuple<std::string, std::string, int64_t>> rows;
                    while (q.step())
                        rows.emplace_back(q.text(0), q.text(1), q.integer(2));
                    Json data = Json::array();
                    for (const auto& [id, space_title, sections] : rows) {
                        Json r = resource_json(tx, id, ctx.user().id);
                        // Flattens the highlights of all tags into one list, dropping the tag
                        // names. The insight total adds up the stored counts and not the length of
                        // that list: tags with counts 2 and 3 give 5.
                        Json highlights = Json::array();
                        int64_t insights = 0;
                        for (auto& [tag, entry] : r["tagHighlights"].items()) {
                            insights += entry["count"].get<int64_t>();
                            for (const auto& h : entry["highlights"])
                                highlights.push_back(h);
                        }
                        // Having at least one memory section is what marks a resource as analysed.
                        // Four sections give mapCount 1, cardCount 4 and "analyzed"; none give 0,
                        // 0 and "pending".
                        bool analysed = sections > 0;
                        data.push_back({ { "id", id }, { "title", r["title"] }, { "link", r["link"] },
                            { "spaceId", r["spaceId"] }, { "spaceTitle", space_title }, { "highlights", highlights },
                            { "mapCount", analysed ? 1 : 0 }, { "cardCount", sections }, { "insightCount", insights },
                            { "contentType", r["resourceType"] }, { "metadata", r["metadata"] },
                            { "status", analysed ? "analyzed" : "pending" }, { "createdAt", r["createdAt"] } });
                    }
                    return Reply::json(
                        { { "success", true }, { "data", data }, { "pagination", pagination_json(paging, total) } });
                });
            } },
        // A map edit renames one node of the stored map; the first edit of a
        // generated map starts a new version of it.
        { "PUT", "/api/v1/maps/:analysisId", Access::SignedIn,
            [&db](RequestContext& ctx) {
                Json body;
                if (auto e = ctx.parse_object(body))
                    return Reply::error(*e);
                Fields f(body);
                auto space_id = f.string("spaceId", Required::Yes, 100);
                auto analysis_id = f.string("analysis_id", Required::No, 100);
                // Points into body, so body has to stay alive until the rename below has used it.
                const Json* location = f.object("nodeLocation", Required::Yes);
                auto value = f.string("value", Required::Yes, 1000);
                auto map_type = f.string("mapType", Required::Yes, 50);
                if (f.error())
                    return Reply::error(*f.error());
                // The id in the body is optional, but when sent it must agree with the path, which
                // is the one used for the lookup.
                if (analysis_id && *analysis_id != ctx.param("analysisId"))
                    return Reply::error(400, "analysis_id does not match the address");
                std::string type = location->value("type", "");
                if (!location->contains("type") || !(*location)["type"].is_string()
                    || (type != "root" && type != "branch" && type != "subbranch"))
                    return Reply::error(400, "nodeLocation.type must be root, branch or subbranch");
                std::string label = trimmed(*value);
                if (label.empty())
                    return Reply::error(400, "value must not be empty");
                return db.write([&](Tx& tx) {
                    auto q = tx.query("SELECT a.resource_id, a.signal, a.map_version, r.space_id FROM analyses a JOIN "
                                      "resources r ON r.id = a.resource_id WHERE a.analysis_id = ?1");
                    q.bind(1, ctx.param("analysisId"));
                    if (!q.step())
                        return Reply::error(404, "Analysis not found");
                    std::string resource_id = q.text(0);
                    Json signal = Json::parse(q.text(1));
                    int64_t version = q.integer(2);
                    // The space named in the body must be the one that holds the resource, because
                    // write permission is checked on that space next. Otherwise permission in one
                    // space would allow an edit to a map in another.
                    if (q.text(3) != *space_id)
                        return Reply::error(404, "Analysis not found in this space");
                    if (auto e = check_space(tx, *space_id, ctx.user(), Permission::Write))
                        return Reply::error(*e);
                    // The rename works on the parsed copy. When the location is refused the
                    // handler returns before the UPDATE, so the stored map stays as it was.
                    if (!rename_node(signal["hierarchy"], *location, label))
                        return Reply::error(400, "nodeLocation does not name a node of this map");
                    // The map is one part of the stored signal, so the whole document is written
                    // back with its other parts unchanged.
                    tx.query(
                          "UPDATE analyses SET signal = ?1, map_version = ?2, updated_at = ?3 WHERE resource_id = ?4")
                        .bind(1, signal.dump())
                        .bind(2, version + 1)
                        .bind(3, iso_now())
                        .bind(4, resource_id)
                        .run();
                    // The flag looks at the version before the edit: stored version 1 answers
                    // version 2 with isNewVersion true, while stored version 2 answers 3 with
                    // false. mapType is echoed back and plays no part in choosing the node.
                    return Reply::json({ { "message", "Map updated" },
                        { "map",
                            { { "analysis_id", ctx.param("analysisId") }, { "mapType", *map_type },
                                { "version", version + 1 }, { "mapData", signal["hierarchy"] } } },
                        { "isNewVersion", version == 1 } });
                });
            } },
        { "GET", "/api/v1/posts/space/:spaceId/:resourceId", Access::SignedIn,
            [&db](RequestContext& ctx) {
                return db.read([&](Tx& tx) {
                    if (auto e = check_space(tx, ctx.param("spaceId"), ctx.user(), Permission::Read))
                        return Reply::error(*e);
                    if (auto e = resource_in_space(tx, ctx.param("resourceId"), ctx.param("spaceId")))
                        return Reply::error(*e);
                    return Reply::envelope(memory_json(tx, ctx.param("resourceId"), ctx.user().id));
                });
            } },
        { "GET", "/api/v1/posts/public/space/:spaceId/:resourceId", Access::Public,
            [&db](RequestContext& ctx) {
                return db.read([&](Tx& tx) {
                    if (auto e = check_public_space(tx, ctx.param("spaceId"), ctx.query("token")))
                        return Reply::error(*e);
                    if (auto e = resource_in_space(tx, ctx.param("resourceId"), ctx.param("spaceId")))
                        return Reply::error(*e);
                    // A public reader has no account to take progress from, so the sections carry
                    // the learning status and usefulness of the owner of the space.
                    return Reply::envelope(
                        memory_json(tx, ctx.param("resourceId"), owner_of(tx, ctx.param("spaceId"))));
                });
            } },
        // Learning status and usefulness are each reader's own, so a shared
        // user's progress never overwrites the owner's.
        { "PATCH", "/api/v1/memory/:memoryId", Access::SignedIn,
            [&db](RequestContext& ctx) {
                Json body;
                if (auto e = ctx.parse_object(body))
                    return Reply::error(*e);
                Fields f(body);
                auto usefulness = f.string("signalUsefulness", Required::No, 50);
                auto status = f.string("learningStatus", Required::No, 50);
                if (f.error())
                    return Reply::error(*f.error());
                // The comparison is exact, so "useful" in lower case is refused. These checks run
                // before the transaction, so a bad value changes nothing.
                if (usefulness && *usefulness != "Not Useful" && *usefulness != "Useful"
                    && *usefulness != "Very Useful")
                    return Reply::error(400, "signalUsefulness must be Not Useful, Useful or Very Useful");
                if (status && *status != "New" && *status != "Learned")
                    return Reply::error(400, "learningStatus must be New or Learned");
                if (!usefulness && !status)
                    return Reply::error(400, "Nothing to update: send signalUsefulness or learningStatus");
                return db.write([&](Tx& tx) {
                    auto q = tx.query("SELECT resource_id FROM memory_sections WHERE id = ?1");
                    q.bind(1, ctx.param("memoryId"));
                    if (!q.step())
                        return Reply::error(404, "Memory not found");
                    // Read permission is enough although this is a write, because the row changed
                    // below belongs to the caller alone.
                    if (auto access = check_resource(tx, q.text(0), ctx.user(), Permission::Read); access.error)
                        return Reply::error(*access.error);
                    // A field that was not sent is bound as null, and COALESCE then keeps the
                    // stored value. With "Learned" stored, a request that sends only "Useful"
                    // leaves the row as "Learned" and "Useful".
                    tx.query("INSERT INTO memory_status (memory_id, user_id, learning_status, signal_usefulness) "
                             "VALUES (?1, ?2, ?3, ?4) "
                             "ON CONFLICT(memory_id, user_id) DO UPDATE SET learning_status = "
                             "COALESCE(excluded.learning_status, learning_status), "
                             "signal_usefulness = COALESCE(excluded.signal_usefulness, signal_usefulness)")
                        .bind(1, ctx.param("memoryId"))
                        .bind(2, ctx.user().id)
                        .bind_optional(3, status)
                        .bind_optional(4, usefulness)
                        .run();
                    // Reads the merged row back, since the request may have carried only one of
                    // the two fields. The upsert has just ensured that the row exists, so step is
                    // not tested. Nulls get the same defaults as in memory_json.
                    auto s = tx.query("SELECT learning_status, signal_usefulness FROM memory_status WHERE memory_id = "
                                      "?1 AND user_id = ?2");
                    s.bind(1, ctx.param("memoryId")).bind(2, ctx.user().id);
                    s.step();
                    return Reply::envelope({ { "memoryId", ctx.param("memoryId") },
                        { "learningStatus", s.is_null(0) ? Json("New") : Json(s.text(0)) },
                        { "signalUsefulness", s.is_null(1) ? Json(nullptr) : Json(s.text(1)) } });
                });
            } },
    });
}

} // namespace qv::standin
