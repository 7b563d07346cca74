/*
 * Registers the HTTP routes for spaces, their resources, playlists, sharing and learning paths. A
 * handler that needs the database first checks what the request carries, then opens one read or
 * write transaction, in which an access check or the query's own conditions limit the work to what
 * the caller may touch. Replies that show a space are rendered inside that transaction, after its
 * changes. Analyses are started only once the transaction has ended. The helpers before the routes
 * turn client links into rows and rows into JSON; those that take a Tx work within the caller's
 * transaction.
 */
#include "app.h"
#include "crypto.h"
#include "library.h"

#include <set>
#include <variant>

namespace qv::standin {

namespace {

// One checked link on its way from the request to insert_resource: url is trimmed and http or
// https, title is never empty because the address stands in for a blank one, and metadata is a
// JSON object, empty when the client sent none.
struct LinkInput {
    std::string title;
    std::string url;
    Json metadata;
};

bool is_web_link(const std::string& url)
{
    return (url.rfind("http://", 0) == 0 && url.size() > 7) || (url.rfind("https://", 0) == 0 && url.size() > 8);
}

// Reads a list of links as the client sends them. Only web addresses are
// kept: the links are later opened in the system browser and shown as
// anchors, where another scheme could run script.
std::optional<ApiError> read_links(const Json& list, std::vector<LinkInput>& out)
{
    // Stops at the first bad item and answers its error. out may then already hold the items
    // before it, so a caller must drop the list on an error, as the routes below do by returning
    // at once.
    for (const auto& item : list) {
        if (!item.is_object())
            return ApiError { 400, "resources must be a list of objects with a url" };
        Fields f(item);
        auto url = f.string("url", Required::Yes, 4096);
        auto title = f.string("title", Required::No, 1000);
        auto meta = f.object("metadata", Required::No);
        if (f.error())
            return ApiError { 400, "resources: " + f.error()->message };
        std::string link = trimmed(*url);
        if (!is_web_link(link))
            return ApiError { 400, "resources: url must be an http or https address" };
        LinkInput input { title && !trimmed(*title).empty() ? trimmed(*title) : link, link, Json::object() };
        if (meta) {
            // Only the two keys read here are copied, so whatever else the client puts into
            // metadata isn't stored. That matters to the analyze route, which lets stored keys win
            // over generated ones: a copied foreign key would keep the generated value out.
            Fields m(*meta);
            auto playlist_id = m.string("sourcePlaylistId", Required::No, 200);
            auto playlist_url = m.string("sourcePlaylistUrl", Required::No, 4096);
            if (m.error())
                return ApiError { 400, "resources: metadata." + m.error()->message };
            if (playlist_id)
                input.metadata["sourcePlaylistId"] = *playlist_id;
            if (playlist_url)
                input.metadata["sourcePlaylistUrl"] = *playlist_url;
        }
        out.push_back(std::move(input));
    }
    return std::nullopt;
}

// Inserts one row and answers its new id. Nothing is checked here: the caller vouches for the
// space, picks the position and passes one time for the whole batch, so that rows added together
// carry the same one. ?8 is bound once and fills both created_at and updated_at.
std::string insert_resource(
    Tx& tx, const std::string& space_id, int64_t position, const LinkInput& link, const std::string& now)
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

// Creates a playlist that holds ids in the order given; an empty list makes an empty playlist. The
// caller must make sure that the ids are resources of the same space, as the routes do by passing
// ids they have just inserted, or none.
std::string insert_playlist(
    Tx& tx, const std::string& space_id, const std::string& name, const std::vector<std::string>& ids)
{
    std::string id = new_id();
    tx.query("INSERT INTO playlists (id, space_id, name, created_at) VALUES (?1, ?2, ?3, ?4)")
        .bind(1, id)
        .bind(2, space_id)
        .bind(3, name)
        .bind(4, iso_now())
        .run();
    int64_t position = 0;
    for (const auto& rid : ids) {
        // OR IGNORE passes over a row that would break a uniqueness rule of the table instead of
        // failing the whole request. position moves on even then, so the numbers may have gaps;
        // only their order is used when the playlist is read.
        tx.query("INSERT OR IGNORE INTO playlist_items (playlist_id, resource_id, position) VALUES (?1, ?2, ?3)")
            .bind(1, id)
            .bind(2, rid)
            .bind(3, position++)
            .run();
    }
    return id;
}

void touch_space(Tx& tx, const std::string& space_id)
{
    tx.query("UPDATE spaces SET updated_at = ?1 WHERE id = ?2").bind(1, iso_now()).bind(2, space_id).run();
}

// Makes the token on first need and keeps it afterwards, so that links already given out go on
// working. Having a token doesn't set the space's separate is_public column. It may write, so it
// needs a write transaction even where the caller only wants to read the token.
std::string ensure_public_token(Tx& tx, const std::string& space_id)
{
    auto q = tx.query("SELECT public_token FROM spaces WHERE id = ?1");
    q.bind(1, space_id);
    if (q.step() && !q.is_null(0))
        return q.text(0);
    std::string token = new_token();
    tx.query("UPDATE spaces SET public_token = ?1 WHERE id = ?2").bind(1, token).bind(2, space_id).run();
    return token;
}

// Reads playlistName and, when a playlist is wanted, insists that it isn't blank. The failure goes
// into f, so the caller finds it with its one f.error() test; after that test the result holds a
// value whenever createPlaylist is true.
std::optional<std::string> read_playlist_name(Fields& f, bool create_playlist)
{
    auto name = f.string("playlistName", Required::No, 200);
    if (create_playlist && (!name || trimmed(*name).empty())) {
        f.fail("playlistName is required when createPlaylist is true");
        return std::nullopt;
    }
    return name ? std::optional<std::string>(trimmed(*name)) : std::nullopt;
}

// The trimmed, non-empty name that creating or renaming a playlist carries.
std::variant<std::string, ApiError> playlist_name(RequestContext& ctx)
{
    // The two alternatives of the result keep the outcomes apart: callers look for an ApiError
    // with get_if and only then take the string with std::get. No database is needed, so a bad
    // name is refused before a transaction is opened.
    Json body;
    if (auto e = ctx.parse_object(body))
        return *e;
    Fields f(body);
    auto name = f.string("name", Required::Yes, 200);
    if (f.error())
        return *f.error();
    if (trimmed(*name).empty())
        return ApiError { 400, "name must not be empty" };
    return trimmed(*name);
}

// Answers a JSON null when the playlist doesn't exist, so callers run check_playlist first or use
// an id they have just read or inserted. resourceCount comes from a subquery and is present either
// way, which lets the list route show sizes without loading the resources.
Json playlist_json(Tx& tx, const std::string& playlist_id, const std::string& viewer_id, IncludeResources include)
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
        std::vector<std::string> ids;
        while (r.step())
            ids.push_back(r.text(0));
        for (const auto& id : ids)
            resources.push_back(resource_json(tx, id, viewer_id));
        out["resources"] = resources;
    }
    return out;
}

// Matching on both ids ties the playlist to the space whose access was checked. Without space_id,
// a caller with rights on one space could name a playlist of another in the path. Such a playlist
// gets the same 404 as one that doesn't exist.
std::optional<ApiError> check_playlist(Tx& tx, const std::string& space_id, const std::string& playlist_id)
{
    auto q = tx.query("SELECT 1 FROM playlists WHERE id = ?1 AND space_id = ?2");
    q.bind(1, playlist_id).bind(2, space_id);
    if (!q.step())
        return ApiError { 404, "Playlist not found" };
    return std::nullopt;
}

// The first ten characters of an ISO time are the date, YYYY-MM-DD, which is the key for the daily
// analysis allowance. A new date finds no row, so the count starts again at zero without a reset.
std::string today()
{
    return iso_now().substr(0, 10);
}

// Runs a query that yields space ids and renders one page of them. The query must select the id in
// column 0 and give a full order, since paging cuts the list by index. binds go to ?1, ?2 and so
// on, in order. total receives the number of ids before the cut, for the pagination block.
Json list_spaces(Tx& tx, const std::string& sql_ids, const std::vector<std::string>& binds, const Paging& paging,
    const std::string& viewer_id, int64_t& total)
{
    std::vector<std::string> ids;
    {
        auto q = tx.query(sql_ids);
        for (size_t i = 0; i < binds.size(); ++i)
            q.bind(static_cast<int>(i + 1), binds[i]);
        while (q.step())
            ids.push_back(q.text(0));
    }
    total = static_cast<int64_t>(ids.size());
    Json out = Json::array();
    // Pages count from 1: page 3 with a limit of 20 starts at index 40 and ends before 60. A page
    // past the end starts beyond ids.size(), so the loop doesn't run and the page is empty.
    size_t start = static_cast<size_t>((paging.page - 1) * paging.limit);
    // Only the spaces on the page are rendered, which spares the work for the rest of the list.
    // The view is chosen for each space, because the search list mixes the caller's own spaces
    // with shared ones.
    for (size_t i = start; i < ids.size() && i < start + static_cast<size_t>(paging.limit); ++i)
        out.push_back(space_json(tx, ids[i], viewer_id, IncludeResources::Yes,
            owner_of(tx, ids[i]) == viewer_id ? SpaceView::Owner : SpaceView::Member));
    return out;
}

} // namespace

// Adds the routes to router. The handlers keep references to app or its database and run after
// this function has returned, so app must live for as long as the routes are used. What belongs to
// one request comes from its RequestContext.
void register_space_routes(Router& router, App& app)
{
    Database& db = app.db;
    router.add_all({
        // The lists of a user's spaces. "search" widens the list to every
        // space the user may search: their own and those shared with them.
        { "GET", "/api/v1/spaces/user/:userId", Access::SignedIn,
            [&db](RequestContext& ctx) {
                if (ctx.param("userId") != ctx.user().id)
                    return Reply::error(not_yourself());
                Paging paging;
                if (auto e = read_paging(ctx, paging, 100))
                    return Reply::error(*e);
                std::string mode = ctx.query("viewMode").value_or("all");
                if (mode != "all" && mode != "search")
                    return Reply::error(400, "viewMode must be all or search");
                // A search without a limit of its own gets up to 500 spaces in one page. A limit
                // that the client did send is left as read_paging took it.
                if (mode == "search" && !ctx.query("limit"))
                    paging.limit = 500;
                return db.read([&](Tx& tx) {
                    int64_t total = 0;
                    // The id after updated_at in both orders breaks ties, so that two spaces
                    // changed at the same time don't swap places between pages. The status test
                    // leaves out declined invitations; pending ones count, so an invited user
                    // finds the space before accepting.
                    Json data = mode == "all"
                        ? list_spaces(tx, "SELECT id FROM spaces WHERE owner_id = ?1 ORDER BY updated_at DESC, id",
                            { ctx.user().id }, paging, ctx.user().id, total)
                        : list_spaces(tx,
                            "SELECT id FROM spaces WHERE owner_id = ?1 OR id IN (SELECT space_id FROM space_shares "
                            "WHERE email = ?2 "
                            "AND status IN ('pending', 'accepted')) ORDER BY updated_at DESC, id",
                            { ctx.user().id, ctx.user().email }, paging, ctx.user().id, total);
                    return Reply::json(
                        { { "success", true }, { "data", data }, { "pagination", pagination_json(paging, total) } });
                });
            } },
        { "GET", "/api/v1/spaces/shared-with/:userId", Access::SignedIn,
            [&db](RequestContext& ctx) {
                if (ctx.param("userId") != ctx.user().id)
                    return Reply::error(not_yourself());
                Paging paging;
                if (auto e = read_paging(ctx, paging, 50))
                    return Reply::error(*e);
                return db.read([&](Tx& tx) {
                    int64_t total = 0;
                    Json data = list_spaces(tx,
                        "SELECT s.id FROM spaces s JOIN space_shares h ON h.space_id = s.id WHERE h.email = ?1 "
                        "AND h.status IN ('pending', 'accepted') AND s.owner_id <> ?2 ORDER BY s.updated_at DESC, s.id",
                        { ctx.user().email, ctx.user().id }, paging, ctx.user().id, total);
                    return Reply::json(
                        { { "success", true }, { "data", data }, { "pagination", pagination_json(paging, total) } });
                });
            } },
        { "POST", "/api/v1/spaces/search", Access::SignedIn,
            [&db](RequestContext& ctx) {
                Json body;
                if (auto e = ctx.parse_object(body))
                    return Reply::error(*e);
                Fields f(body);
                auto user_id = f.string("userId", Required::Yes, 100);
                auto query = f.string("query", Required::Yes, 500);
                auto limit = f.integer("limit", Required::No, 1, 100);
                if (f.error())
                    return Reply::error(*f.error());
                if (*user_id != ctx.user().id)
                    return Reply::error(not_yourself());
                std::string text = trimmed(*query);
                int64_t max = limit.value_or(10);
                Json hits = Json::array();
                if (text.empty())
                    return Reply::envelope(hits);
                return db.read([&](Tx& tx) {
                    // The access condition, shared by both queries so that they can't drift apart.
                    // It uses ?1 for the user id and ?2 for the address, so each query that
                    // includes it has to bind these two and keep ?3 and ?4 for its own values. The
                    // text is constant; what the client typed reaches SQL only as a bound value.
                    const char* visible = "(s.owner_id = ?1 OR s.id IN (SELECT space_id FROM space_shares WHERE email "
                                          "= ?2 AND status IN ('pending', 'accepted')))";
                    auto q = tx.query(std::string("SELECT s.id, s.title FROM spaces s WHERE ") + visible
                        + " AND s.title LIKE ?3 ESCAPE '\\' ORDER BY s.updated_at DESC LIMIT ?4");
                    // The ESCAPE clause makes the backslash the escape character for the pattern
                    // that like_pattern builds, so a % or _ in the typed text can be matched as
                    // itself.
                    q.bind(1, ctx.user().id).bind(2, ctx.user().email).bind(3, like_pattern(text)).bind(4, max);
                    while (q.step())
                        hits.push_back({ { "id", q.text(0) }, { "title", q.text(1) }, { "spaceType", "space" } });
                    auto r = tx.query(std::string("SELECT r.id, r.title, r.space_id FROM resources r JOIN spaces s ON "
                                                  "s.id = r.space_id WHERE ")
                        + visible + " AND r.title LIKE ?3 ESCAPE '\\' ORDER BY r.updated_at DESC LIMIT ?4");
                    // Spaces come first and resources fill what is left: with a limit of 10 and 4
                    // spaces found, 6 resources may follow. With 10 spaces the limit is 0, and the
                    // loop's own test ends it before a step.
                    r.bind(1, ctx.user().id)
                        .bind(2, ctx.user().email)
                        .bind(3, like_pattern(text))
                        .bind(4, max - static_cast<int64_t>(hits.size()));
                    while (static_cast<int64_t>(hits.size()) < max && r.step())
                        hits.push_back({ { "id", r.text(0) }, { "title", r.text(1) }, { "spaceType", "resource" },
                            { "spaceId", r.text(2) } });
                    return Reply::envelope(hits);
                });
            } },
        // Accepting the invitations waiting for an address grants access, so
        // the address must be the caller's own.
        { "PUT", "/api/v1/spaces/update/pendingInviatation", Access::SignedIn,
            [&db](RequestContext& ctx) {
                Json body;
                if (auto e = ctx.parse_object(body))
                    return Reply::error(*e);
                Fields f(body);
                auto email = f.string("email", Required::Yes, 320);
                auto status = f.string("status", Required::Yes, 20);
                if (f.error())
                    return Reply::error(*f.error());
                auto normalized = AuthService::normalize_email(*email);
                if (!normalized)
                    return Reply::error(400, "email must be an e-mail address");
                if (*status != "accepted" && *status != "declined")
                    return Reply::error(400, "status must be accepted or declined");
                if (*normalized != ctx.user().email)
                    return Reply::error(not_yourself());
                int64_t updated = db.write([&](Tx& tx) {
                    // Touches pending rows only, so an invitation already accepted or declined
                    // keeps its answer. One request covers the pending invitations of all spaces;
                    // the count may be 0, which isn't an error.
                    tx.query("UPDATE space_shares SET status = ?1 WHERE email = ?2 AND status = 'pending'")
                        .bind(1, *status)
                        .bind(2, *normalized)
                        .run();
                    return tx.changes();
                });
                return Reply::envelope({ { "updated", updated } });
            } },
        // The stand-in cannot reach the video service, so a playlist link
        // expands into a fixed, deterministic set of video links.
        { "POST", "/api/v1/spaces/extract-playlist", Access::SignedIn,
            [](RequestContext& ctx) {
                Json body;
                if (auto e = ctx.parse_object(body))
                    return Reply::error(*e);
                Fields f(body);
                auto url = f.string("url", Required::Yes, 4096);
                if (f.error())
                    return Reply::error(*f.error());
                // A link counts as a playlist when it has "list=" somewhere and resource_type_for
                // takes it for youtube. Another link gets a normal answer with success false and
                // no links, not an HTTP error.
                auto list = url->find("list=");
                if (list == std::string::npos || resource_type_for(*url) != "youtube")
                    return Reply::json(
                        { { "success", false }, { "links", Json::array() }, { "error", "Not a playlist link" } });
                std::string digest = to_hex(sha256(*url));
                Json links = Json::array();
                static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
                // The first hex digit decides between 3 and 5 links by its character code: '0' is
                // 48, 48 % 3 is 0 and gives 3 links, while 'a' is 97, 97 % 3 is 1 and gives 4. The
                // same address gives the same count each time.
                int count = 3 + (digest[0] % 3);
                for (int i = 0; i < count; ++i) {
                    // Hashing the address with the index gives each link its own id, again the
                    // same on every call. A SHA-256 digest has 32 bytes, enough for the 11
                    // characters taken. The cast to unsigned char keeps the index from going
                    // negative, and % 64 fits the 64 characters of the alphabet.
                    std::string bytes = sha256(*url + std::to_string(i));
                    std::string id;
                    for (int c = 0; c < 11; ++c)
                        id.push_back(alphabet[static_cast<unsigned char>(bytes[c]) % 64]);
                    links.push_back({ { "url", "https://www.youtube.com/watch?v=" + id } });
                }
                return Reply::json({ { "success", true }, { "links", links } });
            } },
        { "POST", "/api/v1/spaces", Access::SignedIn,
            [&db](RequestContext& ctx) {
                Json body;
                if (auto e = ctx.parse_object(body))
                    return Reply::error(*e);
                Fields f(body);
                auto user_id = f.string("userId", Required::Yes, 100);
                auto title = f.string("title", Required::Yes, 200);
                auto description = f.string("description", Required::No, 5000);
                const Json* resources = f.array("resources", Required::No, 500);
                auto create_playlist = f.boolean("createPlaylist", Required::No);
                auto playlist_name = read_playlist_name(f, create_playlist.value_or(false));
                if (f.error())
                    return Reply::error(*f.error());
                // The insert below uses ctx.user().id and not this field; a body that names
                // someone else is refused rather than quietly corrected.
                if (*user_id != ctx.user().id)
                    return Reply::error(not_yourself());
                if (trimmed(*title).empty())
                    return Reply::error(400, "title is required");
                std::vector<LinkInput> links;
                if (resources) {
                    if (auto e = read_links(*resources, links))
                        return Reply::error(*e);
                }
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
                    for (const auto& link : links)
                        ids.push_back(insert_resource(tx, id, position++, link, now));
                    // read_playlist_name has made sure that the name is there when createPlaylist
                    // is true. A playlist is made even when no links came, and is then empty.
                    if (create_playlist.value_or(false))
                        insert_playlist(tx, id, *playlist_name, ids);
                    return space_json(tx, id, ctx.user().id, IncludeResources::Yes, SpaceView::Owner);
                });
                return Reply::json(space, 201);
            } },
        { "GET", "/api/v1/public/spaces/:spaceId", Access::Public,
            [&db](RequestContext& ctx) {
                return db.read([&](Tx& tx) {
                    // The route takes no sign-in: the space id and the token from the link decide.
                    // The space is then rendered for no particular user, in the Visitor view.
                    if (auto e = check_public_space(tx, ctx.param("spaceId"), ctx.query("token")))
                        return Reply::error(*e);
                    // The link holder knows the token already; the share dialog
                    // builds the link from it.
                    Json space
                        = space_json(tx, ctx.param("spaceId"), std::nullopt, IncludeResources::Yes, SpaceView::Visitor);
                    space["publicToken"] = *ctx.query("token");
                    return Reply::json(space);
                });
            } },
        { "GET", "/api/v1/spaces/:spaceId", Access::SignedIn,
            [&db](RequestContext& ctx) {
                return db.read([&](Tx& tx) {
                    if (auto e = check_space(tx, ctx.param("spaceId"), ctx.user(), Permission::Read))
                        return Reply::error(*e);
                    SpaceView view = space_view(tx, ctx.param("spaceId"), ctx.user());
                    return Reply::json(
                        space_json(tx, ctx.param("spaceId"), ctx.user().id, IncludeResources::Yes, view));
                });
            } },
        // A rename sends {title}; the editor sends the whole ordered list of
        // links, which keeps the resources whose address is still listed
        // (with their analyses) and drops the rest.
        { "PUT", "/api/v1/spaces/:spaceId", Access::SignedIn,
            [&db](RequestContext& ctx) {
                Json body;
                if (auto e = ctx.parse_object(body))
                    return Reply::error(*e);
                Fields f(body);
                auto title = f.string("title", Required::No, 200);
                auto description = f.string("description", Required::No, 5000);
                const Json* resources = f.array("resources", Required::No, 500);
                if (f.error())
                    return Reply::error(*f.error());
                // An absent field is left alone, and an empty resources list isn't the same as an
                // absent one: the pointer is then non-null, so the update runs and removes the
                // space's links. An empty description is stored as empty, while a blank title is
                // refused below.
                if (!title && !description && !resources)
                    return Reply::error(400, "Nothing to update: send title, description or resources");
                if (title && trimmed(*title).empty())
                    return Reply::error(400, "title must not be empty");
                std::vector<LinkInput> links;
                if (resources) {
                    if (auto e = read_links(*resources, links))
                        return Reply::error(*e);
                }
                const auto& space_id = ctx.param("spaceId");
                return db.write([&](Tx& tx) {
                    if (auto e = check_space(tx, space_id, ctx.user(), Permission::Write))
                        return Reply::error(*e);
                    std::string now = iso_now();
                    if (title)
                        tx.query("UPDATE spaces SET title = ?1 WHERE id = ?2")
                            .bind(1, trimmed(*title))
                            .bind(2, space_id)
                            .run();
                    if (description)
                        tx.query("UPDATE spaces SET description = ?1 WHERE id = ?2")
                            .bind(1, *description)
                            .bind(2, space_id)
                            .run();
                    if (resources) {
                        // A snapshot of the rows before the change, in list order. The matching
                        // below works on it, so rows inserted on the way aren't taken for old
                        // ones.
                        std::vector<std::pair<std::string, std::string>> existing; // id, link
                        auto q = tx.query("SELECT id, link FROM resources WHERE space_id = ?1 ORDER BY position");
                        q.bind(1, space_id);
                        while (q.step())
                            existing.emplace_back(q.text(0), q.text(1));
                        // Ids that stay: old rows matched with a listed link, and rows just
                        // inserted. A kept row can't be matched again, so an address listed twice
                        // needs two rows. Take old rows a (X) and b (Y) and the new list Y, X, X:
                        // Y keeps b at position 0, X keeps a at 1, and the second X finds no free
                        // row and is inserted at 2.
                        std::set<std::string> kept;
                        int64_t position = 0;
                        for (const auto& link : links) {
                            std::string match;
                            for (const auto& [id, url] : existing) {
                                if (url == link.url && !kept.count(id)) {
                                    match = id;
                                    break;
                                }
                            }
                            if (match.empty()) {
                                kept.insert(insert_resource(tx, space_id, position++, link, now));
                                continue;
                            }
                            kept.insert(match);
                            // Only position, title and time are rewritten. The id stays, and with
                            // it what is stored under that id, such as the metadata that an
                            // analysis has filled in.
                            tx.query("UPDATE resources SET position = ?1, title = ?2, updated_at = ?3 WHERE id = ?4")
                                .bind(1, position++)
                                .bind(2, link.title)
                                .bind(3, now)
                                .bind(4, match)
                                .run();
                        }
                        // Runs last, when kept is complete. An old row whose address is no longer
                        // listed is deleted here, and so is a surplus one: two rows with the same
                        // address and one listing of it leave the first by position.
                        for (const auto& [id, url] : existing) {
                            if (!kept.count(id))
                                tx.query("DELETE FROM resources WHERE id = ?1").bind(1, id).run();
                        }
                    }
                    touch_space(tx, space_id);
                    return Reply::json(
                        space_json(tx, space_id, ctx.user().id, IncludeResources::Yes, SpaceView::Owner));
                });
            } },
        { "DELETE", "/api/v1/spaces/:spaceId", Access::SignedIn,
            [&db](RequestContext& ctx) {
                const auto& space_id = ctx.param("spaceId");
                return db.write([&](Tx& tx) {
                    if (auto e = check_space(tx, space_id, ctx.user(), Permission::Write))
                        return Reply::error(*e);
                    tx.query("DELETE FROM spaces WHERE id = ?1").bind(1, space_id).run();
                    return Reply::envelope({ { "id", space_id } });
                });
            } },
        // Adding links: new links only (a link already in the space is not
        // added twice), then as many as the user's daily analysis allowance
        // permits are analysed right away; the rest are reported skipped.
        { "PUT", "/api/v1/spaces/:spaceId/links", Access::SignedIn,
            [&db, &app](RequestContext& ctx) {
                Json body;
                if (auto e = ctx.parse_object(body))
                    return Reply::error(*e);
                Fields f(body);
                const Json* resources = f.array("resources", Required::Yes, 500);
                auto mode = f.string("addMode", Required::Yes, 20);
                auto create_playlist = f.boolean("createPlaylist", Required::No);
                auto playlist_name = read_playlist_name(f, create_playlist.value_or(false));
                if (f.error())
                    return Reply::error(*f.error());
                if (*mode != "playlist" && *mode != "individual")
                    return Reply::error(400, "addMode must be playlist or individual");
                std::vector<LinkInput> links;
                if (auto e = read_links(*resources, links))
                    return Reply::error(*e);
                if (links.empty())
                    return Reply::error(400, "resources must not be empty");
                const auto& space_id = ctx.param("spaceId");
                // Declared outside the transaction because the analyses are started from it after
                // the write has ended. It stays empty when the access check fails, so the loop at
                // the end then starts nothing.
                std::vector<std::string> accepted;
                Reply reply = db.write([&](Tx& tx) {
                    if (auto e = check_space(tx, space_id, ctx.user(), Permission::Write))
                        return Reply::error(*e);
                    // Starts as the addresses already in the space and grows in the loop below.
                    // insert().second is false for a known address, so this one set catches both a
                    // link that the space has and a link that the request lists twice.
                    std::set<std::string> present;
                    auto q = tx.query(
                        "SELECT link, COALESCE(MAX(position), -1) FROM resources WHERE space_id = ?1 GROUP BY link");
                    q.bind(1, space_id);
                    while (q.step())
                        present.insert(q.text(0));
                    // MAX without GROUP BY yields one row even for a space without resources,
                    // which is why the result of step() isn't tested. COALESCE turns the null into
                    // -1, so the first position is 0; after positions 0 to 4 the next is 5.
                    auto m = tx.query("SELECT COALESCE(MAX(position), -1) FROM resources WHERE space_id = ?1");
                    m.bind(1, space_id);
                    m.step();
                    int64_t position = m.integer(0) + 1;
                    std::string now = iso_now();
                    std::vector<std::string> added;
                    for (const auto& link : links) {
                        if (!present.insert(link.url).second)
                            continue;
                        added.push_back(insert_resource(tx, space_id, position++, link, now));
                    }
                    // The playlist gets only the links that were new. When all of them were there
                    // already no playlist is made, and in individual mode none is made even if
                    // createPlaylist is true.
                    if (*mode == "playlist" && create_playlist.value_or(false) && !added.empty())
                        insert_playlist(tx, space_id, *playlist_name, added);

                    // No row means that nothing was used today. With a limit of 50 and 48 used the
                    // allowance is 2, so of 5 new resources the first 2 are accepted and 3
                    // skipped. max with 0 covers a limit that was lowered below what the user has
                    // already used.
                    auto used_q = tx.query("SELECT used FROM analysis_quota WHERE user_id = ?1 AND day = ?2");
                    used_q.bind(1, ctx.user().id).bind(2, today());
                    int64_t used = used_q.step() ? used_q.integer(0) : 0;
                    int64_t allowance = std::max<int64_t>(0, app.settings.analysis_daily_limit - used);
                    Json skipped = Json::array();
                    for (const auto& id : added) {
                        if (static_cast<int64_t>(accepted.size()) < allowance)
                            accepted.push_back(id);
                        else
                            skipped.push_back(id);
                    }
                    // Booked in the same transaction as the read above, before the analyses start.
                    // excluded.used is the number given in this insert: 48 stored and 2 new make
                    // 50. With nothing accepted it adds 0.
                    tx.query("INSERT INTO analysis_quota (user_id, day, used) VALUES (?1, ?2, ?3) "
                             "ON CONFLICT(user_id, day) DO UPDATE SET used = used + excluded.used")
                        .bind(1, ctx.user().id)
                        .bind(2, today())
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
                // Started after db.write has returned, so the resources are stored by the time an
                // analysis looks for them.
                for (const auto& id : accepted)
                    app.analysis.start(id, AnalysisMode::Fresh);
                return reply;
            } },
        // Starts the analysis of one resource; its messages go to the
        // resource's progress stream. Readers of a space (public ones too)
        // may analyse, since studying is reading, but never by force.
        { "POST", "/api/v1/spaces/:spaceId/analyze", Access::SignedIn,
            [&db, &app](RequestContext& ctx) {
                auto resource_id = ctx.query("resourceId");
                if (!resource_id || resource_id->empty())
                    return Reply::error(400, "resourceId is required");
                std::string force = ctx.query("forceUpdate").value_or("false");
                if (force != "true" && force != "false")
                    return Reply::error(400, "forceUpdate must be true or false");
                Json metadata;
                SpaceView view = SpaceView::Visitor;
                // Uses a write transaction though Read permission is enough, because the generated
                // metadata is stored. The lambda answers an error or nothing, and hands view and
                // metadata out through the captured variables for use after the transaction.
                std::optional<ApiError> error = db.write([&](Tx& tx) -> std::optional<ApiError> {
                    if (auto e = check_space(tx, ctx.param("spaceId"), ctx.user(), Permission::Read))
                        return e;
                    view = space_view(tx, ctx.param("spaceId"), ctx.user());
                    auto q = tx.query(
                        "SELECT link, title, resource_type, metadata FROM resources WHERE id = ?1 AND space_id = ?2");
                    q.bind(1, *resource_id).bind(2, ctx.param("spaceId"));
                    if (!q.step())
                        return ApiError { 404, "Resource not found in this space" };
                    // The false argument makes text that isn't valid JSON come back as a discarded
                    // value instead of an exception. That isn't an object either, so the next test
                    // replaces it with an empty one.
                    metadata = Json::parse(q.text(3), nullptr, false);
                    if (!metadata.is_object())
                        metadata = Json::object();
                    Json generated = generate_metadata(q.text(0), q.text(1), q.text(2));
                    // Fills gaps only: a key that is already stored wins, such as sourcePlaylistId
                    // from read_links. Running the route again therefore doesn't overwrite what an
                    // earlier run stored.
                    for (auto& [key, value] : generated.items()) {
                        if (!metadata.contains(key))
                            metadata[key] = value;
                    }
                    tx.query("UPDATE resources SET metadata = ?1 WHERE id = ?2")
                        .bind(1, metadata.dump())
                        .bind(2, *resource_id)
                        .run();
                    return std::nullopt;
                });
                if (error)
                    return Reply::error(*error);
                // A forced analysis replaces the stored map and its edits, so
                // only the owner may force one; a reader gets what is stored.
                bool forced = force == "true" && view == SpaceView::Owner;
                // forceUpdate=true from someone other than the owner isn't an error; it just has
                // no effect. A resource without an analysis gets a fresh one whoever asks, and one
                // that has it is replayed unless the owner forces it.
                bool fresh = forced || !app.analysis.is_analyzed(*resource_id);
                app.analysis.start(*resource_id, fresh ? AnalysisMode::Fresh : AnalysisMode::Replay);
                return Reply::json({ { "success", true },
                    { "resources", { { "resourceId", *resource_id }, { "resourceMetadata", metadata } } } });
            } },
        { "POST", "/api/v1/spaces/:spaceId/share", Access::SignedIn,
            [&db](RequestContext& ctx) {
                Json body;
                if (auto e = ctx.parse_object(body))
                    return Reply::error(*e);
                Fields f(body);
                const Json* setting = f.object("sharingSetting", Required::Yes);
                if (f.error())
                    return Reply::error(*f.error());
                Fields s(*setting);
                // An absent isPublic leaves the flag as it is, so users can be invited without
                // touching it. Errors get the "sharingSetting." prefix because s reads the nested
                // object and knows only the inner field's name.
                auto is_public = s.boolean("isPublic", Required::No);
                auto invitees = s.strings("sharedUsers", Required::No, 200, 320);
                s.array("sharedTeams", Required::No);
                if (s.error())
                    return Reply::error(400, "sharingSetting." + s.error()->message);
                // The whole list is normalised before the transaction opens, so one bad address
                // refuses the request and no one is invited.
                std::vector<std::string> emails;
                for (const auto& raw : invitees.value_or(std::vector<std::string> {})) {
                    auto email = AuthService::normalize_email(raw);
                    if (!email)
                        return Reply::error(400, "sharingSetting.sharedUsers must be e-mail addresses");
                    emails.push_back(*email);
                }
                const auto& space_id = ctx.param("spaceId");
                return db.write([&](Tx& tx) {
                    if (auto e = check_space(tx, space_id, ctx.user(), Permission::Write))
                        return Reply::error(*e);
                    if (is_public)
                        tx.query("UPDATE spaces SET is_public = ?1 WHERE id = ?2")
                            .bind(1, *is_public ? 1 : 0)
                            .bind(2, space_id)
                            .run();
                    for (const auto& email : emails) {
                        if (email == ctx.user().email)
                            continue;
                        // New invitations start as pending. OR IGNORE leaves a row that is already
                        // there, with its status, so sharing again doesn't put an accepted
                        // invitation back to pending. Addresses missing from the list aren't
                        // removed; that is the job of the shared-users route.
                        tx.query("INSERT OR IGNORE INTO space_shares (space_id, email, status, created_at) VALUES (?1, "
                                 "?2, 'pending', ?3)")
                            .bind(1, space_id)
                            .bind(2, email)
                            .bind(3, iso_now())
                            .run();
                    }
                    ensure_public_token(tx, space_id);
                    touch_space(tx, space_id);
                    return Reply::envelope({ { "sharingSetting", sharing_setting_json(tx, space_id) } });
                });
            } },
        { "DELETE", "/api/v1/spaces/:spaceId/shared-users", Access::SignedIn,
            [&db](RequestContext& ctx) {
                Json body;
                if (auto e = ctx.parse_object(body))
                    return Reply::error(*e);
                Fields f(body);
                auto raw = f.string("email", Required::Yes, 320);
                if (f.error())
                    return Reply::error(*f.error());
                auto email = AuthService::normalize_email(*raw);
                if (!email)
                    return Reply::error(400, "email must be an e-mail address");
                const auto& space_id = ctx.param("spaceId");
                return db.write([&](Tx& tx) {
                    if (auto e = check_space(tx, space_id, ctx.user(), Permission::Write))
                        return Reply::error(*e);
                    tx.query("DELETE FROM space_shares WHERE space_id = ?1 AND email = ?2")
                        .bind(1, space_id)
                        .bind(2, *email)
                        .run();
                    // changes() counts the rows of the delete just run, so it has to be read
                    // before another statement changes rows. Zero means that the address had no
                    // share on this space.
                    if (tx.changes() == 0)
                        return Reply::error(404, "That address is not shared on this space");
                    return Reply::envelope({ { "sharingSetting", sharing_setting_json(tx, space_id) } });
                });
            } },
        { "GET", "/api/v1/spaces/:spaceId/public", Access::SignedIn,
            [&db](RequestContext& ctx) {
                const auto& space_id = ctx.param("spaceId");
                // A GET that opens a write transaction, since ensure_public_token may have to
                // store a new token. It asks for Write permission because the link is meant to be
                // handed to others, which reading the space alone doesn't allow.
                return db.write([&](Tx& tx) {
                    if (auto e = check_space(tx, space_id, ctx.user(), Permission::Write))
                        return Reply::error(*e);
                    std::string token = ensure_public_token(tx, space_id);
                    // The link starts with the origin that the request came from, so that it leads
                    // back to the page that asked for it. An origin that is_allowed_origin refuses
                    // is replaced by the local default and doesn't end up in the link.
                    std::string origin = is_allowed_origin(ctx.origin()) ? ctx.origin() : "http://localhost:9527";
                    return Reply::json(origin + "/public/spaces/" + space_id + "?token=" + token);
                });
            } },
        { "POST", "/api/v1/spaces/:spaceId/learning-path", Access::SignedIn,
            [&db](RequestContext& ctx) {
                Json body;
                if (auto e = ctx.parse_object(body))
                    return Reply::error(*e);
                Fields f(body);
                auto topic = f.string("masteryTopic", Required::No, 500);
                if (f.error())
                    return Reply::error(*f.error());
                const auto& space_id = ctx.param("spaceId");
                return db.write([&](Tx& tx) {
                    if (auto e = check_space(tx, space_id, ctx.user(), Permission::Write))
                        return Reply::error(*e);
                    Json space = space_json(tx, space_id, ctx.user().id, IncludeResources::Yes, SpaceView::Owner);
                    // An absent topic becomes an empty text. The path is built from the rendered
                    // space, so it uses the title and resources as they stand in this transaction,
                    // and it is stored as text on the space in place of the one before.
                    Json path = generate_learning_path(space["title"], trimmed(topic.value_or("")), space["resources"]);
                    tx.query("UPDATE spaces SET learning_path = ?1, updated_at = ?2 WHERE id = ?3")
                        .bind(1, path.dump())
                        .bind(2, iso_now())
                        .bind(3, space_id)
                        .run();
                    return Reply::json(path);
                });
            } },
        { "POST", "/api/v1/spaces/:spaceId/clone", Access::SignedIn,
            [&db](RequestContext& ctx) {
                Json body;
                if (auto e = ctx.parse_object(body))
                    return Reply::error(*e);
                Fields f(body);
                auto user_id = f.string("userId", Required::Yes, 100);
                if (f.error())
                    return Reply::error(*f.error());
                if (*user_id != ctx.user().id)
                    return Reply::error(not_yourself());
                const auto& space_id = ctx.param("spaceId");
                return db.write([&](Tx& tx) {
                    if (auto e = check_space(tx, space_id, ctx.user(), Permission::Read))
                        return Reply::error(*e);
                    std::string id = new_id();
                    std::string now = iso_now();
                    // INSERT with SELECT copies the title and description inside the database.
                    // Columns that aren't named, such as is_public and public_token, aren't
                    // carried over, so a clone doesn't take on the source's link or its
                    // visibility.
                    tx.query("INSERT INTO spaces (id, owner_id, title, description, created_at, updated_at) "
                             "SELECT ?1, ?2, title, description, ?3, ?3 FROM spaces WHERE id = ?4")
                        .bind(1, id)
                        .bind(2, ctx.user().id)
                        .bind(3, now)
                        .bind(4, space_id)
                        .run();
                    // The ids are gathered first, so the inserts into resources don't run while a
                    // select on the same table is still being stepped. Each copy gets its own new
                    // id but keeps its position, title, link and metadata.
                    std::vector<std::string> old_ids;
                    auto q = tx.query("SELECT id FROM resources WHERE space_id = ?1 ORDER BY position");
                    q.bind(1, space_id);
                    while (q.step())
                        old_ids.push_back(q.text(0));
                    for (const auto& old_id : old_ids) {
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
            } },
        { "POST", "/api/v1/spaces/:spaceId/accept-invitation", Access::SignedIn,
            [&db](RequestContext& ctx) {
                Json body;
                if (auto e = ctx.parse_object(body))
                    return Reply::error(*e);
                Fields f(body);
                auto user_id = f.string("userId", Required::No, 100);
                auto user_email = f.string("userEmail", Required::No, 320);
                if (f.error())
                    return Reply::error(*f.error());
                if (user_id && *user_id != ctx.user().id)
                    return Reply::error(not_yourself());
                // normalize_email answers an empty optional for text that isn't an address, and
                // that compares unequal to any string, so a malformed address is refused here as
                // well.
                if (user_email && AuthService::normalize_email(*user_email) != ctx.user().email)
                    return Reply::error(not_yourself());
                const auto& space_id = ctx.param("spaceId");
                return db.write([&](Tx& tx) {
                    // The accepted status is included so that accepting twice succeeds: SQLite
                    // counts a matched row as changed even when the value stays the same. A
                    // declined invitation isn't matched and gets the 404. The caller's own address
                    // in the condition limits the update, so there is no separate access check.
                    tx.query("UPDATE space_shares SET status = 'accepted' WHERE space_id = ?1 AND email = ?2 AND "
                             "status IN ('pending', 'accepted')")
                        .bind(1, space_id)
                        .bind(2, ctx.user().email)
                        .run();
                    if (tx.changes() == 0)
                        return Reply::error(404, "Invitation not found");
                    return Reply::envelope({ { "spaceId", space_id }, { "invitationStatus", "accepted" } });
                });
            } },
        { "GET", "/api/v1/spaces/:spaceId/playlists", Access::SignedIn,
            [&db](RequestContext& ctx) {
                return db.read([&](Tx& tx) {
                    if (auto e = check_space(tx, ctx.param("spaceId"), ctx.user(), Permission::Read))
                        return Reply::error(*e);
                    Json out = Json::array();
                    auto q = tx.query("SELECT id FROM playlists WHERE space_id = ?1 ORDER BY created_at, id");
                    q.bind(1, ctx.param("spaceId"));
                    std::vector<std::string> ids;
                    while (q.step())
                        ids.push_back(q.text(0));
                    for (const auto& id : ids)
                        out.push_back(playlist_json(tx, id, ctx.user().id, IncludeResources::No));
                    return Reply::json(out);
                });
            } },
        { "POST", "/api/v1/spaces/:spaceId/playlists", Access::SignedIn,
            [&db](RequestContext& ctx) {
                auto name = playlist_name(ctx);
                if (auto* e = std::get_if<ApiError>(&name))
                    return Reply::error(*e);
                return db.write([&](Tx& tx) {
                    if (auto e = check_space(tx, ctx.param("spaceId"), ctx.user(), Permission::Write))
                        return Reply::error(*e);
                    // name holds the string by now, so std::get can't throw. The empty list makes
                    // a playlist without items, to be filled by the resources route.
                    std::string id = insert_playlist(tx, ctx.param("spaceId"), std::get<std::string>(name), {});
                    return Reply::json(playlist_json(tx, id, ctx.user().id, IncludeResources::Yes), 201);
                });
            } },
        { "GET", "/api/v1/spaces/:spaceId/playlists/:playlistId", Access::SignedIn,
            [&db](RequestContext& ctx) {
                return db.read([&](Tx& tx) {
                    if (auto e = check_space(tx, ctx.param("spaceId"), ctx.user(), Permission::Read))
                        return Reply::error(*e);
                    if (auto e = check_playlist(tx, ctx.param("spaceId"), ctx.param("playlistId")))
                        return Reply::error(*e);
                    return Reply::json(
                        playlist_json(tx, ctx.param("playlistId"), ctx.user().id, IncludeResources::Yes));
                });
            } },
        { "PATCH", "/api/v1/spaces/:spaceId/playlists/:playlistId", Access::SignedIn,
            [&db](RequestContext& ctx) {
                auto name = playlist_name(ctx);
                if (auto* e = std::get_if<ApiError>(&name))
                    return Reply::error(*e);
                return db.write([&](Tx& tx) {
                    if (auto e = check_space(tx, ctx.param("spaceId"), ctx.user(), Permission::Write))
                        return Reply::error(*e);
                    if (auto e = check_playlist(tx, ctx.param("spaceId"), ctx.param("playlistId")))
                        return Reply::error(*e);
                    // The id alone is enough here, since check_playlist has just tied it to the
                    // space.
                    tx.query("UPDATE playlists SET name = ?1 WHERE id = ?2")
                        .bind(1, std::get<std::string>(name))
                        .bind(2, ctx.param("playlistId"))
                        .run();
                    return Reply::json(
                        playlist_json(tx, ctx.param("playlistId"), ctx.user().id, IncludeResources::Yes));
                });
            } },
        { "DELETE", "/api/v1/spaces/:spaceId/playlists/:playlistId", Access::SignedIn,
            [&db](RequestContext& ctx) {
                return db.write([&](Tx& tx) {
                    if (auto e = check_space(tx, ctx.param("spaceId"), ctx.user(), Permission::Write))
                        return Reply::error(*e);
                    if (auto e = check_playlist(tx, ctx.param("spaceId"), ctx.param("playlistId")))
                        return Reply::error(*e);
                    tx.query("DELETE FROM playlists WHERE id = ?1").bind(1, ctx.param("playlistId")).run();
                    return Reply::envelope({ { "id", ctx.param("playlistId") } });
                });
            } },
        { "POST", "/api/v1/spaces/:spaceId/playlists/:playlistId/resources", Access::SignedIn,
            [&db](RequestContext& ctx) {
                Json body;
                if (auto e = ctx.parse_object(body))
                    return Reply::error(*e);
                Fields f(body);
                auto ids = f.strings("resourceIds", Required::Yes, 500, 100);
                if (f.error())
                    return Reply::error(*f.error());
                return db.write([&](Tx& tx) {
                    const auto& space_id = ctx.param("spaceId");
                    const auto& playlist_id = ctx.param("playlistId");
                    if (auto e = check_space(tx, space_id, ctx.user(), Permission::Write))
                        return Reply::error(*e);
                    if (auto e = check_playlist(tx, space_id, playlist_id))
                        return Reply::error(*e);
                    // All ids are checked before the first insert, so one unknown id leaves the
                    // playlist unchanged. The space is part of the condition, because a resource
                    // from another space could otherwise be shown to readers of this one.
                    for (const auto& id : *ids) {
                        auto q = tx.query("SELECT 1 FROM resources WHERE id = ?1 AND space_id = ?2");
                        q.bind(1, id).bind(2, space_id);
                        if (!q.step())
                            return Reply::error(404, "Resource not found in this space");
                    }
                    // New items go after the existing ones; an empty playlist gives -1 and so
                    // starts at 0. Where the table refuses a repeated resource, OR IGNORE drops
                    // the new row and the old one keeps its place.
                    auto m = tx.query("SELECT COALESCE(MAX(position), -1) FROM playlist_items WHERE playlist_id = ?1");
                    m.bind(1, playlist_id);
                    m.step();
                    int64_t position = m.integer(0) + 1;
                    for (const auto& id : *ids) {
                        tx.query("INSERT OR IGNORE INTO playlist_items (playlist_id, resource_id, position) VALUES "
                                 "(?1, ?2, ?3)")
                            .bind(1, playlist_id)
                            .bind(2, id)
                            .bind(3, position++)
                            .run();
                    }
                    return Reply::json(playlist_json(tx, playlist_id, ctx.user().id, IncludeResources::Yes));
                });
            } },
        { "DELETE", "/api/v1/spaces/:spaceId/playlists/:playlistId/resources/:resourceId", Access::SignedIn,
            [&db](RequestContext& ctx) {
                return db.write([&](Tx& tx) {
                    if (auto e = check_space(tx, ctx.param("spaceId"), ctx.user(), Permission::Write))
                        return Reply::error(*e);
                    if (auto e = check_playlist(tx, ctx.param("spaceId"), ctx.param("playlistId")))
                        return Reply::error(*e);
                    // Takes the item out of the playlist only; the resource stays in the space.
                    // The positions of the other items aren't closed up, which is harmless because
                    // only their order is used.
                    tx.query("DELETE FROM playlist_items WHERE playlist_id = ?1 AND resource_id = ?2")
                        .bind(1, ctx.param("playlistId"))
                        .bind(2, ctx.param("resourceId"))
                        .run();
                    if (tx.changes() == 0)
                        return Reply::error(404, "Resource not in this playlist");
                    return Reply::envelope({ { "resourceId", ctx.param("resourceId") } });
                });
            } },
    });
}

} // namespace qv::standin
