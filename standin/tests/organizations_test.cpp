/*
 * Checks, through HTTP calls to a test server, how an organization gains, shows, edits and loses
 * members, and who may do so. The fixture gives the tests one starting point: Olive owns an
 * organization, Adam, Mia and Vic have joined it as administrator, member and viewer, and Nora
 * stays outside. Joining takes two calls, an invitation by a manager and an acceptance by the
 * invited account. Later checks index into the member list, so they depend on it keeping the order
 * of joining with the owner first.
 */
#include "test_server.h"

#include <gtest/gtest.h>

namespace qv::standin::testing {
namespace {

// GoogleTest builds a new fixture object for each test, so a test has a TestServer of its own and
// may change roles or remove members without another test seeing it.
class Organizations : public ::testing::Test {
protected:
    void SetUp() override
    {
        olive = server.sign_up("olive@example.test", "Olive");
        adam = server.sign_up("adam@example.test", "Adam");
        mia = server.sign_up("mia@example.test", "Mia");
        vic = server.sign_up("vic@example.test", "Vic");
        nora = server.sign_up("nora@example.test", "Nora");
        // The order from here on fixes the indexes used later: the owner's membership comes with
        // the organization as members[0], then Adam is [1], Mia [2] and Vic [3]. The ASSERT ends
        // the setup when creation fails, since the next lines read ids out of the answer.
        auto created = server.call("POST", "/api/v1/organization-profile", olive.token, Json { { "orgName", "Acme" } });
        ASSERT_EQ(created.status, 201) << created.body.dump();
        org = created.body["data"]["id"];
        owner_member = created.body["data"]["members"][0]["id"];
        admin_member = add(olive, adam, { "admin" });
        plain_member = add(olive, mia, { "member" });
        viewer_member = add(olive, vic, { "viewer" });
    }

    // Invites the account's address and has the account accept; answers the
    // membership's id.
    std::string add(Account const& by, Account const& who, std::vector<std::string> const& roles)
    {
        // GoogleTest's ASSERT macros return without a value and so compile only in functions that
        // return void; this helper returns an id and has to use EXPECT, which records a failure
        // and runs on.
        auto invited = server.call("POST", "/api/v1/members", by.token,
            Json { { "email", who.email }, { "orgRoles", roles }, { "invitedBy", "Olive" } });
        EXPECT_EQ(invited.status, 201) << invited.body.dump();
        // The invitation's id goes into the path, and the token has to be the invitee's: a manager
        // who tries to accept for someone else gets 404.
        auto accepted
            = server.call("POST", "/api/v1/members/invitations/" + invited.body["data"].value("id", "") + "/accept",
                who.token, Json::object());
        EXPECT_EQ(accepted.status, 201) << accepted.body.dump();
        return accepted.body["data"].value("id", "");
    }

    // The list as this account sees it. Pending invitations are in it too, so a count taken from
    // here is members plus open invitations.
    Json members(Account const& as) { return server.call("GET", "/api/v1/members/query", as.token).body["data"]; }

    TestServer server;
    Account olive, adam, mia, vic, nora;
    std::string org, owner_member, admin_member, plain_member, viewer_member;
};

// Holds the owner's and a plain member's view against the same expectations, then asks the same
// questions as Nora, who belongs to no organization.
TEST_F(Organizations, the_profile_lists_the_owner_and_members_for_everyone_in_it)
{
    for (auto const* as : { &olive, &mia }) {
        auto profile = server.call("GET", "/api/v1/organization-profile/", as->token);
        ASSERT_EQ(profile.status, 200);
        Json data = profile.body["data"];
        EXPECT_EQ(data["orgName"], "Acme");
        // The parentheses around the Json value are needed: the preprocessor does not treat braces
        // as grouping and would split the macro's arguments at the commas inside.
        EXPECT_EQ(data["owner"], (Json { { "id", olive.id }, { "name", "Olive" }, { "email", "olive@example.test" } }));
        ASSERT_EQ(data["members"].size(), 4u);
        EXPECT_EQ(data["members"][0]["orgRoles"], Json::array({ "owner" }));
        // Index 2 is Mia, the second to join after the owner. The whole object is compared, so an
        // additional field in the answer fails the test; createdAt is copied from the answer
        // because its value cannot be known beforehand.
        EXPECT_EQ(data["members"][2],
            (Json { { "id", plain_member }, { "userId", mia.id }, { "orgId", org }, { "orgRoles", { "member" } },
                { "status", "active" }, { "invitedBy", "Olive" }, { "createdAt", data["members"][2]["createdAt"] },
                { "user", { { "name", "Mia" }, { "email", "mia@example.test" } } } }));
    }
    // For an outsider the profile's data is null while the member list is an empty array; a client
    // has to handle both forms of nothing.
    EXPECT_TRUE(server.call("GET", "/api/v1/organization-profile/", nora.token).body["data"].is_null());
    EXPECT_EQ(members(nora), Json::array());
    // This path answers the caller's own membership in the organization, so Mia gets hers and
    // Nora, who has none, gets 404.
    EXPECT_EQ(server.call("GET", "/api/v1/org/" + org + "/member", mia.token).body["data"]["id"], plain_member);
    EXPECT_EQ(server.call("GET", "/api/v1/org/" + org + "/member", nora.token).status, 404);

    // %40 is the percent-encoded @ of the address. Looking up her own address, Olive also gets the
    // organization she owns.
    auto profile = server.call("GET", "/api/v1/users/email/olive%40example.test", olive.token).body;
    EXPECT_EQ(profile["ownedOrg"]["id"], org);
    EXPECT_EQ(profile["ownedOrg"]["orgName"], "Acme");
    // An account owns at most one organization: a second creation is a conflict, 409, even under
    // another name.
    EXPECT_EQ(
        server.call("POST", "/api/v1/organization-profile", olive.token, Json { { "orgName", "Again" } }).status, 409);
}

// Runs the same four actions, inviting, editing, looking up a member and looking up a stranger, as
// five different callers, and compares the outcome with whether that caller manages. Then it
// checks what even managers may not do to the owner's membership.
TEST_F(Organizations, only_the_owner_and_active_administrators_manage_members)
{
    struct Case {
        char const* who;
        Account const* as;
        bool manages;
    };
    // Zed has an account but never joins, Kim has joined as a plain member. Looking up the two
    // separates "has an account" from "is in the organization".
    Account zed = server.sign_up("zed@example.test", "Zed");
    Account kim = server.sign_up("kim@example.test", "Kim");
    add(olive, kim, { "member" });
    // A suspended administrator no longer manages.
    server.call("PUT", "/api/v1/members/" + viewer_member, olive.token,
        Json { { "orgRoles", { "admin" } }, { "status", "suspended" } });
    for (auto const& c :
        { Case { "owner", &olive, true }, Case { "administrator", &adam, true }, Case { "member", &mia, false },
            Case { "suspended administrator", &vic, false }, Case { "outsider", &nora, false } }) {
        SCOPED_TRACE(c.who);
        // Two letters of the label keep the guest addresses apart: "owner" and "outsider" share
        // their first letter, but give guest-ow and guest-ou.
        Account guest = server.sign_up(std::string("guest-") + c.who[0] + c.who[1] + "@example.test");
        auto added = server.call("POST", "/api/v1/members", c.as->token,
            Json { { "email", guest.email }, { "orgRoles", { "member" } }, { "invitedBy", "x" } });
        EXPECT_EQ(added.status == 201, c.manages) << added.body.dump();
        // Sets the same roles in each round, so the state after the loop does not depend on which
        // manager came last.
        auto edited = server.call("PUT", "/api/v1/members/" + plain_member, c.as->token,
            Json { { "orgRoles", { "viewer", "member" } }, { "status", "active" } });
        EXPECT_EQ(edited.status == 200, c.manages) << edited.body.dump();
        // A caller who does not manage may get 403 or 404; another status, such as a 500, fails
        // here although the line above would accept it.
        EXPECT_TRUE(edited.status == 200 || edited.status == 403 || edited.status == 404);
        // Managers look up their organization's members, and nobody else.
        auto looked_up = server.call("GET", "/api/v1/users/email/kim%40example.test", c.as->token);
        EXPECT_EQ(looked_up.status, c.manages ? 200 : 404);
        if (c.manages) {
            // A manager's lookup of another member gives these four fields and no more, since the
            // whole body is compared.
            EXPECT_EQ(looked_up.body,
                (Json { { "id", kim.id }, { "email", "kim@example.test" }, { "name", "Kim" },
                    { "createdAt", looked_up.body["createdAt"] } }));
            // Withdraws the manager's own invitation again. Without this the pending guests would
            // stay in the list and the count of 5 after the loop would become 7.
            server.call("DELETE", "/api/v1/members/" + added.body["data"].value("id", ""), c.as->token);
        }
        // Zed gets 404 for managers as well: an account outside the organization is not shown to
        // them.
        EXPECT_EQ(server.call("GET", "/api/v1/users/email/zed%40example.test", c.as->token).status, 404);
    }
    // Olive, Adam, Mia, Vic and Kim make five; the suspended Vic still counts. Mia at index 2 has
    // her roles in the order they were sent, viewer before member.
    EXPECT_EQ(members(olive).size(), 5u);
    EXPECT_EQ(members(olive)[2]["orgRoles"], Json::array({ "viewer", "member" }));

    // Nobody changes or removes the owner's membership, nor hands out the owner role.
    for (auto const* as : { &olive, &adam }) {
        // 403 for Olive herself too, so the owner cannot leave or demote herself by these calls.
        EXPECT_EQ(server.call("DELETE", "/api/v1/members/" + owner_member, as->token).status, 403);
        EXPECT_EQ(server
                      .call("PUT", "/api/v1/members/" + owner_member, as->token,
                          Json { { "orgRoles", { "viewer" } }, { "status", "active" } })
                      .status,
            403);
    }
    // The owner role is refused as bad input, 400, and not as a lack of rights, 403, since Olive
    // may edit this membership.
    auto as_owner = server.call("PUT", "/api/v1/members/" + plain_member, olive.token,
        Json { { "orgRoles", { "owner" } }, { "status", "active" } });
    EXPECT_EQ(as_owner.status, 400);
    EXPECT_EQ(server.call("GET", "/api/v1/users/email/nobody%40example.test", olive.token).status, 404);
}

// Sends one faulty body after another as the owner, so that the input is the only reason for
// refusal, then follows one membership through editing and removal.
TEST_F(Organizations, members_are_added_edited_and_removed_with_checked_input)
{
    struct Bad {
        char const* what;
        Json body;
        int status;
    };
    for (auto const& bad :
        {
            Bad { "no roles", { { "userId", nora.id }, { "orgRoles", Json::array() } }, 400 },
            Bad { "unknown role", { { "userId", nora.id }, { "orgRoles", { "root" } } }, 400 },
            Bad { "unknown user", { { "userId", "nobody" }, { "orgRoles", { "member" } } }, 404 },
            Bad { "someone else by id", { { "userId", nora.id }, { "orgRoles", { "member" } } }, 404 },
            Bad { "member already", { { "userId", mia.id }, { "orgRoles", { "member" } } }, 409 },
            Bad { "member already by address", { { "email", "MIA@example.test" }, { "orgRoles", { "member" } } }, 409 },
            Bad { "no address", { { "orgRoles", { "member" } } }, 400 },
            Bad { "an address and an id",
                { { "email", "nora@example.test" }, { "userId", nora.id }, { "orgRoles", { "member" } } }, 400 },
            Bad { "no address at all", { { "email", "nora" }, { "orgRoles", { "member" } } }, 400 },
        }) {
        EXPECT_EQ(server.call("POST", "/api/v1/members", olive.token, bad.body).status, bad.status) << bad.what;
    }
    EXPECT_EQ(server
                  .call("PUT", "/api/v1/members/" + plain_member, olive.token,
                      Json { { "orgRoles", { "member" } }, { "status", "gone" } })
                  .status,
        400);
    // A role given twice is kept once: admin, admin becomes a list with one admin.
    auto edited = server.call("PUT", "/api/v1/members/" + plain_member, olive.token,
        Json { { "orgRoles", { "admin", "admin" } }, { "status", "inactive" } });
    ASSERT_EQ(edited.status, 200);
    EXPECT_EQ(edited.body["data"]["orgRoles"], Json::array({ "admin" }));
    EXPECT_EQ(edited.body["data"]["status"], "inactive");
    auto removed = server.call("DELETE", "/api/v1/members/" + plain_member, olive.token);
    EXPECT_EQ(removed.body["data"]["memberId"], plain_member);
    // The second removal finds nothing and answers 404. The remaining three are Olive, Adam and
    // Vic, which also shows that none of the refused bodies above left an invitation in the list.
    EXPECT_EQ(server.call("DELETE", "/api/v1/members/" + plain_member, olive.token).status, 404);
    EXPECT_EQ(members(olive).size(), 3u);
}

// This concerns invitations to a space, not to the organization. The session decides who accepts;
// the address or id in the body is only checked against it.
TEST_F(Organizations, an_invitation_is_accepted_by_the_signed_in_invitee_only)
{
    std::string space = server.create_space(olive, "Olive's reading");
    server.call("POST", "/api/v1/spaces/" + space + "/share", olive.token,
        Json { { "sharingSetting",
            { { "isPublic", false }, { "sharedUsers", { "mia@example.test" } }, { "sharedTeams", Json::array() } } } });
    auto const accept = "/api/v1/spaces/" + space + "/accept-invitation";
    // Naming the invitee does not act for her.
    EXPECT_EQ(server.call("POST", accept, nora.token, Json { { "userEmail", "mia@example.test" } }).status, 403);
    EXPECT_EQ(server.call("POST", accept, nora.token, Json { { "userId", mia.id } }).status, 403);
    // Here the named address matches Nora's session, so the answer moves from 403 to 404: she acts
    // for herself but has no invitation. Without a session it is 401.
    EXPECT_EQ(server.call("POST", accept, nora.token, Json { { "userEmail", "nora@example.test" } }).status, 404);
    EXPECT_EQ(server.call("POST", accept, "", Json { { "userEmail", "mia@example.test" } }).status, 401);
    auto accepted = server.call("POST", accept, mia.token, Json { { "userEmail", "MIA@example.test" } });
    EXPECT_EQ(accepted.status, 200) << accepted.body.dump();
    // Reads the space as its owner, to see that the acceptance was stored and not just answered.
    auto shared = server.call("GET", "/api/v1/spaces/" + space, olive.token).body["sharingSetting"];
    EXPECT_EQ(shared["sharedUsers"][0]["invitationStatus"], "accepted") << shared.dump();
}

// Nobody becomes a member without accepting, and neither looking up nor
// inviting tells a manager whether an address has an account.
TEST_F(Organizations, an_invited_address_becomes_a_member_only_when_its_owner_accepts)
{
    auto invite = [&](std::string const& email) {
        return server.call("POST", "/api/v1/members", olive.token,
            Json { { "email", email }, { "orgRoles", { "viewer" } }, { "invitedBy", "Olive" } });
    };
    auto lookup
        = [&](std::string const& encoded) { return server.call("GET", "/api/v1/users/email/" + encoded, olive.token); };
    // An account outside the organization looks like no account at all.
    auto outsider = lookup("nora%40example.test");
    auto unknown = lookup("ghost%40example.test");
    EXPECT_EQ(outsider.status, 404);
    // Equal bodies matter as much as equal statuses: a different wording would tell the manager
    // that Nora has an account.
    EXPECT_EQ(outsider.body, unknown.body);

    auto for_nora = invite("Nora@Example.test");
    auto for_ghost = invite("ghost@example.test");
    ASSERT_EQ(for_nora.status, 201) << for_nora.body.dump();
    ASSERT_EQ(for_ghost.status, 201) << for_ghost.body.dump();
    // Copies, not references: the fields erased below have to stay in the answers, from which both
    // invitation ids are read later.
    Json pending = for_nora.body["data"];
    EXPECT_EQ(pending["status"], "pending");
    EXPECT_EQ(pending["userId"], "");
    // The address is stored in lower case, and the name is the part before the @, "nora", not the
    // account's name "Nora", which would give the account away.
    EXPECT_EQ(pending["user"], (Json { { "name", "nora" }, { "email", "nora@example.test" } }));
    Json ghost = for_ghost.body["data"];
    // Id, time, name and address differ between two invitations in the ordinary way, so they are
    // taken out first; what is left, such as status, roles and the empty userId, has to be
    // identical.
    for (auto const* key : { "id", "createdAt" }) {
        pending.erase(key);
        ghost.erase(key);
    }
    pending["user"].erase("name");
    ghost["user"].erase("name");
    pending["user"].erase("email");
    ghost["user"].erase("email");
    EXPECT_EQ(pending, ghost) << "an invitation reads the same whether or not the address has an account";
    // Another spelling of an address already invited is a conflict, as the addresses are compared
    // without regard to case.
    EXPECT_EQ(invite("nora@example.test").status, 409);
    std::string const invitation = for_nora.body["data"]["id"];

    // Until Nora accepts she is no member: not by a manager's edit, not in
    // her own view, and she is not looked up.
    auto edited = server.call("PUT", "/api/v1/members/" + invitation, olive.token,
        Json { { "orgRoles", { "member", "admin" } }, { "status", "active" } });
    ASSERT_EQ(edited.status, 200) << edited.body.dump();
    // The edit asks for "active" and is answered 200, yet the status stays pending while the roles
    // change. Only the invitee's acceptance can activate a membership.
    EXPECT_EQ(edited.body["data"]["status"], "pending");
    EXPECT_EQ(edited.body["data"]["orgRoles"], Json::array({ "member", "admin" }));
    // Four members and the two invitations for Nora and the ghost make six, with Nora's at index
    // 4, right after the members.
    EXPECT_EQ(members(olive).size(), 6u);
    EXPECT_EQ(members(olive)[4]["status"], "pending");
    EXPECT_TRUE(server.call("GET", "/api/v1/organization-profile/", nora.token).body["data"].is_null());
    EXPECT_EQ(server.call("GET", "/api/v1/org/" + org + "/member", nora.token).status, 404);
    EXPECT_EQ(lookup("nora%40example.test").status, 404);

    // Only the invited address's owner sees and accepts the invitation.
    std::string const accept = "/api/v1/members/invitations/" + invitation + "/accept";
    EXPECT_EQ(server.call("GET", "/api/v1/members/invitations", mia.token).body["data"], Json::array());
    // Mia is a member and Olive sent the invitation, but both get 404, as if it did not exist.
    EXPECT_EQ(server.call("POST", accept, mia.token, Json::object()).status, 404);
    EXPECT_EQ(server.call("POST", accept, olive.token, Json::object()).status, 404);
    Json own = server.call("GET", "/api/v1/members/invitations", nora.token).body["data"];
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0]["orgName"], "Acme");
    EXPECT_EQ(own[0]["orgId"], org);
    auto accepted = server.call("POST", accept, nora.token, Json::object());
    ASSERT_EQ(accepted.status, 201) << accepted.body.dump();
    EXPECT_EQ(accepted.body["data"]["status"], "active");
    EXPECT_EQ(accepted.body["data"]["userId"], nora.id);
    // The roles are those of the edit made while the invitation was pending, not the viewer role
    // it was sent with.
    EXPECT_EQ(accepted.body["data"]["orgRoles"], Json::array({ "member", "admin" }));
    EXPECT_EQ(server.call("POST", accept, nora.token, Json::object()).status, 404) << "an invitation is used once";
    EXPECT_EQ(server.call("GET", "/api/v1/org/" + org + "/member", nora.token).status, 200);
    EXPECT_EQ(lookup("nora%40example.test").status, 200) << "a member is looked up";
    // Still six: Nora's pending entry has become her membership, and the ghost's invitation is
    // still open.
    EXPECT_EQ(members(olive).size(), 6u);

    // A declined or withdrawn invitation leaves nothing behind.
    Account const zed = server.sign_up("zed@example.test", "Zed");
    std::string const for_zed = invite("zed@example.test").body["data"]["id"];
    auto declined
        = server.call("POST", "/api/v1/members/invitations/" + for_zed + "/decline", zed.token, Json::object());
    EXPECT_EQ(declined.status, 200);
    std::string const for_ghost_id = for_ghost.body["data"]["id"];
    // Withdrawing goes through the same path as removing a member and needs the same rights, so
    // the plain member Mia is refused.
    EXPECT_EQ(server.call("DELETE", "/api/v1/members/" + for_ghost_id, mia.token).status, 403);
    EXPECT_EQ(server.call("DELETE", "/api/v1/members/" + for_ghost_id, olive.token).status, 200);
    // Olive, Adam, Mia, Vic and now Nora; neither Zed's declined invitation nor the ghost's
    // withdrawn one is left in the list.
    EXPECT_EQ(members(olive).size(), 5u);
    EXPECT_EQ(server.call("GET", "/api/v1/org/" + org + "/member", zed.token).status, 404);
}

// Uses Nora because she owns nothing yet, so a refusal can only come from the name and not from
// the limit of one organization.
TEST_F(Organizations, a_blank_name_is_refused_and_creates_nothing)
{
    for (char const* name : { "", "   ", "\t\n" }) {
        auto refused = server.call("POST", "/api/v1/organization-profile", nora.token, Json { { "orgName", name } });
        EXPECT_EQ(refused.status, 400) << "\"" << name << "\"";
        EXPECT_EQ(refused.body["error"], "Organization name must not be empty");
    }
    EXPECT_TRUE(server.call("GET", "/api/v1/organization-profile", nora.token).body["data"].is_null());
    // This would be a 409 if one of the refused calls had created an organization. Blanks around
    // the name are cut off, those inside it stay.
    auto created
        = server.call("POST", "/api/v1/organization-profile", nora.token, Json { { "orgName", "  Nora's Lab " } });
    ASSERT_EQ(created.status, 201) << created.body.dump();
    EXPECT_EQ(created.body["data"]["orgName"], "Nora's Lab");
}

} // namespace
} // namespace qv::standin::testing
