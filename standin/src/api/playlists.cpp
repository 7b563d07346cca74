// Playlists: ordered lists of a space's resources, and the expansion of a video playlist link.

#include "api/playlists.h"
#include "api/content.h"
#include "api/records.h"
#include "app.h"
#include "crypto.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace qv::standin {

namespace {

// The trimmed, non-empty name that creating or renaming a playlist carries.
Result<std::string> playlist_name(RequestContext const& ctx)
{
    auto f = read_fields(ctx);
    if (!f)
        return f.error();
    // The field is limited to one line of 200. Its status is checked before *name is read, so a
    // missing or ill-formed field leaves through the error return.
    auto name = f->text("name", Required::Yes, 200, TextLines::One);
    if (auto status = fields_status(*f); !status)
        return status.error();
    // trimmed turns a text of only blanks and invisible characters into an empty one, so such a
    // name gets a 400 instead of being stored.
    if (trimmed(*name).empty())
        return ApiError { 400, "name must not be empty" };
    return trimmed(*name);
}

// Appends the resources to the playlist, numbered from `position` on; one
// that is in it already keeps its place.
void append_items(Tx& tx, std::string const& playlist_id, int64_t position, std::vector<std::string> const& ids)
{
    // The position advances for skipped ids too. Appending a, b, c from 5 when b is already in the
    // list stores a at 5 and c at 7. Gaps do no harm because readers only sort by position.
    for (auto const& id : ids) {
        tx.query("INSERT OR IGNORE INTO playlist_items (playlist_id, resource_id, position) VALUES (?1, ?2, ?3)")
            .bind(1, playlist_id)
            .bind(2, id)
            .bind(3, position++)
            .run();
    }
}

// Gives null when the playlist does not exist. The resourceCount is the plain number of rows in
// playlist_items; viewer_id matters only for the learning counts inside the embedded resources.
Json playlist_json(Tx& tx, std::string const& playlist_id, std::string const& viewer_id, IncludeResources include)
{
    auto q = tx.query(
        "SELECT name, space_id, created_at, (SELECT COUNT(*) FROM playlist_items i WHERE i.playlist_id = p.id) "
        "FROM playlists p WHERE id = ?1");
    q.bind(1, playlist_id);
    if (!q.step())
        return nullptr;
    Json out = { { "id", playlist_id }, { "name", q.text(0) }, { "spaceId", q.text(1) }, { "createdAt", q.text(2) },
        { "resourceCount", q.integer(3) } };
    if (include == IncludeResources::Yes) {
        Json resources = Json::array();
        auto r = tx.query("SELECT resource_id FROM playlist_items WHERE playlist_id = ?1 ORDER BY position");
        r.bind(1, playlist_id);
        // The ids are read to the end before resource_json runs statements of its own. Each call
        // there costs up to four statements, so a long playlist is much dearer with its resources
        // than without. A batch read would sort by the resources' place in their space, not in the
        // playlist.
        std::vector<std::string> ids;
        while (r.step())
            ids.push_back(r.text(0));
        for (auto const& id : ids)
            resources.push_back(resource_json(tx, id, viewer_id));
        out["resources"] = resources;
    }
    return out;
}

// The space's playlists in the order they were made, without their
// resources; the counts are as `viewer_id` sees them.
Json playlists_json(Tx& tx, std::string const& space_id, std::string const& viewer_id)
{
    // The id settles ties between playlists made at the same time, so the order stays the same
    // from one request to the next.
    auto q = tx.query("SELECT id FROM playlists WHERE space_id = ?1 ORDER BY created_at, id");
    q.bind(1, space_id);
    std::vector<std::string> ids;
    while (q.step())
        ids.push_back(q.text(0));
    Json out = Json::array();
    for (auto const& id : ids)
        out.push_back(playlist_json(tx, id, viewer_id, IncludeResources::No));
    return out;
}

// The playlist must be one of the space's.
Status require_playlist_in_space(Tx& tx, std::string const& playlist_id, std::string const& space_id)
{
    // A playlist of another space gets the same 404 as one that does not exist.
    auto q = tx.query("SELECT 1 FROM playlists WHERE id = ?1 AND space_id = ?2");
    q.bind(1, playlist_id).bind(2, space_id);
    if (!q.step())
        return ApiError { 404, "Playlist not found" };
    return Done {};
}

// The playlist the path names must be in the space the path names, which
// the user may read or change as the permission says.
Status require_playlist(Tx& tx, RequestContext const& ctx, Permission permission)
{
    // The space comes first, so a user without the permission gets that error whether or not the
    // playlist exists. The handlers' later statements pick the playlist by id alone; this check is
    // what ties that id to the space in the path.
    if (auto space = require_space(tx, ctx.param("spaceId"), ctx.user(), permission); !space)
        return space;
    return require_playlist_in_space(tx, ctx.param("playlistId"), ctx.param("spaceId"));
}

// The stand-in cannot reach the video service: the playlists it knows,
// each with its videos in order. Any other playlist is not expanded (the
// page then keeps the playlist link itself).
struct KnownPlaylist {
    std::string_view id;
    // Holds at most four videos; a shorter playlist leaves its last slots empty, and
    // extract_playlist skips those.
    std::array<std::string_view, 4> videos;
};

constexpr std::array<KnownPlaylist, 3> kKnownPlaylists { {
    { "PLqvStudySkills", { "qvStudy0001", "qvStudy0002", "qvStudy0003", "qvStudy0004" } },
    { "PLqvJazzTheory", { "qvJazzT0001", "qvJazzT0002", "qvJazzT0003", {} } },
    { "PLqvMemory", { "qvMemory001", "qvMemory002", "qvMemory003", "qvMemory004" } },
} };

// Once the fields are read, a link that cannot be expanded is answered with success false, an
// empty links array and a message, not with an ApiError. The caller has to look at success.
Reply extract_playlist(App&, RequestContext& ctx)
{
    QV_TRY_LET(f, read_fields(ctx));
    auto url = f.string("url", Required::Yes, 4096);
    QV_TRY(fields_status(f));
    // The id is a view into *url, so it can be used only while f and its text are alive.
    std::string_view id = playlist_id_of(*url);
    // A "list" parameter alone is not enough, since other sites' addresses may carry one too; the
    // link must also be of the type "youtube".
    if (id.empty() || resource_type_for(*url) != "youtube")
        return Reply::json({ { "success", false }, { "links", Json::array() }, { "error", "Not a playlist link" } });
    auto known = std::find_if(
        kKnownPlaylists.begin(), kKnownPlaylists.end(), [&](KnownPlaylist const& p) { return p.id == id; });
    if (known == kKnownPlaylists.end())
        return Reply::json({ { "success", false }, { "links", Json::array() }, { "error", "Playlist not found" } });
    // PLqvJazzTheory, for example, fills three of its four slots and so gives three links.
    Json links = Json::array();
    for (auto video : known->videos) {
        if (!video.empty())
            links.push_back({ { "url", "https://www.youtube.com/watch?v=" + std::string(video) } });
    }
    return Reply::json({ { "success", true }, { "links", links } });
}

Reply list_playlists(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    return db.read([&](Tx& tx) {
        QV_TRY(require_reader(tx, ctx.param("spaceId"), ctx.user()));
        return Reply::json(playlists_json(tx, ctx.param("spaceId"), ctx.user().id));
    });
}

Reply create_playlist(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    // The name is checked before the write begins, so a bad request never gets as far as the
    // database.
    QV_TRY_LET(name, playlist_name(ctx));
    return db.write([&](Tx& tx) {
        // Creating asks for the owner, while renaming, deleting and changing the items ask for
        // Permission::Write.
        QV_TRY(require_owner(tx, ctx.param("spaceId"), ctx.user()));
        std::string id = insert_playlist(tx, ctx.param("spaceId"), name, {});
        // Each successful change to a playlist also raises the revision of its space, within the
        // same write.
        revise_space(tx, ctx.param("spaceId"));
        return Reply::json(playlist_json(tx, id, ctx.user().id, IncludeResources::Yes), 201);
    });
}

Reply get_playlist(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    return db.read([&](Tx& tx) {
        QV_TRY(require_playlist(tx, ctx, Permission::Read));
        return Reply::json(playlist_json(tx, ctx.param("playlistId"), ctx.user().id, IncludeResources::Yes));
    });
}

Reply rename_playlist(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    QV_TRY_LET(name, playlist_name(ctx));
    return db.write([&](Tx& tx) {
        QV_TRY(require_playlist(tx, ctx, Permission::Write));
        // The statement names no space; require_playlist has already matched the playlist to it.
        tx.query("UPDATE playlists SET name = ?1 WHERE id = ?2").bind(1, name).bind(2, ctx.param("playlistId")).run();
        revise_space(tx, ctx.param("spaceId"));
        return Reply::json(playlist_json(tx, ctx.param("playlistId"), ctx.user().id, IncludeResources::Yes));
    });
}

Reply delete_playlist(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    return db.write([&](Tx& tx) {
        QV_TRY(require_playlist(tx, ctx, Permission::Write));
        tx.query("DELETE FROM playlists WHERE id = ?1").bind(1, ctx.param("playlistId")).run();
        revise_space(tx, ctx.param("spaceId"));
        return Reply::envelope({ { "id", ctx.param("playlistId") } });
    });
}

Reply add_playlist_resources(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    QV_TRY_LET(f, read_fields(ctx));
    auto ids = f.strings("resourceIds", Required::Yes, 500, 100);
    QV_TRY(fields_status(f));
    return db.write([&](Tx& tx) {
        auto const& space_id = ctx.param("spaceId");
        auto const& playlist_id = ctx.param("playlistId");
        QV_TRY(require_playlist(tx, ctx, Permission::Write));
        // Every id is checked before the first insert, so one resource from elsewhere fails the
        // request before any item is added.
        for (auto const& id : *ids) {
            QV_TRY(require_resource_in_space(tx, id, space_id));
        }
        // The next place follows the highest one in use, not the count, because removals leave
        // gaps: places 0, 1 and 4 give 5, where the count would give 3. An empty playlist yields
        // -1 and so starts at 0. An aggregate without GROUP BY always returns one row, so the
        // result of step needs no test.
        auto m = tx.query("SELECT COALESCE(MAX(position), -1) FROM playlist_items WHERE playlist_id = ?1");
        m.bind(1, playlist_id);
        m.step();
        append_items(tx, playlist_id, m.integer(0) + 1, *ids);
        revise_space(tx, space_id);
        return Reply::json(playlist_json(tx, playlist_id, ctx.user().id, IncludeResources::Yes));
    });
}

Reply remove_playlist_resource(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    return db.write([&](Tx& tx) {
        QV_TRY(require_playlist(tx, ctx, Permission::Write));
        tx.query("DELETE FROM playlist_items WHERE playlist_id = ?1 AND resource_id = ?2")
            .bind(1, ctx.param("playlistId"))
            .bind(2, ctx.param("resourceId"))
            .run();
        // This must be read straight after the DELETE, since the update in revise_space would
        // replace the count. When nothing was removed, the revision stays as it is.
        if (tx.changes() == 0)
            return Reply::error(404, "Resource not in this playlist");
        revise_space(tx, ctx.param("spaceId"));
        return Reply::envelope({ { "resourceId", ctx.param("resourceId") } });
    });
}

// A public space's playlists, read only, for the holder of its share link;
// the counts show the owner's progress, as the public space does.
Reply list_public_playlists(App& app, RequestContext& ctx)
{
    return app.db.read([&](Tx& tx) {
        std::string const& space_id = ctx.param("spaceId");
        // The token takes the place of a signed-in user here, so ctx.user() is not used and the
        // owner's id serves as the viewer.
        QV_TRY(require_share_token(tx, space_id, ctx.query("token")));
        return Reply::json(playlists_json(tx, space_id, owner_of(tx, space_id)));
    });
}

Reply get_public_playlist(App& app, RequestContext& ctx)
{
    return app.db.read([&](Tx& tx) {
        std::string const& space_id = ctx.param("spaceId");
        QV_TRY(require_share_token(tx, space_id, ctx.query("token")));
        // The token speaks only for the space. Without this check, the token of one space would
        // also open the playlists of others.
        QV_TRY(require_playlist_in_space(tx, ctx.param("playlistId"), space_id));
        return Reply::json(playlist_json(tx, ctx.param("playlistId"), owner_of(tx, space_id), IncludeResources::Yes));
    });
}

} // namespace

// The result points into the caller's text and must not outlive it. For "watch?v=a&list=PL1#t" the
// fragment is cut first, "v=a" is passed over and "PL1" is returned.
std::string_view playlist_id_of(std::string_view url)
{
    url = url.substr(0, url.find('#'));
    auto query = url.find('?');
    if (query == std::string_view::npos)
        return {};
    std::string_view rest = url.substr(query + 1);
    while (!rest.empty()) {
        auto end = rest.find('&');
        std::string_view pair = rest.substr(0, end);
        // The whole start of the pair must match, so "playlist=x" does not count. The first match
        // wins, its value is not percent-decoded, and an empty value looks the same as no
        // parameter.
        if (pair.starts_with("list="))
            return pair.substr(5);
        // The last pair has no "&" after it. Without the test for npos, end + 1 would wrap to 0
        // and the loop would read the same pair forever.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return {};
}

// Does not check that the resources belong to the space and does not raise the space's revision;
// both are left to the caller. An id given twice keeps its first place.
std::string insert_playlist(
    Tx& tx, std::string const& space_id, std::string const& name, std::vector<std::string> const& ids)
{
    std::string id = new_id();
    tx.query("INSERT INTO playlists (id, space_id, name, created_at) VALUES (?1, ?2, ?3, ?4)")
        .bind(1, id)
        .bind(2, space_id)
        .bind(3, name)
        .bind(4, iso_now())
        .run();
    append_items(tx, id, 0, ids);
    return id;
}

// The names after the colons are the ones the handlers pass to ctx.param, so both must change
// together. The two Public routes lead to handlers that check the share token and never ask for a
// user.
std::vector<RouteSpec> playlists_routes(App& app)
{
    return {
        { "POST", "/api/v1/spaces/extract-playlist", Access::SignedIn, to_handler(app, extract_playlist) },
        { "GET", "/api/v1/spaces/:spaceId/playlists", Access::SignedIn, to_handler(app, list_playlists) },
        { "POST", "/api/v1/spaces/:spaceId/playlists", Access::SignedIn, to_handler(app, create_playlist) },
        { "GET", "/api/v1/spaces/:spaceId/playlists/:playlistId", Access::SignedIn, to_handler(app, get_playlist) },
        { "PATCH", "/api/v1/spaces/:spaceId/playlists/:playlistId", Access::SignedIn,
            to_handler(app, rename_playlist) },
        { "DELETE", "/api/v1/spaces/:spaceId/playlists/:playlistId", Access::SignedIn,
            to_handler(app, delete_playlist) },
        { "POST", "/api/v1/spaces/:spaceId/playlists/:playlistId/resources", Access::SignedIn,
            to_handler(app, add_playlist_resources) },
        { "DELETE", "/api/v1/spaces/:spaceId/playlists/:playlistId/resources/:resourceId", Access::SignedIn,
            to_handler(app, remove_playlist_resource) },
        { "GET", "/api/v1/public/spaces/:spaceId/playlists", Access::Public, to_handler(app, list_public_playlists) },
        { "GET", "/api/v1/public/spaces/:spaceId/playlists/:playlistId", Access::Public,
            to_handler(app, get_public_playlist) },
    };
}

} // namespace qv::standin
