// Threads: comment threads pinned to a resource's mind map, their comments and
// the emoji reactions on those. Whoever may read the space reads, starts
// threads, comments and reacts; a thread is deleted only by the user who
// started it, a comment changed or deleted only by its author, a reaction
// taken back only by the user who gave it.

#include "api/records.h"
#include "app.h"
#include "crypto.h"

#include <cmath>

namespace qv::standin {

namespace {

// Serves the HTTP handlers for mind-map threads, comments and reactions, with a route table at the
// end that binds them to paths. A handler that takes a body reads and checks its fields first,
// then does its SQL inside one app.db.read or app.db.write callback. There a require_ helper
// settles that the target exists and the space is readable before ownership or a posting limit is
// tested and rows change. Most replies are built by querying the stored rows again, so the client
// gets what the database now holds.
constexpr size_t kCommentMax = 10000;
// Measured in bytes rather than characters: a thumbs-up takes 4 bytes in UTF-8, and an emoji
// joined from several code points takes many more.
constexpr size_t kEmojiMaxBytes = 64;

// What one user may post: threads on one resource, comments in one thread.
// They keep a resource's thread list within what the client can hold.
constexpr int64_t kThreadsPerUserAndResource = 200;
constexpr int64_t kCommentsPerUserAndThread = 500;

// Threads are listed a page at a time.
constexpr int64_t kThreadPageDefault = 100;
// Equal to the default, so a client can ask for smaller pages but not larger ones. A larger limit
// is refused with 400 rather than cut down.
constexpr int64_t kThreadPageMax = 100;

// A pin coordinate is kept as the JSON text of its number, so it comes back
// exactly as it was sent.
std::string coordinate_text(double value)
{
    return Json(value).dump();
}

// The reverse of coordinate_text. Parsing with exceptions turned off yields a discarded value for
// malformed text, which is not a number, so a damaged column reads as 0 instead of failing the
// whole thread.
Json coordinate(std::string const& text)
{
    Json value = Json::parse(text, nullptr, false);
    return value.is_number() ? value : Json(0);
}

// Reports the reader's error before touching the value, since the optional may be dereferenced
// only once the field is known to be good.
Result<double> read_coordinate(Fields& f, char const* key)
{
    auto value = f.number(key, Required::Yes);
    if (f.error())
        return *f.error();
    // JSON has no form for infinity or NaN: dump() would write null, which coordinate() would
    // later read back as 0, moving the pin without notice.
    if (!std::isfinite(*value))
        return ApiError { 400, std::string(key) + " must be a finite number" };
    return *value;
}

// The comment text a request carries: required, not blank, bounded.
Result<std::string> read_comment_text(Fields& f)
{
    auto text = f.text("comment", Required::Yes, kCommentMax, TextLines::Several);
    if (f.error())
        return *f.error();
    // Trimming serves the blank test alone. The text is returned as sent, so "  hi " keeps its
    // spaces, while a comment of nothing but spaces is refused.
    if (trimmed(*text).empty())
        return ApiError { 400, "comment must not be empty" };
    return *text;
}

// Gives a thread's comments in seq order, so two comments stamped with the same time still have a
// fixed order. Columns are read by position because both tables have an id: 0 is the comment's, 4
// the author's. A thread without comments gives an empty array, not null.
Json comments_of(Tx& tx, std::string const& thread_id)
{
    Json out = Json::array();
    auto q = tx.query("SELECT c.id, c.comment, c.created_at, c.updated_at, u.id, u.name FROM comments c "
                      "JOIN users u ON u.id = c.user_id WHERE c.thread_id = ?1 ORDER BY c.seq");
    q.bind(1, thread_id);
    while (q.step()) {
        out.push_back({ { "id", q.text(0) }, { "comment", q.text(1) }, { "createdAt", q.text(2) },
            { "updatedAt", q.text(3) }, { "user", { { "id", q.text(4) }, { "name", q.text(5) } } } });
    }
    return out;
}

// Same shape as an entry of comments_of plus threadId, for replies where the comment stands alone.
// Gives null when the id finds no row; callers ask for it after an insert or after require_comment
// has found the comment.
Json comment_json(Tx& tx, std::string const& comment_id)
{
    auto q = tx.query("SELECT c.id, c.comment, c.created_at, c.updated_at, u.id, u.name, c.thread_id FROM comments c "
                      "JOIN users u ON u.id = c.user_id WHERE c.id = ?1");
    q.bind(1, comment_id);
    if (!q.step())
        return nullptr;
    return { { "id", q.text(0) }, { "comment", q.text(1) }, { "createdAt", q.text(2) }, { "updatedAt", q.text(3) },
        { "user", { { "id", q.text(4) }, { "name", q.text(5) } } }, { "threadId", q.text(6) } };
}

// Null when the thread is missing. Otherwise it takes two queries, one for the thread and one for
// its comments, which adds up when called in a loop.
Json thread_json(Tx& tx, std::string const& thread_id)
{
    auto q
        = tx.query("SELECT id, resource_id, position_x, position_y, created_by, created_at FROM threads WHERE id = ?1");
    q.bind(1, thread_id);
    if (!q.step())
        return nullptr;
    Json out = { { "id", q.text(0) }, { "resource", q.text(1) }, { "positionX", coordinate(q.text(2)) },
        { "positionY", coordinate(q.text(3)) }, { "createdBy", q.text(4) }, { "createdAt", q.text(5) } };
    out["comments"] = comments_of(tx, thread_id);
    return out;
}

// Lists single reactions, not totals per emoji, so the client does its own grouping and can spot
// its user's own by userId. The id is what remove_reaction takes.
Json reactions_of(Tx& tx, std::string const& comment_id)
{
    Json out = Json::array();
    auto q = tx.query("SELECT id, emoji, user_id FROM reactions WHERE comment_id = ?1 ORDER BY seq");
    q.bind(1, comment_id);
    while (q.step())
        out.push_back({ { "id", q.text(0) }, { "emoji", q.text(1) }, { "userId", q.text(2) } });
    return out;
}

// What require_thread hands on, so that callers can test ownership without a second query.
struct ThreadRow {
    // Leads from a thread to its space: access is decided by require_resource on this id, here for
    // reading and in move_thread also for writing.
    std::string resource_id;
    std::string created_by;
};

// The thread must exist and the user may read the space it lives in.
Result<ThreadRow> require_thread(Tx& tx, std::string const& thread_id, AuthUser const& user)
{
    auto q = tx.query("SELECT resource_id, created_by FROM threads WHERE id = ?1");
    q.bind(1, thread_id);
    if (!q.step())
        return ApiError { 404, "Thread not found" };
    ThreadRow row { q.text(0), q.text(1) };
    // Having started a thread is not enough: a user who can no longer read the space is turned
    // away here, before any ownership test.
    if (auto space = require_resource(tx, row.resource_id, user, Permission::Read); !space)
        return space.error();
    return row;
}

// The comment's counterpart of ThreadRow; author_id is what the edit and delete handlers compare
// with the signed-in user.
struct CommentRow {
    std::string thread_id;
    std::string author_id;
};

// The comment must exist and the user may read the space it lives in.
Result<CommentRow> require_comment(Tx& tx, std::string const& comment_id, AuthUser const& user)
{
    auto q = tx.query("SELECT thread_id, user_id FROM comments WHERE id = ?1");
    q.bind(1, comment_id);
    if (!q.step())
        return ApiError { 404, "Comment not found" };
    CommentRow row { q.text(0), q.text(1) };
    // Access climbs from comment to thread to resource, so a change to the rule in require_thread
    // also governs comments and reactions.
    if (auto thread = require_thread(tx, row.thread_id, user); !thread)
        return thread.error();
    return row;
}

// Checks neither access nor limits, so callers must do both first. Returns the new id for reading
// the comment back.
std::string insert_comment(Tx& tx, std::string const& thread_id, std::string const& user_id, std::string const& text)
{
    std::string id = new_id();
    // Taken once and bound to ?5, which fills both time columns, so a comment that was not edited
    // has createdAt equal to updatedAt.
    std::string now = iso_now();
    tx.query("INSERT INTO comments (id, thread_id, user_id, comment, created_at, updated_at) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?5)")
        .bind(1, id)
        .bind(2, thread_id)
        .bind(3, user_id)
        .bind(4, text)
        .bind(5, now)
        .run();
    return id;
}

// Creates a thread together with its first comment, in the same write callback. Read permission is
// enough to start one.
Reply create_thread(App& app, RequestContext& ctx)
{
    QV_TRY_LET(f, read_fields(ctx));
    auto resource_id = f.string("resourceId", Required::Yes, 100);
    // Must come before *resource_id is used below: once this passes, the required field is
    // present.
    QV_TRY(fields_status(f));
    QV_TRY_LET(x, read_coordinate(f, "positionX"));
    QV_TRY_LET(y, read_coordinate(f, "positionY"));
    QV_TRY_LET(text, read_comment_text(f));
    return app.db.write([&](Tx& tx) {
        QV_TRY(require_resource(tx, *resource_id, ctx.user(), Permission::Read));
        auto started = tx.query("SELECT COUNT(*) FROM threads WHERE resource_id = ?1 AND created_by = ?2");
        started.bind(1, *resource_id).bind(2, ctx.user().id);
        // The result needs no test for a row, as COUNT(*) without GROUP BY answers one row even
        // when nothing matches.
        started.step();
        // Counts threads that exist now, so deleting one frees a place. With 199 stored the 200th
        // is accepted; with 200 the request gets 429.
        if (started.integer(0) >= kThreadsPerUserAndResource)
            return Reply::error(429,
                "You have reached the limit of " + std::to_string(kThreadsPerUserAndResource)
                    + " threads on this resource");
        std::string id = new_id();
        tx.query("INSERT INTO threads (id, resource_id, created_by, position_x, position_y, created_at) "
                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
            .bind(1, id)
            .bind(2, *resource_id)
            .bind(3, ctx.user().id)
            .bind(4, coordinate_text(x))
            .bind(5, coordinate_text(y))
            .bind(6, iso_now())
            .run();
        insert_comment(tx, id, ctx.user().id, text);
        return Reply::envelope(thread_json(tx, id), 201);
    });
}

// One page of a resource's threads, oldest first, each with its comments.
Reply list_threads(App& app, RequestContext& ctx)
{
    QV_TRY_LET(paging, read_paging(ctx, kThreadPageDefault));
    // Checked before the database is touched, because the limit also bounds the work below: a page
    // of 100 threads costs 200 queries in thread_json.
    if (paging.limit > kThreadPageMax)
        return Reply::error(400, "limit must be a whole number from 1 to " + std::to_string(kThreadPageMax));
    return app.db.read([&](Tx& tx) {
        QV_TRY(require_resource(tx, ctx.param("resourceId"), ctx.user(), Permission::Read));
        auto count = tx.query("SELECT COUNT(*) FROM threads WHERE resource_id = ?1");
        count.bind(1, ctx.param("resourceId"));
        count.step();
        // The size of the whole list, not of this page, so a page past the end still reports it
        // beside an empty array.
        int64_t total = count.integer(0);
        auto q = tx.query("SELECT id FROM threads WHERE resource_id = ?1 ORDER BY seq LIMIT ?2 OFFSET ?3");
        // Pages count from 1: page 3 with a limit of 50 skips (3 - 1) * 50 = 100 threads.
        q.bind(1, ctx.param("resourceId")).bind(2, paging.limit).bind(3, (paging.page - 1) * paging.limit);
        // The ids are gathered first, so the listing query has run to its end before thread_json
        // starts queries of its own.
        std::vector<std::string> ids;
        while (q.step())
            ids.push_back(q.text(0));
        Json out = Json::array();
        for (auto const& id : ids)
            out.push_back(thread_json(tx, id));
        return paged_reply(std::move(out), paging, total);
    });
}

// Stricter than move_thread: the space's owner gets 403 too, unless they started the thread.
Reply delete_thread(App& app, RequestContext& ctx)
{
    return app.db.write([&](Tx& tx) {
        QV_TRY_LET(thread, require_thread(tx, ctx.param("threadId"), ctx.user()));
        if (thread.created_by != ctx.user().id)
            return Reply::error(403, "Only the user who started this thread can delete it");
        tx.query("DELETE FROM threads WHERE id = ?1").bind(1, ctx.param("threadId")).run();
        return Reply::json({ { "success", true }, { "message", "Thread deleted" } });
    });
}

// A pin is moved by the user who started the thread or by the space's owner.
Reply move_thread(App& app, RequestContext& ctx)
{
    QV_TRY_LET(f, read_fields(ctx));
    QV_TRY_LET(x, read_coordinate(f, "positionX"));
    QV_TRY_LET(y, read_coordinate(f, "positionY"));
    return app.db.write([&](Tx& tx) {
        QV_TRY_LET(thread, require_thread(tx, ctx.param("threadId"), ctx.user()));
        if (thread.created_by != ctx.user().id) {
            // Write permission on the resource stands for ownership of the space. Its own error is
            // dropped in favour of a message that names both who may move the pin.
            if (auto owner = require_resource(tx, thread.resource_id, ctx.user(), Permission::Write); !owner)
                return Reply::error(403, "Only the user who started this thread or the space's owner can move it");
        }
        tx.query("UPDATE threads SET position_x = ?1, position_y = ?2 WHERE id = ?3")
            .bind(1, coordinate_text(x))
            .bind(2, coordinate_text(y))
            .bind(3, ctx.param("threadId"))
            .run();
        return Reply::envelope(thread_json(tx, ctx.param("threadId")));
    });
}

// The body must name its author in createdBy, and require_self holds that against the signed-in
// user. The row itself is written with ctx.user().id, not with the value sent.
Reply add_comment(App& app, RequestContext& ctx)
{
    QV_TRY_LET(f, read_fields(ctx));
    auto thread_id = f.string("threadId", Required::Yes, 100);
    auto created_by = f.string("createdBy", Required::Yes, 100);
    QV_TRY(fields_status(f));
    QV_TRY_LET(text, read_comment_text(f));
    QV_TRY(require_self(ctx, *created_by));
    return app.db.write([&](Tx& tx) {
        QV_TRY(require_thread(tx, *thread_id, ctx.user()));
        auto written = tx.query("SELECT COUNT(*) FROM comments WHERE thread_id = ?1 AND user_id = ?2");
        written.bind(1, *thread_id).bind(2, ctx.user().id);
        written.step();
        // Counted per user and thread, so one user reaching 500 does not stop others from
        // commenting there.
        if (written.integer(0) >= kCommentsPerUserAndThread)
            return Reply::error(429,
                "You have reached the limit of " + std::to_string(kCommentsPerUserAndThread)
                    + " comments in this thread");
        std::string id = insert_comment(tx, *thread_id, ctx.user().id, text);
        return Reply::envelope(comment_json(tx, id), 201);
    });
}

// Replaces the whole text and renews updated_at; created_at and the place in the thread stay as
// they were. The space's owner has no right to edit here.
Reply edit_comment(App& app, RequestContext& ctx)
{
    QV_TRY_LET(f, read_fields(ctx));
    QV_TRY_LET(text, read_comment_text(f));
    return app.db.write([&](Tx& tx) {
        QV_TRY_LET(comment, require_comment(tx, ctx.param("commentId"), ctx.user()));
        if (comment.author_id != ctx.user().id)
            return Reply::error(403, "Only the author of this comment can change it");
        tx.query("UPDATE comments SET comment = ?1, updated_at = ?2 WHERE id = ?3")
            .bind(1, text)
            .bind(2, iso_now())
            .bind(3, ctx.param("commentId"))
            .run();
        return Reply::envelope(comment_json(tx, ctx.param("commentId")));
    });
}

// The thread's starter cannot remove other people's comments this way. Nothing here removes a
// thread whose last comment goes; comments_of then gives an empty array for it.
Reply delete_comment(App& app, RequestContext& ctx)
{
    return app.db.write([&](Tx& tx) {
        QV_TRY_LET(comment, require_comment(tx, ctx.param("commentId"), ctx.user()));
        if (comment.author_id != ctx.user().id)
            return Reply::error(403, "Only the author of this comment can delete it");
        tx.query("DELETE FROM comments WHERE id = ?1").bind(1, ctx.param("commentId")).run();
        return Reply::json({ { "success", true }, { "message", "Comment deleted" } });
    });
}

Reply list_reactions(App& app, RequestContext& ctx)
{
    return app.db.read([&](Tx& tx) {
        QV_TRY(require_comment(tx, ctx.param("commentId"), ctx.user()));
        return Reply::envelope(reactions_of(tx, ctx.param("commentId")));
    });
}

// Reacting with an emoji the user already gave on the comment takes it back,
// so one user holds each emoji at most once per comment.
Reply add_reaction(App& app, RequestContext& ctx)
{
    QV_TRY_LET(f, read_fields(ctx));
    auto emoji = f.text("emoji", Required::Yes, kEmojiMaxBytes, TextLines::One);
    QV_TRY(fields_status(f));
    // size() counts bytes, so 64 pass and 65 do not.
    if (trimmed(*emoji).empty() || emoji->size() > kEmojiMaxBytes)
        return Reply::error(400, "emoji must be one emoji");
    return app.db.write([&](Tx& tx) {
        QV_TRY(require_comment(tx, ctx.param("commentId"), ctx.user()));
        auto existing = tx.query("SELECT id FROM reactions WHERE comment_id = ?1 AND user_id = ?2 AND emoji = ?3");
        existing.bind(1, ctx.param("commentId")).bind(2, ctx.user().id).bind(3, *emoji);
        std::string action = "added";
        // A second identical request undoes the first, so a client that repeats a request after a
        // lost reply flips the state back. The action in the reply tells which way it went. Giving
        // the emoji again later makes a new row with a new id.
        if (existing.step()) {
            tx.query("DELETE FROM reactions WHERE id = ?1").bind(1, existing.text(0)).run();
            action = "removed";
        } else {
            tx.query("INSERT INTO reactions (id, comment_id, user_id, emoji, created_at) VALUES (?1, ?2, ?3, ?4, ?5)")
                .bind(1, new_id())
                .bind(2, ctx.param("commentId"))
                .bind(3, ctx.user().id)
                .bind(4, *emoji)
                .bind(5, iso_now())
                .run();
        }
        return Reply::json(
            { { "success", true }, { "action", action }, { "reactions", reactions_of(tx, ctx.param("commentId")) } });
    });
}

// Takes back a reaction by its own id, where add_reaction finds it by comment, user and emoji.
// Repeating the call gives 404, as the row is gone.
Reply remove_reaction(App& app, RequestContext& ctx)
{
    return app.db.write([&](Tx& tx) {
        auto q = tx.query("SELECT comment_id, user_id FROM reactions WHERE id = ?1");
        q.bind(1, ctx.param("reactionId"));
        if (!q.step())
            return Reply::error(404, "Reaction not found");
        // Both values are copied out before the delete; comment_id is still needed afterwards to
        // list the reactions that remain.
        std::string comment_id = q.text(0);
        std::string user_id = q.text(1);
        QV_TRY(require_comment(tx, comment_id, ctx.user()));
        if (user_id != ctx.user().id)
            return Reply::error(403, "Only the user who reacted can take the reaction back");
        tx.query("DELETE FROM reactions WHERE id = ?1").bind(1, ctx.param("reactionId")).run();
        return Reply::json({ { "success", true }, { "reactions", reactions_of(tx, comment_id) } });
    });
}

} // namespace

// The handlers call ctx.user() without testing for one, so these routes rely on Access::SignedIn.
// The names after the colons must match the keys the handlers pass to ctx.param. to_handler
// captures app by reference, so app must outlive the returned routes.
std::vector<RouteSpec> threads_routes(App& app)
{
    return {
        { "POST", "/api/v1/threads", Access::SignedIn, to_handler(app, create_thread) },
        { "GET", "/api/v1/threads/resource/:resourceId", Access::SignedIn, to_handler(app, list_threads) },
        { "DELETE", "/api/v1/threads/:threadId", Access::SignedIn, to_handler(app, delete_thread) },
        { "PATCH", "/api/v1/threads/updatePosition/:threadId", Access::SignedIn, to_handler(app, move_thread) },
        { "POST", "/api/v1/comments", Access::SignedIn, to_handler(app, add_comment) },
        { "PUT", "/api/v1/comments/:commentId", Access::SignedIn, to_handler(app, edit_comment) },
        { "DELETE", "/api/v1/comments/:commentId", Access::SignedIn, to_handler(app, delete_comment) },
        { "GET", "/api/v1/comments/:commentId/reactions", Access::SignedIn, to_handler(app, list_reactions) },
        { "POST", "/api/v1/comments/:commentId/reactions", Access::SignedIn, to_handler(app, add_reaction) },
        { "DELETE", "/api/v1/reactions/:reactionId", Access::SignedIn, to_handler(app, remove_reaction) },
    };
}

} // namespace qv::standin
