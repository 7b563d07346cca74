/*
 * Decides who may read or change a space or a resource, and gives the handler a ready error when
 * the answer is no. A space check loads the space's row and compares its owner, its invitations
 * and its public flag with the user. A resource check first finds the space the resource belongs
 * to and then applies the space check, so a resource carries no rights of its own. The database
 * checks run in the transaction they are handed, so a handler can check and act within the same
 * one.
 */
#include "api/access.h"

#include "app.h"
#include "auth.h"
#include "crypto.h"

#include <strings.h>

namespace qv::standin {

namespace {

struct SpaceRow {
    std::string owner_id;
    bool is_public;
    std::optional<std::string> public_token;
};

// No value means there is no such space. The require functions turn that into a 404, owner_of into
// an empty string.
std::optional<SpaceRow> load_space(Tx& tx, std::string const& space_id)
{
    auto q = tx.query("SELECT owner_id, is_public, public_token FROM spaces WHERE id = ?1");
    q.bind(1, space_id);
    if (!q.step())
        return std::nullopt;
    return SpaceRow { q.text(0), q.integer(1) != 0, q.optional_text(2) };
}

// Invitations are matched by e-mail address, not by user id, and a pending one already lets the
// invitee read.
bool is_shared_with(Tx& tx, std::string const& space_id, std::string const& email)
{
    auto q = tx.query(
        "SELECT 1 FROM space_shares WHERE space_id = ?1 AND email = ?2 AND status IN ('pending', 'accepted')");
    q.bind(1, space_id).bind(2, email);
    return q.step();
}

Result<std::string> space_of_resource(Tx& tx, std::string const& resource_id)
{
    auto q = tx.query("SELECT space_id FROM resources WHERE id = ?1");
    q.bind(1, resource_id);
    if (!q.step())
        return ApiError { 404, "Resource not found" };
    return q.text(0);
}

} // namespace

ApiError not_yourself()
{
    return { 403, "You can only act on your own account" };
}

Status require_self(RequestContext const& ctx, std::string const& user_id)
{
    if (user_id != ctx.user().id)
        return not_yourself();
    return Done {};
}

Status require_own_address(RequestContext const& ctx, std::string const& email)
{
    auto normalized = AuthService::normalize_email(email);
    if (!normalized)
        return ApiError { 400, "email must be an e-mail address" };
    // The 403 differs from the 400 above on purpose: get_profile takes it as "a valid address, but
    // someone else's" and goes on to a lookup.
    if (*normalized != ctx.user().email)
        return not_yourself();
    return Done {};
}

Status require_owner(Tx& tx, std::string const& space_id, AuthUser const& user)
{
    auto row = load_space(tx, space_id);
    if (!row)
        return ApiError { 404, "Space not found" };
    if (row->owner_id != user.id)
        return ApiError { 403, "Only the owner of this space can change it" };
    return Done {};
}

Result<SpaceView> require_reader(Tx& tx, std::string const& space_id, AuthUser const& user)
{
    auto row = load_space(tx, space_id);
    if (!row)
        return ApiError { 404, "Space not found" };
    if (row->owner_id == user.id)
        return SpaceView::Owner;
    // Tested before the public flag, so an invitee to a public space is a Member and not a mere
    // Visitor.
    if (is_shared_with(tx, space_id, user.email))
        return SpaceView::Member;
    if (row->is_public)
        return SpaceView::Visitor;
    return ApiError { 403, "You do not have access to this space" };
}

Status require_space(Tx& tx, std::string const& space_id, AuthUser const& user, Permission permission)
{
    // Writing is for the owner alone; an invitation or a public space gives no more than reading.
    if (permission == Permission::Write)
        return require_owner(tx, space_id, user);
    if (auto view = require_reader(tx, space_id, user); !view)
        return view.error();
    return Done {};
}

// The condition relies on its order: the row and both tokens are dereferenced last, once they are
// known to exist. An empty token is refused before any comparison.
Status require_share_token(Tx& tx, std::string const& space_id, std::optional<std::string> const& token)
{
    auto row = load_space(tx, space_id);
    // One answer for every way of failing, so a caller cannot tell a private
    // space from a missing one or a wrong token.
    if (!row || !row->is_public || !row->public_token || !token || token->empty()
        || !constant_time_equals(*row->public_token, *token))
        return ApiError { 404, "Space not found" };
    return Done {};
}

Result<std::string> require_resource(
    Tx& tx, std::string const& resource_id, AuthUser const& user, Permission permission)
{
    auto space_id = space_of_resource(tx, resource_id);
    if (!space_id)
        return space_id;
    if (auto allowed = require_space(tx, *space_id, user, permission); !allowed)
        return allowed.error();
    // The id is handed back so the caller need not look the space up again.
    return space_id;
}

Result<std::string> require_public_resource(
    Tx& tx, std::string const& resource_id, std::optional<std::string> const& token)
{
    auto space_id = space_of_resource(tx, resource_id);
    if (!space_id)
        return space_id;
    if (auto allowed = require_share_token(tx, *space_id, token); !allowed)
        return allowed.error();
    return space_id;
}

// A resource that exists in another space gets the same 404 as one that does not exist.
Status require_resource_in_space(Tx& tx, std::string const& resource_id, std::string const& space_id)
{
    auto q = tx.query("SELECT 1 FROM resources WHERE id = ?1 AND space_id = ?2");
    q.bind(1, resource_id).bind(2, space_id);
    if (!q.step())
        return ApiError { 404, "Resource not found in this space" };
    return Done {};
}

// Answers an empty string when the space does not exist.
std::string owner_of(Tx& tx, std::string const& space_id)
{
    auto row = load_space(tx, space_id);
    return row ? row->owner_id : std::string();
}

Result<std::optional<AuthUser>> optional_session(App& app, RequestContext const& ctx)
{
    std::string header = ctx.request().get_header_value("Authorization");
    if (header.empty())
        return std::optional<AuthUser> {};
    // 7 is the length of "Bearer " with its space, so at least one character of token must follow.
    // The scheme matches in any letter case; another scheme or a token that does not verify falls
    // through to the 401.
    if (header.size() > 7 && strncasecmp(header.c_str(), "Bearer ", 7) == 0) {
        if (auto user = app.auth.verify_session(std::string_view(header).substr(7)))
            return std::optional<AuthUser> { *user };
    }
    return ApiError { 401, "Authentication required" };
}

} // namespace qv::standin
