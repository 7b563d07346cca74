// Spaces: a user's lists and search, creating, reading, changing and deleting a space, adding links, analysing a
// resource, learning paths and copies.

#include "api/spaces.h"
#include "api/content.h"
#include "api/playlists.h"
#include "api/records.h"
#include "app.h"
#include "crypto.h"

#include <limits>
#include <set>

namespace qv::standin {

namespace {

// One link after checking, as read_links hands it on. The title is not empty, because the address
// takes its place when none was given, and metadata is an object that holds at most the two
// playlist keys.
struct LinkInput {
    std::string title;
    std::string url;
    Json metadata;
};

// Reads a list of links as the client sends them; no list is no links. Only
// whole, valid web addresses are kept: the links are later opened in the
// system browser and shown as anchors, where another scheme could run script
// and a malformed address could be read differently by every reader.
Result<std::vector<LinkInput>> read_links(Json const* list)
{
    std::vector<LinkInput> out;
    // Gives the same result for a missing list as for an empty one; update_space must tell them
    // apart and so tests the pointer itself.
    if (!list)
        return out;
    for (auto const& item : *list) {
        if (!item.is_object())
            return ApiError { 400, "resources must be a list of objects with a url" };
        Fields f(item);
        auto url = f.string("url", Required::Yes, 4096);
        auto title = f.text("title", Required::No, 1000, TextLines::One);
        auto meta = f.object("metadata", Required::No);
        // The first bad item refuses the whole list, so callers get either every link or an error.
        // They call this before opening their transaction, and nothing is half written.
        if (f.error())
            return ApiError { 400, "resources: " + f.error()->message };
        // The trimmed address is the one checked, stored and later compared, so spaces around a
        // link do not make it look like a different one.
        std::string link = trimmed(*url);
        if (!is_web_address(link))
            return ApiError { 400, "resources: url must be a valid http or https address" };
        // A title "  Intro " is kept as "Intro"; a missing one or one of spaces alone gives way to
        // the address.
        LinkInput input { title && !trimmed(*title).empty() ? trimmed(*title) : link, link, Json::object() };
        // Metadata is rebuilt from the keys known here, not copied, so other keys the client sends
        // are dropped.
        if (meta) {
            Fields m(*meta);
            auto playlist_id = m.text("sourcePlaylistId", Required::No, 200, TextLines::One);
            auto playlist_url = m.string("sourcePlaylistUrl", Required::No, 4096);
            if (m.error())
                return ApiError { 400, "resources: metadata." + m.error()->message };
            if (playlist_url && !is_web_address(*playlist_url))
                return ApiError { 400, "resources: metadata.sourcePlaylistUrl must be a valid http or https address" };
            if (playlist_id)
                input.metadata["sourcePlaylistId"] = *playlist_id;
            if (playlist_url)
                input.metadata["sourcePlaylistUrl"] = *playlist_url;
        }
        out.push_back(std::move(input));
    }
    return out;
}

// Adds one resource and returns its new id. The caller chooses the position and the time, so a
// batch can be numbered in sequence and share one timestamp, which serves as both created_at and
// updated_at.
std::string insert_resource(
    Tx& tx, std::string const& space_id, int64_t position, LinkInput const& link, std::string const& now)
{
    std::string id = new_id();
    tx.query("INSERT INTO resources (id, space_id, position, title, link, resource_type, metadata, created_at, "
             "updated_at) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8)")
        .bind(1, id)
        .bind(2, space_id)
        .bind(3, position)
        .bind(4, link.title)
        .bind(5, link.url)
        .bind(6, resource_type_for(link.url))
        .bind(7, link.metadata.dump())
        .bind(8, now)
        .run();
    return id;
}

// Reads the playlist name and ties it to createPlaylist. A missing name is recorded as an error on
// the reader, so the caller must check fields_status afterwards; once that passes with
// createPlaylist true, the result holds a name and may be dereferenced.
std::optional<std::string> read_playlist_name(Fields& f, std::optional<bool> create_playlist)
{
    auto name = f.text("playlistName", Required::No, 200, TextLines::One);
    if (create_playlist.value_or(false) && (!name || trimmed(*name).empty())) {
        f.fail("playlistName is required when createPlaylist is true");
        return std::nullopt;
    }
    return name ? std::optional<std::string>(trimmed(*name)) : std::nullopt;
}

// The lists of a user's spaces. "search" widens the list to every
// space the user may search: their own and those shared with them.
Reply list_user_spaces(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    QV_TRY(require_self(ctx, ctx.param("userId")));
    QV_TRY_LET(paging, read_paging(ctx, 100));
    std::string mode = ctx.query("viewMode").value_or("all");
    if (mode != "all" && mode != "search")
        return Reply::error(400, "viewMode must be all or search");
    // Search takes up to 500 spaces when no limit was sent, in place of the 100 passed to
    // read_paging; a limit that was sent is kept.
    if (mode == "search" && !ctx.query("limit"))
        paging.limit = 500;
    return db.read([&](Tx& tx) {
        int64_t total = 0;
        // The plain list takes its total from the space_counts table, while the search list has no
        // such counter and counts its own rows. UNION drops repeated rows, so a space reached both
        // ways is listed and counted once.
        Json data = mode == "all"
            ? list_spaces(tx, "SELECT id, updated_at FROM spaces WHERE owner_id = ?1", { ctx.user().id }, paging,
                ctx.user().id, total, "SELECT spaces FROM space_counts WHERE owner_id = ?1")
            : list_spaces(tx,
                "SELECT id, updated_at FROM spaces WHERE owner_id = ?1 UNION SELECT s.id, s.updated_at FROM spaces s "
                "JOIN space_shares h ON h.space_id = s.id WHERE h.email = ?2 AND h.status IN ('pending', 'accepted')",
                { ctx.user().id, ctx.user().email }, paging, ctx.user().id, total);
        return paged_reply(std::move(data), paging, total);
    });
}

// How many hits one search answers: the header asks for ten.
constexpr int64_t kSearchDefaultHits = 10;
// The largest "limit" a search accepts; a higher one is an error and is not cut down to this.
constexpr int64_t kSearchMaxHits = 50;

// Spaces, then resources, whose titles hold the query (any ASCII letter
// case, wildcards taken literally) among the spaces the user may search:
// their own and those shared with them.
Reply search_spaces(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    QV_TRY_LET(f, read_fields(ctx));
    auto user_id = f.string("userId", Required::Yes, 100);
    auto query = f.string("query", Required::Yes, 500);
    auto limit = f.integer("limit", Required::No, 1, kSearchMaxHits);
    QV_TRY(fields_status(f));
    QV_TRY(require_self(ctx, *user_id));
    // A query of spaces alone is answered with no hits before the database is read, as an empty
    // text would say nothing about which titles are wanted.
    std::string text = trimmed(*query);
    int64_t max = limit.value_or(kSearchDefaultHits);
    Json hits = Json::array();
    if (text.empty())
        return Reply::envelope(hits);
    return db.read([&](Tx& tx) {
        // Shared by both statements, so each must name the spaces table s and bind the user id as
        // ?1 and the email as ?2. The subquery, unlike a join, cannot list a space twice.
        char const* visible = "(s.owner_id = ?1 OR s.id IN (SELECT space_id FROM space_shares WHERE email "
                              "= ?2 AND status IN ('pending', 'accepted')))";
        // The escape character is a single backslash once C++ has read the literal, and it must be
        // the one like_pattern puts before a wildcard.
        auto q = tx.query(std::string("SELECT s.id, s.title FROM spaces s WHERE ") + visible
            + " AND s.title LIKE ?3 ESCAPE '\\' ORDER BY s.updated_at DESC LIMIT ?4");
        q.bind(1, ctx.user().id).bind(2, ctx.user().email).bind(3, like_pattern(text)).bind(4, max);
        while (q.step())
            hits.push_back({ { "id", q.text(0) }, { "title", q.text(1) }, { "spaceType", "space" } });
        auto r = tx.query(std::string("SELECT r.id, r.title, r.space_id FROM resources r JOIN spaces s ON "
                                      "s.id = r.space_id WHERE ")
            + visible + " AND r.title LIKE ?3 ESCAPE '\\' ORDER BY r.updated_at DESC LIMIT ?4");
        // Resources fill only the room the spaces left: with a maximum of 10 and 7 spaces found,
        // at most 3 are read.
        r.bind(1, ctx.user().id)
            .bind(2, ctx.user().email)
            .bind(3, like_pattern(text))
            .bind(4, max - static_cast<int64_t>(hits.size()));
        // The size is tested first, so when spaces alone reach the maximum this statement is not
        // stepped at all.
        while (static_cast<int64_t>(hits.size()) < max && r.step())
            hits.push_back(
                { { "id", r.text(0) }, { "title", r.text(1) }, { "spaceType", "resource" }, { "spaceId", r.text(2) } });
        return Reply::envelope(hits);
    });
}

// Creates a space with its links and, if asked, a playlist of them. Everything the body can get
// wrong is checked first; the rows are then written in one transaction, and the answer is read
// back from it.
Reply create_space(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    QV_TRY_LET(f, read_fields(ctx));
    auto user_id = f.string("userId", Required::Yes, 100);
    auto title = f.text("title", Required::Yes, 200, TextLines::One);
    auto description = f.text("description", Required::No, 5000, TextLines::Several);
    Json const* resources = f.array("resources", Required::No, 500);
    auto create_playlist = f.boolean("createPlaylist", Required::No);
    auto playlist_name = read_playlist_name(f, create_playlist);
    QV_TRY(fields_status(f));
    QV_TRY(require_self(ctx, *user_id));
    if (trimmed(*title).empty())
        return Reply::error(400, "title is required");
    QV_TRY_LET(links, read_links(resources));
    Json space = db.write([&](Tx& tx) {
        std::string id = new_id();
        std::string now = iso_now();
        tx.query("INSERT INTO spaces (id, owner_id, title, description, created_at, updated_at) VALUES "
                 "(?1, ?2, ?3, ?4, ?5, ?5)")
            .bind(1, id)
            .bind(2, ctx.user().id)
            .bind(3, trimmed(*title))
            .bind(4, description.value_or(""))
            .bind(5, now)
            .run();
        std::vector<std::string> ids;
        int64_t position = 0;
        // Positions run from 0 in the order sent. A link listed twice becomes two resources here,
        // unlike in add_links. The ids are gathered in the same order for the playlist.
        for (auto const& link : links)
            ids.push_back(insert_resource(tx, id, position++, link, now));
        // The name can be dereferenced because read_playlist_name has already refused
        // createPlaylist without one.
        if (create_playlist.value_or(false))
            insert_playlist(tx, id, *playlist_name, ids);
        return space_json(tx, id, ctx.user().id, IncludeResources::Yes, SpaceView::Owner);
    });
    return Reply::json(space, 201);
}

// The access check also yields the view, so one call decides both whether the caller may read the
// space and whether it is shown as to its owner or to a member.
Reply get_space(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    return db.read([&](Tx& tx) {
        QV_TRY_LET(view, require_reader(tx, ctx.param("spaceId"), ctx.user()));
        return Reply::json(space_json(tx, ctx.param("spaceId"), ctx.user().id, IncludeResources::Yes, view));
    });
}

constexpr char const* kStaleSave
    = "This space was changed elsewhere. Reload it to see the latest links, then save again.";

// A rename sends {title}; the editor sends the whole ordered list of links
// with the revision of the copy it was made from. A save from an older
// copy than the stored one is refused (409) and changes nothing; a save
// with no revision is a merge, which keeps the resources it does not list
// (after the listed ones, in their order) so that nothing added meanwhile
// is lost. The resources whose address is listed keep their analyses.
Reply update_space(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    QV_TRY_LET(f, read_fields(ctx));
    auto title = f.text("title", Required::No, 200, TextLines::One);
    auto description = f.text("description", Required::No, 5000, TextLines::Several);
    Json const* resources = f.array("resources", Required::No, 500);
    auto revision = f.integer("revision", Required::No, 0, std::numeric_limits<int64_t>::max());
    QV_TRY(fields_status(f));
    // The list is tested as a pointer, not by its length, so sending an empty list still counts as
    // an update of the links.
    if (!title && !description && !resources)
        return Reply::error(400, "Nothing to update: send title, description or resources");
    if (title && trimmed(*title).empty())
        return Reply::error(400, "title must not be empty");
    QV_TRY_LET(links, read_links(resources));
    auto const& space_id = ctx.param("spaceId");
    return db.write([&](Tx& tx) {
        QV_TRY(require_owner(tx, space_id, ctx.user()));
        // The comparison is made inside the write transaction, so that no other save can slip in
        // between it and the changes, and before the first update, so a refused save leaves
        // nothing to undo.
        if (revision) {
            auto stored = tx.query("SELECT revision FROM spaces WHERE id = ?1");
            stored.bind(1, space_id);
            // The row is known to exist, since require_owner has just passed for this space.
            stored.step();
            if (stored.integer(0) != *revision)
                return Reply::error(409, kStaleSave);
        }
        std::string now = iso_now();
        if (title)
            tx.query("UPDATE spaces SET title = ?1 WHERE id = ?2").bind(1, trimmed(*title)).bind(2, space_id).run();
        if (description)
            tx.query("UPDATE spaces SET description = ?1 WHERE id = ?2").bind(1, *description).bind(2, space_id).run();
        if (resources) {
            // Read in display order, because a merge later appends the unlisted resources in this
            // order. It is taken before any insert, so it holds only what was stored before this
            // save.
            std::vector<std::pair<std::string, std::string>> existing; // id, link
            auto q = tx.query("SELECT id, link FROM resources WHERE space_id = ?1 ORDER BY position, created_at");
            q.bind(1, space_id);
            while (q.step())
                existing.emplace_back(q.text(0), q.text(1));
            // Ids that already have a place in the new list, both matched and newly inserted ones.
            std::set<std::string> kept;
            int64_t position = 0;
            // Example: A, B and C are stored and the client sends C, D. C moves to position 0 and
            // D is inserted at 1. With a revision A and B are then deleted; without one they
            // follow at positions 2 and 3.
            for (auto const& link : links) {
                std::string match;
                for (auto const& [id, url] : existing) {
                    // Each stored resource can be claimed once. If an address is stored twice and
                    // listed three times, the first two take the stored rows and the third gets a
                    // new one.
                    if (url == link.url && !kept.count(id)) {
                        match = id;
                        break;
                    }
                }
                // An empty match means that no unclaimed resource has this address, so the link is
                // new to the space.
                if (match.empty()) {
                    kept.insert(insert_resource(tx, space_id, position++, link, now));
                    continue;
                }
                kept.insert(match);
                // The row is changed in place and not replaced: analyses refer to the resource id,
                // which has to stay the same for them to be found.
                tx.query("UPDATE resources SET position = ?1, title = ?2, updated_at = ?3 WHERE id = ?4")
                    .bind(1, position++)
                    .bind(2, link.title)
                    .bind(3, now)
                    .bind(4, match)
                    .run();
            }
            for (auto const& [id, url] : existing) {
                if (kept.count(id))
                    continue;
                // With a matching revision the client had the current list, so what it leaves out
                // was removed on purpose. Without one, it may simply not know of the resource.
                if (revision)
                    tx.query("DELETE FROM resources WHERE id = ?1").bind(1, id).run();
                else
                    tx.query("UPDATE resources SET position = ?1 WHERE id = ?2").bind(1, position++).bind(2, id).run();
            }
        }
        touch_space(tx, space_id);
        // Every accepted save raises the revision, even a rename, so a second save that names the
        // old number is refused.
        revise_space(tx, space_id);
        return Reply::json(space_json(tx, space_id, ctx.user().id, IncludeResources::Yes, SpaceView::Owner));
    });
}

// Deletes a space for its owner. Ownership is checked in the same transaction as the delete, so it
// cannot change between the two.
Reply delete_space(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    auto const& space_id = ctx.param("spaceId");
    return db.write([&](Tx& tx) {
        QV_TRY(require_owner(tx, space_id, ctx.user()));
        tx.query("DELETE FROM spaces WHERE id = ?1").bind(1, space_id).run();
        return Reply::envelope({ { "id", space_id } });
    });
}

// Adding links: new links only (a link already in the space is not
// added twice), then as many as the user's daily analysis allowance
// permits are analysed right away; the rest are reported skipped.
Reply add_links(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    QV_TRY_LET(f, read_fields(ctx));
    Json const* resources = f.array("resources", Required::Yes, 500);
    auto mode = f.string("addMode", Required::Yes, 20);
    auto create_playlist = f.boolean("createPlaylist", Required::No);
    auto playlist_name = read_playlist_name(f, create_playlist);
    QV_TRY(fields_status(f));
    if (*mode != "playlist" && *mode != "individual")
        return Reply::error(400, "addMode must be playlist or individual");
    QV_TRY_LET(links, read_links(resources));
    if (links.empty())
        return Reply::error(400, "resources must not be empty");
    auto const& space_id = ctx.param("spaceId");
    // Declared outside the transaction because the analyses are started from it after the write
    // has ended.
    std::vector<std::string> accepted;
    Reply reply = db.write([&](Tx& tx) {
        QV_TRY(require_owner(tx, space_id, ctx.user()));
        std::set<std::string> present;
        auto q = tx.query("SELECT DISTINCT link FROM resources WHERE space_id = ?1");
        q.bind(1, space_id);
        while (q.step())
            present.insert(q.text(0));
        // An empty space gives -1, so its first link gets position 0; if the last position is 4,
        // the new links start at 5.
        auto m = tx.query("SELECT COALESCE(MAX(position), -1) FROM resources WHERE space_id = ?1");
        m.bind(1, space_id);
        m.step();
        int64_t position = m.integer(0) + 1;
        std::string now = iso_now();
        std::vector<std::string> added;
        for (auto const& link : links) {
            // The insert fails for a link already stored and also for one met earlier in this
            // request, so if X, X and Y are sent and Y is stored, one X is added.
            if (!present.insert(link.url).second)
                continue;
            added.push_back(insert_resource(tx, space_id, position++, link, now));
        }
        // If every link was already there, no playlist is made, as it would have nothing in it.
        if (*mode == "playlist" && create_playlist.value_or(false) && !added.empty())
            insert_playlist(tx, space_id, *playlist_name, added);
        // The revision rises only when a link was added; a request that adds nothing does not make
        // open copies stale.
        if (!added.empty())
            revise_space(tx, space_id);

        // Held at 0 because usage can exceed the limit, for instance after the limit was lowered:
        // a limit of 20 with 25 used gives 0, not -5.
        int64_t allowance
            = std::max<int64_t>(0, app.settings.analysis_daily_limit - analyses_used_today(tx, ctx.user().id));
        Json skipped = Json::array();
        // Links are served in the order they were sent: with an allowance of 2 and three added,
        // the first two are accepted and the third is skipped.
        for (auto const& id : added) {
            if (static_cast<int64_t>(accepted.size()) < allowance)
                accepted.push_back(id);
            else
                skipped.push_back(id);
        }
        // Adds to the day's count or starts it: 3 used and 2 accepted make 5. The charge is made
        // in the transaction that read the allowance, so two requests cannot both spend the same
        // remainder.
        tx.query("INSERT INTO analysis_quota (user_id, day, used) VALUES (?1, ?2, ?3) "
                 "ON CONFLICT(user_id, day) DO UPDATE SET used = used + excluded.used")
            .bind(1, ctx.user().id)
            .bind(2, quota_day())
            .bind(3, static_cast<int64_t>(accepted.size()))
            .run();
        touch_space(tx, space_id);
        Json space = space_json(tx, space_id, ctx.user().id, IncludeResources::Yes, SpaceView::Owner);
        space["addedCount"] = added.size();
        space["autoAnalyzeIds"] = accepted;
        space["autoAnalyzeSkippedResourceIds"] = skipped;
        space["autoAnalyzeSkippedDueToQuota"] = skipped.size();
        return Reply::json(space);
    });
    // Started once the write has returned, so that the analysis finds the new rows stored. If the
    // owner check refused the request, the list is empty and nothing starts.
    for (auto const& id : accepted)
        app.analysis.start(id, AnalysisMode::Fresh);
    return reply;
}

// A visitor without a session reads only public spaces; anything else is
// answered as if it needed the session it lacks.
Result<SpaceView> require_public_visitor(Tx& tx, std::string const& space_id)
{
    auto q = tx.query("SELECT is_public FROM spaces WHERE id = ?1");
    q.bind(1, space_id);
    // A space that does not exist and one that is private get the same answer, so a visitor cannot
    // learn which ids are in use.
    if (!q.step() || q.integer(0) == 0)
        return ApiError { 401, "Authentication required" };
    return SpaceView::Visitor;
}

// Starts the analysis of one resource; its messages go to the
// resource's progress stream. Readers of a space (public ones too)
// may analyse, since studying is reading, but never by force. The public
// page of a shared space starts analyses without a session: a public
// space's visitor gets its stored analysis (or the first one made).
Reply analyze_resource(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    QV_TRY_LET(caller, optional_session(app, ctx));
    auto resource_id = ctx.query("resourceId");
    if (!resource_id || resource_id->empty())
        return Reply::error(400, "resourceId is required");
    std::string force = ctx.query("forceUpdate").value_or("false");
    if (force != "true" && force != "false")
        return Reply::error(400, "forceUpdate must be true or false");
    Json metadata;
    // Errors and the view leave through the same Result, because the view is needed after the
    // transaction to decide on forcing. The metadata is passed out by reference for the answer.
    Result<SpaceView> view = db.write([&](Tx& tx) -> Result<SpaceView> {
        // A signed-in caller is checked as a reader of the space; only a request with no session
        // falls back to the public rule.
        auto reader = caller ? require_reader(tx, ctx.param("spaceId"), *caller)
                             : require_public_visitor(tx, ctx.param("spaceId"));
        if (!reader)
            return reader;
        // The space id belongs in the condition: access was checked for the space in the path, so
        // a resource of another space must not be reachable through it.
        auto q = tx.query("SELECT link, title, resource_type, metadata FROM resources WHERE id = ?1 AND space_id = ?2");
        q.bind(1, *resource_id).bind(2, ctx.param("spaceId"));
        if (!q.step())
            return ApiError { 404, "Resource not found in this space" };
        // Parsing is told not to throw; unreadable text gives a value that is not an object and is
        // replaced by an empty one, as are arrays and other JSON kinds.
        metadata = Json::parse(q.text(3), nullptr, false);
        if (!metadata.is_object())
            metadata = Json::object();
        Json generated = generate_metadata(q.text(0), q.text(1), q.text(2));
        // Generated values only fill gaps. A key already stored, such as sourcePlaylistId from
        // read_links, keeps its value.
        for (auto& [key, value] : generated.items()) {
            if (!metadata.contains(key))
                metadata[key] = value;
        }
        tx.query("UPDATE resources SET metadata = ?1 WHERE id = ?2")
            .bind(1, metadata.dump())
            .bind(2, *resource_id)
            .run();
        return reader;
    });
    QV_TRY(view);
    // A forced analysis replaces the stored map and its edits, so only the
    // owner may force one; a reader gets what is stored.
    bool forced = force == "true" && *view == SpaceView::Owner;
    // A resource with no analysis is analysed afresh for any reader, and one that has it is
    // replayed. Force matters only in the second case: from the owner it means a fresh run, from
    // others still a replay.
    bool fresh = forced || !app.analysis.is_analyzed(*resource_id);
    app.analysis.start(*resource_id, fresh ? AnalysisMode::Fresh : AnalysisMode::Replay);
    return Reply::json(
        { { "success", true }, { "resources", { { "resourceId", *resource_id }, { "resourceMetadata", metadata } } } });
}

// Builds a learning path from the space's current resources and stores it over the previous one.
// This sets updated_at, so the space moves up in the lists, but not the revision, so an open
// editor can still save.
Reply generate_path(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    QV_TRY_LET(f, read_fields(ctx));
    auto topic = f.text("masteryTopic", Required::No, 500, TextLines::One);
    QV_TRY(fields_status(f));
    auto const& space_id = ctx.param("spaceId");
    return db.write([&](Tx& tx) {
        QV_TRY(require_owner(tx, space_id, ctx.user()));
        Json space = space_json(tx, space_id, ctx.user().id, IncludeResources::Yes, SpaceView::Owner);
        // Without a topic, or with one of spaces alone, the generator is given an empty text and
        // has the space's title and resources to go by.
        Json path = generate_learning_path(space["title"], trimmed(topic.value_or("")), space["resources"]);
        tx.query("UPDATE spaces SET learning_path = ?1, updated_at = ?2 WHERE id = ?3")
            .bind(1, path.dump())
            .bind(2, iso_now())
            .bind(3, space_id)
            .run();
        return Reply::json(path);
    });
}

// Copies a space the caller may read, not only their own, into a new one that they own. The copy
// and its resources are written in one transaction and get new ids and the current time.
Reply clone_space(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    QV_TRY_LET(f, read_fields(ctx));
    auto user_id = f.string("userId", Required::Yes, 100);
    QV_TRY(fields_status(f));
    QV_TRY(require_self(ctx, *user_id));
    auto const& space_id = ctx.param("spaceId");
    return db.write([&](Tx& tx) {
        QV_TRY(require_reader(tx, space_id, ctx.user()));
        std::string id = new_id();
        std::string now = iso_now();
        // Only the title and description are taken over. The public setting, the link token, the
        // invitations and the learning path stay with the original, so a copy does not inherit who
        // may see it.
        tx.query("INSERT INTO spaces (id, owner_id, title, description, created_at, updated_at) "
                 "SELECT ?1, ?2, title, description, ?3, ?3 FROM spaces WHERE id = ?4")
            .bind(1, id)
            .bind(2, ctx.user().id)
            .bind(3, now)
            .bind(4, space_id)
            .run();
        // The ids are collected first, so that the inserts below do not add rows to the table
        // while it is still being read.
        std::vector<std::string> old_ids;
        auto q = tx.query("SELECT id FROM resources WHERE space_id = ?1 ORDER BY position");
        q.bind(1, space_id);
        while (q.step())
            old_ids.push_back(q.text(0));
        for (auto const& old_id : old_ids) {
            // Positions are copied as they are, which keeps the order. The extraction id and the
            // analysis are not among the columns, so the copied resource starts without an
            // analysis of its own.
            tx.query("INSERT INTO resources (id, space_id, position, title, link, resource_type, "
                     "description, metadata, created_at, updated_at) "
                     "SELECT ?1, ?2, position, title, link, resource_type, description, metadata, ?3, ?3 "
                     "FROM resources WHERE id = ?4")
                .bind(1, new_id())
                .bind(2, id)
                .bind(3, now)
                .bind(4, old_id)
                .run();
        }
        return Reply::json(space_json(tx, id, ctx.user().id, IncludeResources::Yes, SpaceView::Owner), 201);
    });
}

} // namespace

// Lists one page of the spaces that a given SELECT yields and sets total to the number on all
// pages. The SELECT must give the columns id and updated_at and number its placeholders from ?1 in
// the order of binds. It is pasted into the SQL as text, so callers put user values in binds, not
// in the statement.
Json list_spaces(Tx& tx, std::string const& visible, std::vector<std::string> const& binds, Paging const& paging,
    std::string const& viewer_id, int64_t& total, std::string const& counted)
{
    auto bind_all = [&binds](Statement& q) {
        // Placeholders count from 1 and the vector from 0, so binds[0] goes to ?1.
        for (size_t i = 0; i < binds.size(); ++i)
            q.bind(static_cast<int>(i + 1), binds[i]);
    };
    // A caller with a cheaper way to count passes it as its own query; otherwise the list itself
    // is wrapped and counted. Both receive all the binds, so the counting query has to use the
    // same placeholders.
    auto count = tx.query(counted.empty() ? "SELECT COUNT(*) FROM (" + visible + ")" : counted);
    bind_all(count);
    // A counting query that reads a stored counter may find no row for the user, which means 0.
    total = count.step() ? count.integer(0) : 0;

    // The newest change first; spaces changed in the same instant by id, so
    // that every page is the same slice of one order.
    std::string const limit = "?" + std::to_string(binds.size() + 1);
    // The limit and offset are numbered after the caller's values: with two binds they are ?3 and
    // ?4, with one ?2 and ?3.
    std::string const offset = "?" + std::to_string(binds.size() + 2);
    auto q = tx.query(
        "SELECT id FROM (" + visible + ") ORDER BY updated_at DESC, id LIMIT " + limit + " OFFSET " + offset);
    bind_all(q);
    q.bind(static_cast<int>(binds.size() + 1), paging.limit);
    // Page 1 skips nothing; page 3 with a limit of 100 skips 200.
    q.bind(static_cast<int>(binds.size() + 2), (paging.page - 1) * paging.limit);
    // Only ids are read here; listed_spaces_json then loads the whole page together and keeps this
    // order.
    std::vector<std::string> ids;
    while (q.step())
        ids.push_back(q.text(0));
    Json out = Json::array();
    for (auto& space : listed_spaces_json(tx, ids, viewer_id))
        out.push_back(std::move(space));
    return out;
}

// Analysis is the one route open without a session, because visitors of public spaces may start
// it; its handler makes the access check itself.
std::vector<RouteSpec> spaces_routes(App& app)
{
    return {
        { "GET", "/api/v1/spaces/user/:userId", Access::SignedIn, to_handler(app, list_user_spaces) },
        { "POST", "/api/v1/spaces/search", Access::SignedIn, to_handler(app, search_spaces) },
        { "POST", "/api/v1/spaces", Access::SignedIn, to_handler(app, create_space) },
        { "GET", "/api/v1/spaces/:spaceId", Access::SignedIn, to_handler(app, get_space) },
        { "PUT", "/api/v1/spaces/:spaceId", Access::SignedIn, to_handler(app, update_space) },
        { "DELETE", "/api/v1/spaces/:spaceId", Access::SignedIn, to_handler(app, delete_space) },
        { "PUT", "/api/v1/spaces/:spaceId/links", Access::SignedIn, to_handler(app, add_links) },
        { "POST", "/api/v1/spaces/:spaceId/analyze", Access::Public, to_handler(app, analyze_resource) },
        { "POST", "/api/v1/spaces/:spaceId/learning-path", Access::SignedIn, to_handler(app, generate_path) },
        { "POST", "/api/v1/spaces/:spaceId/clone", Access::SignedIn, to_handler(app, clone_space) },
    };
}

} // namespace qv::standin
