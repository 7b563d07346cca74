// Learning memory and maps: the posts of an analysed resource, each reader's progress on them, and the owner's map
// edits.

#include "api/records.h"
#include "app.h"

namespace qv::standin {

namespace {

// Builds one object keyed by section_key, holding the posts of each section beside the progress of
// one viewer. The caller picks the viewer and must have checked access first, since nothing here
// does. Should two sections share a key, the one with the higher branch_index replaces the other.
Json memory_json(Tx& tx, std::string const& resource_id, std::string const& viewer_id)
{
    Json out = Json::object();
    // The viewer is matched in the join condition and not in WHERE, so a section this viewer never
    // marked still gives a row. Its status columns are then null, which reads as "New" with a null
    // usefulness.
    auto q
        = tx.query("SELECT m.id, m.section_key, m.posts, s.learning_status, s.signal_usefulness FROM memory_sections m "
                   "LEFT JOIN memory_status s ON s.memory_id = m.id AND s.user_id = ?2 WHERE m.resource_id = ?1 ORDER "
                   "BY m.branch_index");
    q.bind(1, resource_id).bind(2, viewer_id);
    while (q.step()) {
        Json section = { { "memoryId", q.text(0) }, { "learningStatus", q.is_null(3) ? "New" : q.text(3) },
            { "signalUsefulness", q.is_null(4) ? Json(nullptr) : Json(q.text(4)) },
            { "posts", Json::parse(q.text(2), nullptr, false) } };
        out[q.text(1)] = section;
    }
    return out;
}

// Applies one rename to a stored map; answers false when the location does
// not name a node of this map.
bool rename_node(Json& hierarchy, Json const& location, std::string const& value)
{
    std::string type = location.value("type", "");
    // The root has no index, so it is settled before any index is asked for.
    if (type == "root") {
        hierarchy["name"] = value;
        return true;
    }
    // A map without branches gives a null here, whose size is 0, so every index fails the range
    // check below.
    auto& branches = hierarchy["branches"];
    // Only JSON integers count as an index: 1 passes, while 1.0 and "1" are refused.
    if (!location.contains("branchIndex") || !location["branchIndex"].is_number_integer())
        return false;
    auto b = location["branchIndex"].get<int64_t>();
    // Indexes start at 0. With three branches 0 to 2 are taken, and 3 or -1 answers false before
    // anything is renamed.
    if (b < 0 || b >= static_cast<int64_t>(branches.size()))
        return false;
    auto& branch = branches[static_cast<size_t>(b)];
    if (type == "branch") {
        branch["name"] = value;
        return true;
    }
    // A subbranch needs both indexes: branchIndex has already picked the branch, and
    // subbranchIndex counts within that branch alone.
    if (type != "subbranch" || !location.contains("subbranchIndex") || !location["subbranchIndex"].is_number_integer())
        return false;
    auto s = location["subbranchIndex"].get<int64_t>();
    auto& subs = branch["subbranches"];
    if (s < 0 || s >= static_cast<int64_t>(subs.size()))
        return false;
    subs[static_cast<size_t>(s)]["name"] = value;
    return true;
}

// A map edit renames one node of the stored map; the first edit of a
// generated map starts a new version of it.
Reply edit_map(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    QV_TRY_LET(f, read_fields(ctx));
    auto space_id = f.string("spaceId", Required::Yes, 100);
    auto analysis_id = f.string("analysis_id", Required::No, 100);
    Json const* location = f.object("nodeLocation", Required::Yes);
    auto value = f.text("value", Required::Yes, 1000, TextLines::One);
    auto map_type = f.string("mapType", Required::Yes, 50);
    // Must come before the required fields are dereferenced below, as they hold a value only when
    // reading them succeeded.
    QV_TRY(fields_status(f));
    // The path decides which analysis is edited; the id in the body is optional and can only
    // confirm it.
    if (analysis_id && *analysis_id != ctx.param("analysisId"))
        return Reply::error(400, "analysis_id does not match the address");
    std::string type = location->value("type", "");
    if (!location->contains("type") || !(*location)["type"].is_string()
        || (type != "root" && type != "branch" && type != "subbranch"))
        return Reply::error(400, "nodeLocation.type must be root, branch or subbranch");
    // The label is stored without its surrounding blanks, and one made of blanks alone is refused.
    std::string label = trimmed(*value);
    if (label.empty())
        return Reply::error(400, "value must not be empty");
    // The map and its version are read, changed and written back within one write, so the new
    // version follows from the one just read.
    return db.write([&](Tx& tx) {
        auto q = tx.query("SELECT a.resource_id, a.signal, a.map_version, r.space_id FROM analyses a JOIN "
                          "resources r ON r.id = a.resource_id WHERE a.analysis_id = ?1");
        q.bind(1, ctx.param("analysisId"));
        if (!q.step())
            return Reply::error(404, "Analysis not found");
        std::string resource_id = q.text(0);
        Json signal = Json::parse(q.text(1));
        int64_t version = q.integer(2);
        // The space sent must be the one the resource is really in. Only then does the ownership
        // check on the sent id below say anything about this map.
        if (q.text(3) != *space_id)
            return Reply::error(404, "Analysis not found in this space");
        QV_TRY(require_owner(tx, *space_id, ctx.user()));
        // This changes only the parsed copy. When it answers false, the stored map is still as it
        // was.
        if (!rename_node(signal["hierarchy"], *location, label))
            return Reply::error(400, "nodeLocation does not name a node of this map");
        // The whole signal is written back, not just its hierarchy, so whatever else it holds is
        // kept. The version goes up with each edit.
        tx.query("UPDATE analyses SET signal = ?1, map_version = ?2, updated_at = ?3 WHERE resource_id = ?4")
            .bind(1, signal.dump())
            .bind(2, version + 1)
            .bind(3, iso_now())
            .bind(4, resource_id)
            .run();
        // The version compared is the one from before the edit: editing version 1 answers version
        // 2 with isNewVersion true, and the next edit answers version 3 with false.
        return Reply::json({ { "message", "Map updated" },
            { "map",
                { { "analysis_id", ctx.param("analysisId") }, { "mapType", *map_type }, { "version", version + 1 },
                    { "mapData", signal["hierarchy"] } } },
            { "isNewVersion", version == 1 } });
    });
}

// Two checks are needed because memory_json looks sections up by resource id alone. The first
// shows that the caller may read the space, the second that the resource belongs to that space;
// without it, access to one space would open resources of another.
Reply get_memory(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    return db.read([&](Tx& tx) {
        QV_TRY(require_reader(tx, ctx.param("spaceId"), ctx.user()));
        QV_TRY(require_resource_in_space(tx, ctx.param("resourceId"), ctx.param("spaceId")));
        return Reply::envelope(memory_json(tx, ctx.param("resourceId"), ctx.user().id));
    });
}

// There is no signed-in reader here, so the share token stands in for the reader check and the
// progress shown is that of the space's owner.
Reply get_public_memory(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    return db.read([&](Tx& tx) {
        QV_TRY(require_share_token(tx, ctx.param("spaceId"), ctx.query("token")));
        QV_TRY(require_resource_in_space(tx, ctx.param("resourceId"), ctx.param("spaceId")));
        return Reply::envelope(memory_json(tx, ctx.param("resourceId"), owner_of(tx, ctx.param("spaceId"))));
    });
}

// Learning status and usefulness are each reader's own, so a shared
// user's progress never overwrites the owner's.
Reply update_memory_status(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    QV_TRY_LET(f, read_fields(ctx));
    auto usefulness = f.string("signalUsefulness", Required::No, 50);
    auto status = f.string("learningStatus", Required::No, 50);
    QV_TRY(fields_status(f));
    if (usefulness && *usefulness != "Not Useful" && *usefulness != "Useful" && *usefulness != "Very Useful")
        return Reply::error(400, "signalUsefulness must be Not Useful, Useful or Very Useful");
    if (status && *status != "New" && *status != "Learned")
        return Reply::error(400, "learningStatus must be New or Learned");
    // Either field may be sent alone, but a request with neither is refused before the database is
    // touched.
    if (!usefulness && !status)
        return Reply::error(400, "Nothing to update: send signalUsefulness or learningStatus");
    // The status row is created on the first update and merged afterwards, where a field left out
    // keeps its stored value. Marked learned at 9:00 and again at 10:00, learned_at stays 9:00;
    // marked new, it becomes null; learned again at 11:00, it is 11:00. An update of usefulness
    // alone leaves the time as it is. The assignments in DO UPDATE all see the row from before the
    // update, so their order does not matter.
    return db.write([&](Tx& tx) {
        auto q = tx.query("SELECT resource_id FROM memory_sections WHERE id = ?1");
        q.bind(1, ctx.param("memoryId"));
        if (!q.step())
            return Reply::error(404, "Memory not found");
        // Permission to read is enough, because the row written belongs to the caller and not to
        // the resource.
        QV_TRY(require_resource(tx, q.text(0), ctx.user(), Permission::Read));
        // The time an insight became learned stays while it is learned and
        // goes when it is marked new again.
        tx.query("INSERT INTO memory_status (memory_id, user_id, learning_status, signal_usefulness, learned_at) "
                 "VALUES (?1, ?2, ?3, ?4, CASE WHEN ?3 = 'Learned' THEN ?5 END) "
                 "ON CONFLICT(memory_id, user_id) DO UPDATE SET "
                 "learned_at = CASE WHEN excluded.learning_status IS NULL THEN learned_at "
                 "WHEN excluded.learning_status = 'Learned' THEN COALESCE(CASE WHEN learning_status = 'Learned' "
                 "THEN learned_at END, ?5) ELSE NULL END, "
                 "learning_status = COALESCE(excluded.learning_status, learning_status), "
                 "signal_usefulness = COALESCE(excluded.signal_usefulness, signal_usefulness)")
            .bind(1, ctx.param("memoryId"))
            .bind(2, ctx.user().id)
            .bind_optional(3, status)
            .bind_optional(4, usefulness)
            .bind(5, iso_now())
            .run();
        // The row is read back because the request may have carried only one of the two fields,
        // while the answer gives both as they now stand.
        auto s = tx.query("SELECT learning_status, signal_usefulness FROM memory_status WHERE memory_id = "
                          "?1 AND user_id = ?2");
        s.bind(1, ctx.param("memoryId")).bind(2, ctx.user().id);
        // The row is there, as the insert above has just made or updated it. A status that was
        // never set is null and is shown as "New".
        s.step();
        return Reply::envelope(
            { { "memoryId", ctx.param("memoryId") }, { "learningStatus", s.is_null(0) ? Json("New") : Json(s.text(0)) },
                { "signalUsefulness", s.is_null(1) ? Json(nullptr) : Json(s.text(1)) } });
    });
}

} // namespace

// The names after the colons are the ones the handlers pass to ctx.param, so the two must change
// together. Only the public posts route takes callers who are not signed in.
std::vector<RouteSpec> memory_routes(App& app)
{
    return {
        { "PUT", "/api/v1/maps/:analysisId", Access::SignedIn, to_handler(app, edit_map) },
        { "GET", "/api/v1/posts/space/:spaceId/:resourceId", Access::SignedIn, to_handler(app, get_memory) },
        { "GET", "/api/v1/posts/public/space/:spaceId/:resourceId", Access::Public,
            to_handler(app, get_public_memory) },
        { "PATCH", "/api/v1/memory/:memoryId", Access::SignedIn, to_handler(app, update_memory_status) },
    };
}

} // namespace qv::standin
