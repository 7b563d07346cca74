#include "test_server.h"

#include <gtest/gtest.h>

namespace qv::standin::testing {
namespace {

class Organizations : public ::testing::Test {
protected:
    void SetUp() override
    {
        olive = server.sign_up("olive@example.test", "Olive");
        adam = server.sign_up("adam@example.test", "Adam");
        mia = server.sign_up("mia@example.test", "Mia");
        vic = server.sign_up("vic@example.test", "Vic");
        nora = server.sign_up("nora@example.test", "Nora");
        auto created = server.call("POST", "/api/v1/organization-profile", olive.token, Json { { "orgName", "Acme" } });
        ASSERT_EQ(created.status, 201) << created.body.dump();
        org = created.body["data"]["id"];
        owner_member = created.body["data"]["members"][0]["id"];
        admin_member = add(olive, adam, { "admin" });
        plain_member = add(olive, mia, { "member" });
        viewer_member = add(olive, vic, { "viewer" });
    }

    std::string add(Account const& by, Account const& who, std::vector<std::string> const& roles)
    {
        auto answer = server.call("POST", "/api/v1/members", by.token,
            Json { { "userId", who.id }, { "orgRoles", roles }, { "invitedBy", "Olive" } });
        EXPECT_EQ(answer.status, 201) << answer.body.dump();
        return answer.body["data"].value("id", "");
    }

    Json members(Account const& as) { return server.call("GET", "/api/v1/members/query", as.token).body["data"]; }

    TestServer server;
    Account olive, adam, mia, vic, nora;
    std::string org, owner_member, admin_member, plain_member, viewer_member;
};

TEST_F(Organizations, the_profile_lists_the_owner_and_members_for_everyone_in_it)
{
    for (auto const* as : { &olive, &mia }) {
        auto profile = server.call("GET", "/api/v1/organization-profile/", as->token);
        ASSERT_EQ(profile.status, 200);
        Json data = profile.body["data"];
        EXPECT_EQ(data["orgName"], "Acme");
        EXPECT_EQ(data["owner"], (Json { { "id", olive.id }, { "name", "Olive" }, { "email", "olive@example.test" } }));
        ASSERT_EQ(data["members"].size(), 4u);
        EXPECT_EQ(data["members"][0]["orgRoles"], Json::array({ "owner" }));
        EXPECT_EQ(data["members"][2],
            (Json { { "id", plain_member }, { "userId", mia.id }, { "orgId", org }, { "orgRoles", { "member" } },
                { "status", "active" }, { "invitedBy", "Olive" }, { "createdAt", data["members"][2]["createdAt"] },
                { "user", { { "name", "Mia" }, { "email", "mia@example.test" } } } }));
    }
    EXPECT_TRUE(server.call("GET", "/api/v1/organization-profile/", nora.token).body["data"].is_null());
    EXPECT_EQ(members(nora), Json::array());
    EXPECT_EQ(server.call("GET", "/api/v1/org/" + org + "/member", mia.token).body["data"]["id"], plain_member);
    EXPECT_EQ(server.call("GET", "/api/v1/org/" + org + "/member", nora.token).status, 404);

    auto profile = server.call("GET", "/api/v1/users/email/olive%40example.test", olive.token).body;
    EXPECT_EQ(profile["ownedOrg"]["id"], org);
    EXPECT_EQ(profile["ownedOrg"]["orgName"], "Acme");
    EXPECT_EQ(
        server.call("POST", "/api/v1/organization-profile", olive.token, Json { { "orgName", "Again" } }).status, 409);
}

TEST_F(Organizations, only_the_owner_and_active_administrators_manage_members)
{
    struct Case {
        char const* who;
        Account const* as;
        bool manages;
    };
    Account zed = server.sign_up("zed@example.test", "Zed");
    // A suspended administrator no longer manages.
    server.call("PUT", "/api/v1/members/" + viewer_member, olive.token,
        Json { { "orgRoles", { "admin" } }, { "status", "suspended" } });
    for (auto const& c :
        { Case { "owner", &olive, true }, Case { "administrator", &adam, true }, Case { "member", &mia, false },
            Case { "suspended administrator", &vic, false }, Case { "outsider", &nora, false } }) {
        SCOPED_TRACE(c.who);
        Account guest = server.sign_up(std::string("guest-") + c.who[0] + c.who[1] + "@example.test");
        auto added = server.call("POST", "/api/v1/members", c.as->token,
            Json { { "userId", guest.id }, { "orgRoles", { "member" } }, { "invitedBy", "x" } });
        EXPECT_EQ(added.status == 201, c.manages) << added.body.dump();
        auto edited = server.call("PUT", "/api/v1/members/" + plain_member, c.as->token,
            Json { { "orgRoles", { "viewer", "member" } }, { "status", "active" } });
        EXPECT_EQ(edited.status == 200, c.manages) << edited.body.dump();
        EXPECT_TRUE(edited.status == 200 || edited.status == 403 || edited.status == 404);
        auto looked_up = server.call("GET", "/api/v1/users/email/zed%40example.test", c.as->token);
        EXPECT_EQ(looked_up.status == 200, c.manages);
        if (c.manages) {
            EXPECT_EQ(looked_up.body,
                (Json { { "id", zed.id }, { "email", "zed@example.test" }, { "name", "Zed" },
                    { "createdAt", looked_up.body["createdAt"] } }));
            server.call("DELETE", "/api/v1/members/" + added.body["data"].value("id", ""), c.as->token);
        }
    }
    EXPECT_EQ(members(olive).size(), 4u);
    EXPECT_EQ(members(olive)[2]["orgRoles"], Json::array({ "viewer", "member" }));

    // Nobody changes or removes the owner's membership, nor hands out the owner role.
    for (auto const* as : { &olive, &adam }) {
        EXPECT_EQ(server.call("DELETE", "/api/v1/members/" + owner_member, as->token).status, 403);
        EXPECT_EQ(server
                      .call("PUT", "/api/v1/members/" + owner_member, as->token,
                          Json { { "orgRoles", { "viewer" } }, { "status", "active" } })
                      .status,
            403);
    }
    auto as_owner = server.call("PUT", "/api/v1/members/" + plain_member, olive.token,
        Json { { "orgRoles", { "owner" } }, { "status", "active" } });
    EXPECT_EQ(as_owner.status, 400);
    EXPECT_EQ(server.call("GET", "/api/v1/users/email/nobody%40example.test", olive.token).status, 404);
}

TEST_F(Organizations, members_are_added_edited_and_removed_with_checked_input)
{
    struct Bad {
        char const* what;
        Json body;
        int status;
    };
    for (auto const& bad : {
             Bad { "no roles", { { "userId", nora.id }, { "orgRoles", Json::array() } }, 400 },
             Bad { "unknown role", { { "userId", nora.id }, { "orgRoles", { "root" } } }, 400 },
             Bad { "unknown user", { { "userId", "nobody" }, { "orgRoles", { "member" } } }, 404 },
             Bad { "member already", { { "userId", mia.id }, { "orgRoles", { "member" } } }, 409 },
         }) {
        EXPECT_EQ(server.call("POST", "/api/v1/members", olive.token, bad.body).status, bad.status) << bad.what;
    }
    EXPECT_EQ(server
                  .call("PUT", "/api/v1/members/" + plain_member, olive.token,
                      Json { { "orgRoles", { "member" } }, { "status", "gone" } })
                  .status,
        400);
    auto edited = server.call("PUT", "/api/v1/members/" + plain_member, olive.token,
        Json { { "orgRoles", { "admin", "admin" } }, { "status", "inactive" } });
    ASSERT_EQ(edited.status, 200);
    EXPECT_EQ(edited.body["data"]["orgRoles"], Json::array({ "admin" }));
    EXPECT_EQ(edited.body["data"]["status"], "inactive");
    auto removed = server.call("DELETE", "/api/v1/members/" + plain_member, olive.token);
    EXPECT_EQ(removed.body["data"]["memberId"], plain_member);
    EXPECT_EQ(server.call("DELETE", "/api/v1/members/" + plain_member, olive.token).status, 404);
    EXPECT_EQ(members(olive).size(), 3u);
}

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
    EXPECT_EQ(server.call("POST", accept, nora.token, Json { { "userEmail", "nora@example.test" } }).status, 404);
    EXPECT_EQ(server.call("POST", accept, "", Json { { "userEmail", "mia@example.test" } }).status, 401);
    auto accepted = server.call("POST", accept, mia.token, Json { { "userEmail", "MIA@example.test" } });
    EXPECT_EQ(accepted.status, 200) << accepted.body.dump();
    auto shared = server.call("GET", "/api/v1/spaces/" + space, olive.token).body["sharingSetting"];
    EXPECT_EQ(shared["sharedUsers"][0]["invitationStatus"], "accepted") << shared.dump();
}

} // namespace
} // namespace qv::standin::testing
