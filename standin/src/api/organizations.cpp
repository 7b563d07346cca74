// Organizations: the profile of the organization a user owns or belongs to,
// and its members with their roles. Only the owner and the active
// administrators manage members; the owner's own membership stays as it is.
// Nobody is made a member without consent: a manager invites an address,
// and the invitation becomes a membership only when the signed-in owner of
// that address accepts it. Until then it is listed as a pending member that
// shows the address it was sent to and nothing of any account behind it.

#include "api/organizations.h"
#include "api/content.h"
#include "api/records.h"
#include "app.h"
#include "crypto.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace qv::standin {

namespace {

// The roles a member can be given; "owner" belongs to the organization's
// creator alone.
constexpr std::array<std::string_view, 3> kAssignableRoles { "admin", "member", "viewer" };
// The statuses a request may send. Of these only "active" lets an administrator manage; with the
// other three standing_in still counts the person as a member.
constexpr std::array<std::string_view, 4> kStatuses { "active", "inactive", "pending", "suspended" };

// Takes any container that can be searched from begin to end, so the role and status lists share
// it. The match is exact, including case.
bool is_one_of(std::string_view value, auto const& allowed)
{
    return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

// Roles are stored as JSON text. Text that does not parse, or is not an array, gives an empty list
// instead of an exception, so a damaged value grants no role.
Json roles_of(std::string const& stored)
{
    Json roles = Json::parse(stored, nullptr, false);
    return roles.is_array() ? roles : Json::array();
}

// Looks at the roles alone. Callers must check for themselves that the membership is active, as
// standing_in and manages_an_organization do.
bool holds_managing_role(Json const& roles)
{
    return std::any_of(roles.begin(), roles.end(),
        [](Json const& role) { return role.is_string() && (role == "admin" || role == "owner"); });
}

// Reading one row is enough, since create_organization refuses a second organization to the same
// owner.
std::optional<std::string> owned_org_id(Tx& tx, std::string const& user_id)
{
    auto q = tx.query("SELECT id FROM organizations WHERE owner_id = ?1");
    q.bind(1, user_id);
    if (!q.step())
        return std::nullopt;
    return q.text(0);
}

// The organization a user belongs to: the one they own, else the first one
// they were made a member of.
std::optional<std::string> org_of(Tx& tx, std::string const& user_id)
{
    if (auto owned = owned_org_id(tx, user_id))
        return owned;
    // The rowid settles the order of memberships made at the same time, so the same one is picked
    // on each call.
    auto q = tx.query("SELECT org_id FROM org_members WHERE user_id = ?1 ORDER BY created_at, rowid LIMIT 1");
    q.bind(1, user_id);
    if (!q.step())
        return std::nullopt;
    return q.text(0);
}

// An Outsider has no membership row and does not own the organization. A Member has a row,
// whatever its status. A Manager is the owner, or an active member with a managing role.
enum class Standing { Outsider, Member, Manager };

// Ownership is read from the organization itself and comes first, so the owner manages whatever
// their membership row says. For others both role and status count: an "admin" who is "suspended"
// is only a Member.
Standing standing_in(Tx& tx, std::string const& org_id, std::string const& user_id)
{
    auto owner = tx.query("SELECT 1 FROM organizations WHERE id = ?1 AND owner_id = ?2");
    owner.bind(1, org_id).bind(2, user_id);
    if (owner.step())
        return Standing::Manager;
    auto q = tx.query("SELECT roles, status FROM org_members WHERE org_id = ?1 AND user_id = ?2");
    q.bind(1, org_id).bind(2, user_id);
    if (!q.step())
        return Standing::Outsider;
    return q.text(1) == "active" && holds_managing_role(roles_of(q.text(0))) ? Standing::Manager : Standing::Member;
}

// Meant for callers known to belong to the organization. The lookups by id answer outsiders with
// 404 instead, so that this text does not reveal that the id exists.
ApiError not_a_manager()
{
    return { 403, "Only the organization's owner and administrators can manage its members" };
}

// Answers null when there is no such membership. The name and address are read from the user's
// account at the time of the call, not from the membership row.
Json member_json(Tx& tx, std::string const& member_id)
{
    auto q = tx.query("SELECT m.user_id, m.org_id, m.roles, m.status, m.invited_by, m.created_at, u.name, u.email "
                      "FROM org_members m JOIN users u ON u.id = m.user_id WHERE m.id = ?1");
    q.bind(1, member_id);
    if (!q.step())
        return nullptr;
    return { { "id", member_id }, { "userId", q.text(0) }, { "orgId", q.text(1) }, { "orgRoles", roles_of(q.text(2)) },
        { "status", q.text(3) }, { "invitedBy", q.text(4) }, { "createdAt", q.text(5) },
        { "user", { { "name", q.text(6) }, { "email", q.text(7) } } } };
}

// An invitation as the members list shows it: a pending member known only
// by the address it was sent to.
Json invitation_json(Tx& tx, std::string const& invitation_id)
{
    auto q = tx.query("SELECT org_id, email, roles, invited_by, created_at FROM org_invitations WHERE id = ?1");
    q.bind(1, invitation_id);
    if (!q.step())
        return nullptr;
    // The name shown is the part of the address before the @, so it says nothing of whether an
    // account exists. The userId is left empty for the same reason.
    std::string email = q.text(1);
    return { { "id", invitation_id }, { "userId", "" }, { "orgId", q.text(0) }, { "orgRoles", roles_of(q.text(2)) },
        { "status", "pending" }, { "invitedBy", q.text(3) }, { "createdAt", q.text(4) },
        { "user", { { "name", email.substr(0, email.find('@')) }, { "email", email } } } };
}

// The query must take the organization as ?1 and give the id as its first column. The ids are all
// collected before the function returns, so callers run their query for each id after this one has
// finished.
std::vector<std::string> ids_of(Tx& tx, char const* sql, std::string const& org_id)
{
    auto q = tx.query(sql);
    q.bind(1, org_id);
    std::vector<std::string> ids;
    while (q.step())
        ids.push_back(q.text(0));
    return ids;
}

// The members, then the invitations still waiting for an answer.
Json members_json(Tx& tx, std::string const& org_id)
{
    Json out = Json::array();
    // Two queries, one after the other, put every member before any invitation, even one sent
    // earlier; each group is ordered by age.
    for (auto const& id : ids_of(tx, "SELECT id FROM org_members WHERE org_id = ?1 ORDER BY created_at, rowid", org_id))
        out.push_back(member_json(tx, id));
    for (auto const& id :
        ids_of(tx, "SELECT id FROM org_invitations WHERE org_id = ?1 ORDER BY created_at, rowid", org_id))
        out.push_back(invitation_json(tx, id));
    return out;
}

// The owner is taken from owner_id and the account it names, not from the member whose roles hold
// "owner". The member list is read separately and includes the open invitations, with the
// addresses they were sent to.
Json org_json(Tx& tx, std::string const& org_id)
{
    auto q = tx.query("SELECT o.org_name, o.org_url, o.created_at, o.owner_id, u.name, u.email FROM organizations o "
                      "JOIN users u ON u.id = o.owner_id WHERE o.id = ?1");
    q.bind(1, org_id);
    if (!q.step())
        return nullptr;
    Json out = { { "id", org_id }, { "orgName", q.text(0) }, { "orgUrl", q.text(1) }, { "createdAt", q.text(2) },
        { "owner", { { "id", q.text(3) }, { "name", q.text(4) }, { "email", q.text(5) } } } };
    out["members"] = members_json(tx, org_id);
    return out;
}

// The roles a request gives a member: at least one, each assignable, each
// once, in the order sent.
Result<Json> read_roles(Fields& f)
{
    auto roles = f.strings("orgRoles", Required::Yes, 10, 20);
    // The error kept in the fields also covers those read from them earlier. This lets
    // update_member use its required status after this call without a check of its own.
    if (f.error())
        return *f.error();
    if (roles->empty())
        return ApiError { 400, "orgRoles must hold at least one role" };
    Json out = Json::array();
    for (auto const& role : *roles) {
        if (!is_one_of(role, kAssignableRoles))
            return ApiError { 400, "orgRoles may hold only admin, member and viewer" };
        // Repeats are dropped and the first place is kept: viewer, admin, viewer becomes viewer,
        // admin.
        if (std::find(out.begin(), out.end(), role) == out.end())
            out.push_back(role);
    }
    return out;
}

// What managed_membership found out about the membership: its organization and the user it belongs
// to.
struct Membership {
    std::string org_id;
    std::string user_id;
};

// The membership a path names, when the caller manages its organization.
// Outsiders learn nothing of it; the owner's own membership is not changed.
Result<Membership> managed_membership(Tx& tx, std::string const& member_id, AuthUser const& caller)
{
    // The owner is fetched along with the membership, so that the last check can compare the two
    // users without another query.
    auto q = tx.query("SELECT m.org_id, m.user_id, o.owner_id FROM org_members m JOIN organizations o ON o.id = "
                      "m.org_id WHERE m.id = ?1");
    q.bind(1, member_id);
    if (!q.step())
        return ApiError { 404, "Member not found" };
    Membership found { q.text(0), q.text(1) };
    std::string owner_id = q.text(2);
    Standing standing = standing_in(tx, found.org_id, caller.id);
    // The same answer as for an id that does not exist, so an outsider cannot tell the two apart.
    if (standing == Standing::Outsider)
        return ApiError { 404, "Member not found" };
    // Comes before the owner check, so a plain member is told that they may not manage, whichever
    // membership they name.
    if (standing != Standing::Manager)
        return not_a_manager();
    // Holds for every caller, the owner included. Because of it, neither update_member nor
    // remove_member can take away the owner's row.
    if (found.user_id == owner_id)
        return ApiError { 403, "The owner's membership cannot be changed" };
    return found;
}

// The invitation a path names, when the caller manages its organization;
// answers that organization's id.
Result<std::string> managed_invitation(Tx& tx, std::string const& invitation_id, AuthUser const& caller)
{
    auto q = tx.query("SELECT org_id FROM org_invitations WHERE id = ?1");
    q.bind(1, invitation_id);
    if (!q.step())
        return ApiError { 404, "Member not found" };
    std::string org_id = q.text(0);
    // The steps and answers match those of managed_membership, including the words "Member not
    // found", so a refusal does not show an outsider whether the id was an invitation.
    Standing standing = standing_in(tx, org_id, caller.id);
    if (standing == Standing::Outsider)
        return ApiError { 404, "Member not found" };
    if (standing != Standing::Manager)
        return not_a_manager();
    return org_id;
}

// The member list mixes ids of members and invitations, and the same paths take both.
// update_member and remove_member ask this first to learn which table the id belongs to.
bool is_invitation(Tx& tx, std::string const& id)
{
    auto q = tx.query("SELECT 1 FROM org_invitations WHERE id = ?1");
    q.bind(1, id);
    return q.step();
}

Reply create_organization(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    QV_TRY_LET(f, read_fields(ctx));
    auto name = f.text("orgName", Required::Yes, 200, TextLines::One);
    auto url = f.string("orgUrl", Required::No, 2000);
    QV_TRY(fields_status(f));
    // A name of blanks alone has passed the field check, so it is trimmed and tested here. The
    // trimmed form is also the one stored.
    if (trimmed(*name).empty())
        return Reply::error(400, "Organization name must not be empty");
    // The address is optional: a missing or blank one is stored as empty text, and only one with
    // content must be a web address.
    if (url && !trimmed(*url).empty() && !is_web_address(trimmed(*url)))
        return Reply::error(400, "orgUrl must be a valid http or https address");
    return db.write([&](Tx& tx) {
        // Checked inside the same write as the inserts, so that the check and the new organization
        // belong together.
        if (owned_org_id(tx, ctx.user().id))
            return Reply::error(409, "You already own an organization");
        std::string org_id = new_id();
        std::string now = iso_now();
        tx.query("INSERT INTO organizations (id, owner_id, org_name, org_url, created_at) VALUES (?1, ?2, ?3, ?4, ?5)")
            .bind(1, org_id)
            .bind(2, ctx.user().id)
            .bind(3, trimmed(*name))
            .bind(4, trimmed(url.value_or("")))
            .bind(5, now)
            .run();
        // The owner also gets a membership row, which is what puts them in the member list and
        // lets get_membership find them. The roles are written as JSON text, the form roles_of
        // reads. This is the one place that gives the role "owner", since read_roles refuses it.
        tx.query("INSERT INTO org_members (id, org_id, user_id, roles, status, invited_by, created_at) VALUES (?1, "
                 "?2, ?3, '[\"owner\"]', 'active', '', ?4)")
            .bind(1, new_id())
            .bind(2, org_id)
            .bind(3, ctx.user().id)
            .bind(4, now)
            .run();
        return Reply::envelope(org_json(tx, org_id), 201);
    });
}

// A user without an organization gets a null result and not an error.
Reply get_organization(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    return db.read([&](Tx& tx) {
        auto org_id = org_of(tx, ctx.user().id);
        return Reply::envelope(org_id ? org_json(tx, *org_id) : Json(nullptr));
    });
}

// Works on the organization org_of picks, so a user with several memberships sees one list.
// Without an organization the list is empty.
Reply list_members(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    return db.read([&](Tx& tx) {
        auto org_id = org_of(tx, ctx.user().id);
        return Reply::envelope(org_id ? members_json(tx, *org_id) : Json::array());
    });
}

// The caller's own membership of an organization; anybody else's is not
// told, and neither is whether an organization the caller is not in exists.
Reply get_membership(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    return db.read([&](Tx& tx) {
        // The user is always the caller, so an unknown organization and one the caller is not in
        // both end in the same 404.
        auto q = tx.query("SELECT id FROM org_members WHERE org_id = ?1 AND user_id = ?2");
        q.bind(1, ctx.param("orgId")).bind(2, ctx.user().id);
        if (!q.step())
            return Reply::error(404, "Membership not found");
        return Reply::envelope(member_json(tx, q.text(0)));
    });
}

// Invites an address into the manager's organization. The answer is the
// same whether or not the address has an account, so inviting tells
// nothing about who uses the service. A user id is taken only for a member
// already (who is one: 409); any other id is answered as unknown, since
// nobody joins without accepting an invitation to their address.
Reply add_member(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    QV_TRY_LET(f, read_fields(ctx));
    auto user_id = f.string("userId", Required::No, 100);
    auto raw_email = f.string("email", Required::No, 320);
    auto invited_by = f.text("invitedBy", Required::No, 200, TextLines::One);
    QV_TRY_LET(roles, read_roles(f));
    // Stays empty both when no address was sent and when the one sent is not valid. The raw value
    // is kept beside it so that the two cases can be told apart below.
    std::optional<std::string> email;
    if (raw_email)
        email = AuthService::normalize_email(trimmed(*raw_email));
    return db.write([&](Tx& tx) {
        auto org_id = org_of(tx, ctx.user().id);
        if (!org_id)
            return Reply::error(404, "Organization not found");
        // Checked before the address is judged, so a caller who does not manage gets 403 whatever
        // user or address they sent.
        if (standing_in(tx, *org_id, ctx.user().id) != Standing::Manager)
            return Reply::error(not_a_manager());
        // True when both or neither were sent, as both sides are then equal. Exactly one of userId
        // and email gets past this.
        if (!user_id == !raw_email)
            return Reply::error(400, "Send the email address of the person to invite");
        if (raw_email && !email)
            return Reply::error(400, "email must be an e-mail address");
        // One query serves both ways of naming a person: by user id, or by the address of a
        // member's account. It looks only within this organization, so a match reveals nothing
        // beyond the manager's own member list.
        auto member = tx.query("SELECT 1 FROM org_members m JOIN users u ON u.id = m.user_id WHERE m.org_id = ?1 "
                               "AND (m.user_id = ?2 OR u.email = ?3)");
        member.bind(1, *org_id).bind(2, user_id.value_or("")).bind(3, email.value_or(""));
        if (member.step())
            return Reply::error(409, "That user is a member already");
        // Only a request with a userId gets here without an address. The answer is the same
        // whether or not an account has that id.
        if (!email)
            return Reply::error(404, "User not found");
        // An organization has at most one open invitation for an address. Once it is accepted,
        // declined or removed its row is gone, and this no longer stands in the way of a new one.
        auto invited = tx.query("SELECT 1 FROM org_invitations WHERE org_id = ?1 AND email = ?2");
        invited.bind(1, *org_id).bind(2, *email);
        if (invited.step())
            return Reply::error(409, "That address has been invited already");
        std::string invitation_id = new_id();
        // The roles are stored as JSON text and wait here until the invitation is accepted, when
        // they are copied to the membership. The normalized address is stored, and the invitee's
        // own address is later compared with it.
        tx.query("INSERT INTO org_invitations (id, org_id, email, roles, invited_by, created_at) VALUES (?1, ?2, ?3, "
                 "?4, ?5, ?6)")
            .bind(1, invitation_id)
            .bind(2, *org_id)
            .bind(3, *email)
            .bind(4, roles.dump())
            .bind(5, trimmed(invited_by.value_or("")))
            .bind(6, iso_now())
            .run();
        return Reply::envelope(invitation_json(tx, invitation_id), 201);
    });
}

Reply update_member(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    QV_TRY_LET(f, read_fields(ctx));
    auto status = f.string("status", Required::Yes, 20);
    QV_TRY_LET(roles, read_roles(f));
    auto const& member_id = ctx.param("memberId");
    return db.write([&](Tx& tx) {
        if (is_invitation(tx, member_id)) {
            // Only the invitee's acceptance makes a membership active; a
            // manager may change the roles it will bring.
            QV_TRY(managed_invitation(tx, member_id, ctx.user()));
            // The status is checked here but not stored. Sending "active" for an invitation
            // changes its roles, and the answer still says "pending".
            if (!is_one_of(*status, kStatuses))
                return Reply::error(400, "status must be active, inactive, pending or suspended");
            tx.query("UPDATE org_invitations SET roles = ?1 WHERE id = ?2")
                .bind(1, roles.dump())
                .bind(2, member_id)
                .run();
            return Reply::envelope(invitation_json(tx, member_id));
        }
        // Only the outcome of the checks matters here; the membership found is not used. It must
        // stay ahead of the update, which goes by id alone.
        QV_TRY(managed_membership(tx, member_id, ctx.user()));
        if (!is_one_of(*status, kStatuses))
            return Reply::error(400, "status must be active, inactive, pending or suspended");
        // Roles and status are replaced and not merged, so a request must send every role the
        // member should keep. Taking "admin" away, or setting a status other than "active", ends
        // the member's right to manage from the next check on.
        tx.query("UPDATE org_members SET roles = ?1, status = ?2 WHERE id = ?3")
            .bind(1, roles.dump())
            .bind(2, *status)
            .bind(3, member_id)
            .run();
        return Reply::envelope(member_json(tx, member_id));
    });
}

// The id may be that of a member or of an invitation, and removing an invitation withdraws it.
// Both deletes go by id alone, so the matching managed check has to come first. The answer has the
// same form either way.
Reply remove_member(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    auto const& member_id = ctx.param("memberId");
    return db.write([&](Tx& tx) {
        if (is_invitation(tx, member_id)) {
            QV_TRY(managed_invitation(tx, member_id, ctx.user()));
            tx.query("DELETE FROM org_invitations WHERE id = ?1").bind(1, member_id).run();
            return Reply::envelope({ { "memberId", member_id } });
        }
        QV_TRY(managed_membership(tx, member_id, ctx.user()));
        tx.query("DELETE FROM org_members WHERE id = ?1").bind(1, member_id).run();
        return Reply::envelope({ { "memberId", member_id } });
    });
}

// The invitations waiting for the signed-in user's own address.
Reply list_own_invitations(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    return db.read([&](Tx& tx) {
        // Found by the address of the account and not by a user id, since an invitation knows no
        // account. The status given is fixed, because a row exists only while the invitation is
        // unanswered.
        auto q = tx.query("SELECT i.id, i.org_id, o.org_name, i.roles, i.invited_by, i.created_at FROM "
                          "org_invitations i JOIN organizations o ON o.id = i.org_id WHERE i.email = ?1 "
                          "ORDER BY i.created_at, i.rowid");
        q.bind(1, ctx.user().email);
        Json out = Json::array();
        while (q.step())
            out.push_back({ { "id", q.text(0) }, { "orgId", q.text(1) }, { "orgName", q.text(2) },
                { "orgRoles", roles_of(q.text(3)) }, { "status", "pending" }, { "invitedBy", q.text(4) },
                { "createdAt", q.text(5) } });
        return Reply::envelope(out);
    });
}

// What accept_invitation carries over to the new membership. The roles stay in their stored JSON
// text, so they are copied without being parsed.
struct OwnInvitation {
    std::string org_id;
    std::string roles;
    std::string invited_by;
};

// An invitation to the signed-in user's own address; anyone else's is
// answered as if it did not exist.
Result<OwnInvitation> own_invitation(Tx& tx, std::string const& invitation_id, AuthUser const& user)
{
    // Id and address are matched in one query, so a wrong id and someone else's invitation give
    // the same empty result.
    auto q = tx.query("SELECT org_id, roles, invited_by FROM org_invitations WHERE id = ?1 AND email = ?2");
    q.bind(1, invitation_id).bind(2, user.email);
    if (!q.step())
        return ApiError { 404, "Invitation not found" };
    return OwnInvitation { q.text(0), q.text(1), q.text(2) };
}

Reply accept_invitation(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    auto const& invitation_id = ctx.param("invitationId");
    return db.write([&](Tx& tx) {
        // The values are copied out before the row is deleted, as the insert further down still
        // needs them. This also checks that the invitation is the caller's.
        QV_TRY_LET(invitation, own_invitation(tx, invitation_id, ctx.user()));
        // The invitation is used up whether or not a membership is added, so accepting it a second
        // time answers 404.
        tx.query("DELETE FROM org_invitations WHERE id = ?1").bind(1, invitation_id).run();
        auto present = tx.query("SELECT id FROM org_members WHERE org_id = ?1 AND user_id = ?2");
        present.bind(1, invitation.org_id).bind(2, ctx.user().id);
        // A user who is a member already keeps that membership with its roles and status; the
        // roles of the invitation are dropped. The answer is then 200 instead of 201.
        if (present.step())
            return Reply::envelope(member_json(tx, present.text(0)));
        std::string member_id = new_id();
        // The membership starts as active and is dated from the acceptance, not the invitation.
        // That date is what org_of goes by when it picks the first of several memberships.
        tx.query("INSERT INTO org_members (id, org_id, user_id, roles, status, invited_by, created_at) VALUES (?1, "
                 "?2, ?3, ?4, 'active', ?5, ?6)")
            .bind(1, member_id)
            .bind(2, invitation.org_id)
            .bind(3, ctx.user().id)
            .bind(4, invitation.roles)
            .bind(5, invitation.invited_by)
            .bind(6, iso_now())
            .run();
        return Reply::envelope(member_json(tx, member_id), 201);
    });
}

Reply decline_invitation(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    auto const& invitation_id = ctx.param("invitationId");
    return db.write([&](Tx& tx) {
        // Must precede the delete, which goes by id alone and would otherwise remove an invitation
        // sent to someone else.
        QV_TRY(own_invitation(tx, invitation_id, ctx.user()));
        tx.query("DELETE FROM org_invitations WHERE id = ?1").bind(1, invitation_id).run();
        return Reply::envelope({ { "invitationId", invitation_id } });
    });
}

} // namespace

// A short form of the profile for the organization a user owns, without its owner and members.
// Answers null for a user who owns none, even if they belong to one.
Json owned_org_json(Tx& tx, std::string const& user_id)
{
    auto q = tx.query("SELECT id, org_name, org_url, created_at FROM organizations WHERE owner_id = ?1");
    q.bind(1, user_id);
    if (!q.step())
        return nullptr;
    return { { "id", q.text(0) }, { "orgName", q.text(1) }, { "orgUrl", q.text(2) }, { "createdAt", q.text(3) } };
}

// Asks about every organization the user is in, not just the one org_of picks. It follows the same
// rule as standing_in: an owner manages at once, anyone else needs an active membership with a
// managing role.
bool manages_an_organization(Tx& tx, std::string const& user_id)
{
    if (owned_org_id(tx, user_id))
        return true;
    auto q = tx.query("SELECT roles FROM org_members WHERE user_id = ?1 AND status = 'active'");
    q.bind(1, user_id);
    while (q.step()) {
        if (holds_managing_role(roles_of(q.text(0))))
            return true;
    }
    return false;
}

// Goes through each organization the user has a membership in, whatever its status, and stops at
// the first one the manager may manage. An open invitation does not count, as it is not a
// membership.
bool shares_managed_organization(Tx& tx, std::string const& manager_id, std::string const& user_id)
{
    auto q = tx.query("SELECT org_id FROM org_members WHERE user_id = ?1");
    q.bind(1, user_id);
    std::vector<std::string> orgs;
    while (q.step())
        orgs.push_back(q.text(0));
    // The ids were gathered first, so the queries of standing_in run after the loop above has
    // finished reading.
    return std::any_of(orgs.begin(), orgs.end(),
        [&](std::string const& org_id) { return standing_in(tx, org_id, manager_id) == Standing::Manager; });
}

// The paths with fixed words after members use GET or POST, while :memberId is taken only by PUT
// and DELETE, so "query" and "invitations" are not read as member ids. All routes need a signed-in
// user; the finer rights are checked in the handlers.
std::vector<RouteSpec> organizations_routes(App& app)
{
    return {
        { "POST", "/api/v1/organization-profile", Access::SignedIn, to_handler(app, create_organization) },
        { "GET", "/api/v1/organization-profile", Access::SignedIn, to_handler(app, get_organization) },
        { "GET", "/api/v1/members/query", Access::SignedIn, to_handler(app, list_members) },
        { "GET", "/api/v1/org/:orgId/member", Access::SignedIn, to_handler(app, get_membership) },
        { "POST", "/api/v1/members", Access::SignedIn, to_handler(app, add_member) },
        { "PUT", "/api/v1/members/:memberId", Access::SignedIn, to_handler(app, update_member) },
        { "DELETE", "/api/v1/members/:memberId", Access::SignedIn, to_handler(app, remove_member) },
        { "GET", "/api/v1/members/invitations", Access::SignedIn, to_handler(app, list_own_invitations) },
        { "POST", "/api/v1/members/invitations/:invitationId/accept", Access::SignedIn,
            to_handler(app, accept_invitation) },
        { "POST", "/api/v1/members/invitations/:invitationId/decline", Access::SignedIn,
            to_handler(app, decline_invitation) },
    };
}

} // namespace qv::standin
