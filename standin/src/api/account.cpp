// Account: the signed-in user's profile.

#include "api/organizations.h"
#include "api/records.h"
#include "app.h"

namespace qv::standin {

namespace {

Json profile_json(Tx& tx, std::string const& user_id)
{
    auto q = tx.query("SELECT email, name, created_at FROM users WHERE id = ?1");
    q.bind(1, user_id);
    if (!q.step())
        return nullptr;
    Json out = { { "id", user_id }, { "email", q.text(0) }, { "name", q.text(1) }, { "createdAt", q.text(2) } };
    if (Json owned = owned_org_json(tx, user_id); !owned.is_null())
        out["ownedOrg"] = owned;
    return out;
}

// Somebody else's account as a manager of an organization it belongs to
// looks it up: who it is, nothing of what it owns. Anybody outside the
// manager's organizations is answered as unknown, so the call cannot tell
// whether an address has an account.
Json other_profile_json(Tx& tx, std::string const& manager_id, std::string const& email)
{
    auto q = tx.query("SELECT id, email, name, created_at FROM users WHERE email = ?1");
    q.bind(1, email);
    if (!q.step() || !shares_managed_organization(tx, manager_id, q.text(0)))
        return nullptr;
    return { { "id", q.text(0) }, { "email", q.text(1) }, { "name", q.text(2) }, { "createdAt", q.text(3) } };
}

// The profile is the signed-in account itself; an address other than
// the token's is refused rather than looked up, so the call cannot be
// used to probe for other people's accounts. Only whoever manages an
// organization's members may look another account up by its address, and
// only one of those members.
Reply ensure_profile(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    QV_TRY_LET(f, read_fields(ctx));
    auto email = f.string("email", Required::Yes, 320);
    auto name = f.text("name", Required::No, 200, TextLines::One);
    QV_TRY(fields_status(f));
    QV_TRY(require_own_address(ctx, *email));
    return db.write([&](Tx& tx) {
        if (name && !trimmed(*name).empty())
            tx.query("UPDATE users SET name = ?1 WHERE id = ?2").bind(1, trimmed(*name)).bind(2, ctx.user().id).run();
        return Reply::json(profile_json(tx, ctx.user().id));
    });
}

Reply get_profile(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    auto own = require_own_address(ctx, ctx.param("email"));
    return db.read([&](Tx& tx) {
        // Another address answers the same to everyone who may not see it,
        // whether or not it has an account.
        if (!own && own.error().status == 403) {
            if (!manages_an_organization(tx, ctx.user().id))
                return Reply::error(404, "User not found");
            Json other = other_profile_json(tx, ctx.user().id, *AuthService::normalize_email(ctx.param("email")));
            if (other.is_null())
                return Reply::error(404, "User not found");
            return Reply::json(other);
        }
        QV_TRY(own);
        Json profile = profile_json(tx, ctx.user().id);
        if (profile.is_null())
            return Reply::error(404, "User not found");
        return Reply::json(profile);
    });
}

} // namespace

std::vector<RouteSpec> account_routes(App& app)
{
    return {
        { "POST", "/api/v1/users", Access::SignedIn, to_handler(app, ensure_profile) },
        { "GET", "/api/v1/users/email/:email", Access::SignedIn, to_handler(app, get_profile) },
    };
}

} // namespace qv::standin
