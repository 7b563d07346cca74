// Sharing: invitations by address, the public link and the page it opens, and the lists of spaces shared with a user.

#include "api/records.h"
#include "api/spaces.h"
#include "app.h"
#include "crypto.h"

namespace qv::standin {

namespace {

// Gives the space's link token, making and storing one only when there is none, so links handed
// out earlier keep their token. It may write, so it needs a write transaction, and it checks no
// access itself: both callers run require_owner first.
std::string ensure_public_token(Tx& tx, std::string const& space_id)
{
    auto q = tx.query("SELECT public_token FROM spaces WHERE id = ?1");
    q.bind(1, space_id);
    if (q.step() && !q.is_null(0))
        return q.text(0);
    std::string token = new_token();
    tx.query("UPDATE spaces SET public_token = ?1 WHERE id = ?2").bind(1, token).bind(2, space_id).run();
    return token;
}

// Lists spaces of other owners that the caller was invited to. Invitations are held by address, so
// they are matched on the session's email; pending ones show beside accepted ones, while declined
// and expired ones do not.
Reply list_shared_spaces(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    QV_TRY(require_self(ctx, ctx.param("userId")));
    QV_TRY_LET(paging, read_paging(ctx, 50));
    return db.read([&](Tx& tx) {
        int64_t total = 0;
        // The values are bound in order, the email as ?1 and the user id as ?2; list_spaces
        // numbers its own limit and offset after them and fills in total.
        Json data = list_spaces(tx,
            "SELECT s.id, s.updated_at FROM spaces s JOIN space_shares h ON h.space_id = s.id WHERE h.email = ?1 "
            "AND h.status IN ('pending', 'accepted') AND s.owner_id <> ?2",
            { ctx.user().email, ctx.user().id }, paging, ctx.user().id, total);
        return paged_reply(std::move(data), paging, total);
    });
}

// Accepting the invitations waiting for an address grants access, so
// the address must be the caller's own.
Reply answer_pending_invitations(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    QV_TRY_LET(f, read_fields(ctx));
    auto email = f.string("email", Required::Yes, 320);
    auto status = f.string("status", Required::Yes, 20);
    QV_TRY(fields_status(f));
    if (*status != "accepted" && *status != "declined")
        return Reply::error(400, "status must be accepted or declined");
    QV_TRY(require_own_address(ctx, *email));
    int64_t updated = db.write([&](Tx& tx) {
        // Only waiting invitations change, so one answered earlier keeps its answer. The address
        // bound is the session's own, not the text from the body.
        tx.query("UPDATE space_shares SET status = ?1 WHERE email = ?2 AND status = 'pending'")
            .bind(1, *status)
            .bind(2, ctx.user().email)
            .run();
        // Counts the invitations changed; with none waiting it is 0, which is still answered as a
        // success.
        return tx.changes();
    });
    return Reply::envelope({ { "updated", updated } });
}

Reply get_public_space(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    return db.read([&](Tx& tx) {
        // The token stands in for a session on this route, so this check has to come before
        // anything of the space is read.
        QV_TRY(require_share_token(tx, ctx.param("spaceId"), ctx.query("token")));
        // The link holder knows the token already; the share dialog
        // builds the link from it.
        Json space = space_json(tx, ctx.param("spaceId"), std::nullopt, IncludeResources::Yes, SpaceView::Visitor);
        space["publicToken"] = *ctx.query("token");
        return Reply::json(space);
    });
}

// Sets whether the space is public and invites addresses. The whole body is checked before the
// transaction opens, so one bad address among many refuses the request and nothing is written.
Reply share_space(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    QV_TRY_LET(f, read_fields(ctx));
    Json const* setting = f.object("sharingSetting", Required::Yes);
    QV_TRY(fields_status(f));
    // The nested object gets a reader of its own, with its own first error; that is why its
    // message is given the "sharingSetting." prefix below.
    Fields s(*setting);
    auto is_public = s.boolean("isPublic", Required::No);
    auto invitees = s.strings("sharedUsers", Required::No, 200, 320);
    s.array("sharedTeams", Required::No);
    if (s.error())
        return Reply::error(400, "sharingSetting." + s.error()->message);
    std::vector<std::string> emails;
    for (auto const& raw : invitees.value_or(std::vector<std::string> {})) {
        // Stored addresses are in normalized form, and remove_shared_user normalizes the same way,
        // so both find the same row.
        auto email = AuthService::normalize_email(raw);
        if (!email)
            return Reply::error(400, "sharingSetting.sharedUsers must be e-mail addresses");
        emails.push_back(*email);
    }
    auto const& space_id = ctx.param("spaceId");
    return db.write([&](Tx& tx) {
        QV_TRY(require_owner(tx, space_id, ctx.user()));
        // Tests whether the field was sent, not its value: isPublic false still comes in here and
        // stores 0, while a missing field leaves the setting alone.
        if (is_public)
            tx.query("UPDATE spaces SET is_public = ?1 WHERE id = ?2")
                .bind(1, *is_public ? 1 : 0)
                .bind(2, space_id)
                .run();
        for (auto const& email : emails) {
            // An owner needs no invitation to their own space, so their own address is passed over
            // without an error.
            if (email == ctx.user().email)
                continue;
            // Sharing again renews an invitation that was declined; one
            // that is pending or accepted stays as it is.
            tx.query("INSERT INTO space_shares (space_id, email, status, created_at) VALUES (?1, ?2, 'pending', ?3) "
                     "ON CONFLICT (space_id, email) DO UPDATE SET status = 'pending' "
                     "WHERE status IN ('declined', 'expired')")
                .bind(1, space_id)
                .bind(2, email)
                .bind(3, iso_now())
                .run();
        }
        // A token is made whatever isPublic says. The revision is left alone, as sharing changes
        // nothing that the editor saves, so a copy open elsewhere can still be saved.
        ensure_public_token(tx, space_id);
        touch_space(tx, space_id);
        return Reply::envelope({ { "sharingSetting", sharing_setting_json(tx, space_id) } });
    });
}

// Takes an address off the space whatever the state of its invitation, so access that was accepted
// ends too.
Reply remove_shared_user(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    QV_TRY_LET(f, read_fields(ctx));
    auto raw = f.string("email", Required::Yes, 320);
    QV_TRY(fields_status(f));
    auto email = AuthService::normalize_email(*raw);
    if (!email)
        return Reply::error(400, "email must be an e-mail address");
    auto const& space_id = ctx.param("spaceId");
    return db.write([&](Tx& tx) {
        QV_TRY(require_owner(tx, space_id, ctx.user()));
        tx.query("DELETE FROM space_shares WHERE space_id = ?1 AND email = ?2").bind(1, space_id).bind(2, *email).run();
        // No deleted row means the address had no invitation here, which is reported and not
        // passed off as a removal.
        if (tx.changes() == 0)
            return Reply::error(404, "That address is not shared on this space");
        return Reply::envelope({ { "sharingSetting", sharing_setting_json(tx, space_id) } });
    });
}

// Answers the public link of a space to its owner. Although the route is a GET it opens a write
// transaction, because the first call may have to store a new token. It does not change is_public.
Reply get_public_url(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    auto const& space_id = ctx.param("spaceId");
    return db.write([&](Tx& tx) {
        QV_TRY(require_owner(tx, space_id, ctx.user()));
        std::string token = ensure_public_token(tx, space_id);
        // The link is built on the caller's own origin only when that is an allowed one, so an
        // arbitrary Origin header cannot end up in a link that people pass on; otherwise the local
        // default is used.
        std::string origin = is_allowed_origin(ctx.origin()) ? ctx.origin() : "http://localhost:9527";
        return Reply::json(origin + "/public/spaces/" + space_id + "?token=" + token);
    });
}

// Accepts the caller's invitation to one space. The user id and address in the body are optional
// and only confirm who is asking; the row is picked by the session's address.
Reply accept_invitation(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    QV_TRY_LET(f, read_fields(ctx));
    auto user_id = f.string("userId", Required::No, 100);
    auto user_email = f.string("userEmail", Required::No, 320);
    QV_TRY(fields_status(f));
    // A field that was not sent counts as passed; one that was sent must name the caller.
    QV_TRY(user_id ? require_self(ctx, *user_id) : Status(Done {}));
    QV_TRY(user_email ? require_own_address(ctx, *user_email) : Status(Done {}));
    auto const& space_id = ctx.param("spaceId");
    return db.write([&](Tx& tx) {
        // Accepted rows are matched as well, so accepting twice succeeds both times. A declined or
        // expired invitation matches nothing and gets the 404; the owner has to share again first.
        tx.query("UPDATE space_shares SET status = 'accepted' WHERE space_id = ?1 AND email = ?2 AND "
                 "status IN ('pending', 'accepted')")
            .bind(1, space_id)
            .bind(2, ctx.user().email)
            .run();
        if (tx.changes() == 0)
            return Reply::error(404, "Invitation not found");
        return Reply::envelope({ { "spaceId", space_id }, { "invitationStatus", "accepted" } });
    });
}

} // namespace

// Only the public page works without a session, since its handler asks for the share token; the
// other routes require a signed-in caller.
std::vector<RouteSpec> sharing_routes(App& app)
{
    return {
        { "GET", "/api/v1/spaces/shared-with/:userId", Access::SignedIn, to_handler(app, list_shared_spaces) },
        { "PUT", "/api/v1/spaces/update/pendingInviatation", Access::SignedIn,
            to_handler(app, answer_pending_invitations) },
        { "GET", "/api/v1/public/spaces/:spaceId", Access::Public, to_handler(app, get_public_space) },
        { "POST", "/api/v1/spaces/:spaceId/share", Access::SignedIn, to_handler(app, share_space) },
        { "DELETE", "/api/v1/spaces/:spaceId/shared-users", Access::SignedIn, to_handler(app, remove_shared_user) },
        { "GET", "/api/v1/spaces/:spaceId/public", Access::SignedIn, to_handler(app, get_public_url) },
        { "POST", "/api/v1/spaces/:spaceId/accept-invitation", Access::SignedIn, to_handler(app, accept_invitation) },
    };
}

} // namespace qv::standin
