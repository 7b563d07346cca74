// Resources: renaming and deleting one, its extraction and the summaries of a user's resources.

#include "api/records.h"
#include "app.h"

namespace qv::standin {

namespace {

// Finds a resource by the extraction id in the path and answers its stored text. The join needs a
// row in analyses, so a known extraction id whose resource has no analysis gets the same 404 as an
// unknown one.
Reply get_extraction(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    return db.read([&](Tx& tx) {
        auto q = tx.query("SELECT r.id, a.extraction FROM resources r JOIN analyses a ON a.resource_id = "
                          "r.id WHERE r.extraction_id = ?1");
        q.bind(1, ctx.param("extractionId"));
        if (!q.step())
            return Reply::error(404, "Extraction not found");
        std::string resource_id = q.text(0), content = q.text(1);
        // The request names only the extraction, so the resource to check access for is known once
        // the row is read. The check must stay ahead of the answer that carries the content.
        QV_TRY(require_resource(tx, resource_id, ctx.user(), Permission::Read));
        return Reply::json({ { "success", true }, { "content", content } });
    });
}

// Changes the title, the description or both; a field that was not sent keeps its stored value.
// The body is checked in full before the write transaction opens.
Reply update_resource(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    QV_TRY_LET(f, read_fields(ctx));
    auto title = f.text("title", Required::No, 1000, TextLines::One);
    auto description = f.text("description", Required::No, 10000, TextLines::Several);
    QV_TRY(fields_status(f));
    if (!title && !description)
        return Reply::error(400, "Nothing to update: send title or description");
    // Trimmed for this check as it is for storing, so a title of spaces alone is refused and not
    // saved as an empty one.
    if (title && trimmed(*title).empty())
        return Reply::error(400, "title must not be empty");
    return db.write([&](Tx& tx) {
        auto const& id = ctx.param("resourceId");
        // The value of the access check is the id of the space that holds the resource, which the
        // two space updates below need.
        QV_TRY_LET(space, require_resource(tx, id, ctx.user(), Permission::Write));
        // One time for all the updates, so the resource and its space carry the same updated_at.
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
        // Space lists are ordered by updated_at, so this moves the space to the front. The
        // revision must rise too, or an editor with an older copy could save the old title back.
        tx.query("UPDATE spaces SET updated_at = ?1 WHERE id = ?2").bind(1, now).bind(2, space).run();
        revise_space(tx, space);
        return Reply::json(resource_json(tx, id, ctx.user().id));
    });
}

// Deletes one resource and counts the change in its space. The space id comes from the access
// check and has to be held before the delete, since the row that links the two is gone afterwards.
Reply delete_resource(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    return db.write([&](Tx& tx) {
        auto const& id = ctx.param("resourceId");
        QV_TRY_LET(space, require_resource(tx, id, ctx.user(), Permission::Write));
        tx.query("DELETE FROM resources WHERE id = ?1").bind(1, id).run();
        touch_space(tx, space);
        // Without a new revision, a save from a copy that still lists the deleted link would be
        // accepted by update_space and insert it again.
        revise_space(tx, space);
        return Reply::envelope({ { "resourceId", id } });
    });
}

// Lists the caller's own resources across all the spaces they own, newest first, with figures
// drawn from each resource's analysis. Spaces shared with the caller are left out, as both queries
// filter on the owner.
Reply list_resource_summaries(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    QV_TRY(require_self(ctx, ctx.param("userId")));
    QV_TRY_LET(paging, read_paging(ctx, 50));
    return db.read([&](Tx& tx) {
        auto count
            = tx.query("SELECT COUNT(*) FROM resources r JOIN spaces s ON s.id = r.space_id WHERE s.owner_id = ?1");
        count.bind(1, ctx.user().id);
        // COUNT(*) without grouping gives one row even when nothing matches, so the result of the
        // step needs no test.
        count.step();
        int64_t total = count.integer(0);
        // The id settles the order of resources created at the same instant; without it one could
        // show up on two pages or on none.
        auto q = tx.query("SELECT r.id, s.title, (SELECT COUNT(*) FROM memory_sections m WHERE "
                          "m.resource_id = r.id) FROM resources r "
                          "JOIN spaces s ON s.id = r.space_id WHERE s.owner_id = ?1 ORDER BY r.created_at "
                          "DESC, r.id LIMIT ?2 OFFSET ?3");
        // Pages count from 1: page 3 with a limit of 50 skips (3 - 1) * 50 = 100 rows.
        q.bind(1, ctx.user().id).bind(2, paging.limit).bind(3, (paging.page - 1) * paging.limit);
        std::vector<std::tuple<std::string, std::string, int64_t>> rows;
        while (q.step())
            rows.emplace_back(q.text(0), q.text(1), q.integer(2));
        Json data = Json::array();
        for (auto const& [id, space_title, sections] : rows) {
            Json r = resource_json(tx, id, ctx.user().id);
            Json highlights = Json::array();
            // Highlights of all tags go into one flat list while their counts are summed: tags
            // with counts 2 and 3 give an insightCount of 5.
            int64_t insights = 0;
            for (auto& [tag, entry] : r["tagHighlights"].items()) {
                insights += entry["count"].get<int64_t>();
                for (auto const& h : entry["highlights"])
                    highlights.push_back(h);
            }
            // Memory sections stand for a finished analysis: 4 sections give mapCount 1, cardCount
            // 4 and "analyzed"; none give 0, 0 and "pending".
            bool analysed = sections > 0;
            data.push_back({ { "id", id }, { "title", r["title"] }, { "link", r["link"] }, { "spaceId", r["spaceId"] },
                { "spaceTitle", space_title }, { "highlights", highlights }, { "mapCount", analysed ? 1 : 0 },
                { "cardCount", sections }, { "insightCount", insights }, { "contentType", r["resourceType"] },
                { "metadata", r["metadata"] }, { "status", analysed ? "analyzed" : "pending" },
                { "createdAt", r["createdAt"] } });
        }
        return paged_reply(std::move(data), paging, total);
    });
}

} // namespace

// The names after the colons must match those the handlers pass to ctx.param.
std::vector<RouteSpec> resources_routes(App& app)
{
    return {
        { "GET", "/api/v1/resources/by-extraction/:extractionId", Access::SignedIn, to_handler(app, get_extraction) },
        { "PUT", "/api/v1/resources/:resourceId", Access::SignedIn, to_handler(app, update_resource) },
        { "DELETE", "/api/v1/resources/:resourceId", Access::SignedIn, to_handler(app, delete_resource) },
        { "GET", "/api/v1/user/:userId/resources", Access::SignedIn, to_handler(app, list_resource_summaries) },
    };
}

} // namespace qv::standin
