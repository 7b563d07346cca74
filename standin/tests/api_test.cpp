#include "test_server.h"

#include "server.h"

#include <gtest/gtest.h>

namespace qv::standin::testing {
namespace {

class Api : public ::testing::Test {
protected:
    void SetUp() override
    {
        ann = server.sign_up("ann+test@example.test", "Ann");
        bob = server.sign_up("bob@example.test", "Bob");
    }

    Json links(std::initializer_list<char const*> urls)
    {
        Json out = Json::array();
        for (char const* u : urls)
            out.push_back({ { "title", std::string("Title of ") + u }, { "url", u } });
        return out;
    }

    // Analyses the resource and waits for the end of its script.
    void analyse(std::string const& space, std::string const& resource)
    {
        ASSERT_EQ(
            server
                .call("POST", "/api/v1/spaces/" + space + "/analyze?resourceId=" + resource + "&forceUpdate=false",
                    ann.token)
                .status,
            200);
        ASSERT_EQ(server.read_stream(resource, ann.token).back()["status"], "completed");
    }

    TestServer server;
    Account ann, bob;
};

TEST_F(Api, the_profile_is_found_by_its_percent_encoded_address_and_billing_has_no_subscription)
{
    auto profile = server.call("GET", "/api/v1/users/email/ann%2Btest%40example.test", ann.token);
    ASSERT_EQ(profile.status, 200) << profile.body.dump();
    EXPECT_EQ(profile.body["id"], ann.id);
    EXPECT_EQ(profile.body["email"], "ann+test@example.test");
    EXPECT_EQ(profile.body["name"], "Ann");
    EXPECT_TRUE(profile.body["createdAt"].is_string());

    auto ensured = server.call(
        "POST", "/api/v1/users", ann.token, Json { { "email", "ann+test@example.test" }, { "name", "Ann" } });
    EXPECT_EQ(ensured.status, 200);
    EXPECT_EQ(ensured.body["id"], ann.id);

    auto billing = server.call("GET", "/api/v1/billing/subscription", ann.token);
    ASSERT_EQ(billing.status, 200);
    EXPECT_EQ(billing.body["success"], true);
    EXPECT_TRUE(billing.body["data"]["subscription"].is_null());
    EXPECT_TRUE(billing.body["data"]["usage"].is_object());
}

TEST_F(Api, the_test_control_dates_an_account_back_for_its_profile_and_its_sign_in_record)
{
    auto dated = server.call("POST", "/__test/users/created-at", {},
        Json { { "email", " Ann+Test@Example.test" }, { "createdAt", "2025-12-31T23:59:59Z" } });
    ASSERT_EQ(dated.status, 200) << dated.body.dump();
    EXPECT_EQ(server.call("GET", "/api/v1/users/email/ann%2Btest%40example.test", ann.token).body["createdAt"],
        "2025-12-31T23:59:59Z");
    EXPECT_EQ(server.call("GET", "/auth/me", ann.token).body["user"]["createdTime"], "2025-12-31T23:59:59Z");
    EXPECT_NE(server.call("GET", "/api/v1/users/email/bob%40example.test", bob.token).body["createdAt"],
        "2025-12-31T23:59:59Z");

    struct Refused {
        Json body;
        int status;
    };
    for (auto const& [body, status] : std::vector<Refused> {
             { Json { { "email", "nobody@example.test" }, { "createdAt", "2025-01-01T00:00:00Z" } }, 404 },
             { Json { { "email", "not an address" }, { "createdAt", "2025-01-01T00:00:00Z" } }, 400 },
             { Json { { "email", "bob@example.test" } }, 400 },
             { Json { { "email", "bob@example.test" }, { "createdAt", 5 } }, 400 },
         })
        EXPECT_EQ(server.call("POST", "/__test/users/created-at", {}, body).status, status) << body.dump();
}

TEST_F(Api, a_space_is_created_listed_renamed_relinked_and_deleted)
{
    auto created = server.call("POST", "/api/v1/spaces", ann.token,
        Json { { "userId", ann.id }, { "title", "Reading" }, { "description", "" },
            { "resources", links({ "https://example.com/a", "https://www.youtube.com/watch?v=abcdefghijk" }) },
            { "createPlaylist", true }, { "playlistName", "Starter" } });
    ASSERT_EQ(created.status, 201) << created.body.dump();
    std::string id = created.body["id"];
    EXPECT_EQ(created.body["user"]["id"], ann.id);
    ASSERT_EQ(created.body["resources"].size(), 2u);
    auto const& video = created.body["resources"][1];
    EXPECT_EQ(video["resourceType"], "youtube");
    EXPECT_EQ(video["learningCounts"], (Json { { "New", 0 }, { "Learned", 0 } }));
    EXPECT_TRUE(video["tagHighlights"].empty());
    EXPECT_EQ(video["playlists"][0]["name"], "Starter");

    auto list = server.call("GET", "/api/v1/spaces/user/" + ann.id + "?page=1&limit=100&viewMode=all", ann.token);
    ASSERT_EQ(list.status, 200);
    EXPECT_EQ(list.body["success"], true);
    ASSERT_EQ(list.body["data"].size(), 1u);
    EXPECT_EQ(list.body["data"][0]["resources"].size(), 2u) << "list answers keep the resources";
    EXPECT_EQ(list.body["data"][0]["resourceCount"], 2);
    EXPECT_EQ(list.body["pagination"], (Json { { "page", 1 }, { "limit", 100 }, { "total", 1 }, { "totalPages", 1 } }));

    auto renamed = server.call("PUT", "/api/v1/spaces/" + id, ann.token, Json { { "title", "Deep reading" } });
    EXPECT_EQ(renamed.body["title"], "Deep reading");

    // The editor sends the whole list with the revision it loaded: kept
    // links keep their ids, the dropped one goes, the new one is appended
    // in order.
    std::string kept = created.body["resources"][1]["id"];
    auto relinked = server.call("PUT", "/api/v1/spaces/" + id, ann.token,
        Json { { "revision", renamed.body["revision"] },
            { "resources",
                Json::array({ { { "title", "Video" }, { "url", "https://www.youtube.com/watch?v=abcdefghijk" } },
                    { { "title", "New" }, { "url", "https://example.com/new" } } }) } });
    ASSERT_EQ(relinked.status, 200);
    ASSERT_EQ(relinked.body["resources"].size(), 2u);
    EXPECT_EQ(relinked.body["resources"][0]["id"], kept);
    EXPECT_EQ(relinked.body["resources"][0]["title"], "Video");
    EXPECT_EQ(relinked.body["resources"][1]["link"], "https://example.com/new");

    EXPECT_EQ(server.call("DELETE", "/api/v1/spaces/" + id, ann.token).status, 200);
    EXPECT_EQ(server.call("GET", "/api/v1/spaces/" + id, ann.token).status, 404);
    EXPECT_EQ(
        server.call("GET", "/api/v1/spaces/user/" + ann.id + "?viewMode=all&limit=200", ann.token).body["data"].size(),
        0u);
}

TEST_F(Api, sharing_invites_by_address_and_opens_a_public_link_with_its_token)
{
    auto id = server.create_space(ann, "Shared", { "https://example.com/s" });
    EXPECT_EQ(server.call("GET", "/api/v1/spaces/" + id, bob.token).status, 403);

    auto shared = server.call("POST", "/api/v1/spaces/" + id + "/share", ann.token,
        Json { { "sharingSetting",
            { { "isPublic", true }, { "sharedUsers", { "Bob@Example.test", "carol@example.test" } },
                { "sharedTeams", Json::array() } } } });
    ASSERT_EQ(shared.status, 200) << shared.body.dump();
    auto const& setting = shared.body["data"]["sharingSetting"];
    EXPECT_EQ(setting["isPublic"], true);
    ASSERT_EQ(setting["sharedUsers"].size(), 2u);
    EXPECT_EQ(setting["sharedUsers"][0],
        (Json { { "userName", "Bob" }, { "inviteEmail", "bob@example.test" }, { "invitationStatus", "pending" } }));

    auto for_bob = server.call("GET", "/api/v1/spaces/shared-with/" + bob.id + "?page=1&limit=50", bob.token);
    ASSERT_EQ(for_bob.body["data"].size(), 1u);
    EXPECT_EQ(for_bob.body["data"][0]["id"], id);
    EXPECT_FALSE(for_bob.body["data"][0].contains("publicToken")) << "only the owner sees the share token";

    auto url = server.call("GET", "/api/v1/spaces/" + id + "/public", ann.token);
    ASSERT_TRUE(url.body.is_string());
    std::string link = url.body;
    std::string prefix = "http://localhost:9527/public/spaces/" + id + "?token=";
    ASSERT_EQ(link.rfind(prefix, 0), 0u) << link;
    std::string token = link.substr(prefix.size());

    auto open = server.call("GET", "/api/v1/public/spaces/" + id + "/?token=" + token);
    ASSERT_EQ(open.status, 200);
    EXPECT_EQ(open.body["resources"].size(), 1u);
    EXPECT_EQ(server.call("GET", "/api/v1/public/spaces/" + id + "/?token=wrong").status, 404);
    EXPECT_EQ(server.call("GET", "/api/v1/public/spaces/" + id + "/").status, 404);

    EXPECT_EQ(server
                  .call("PUT", "/api/v1/spaces/update/pendingInviatation", bob.token,
                      Json { { "email", "carol@example.test" }, { "status", "accepted" } })
                  .status,
        403);
    auto accepted
        = server.call("POST", "/api/v1/spaces/" + id + "/accept-invitation", bob.token, Json { { "userId", bob.id } });
    EXPECT_EQ(accepted.status, 200);
    EXPECT_EQ(server.call("GET", "/api/v1/spaces/" + id, bob.token).status, 200);
    EXPECT_EQ(server.call("PUT", "/api/v1/spaces/" + id, bob.token, Json { { "title", "Mine now" } }).status, 403)
        << "a shared user reads but does not change";

    auto removed = server.call(
        "DELETE", "/api/v1/spaces/" + id + "/shared-users", ann.token, Json { { "email", "carol@example.test" } });
    ASSERT_EQ(removed.status, 200);
    EXPECT_EQ(removed.body["data"]["sharingSetting"]["sharedUsers"].size(), 1u);
    EXPECT_EQ(removed.body["data"]["sharingSetting"]["sharedUsers"][0]["invitationStatus"], "accepted");

    server.call("POST", "/api/v1/spaces/" + id + "/share", ann.token,
        Json { { "sharingSetting",
            { { "isPublic", false }, { "sharedUsers", Json::array() }, { "sharedTeams", Json::array() } } } });
    EXPECT_EQ(server.call("GET", "/api/v1/public/spaces/" + id + "/?token=" + token).status, 404)
        << "a private space has no public page";
}

TEST_F(Api, playlists_keep_their_order_and_mark_their_resources)
{
    auto id = server.create_space(
        ann, "Lists", { "https://example.com/1", "https://example.com/2", "https://example.com/3" });
    auto space = server.call("GET", "/api/v1/spaces/" + id, ann.token).body;
    EXPECT_EQ(server.call("GET", "/api/v1/spaces/" + id + "/playlists", ann.token).body, Json::array());

    auto created = server.call("POST", "/api/v1/spaces/" + id + "/playlists", ann.token, Json { { "name", "Week 1" } });
    ASSERT_EQ(created.status, 201);
    std::string pid = created.body["id"];
    auto added = server.call("POST", "/api/v1/spaces/" + id + "/playlists/" + pid + "/resources", ann.token,
        Json { { "resourceIds", { space["resources"][2]["id"], space["resources"][0]["id"] } } });
    ASSERT_EQ(added.status, 200);
    ASSERT_EQ(added.body["resources"].size(), 2u);
    EXPECT_EQ(added.body["resources"][0]["id"], space["resources"][2]["id"]);
    EXPECT_EQ(added.body["resources"][0]["playlists"][0]["id"], pid);

    EXPECT_EQ(
        server.call("PATCH", "/api/v1/spaces/" + id + "/playlists/" + pid, ann.token, Json { { "name", "Week one" } })
            .body["name"],
        "Week one");
    auto listed = server.call("GET", "/api/v1/spaces/" + id + "/playlists", ann.token).body;
    EXPECT_EQ(listed[0]["resourceCount"], 2);

    std::string first = space["resources"][2]["id"];
    EXPECT_EQ(
        server.call("DELETE", "/api/v1/spaces/" + id + "/playlists/" + pid + "/resources/" + first, ann.token).status,
        200);
    EXPECT_EQ(server.call("GET", "/api/v1/spaces/" + id + "/playlists/" + pid, ann.token).body["resources"].size(), 1u);
    EXPECT_EQ(server
                  .call("POST", "/api/v1/spaces/" + id + "/playlists/" + pid + "/resources", ann.token,
                      Json { { "resourceIds", { "not-in-this-space" } } })
                  .status,
        404);
    EXPECT_EQ(server.call("DELETE", "/api/v1/spaces/" + id + "/playlists/" + pid, ann.token).status, 200);
    EXPECT_EQ(server.call("GET", "/api/v1/spaces/" + id + "/playlists/" + pid, ann.token).status, 404);
}

// The share link's holder sees a public space's playlists, read only.
TEST_F(Api, a_public_spaces_playlists_are_read_by_the_share_link_holder_only)
{
    auto id = server.create_space(ann, "Open lists", { "https://example.com/1", "https://example.com/2" });
    auto space = server.call("GET", "/api/v1/spaces/" + id, ann.token).body;
    std::string pid
        = server.call("POST", "/api/v1/spaces/" + id + "/playlists", ann.token, Json { { "name", "Week 1" } })
              .body["id"];
    server.call("POST", "/api/v1/spaces/" + id + "/playlists/" + pid + "/resources", ann.token,
        Json { { "resourceIds", { space["resources"][1]["id"], space["resources"][0]["id"] } } });
    std::string other = server.create_space(ann, "Other", { "https://example.com/3" });
    std::string other_pid
        = server.call("POST", "/api/v1/spaces/" + other + "/playlists", ann.token, Json { { "name", "Elsewhere" } })
              .body["id"];
    auto make_public = [&](bool is_public) {
        server.call("POST", "/api/v1/spaces/" + id + "/share", ann.token,
            Json { { "sharingSetting",
                { { "isPublic", is_public }, { "sharedUsers", Json::array() }, { "sharedTeams", Json::array() } } } });
    };
    make_public(true);
    std::string link = server.call("GET", "/api/v1/spaces/" + id + "/public", ann.token).body;
    std::string token = link.substr(link.find("token=") + 6);
    std::string base = "/api/v1/public/spaces/" + id + "/playlists";

    auto listed = server.call("GET", base + "?token=" + token);
    ASSERT_EQ(listed.status, 200) << listed.body.dump();
    ASSERT_EQ(listed.body.size(), 1u);
    EXPECT_EQ(listed.body[0]["id"], pid);
    EXPECT_EQ(listed.body[0]["name"], "Week 1");
    EXPECT_EQ(listed.body[0]["resourceCount"], 2);
    auto one = server.call("GET", base + "/" + pid + "?token=" + token);
    ASSERT_EQ(one.status, 200) << one.body.dump();
    ASSERT_EQ(one.body["resources"].size(), 2u);
    EXPECT_EQ(one.body["resources"][0]["id"], space["resources"][1]["id"]);

    struct Case {
        char const* what;
        char const* method;
        std::string path;
    };
    std::vector<Case> const refused {
        { "no token", "GET", base },
        { "a wrong token", "GET", base + "?token=wrong" },
        { "another space's playlist", "GET", base + "/" + other_pid + "?token=" + token },
        { "a rename", "PATCH", base + "/" + pid + "?token=" + token },
        { "a delete", "DELETE", base + "/" + pid + "?token=" + token },
        { "a new playlist", "POST", base + "?token=" + token },
    };
    for (auto const& c : refused) {
        auto answer = server.call(c.method, c.path, {}, Json { { "name", "Taken over" } });
        EXPECT_GE(answer.status, 400) << c.what;
        EXPECT_EQ(answer.body.dump().find("Week 1"), std::string::npos) << c.what;
    }
    EXPECT_EQ(server.call("GET", "/api/v1/spaces/" + id + "/playlists/" + pid, ann.token).body["name"], "Week 1");
    EXPECT_EQ(server.call("GET", "/api/v1/spaces/" + id + "/playlists", ann.token).body.size(), 1u);
    make_public(false);
    EXPECT_EQ(server.call("GET", base + "?token=" + token).status, 404) << "a private space has no public playlists";
}

TEST_F(Api, resources_are_renamed_listed_recently_summarised_and_deleted)
{
    auto first = server.create_space(ann, "First", { "https://example.com/1" });
    auto second = server.create_space(ann, "Second", { "https://example.com/2", "https://example.com/3" });
    auto space = server.call("GET", "/api/v1/spaces/" + second, ann.token).body;
    std::string rid = space["resources"][0]["id"];

    auto renamed = server.call("PUT", "/api/v1/resources/" + rid, ann.token, Json { { "title", "  Better title " } });
    ASSERT_EQ(renamed.status, 200);
    EXPECT_EQ(renamed.body["title"], "Better title");
    EXPECT_EQ(renamed.body["id"], rid);

    auto recent = server.call("GET", "/api/v1/resources/recent?limit=10&shuffle=false", ann.token);
    ASSERT_TRUE(recent.body.is_array());
    EXPECT_EQ(recent.body.size(), 3u);
    EXPECT_TRUE(recent.body[0].contains("spaceTitle"));
    EXPECT_EQ(
        server.call("GET", "/api/v1/resources/recent?limit=10&shuffle=true&spaceIds=" + first, ann.token).body.size(),
        1u);
    EXPECT_EQ(
        server.call("GET", "/api/v1/resources/recent?limit=10&shuffle=false&spaceIds=", ann.token).body.size(), 0u);
    EXPECT_EQ(server.call("GET", "/api/v1/resources/recent?limit=2", ann.token).body.size(), 2u);

    auto summaries = server.call("GET", "/api/v1/user/" + ann.id + "/resources?page=1&limit=2", ann.token);
    ASSERT_EQ(summaries.status, 200);
    EXPECT_EQ(summaries.body["data"].size(), 2u);
    EXPECT_EQ(summaries.body["pagination"]["total"], 3);
    EXPECT_EQ(summaries.body["pagination"]["totalPages"], 2);
    for (char const* field : { "id", "title", "link", "spaceTitle", "highlights", "mapCount", "cardCount",
             "insightCount", "contentType", "metadata", "status" })
        EXPECT_TRUE(summaries.body["data"][0].contains(field)) << field;

    EXPECT_EQ(server.call("DELETE", "/api/v1/resources/" + rid, bob.token).status, 403);
    EXPECT_EQ(server.call("DELETE", "/api/v1/resources/" + rid, ann.token).status, 200);
    EXPECT_EQ(server.call("GET", "/api/v1/spaces/" + second, ann.token).body["resources"].size(), 1u);
}

TEST_F(Api, an_analysed_resource_offers_its_memory_map_edits_extraction_and_counts)
{
    auto id = server.create_space(ann, "Study", { "https://example.com/article" });
    std::string rid = server.call("GET", "/api/v1/spaces/" + id, ann.token).body["resources"][0]["id"];
    analyse(id, rid);

    auto resource = server.call("GET", "/api/v1/spaces/" + id, ann.token).body["resources"][0];
    EXPECT_EQ(resource["title"], "Article") << "an analysis titles a resource saved under its bare address";
    EXPECT_FALSE(resource["tagHighlights"].empty());
    ASSERT_TRUE(resource["extractionId"].is_string());
    auto extraction = server.call(
        "GET", "/api/v1/resources/by-extraction/" + resource["extractionId"].get<std::string>(), ann.token);
    EXPECT_EQ(extraction.body["content"].get<std::string>().rfind("# ", 0), 0u);

    auto posts = server.call("GET", "/api/v1/posts/space/" + id + "/" + rid, ann.token);
    ASSERT_EQ(posts.status, 200);
    auto const& section = posts.body["data"]["branch_0"];
    EXPECT_EQ(section["learningStatus"], "New");
    EXPECT_FALSE(section["posts"].empty());
    for (char const* field : { "id", "type", "title", "content", "inspiredBy" })
        EXPECT_TRUE(section["posts"][0].contains(field)) << field;
    int64_t branches = static_cast<int64_t>(posts.body["data"].size());
    EXPECT_EQ(resource["learningCounts"]["New"], branches);

    std::string memory_id = section["memoryId"];
    auto patched = server.call("PATCH", "/api/v1/memory/" + memory_id, ann.token,
        Json { { "signalUsefulness", "Very Useful" }, { "learningStatus", "Learned" } });
    ASSERT_EQ(patched.status, 200);
    auto after = server.call("GET", "/api/v1/posts/space/" + id + "/" + rid, ann.token).body["data"]["branch_0"];
    EXPECT_EQ(after["learningStatus"], "Learned");
    EXPECT_EQ(after["signalUsefulness"], "Very Useful");
    auto counts = server.call("GET", "/api/v1/spaces/" + id, ann.token).body["resources"][0]["learningCounts"];
    EXPECT_EQ(counts, (Json { { "New", branches - 1 }, { "Learned", 1 } }));

    std::string analysis_id;
    {
        ASSERT_EQ(
            server.call("POST", "/api/v1/spaces/" + id + "/analyze?resourceId=" + rid + "&forceUpdate=false", ann.token)
                .status,
            200);
        auto events = server.read_stream(rid, ann.token);
        analysis_id = events[0]["analysisResult"]["analysis_id"];
    }
    Json edit = { { "spaceId", id }, { "analysis_id", analysis_id },
        { "nodeLocation",
            { { "type", "subbranch" }, { "branchIndex", 0 }, { "subbranchIndex", 1 }, { "field", "name" } } },
        { "value", "Renamed idea" }, { "mapType", "BreakDown" } };
    auto first_edit = server.call("PUT", "/api/v1/maps/" + analysis_id, ann.token, edit);
    ASSERT_EQ(first_edit.status, 200) << first_edit.body.dump();
    EXPECT_EQ(first_edit.body["isNewVersion"], true);
    EXPECT_EQ(first_edit.body["map"]["mapData"]["branches"][0]["subbranches"][1]["name"], "Renamed idea");
    EXPECT_TRUE(first_edit.body["message"].is_string());
    EXPECT_EQ(server.call("PUT", "/api/v1/maps/" + analysis_id, ann.token, edit).body["isNewVersion"], false);
    edit["nodeLocation"]["branchIndex"] = 99;
    EXPECT_EQ(server.call("PUT", "/api/v1/maps/" + analysis_id, ann.token, edit).status, 400);
    EXPECT_EQ(server.call("PUT", "/api/v1/maps/" + analysis_id, bob.token, edit).status, 403);
}

TEST_F(Api, screenshots_are_uploaded_listed_previewed_through_a_signed_address_and_deleted)
{
    auto id = server.create_space(ann, "Shots", { "https://example.com/video" });
    std::string rid = server.call("GET", "/api/v1/spaces/" + id, ann.token).body["resources"][0]["id"];
    auto c = server.client();
    httplib::MultipartFormDataItems form {
        { "file", std::string("\xff\xd8\xff\xe0jpeg", 8), "blob", "image/jpeg" },
        { "fileType", "screenshot", "", "" },
        { "entityId", ann.id, "", "" },
        { "entityName", "Ann", "", "" },
        { "userResourceId", rid, "", "" },
    };
    auto uploaded
        = c->Post("/api/v1/uploadFile", httplib::Headers { { "Authorization", "Bearer " + ann.token } }, form);
    ASSERT_TRUE(uploaded);
    ASSERT_EQ(uploaded->status, 201) << uploaded->body;

    auto files = server.call("GET", "/api/v1/getFiles/" + rid, ann.token);
    ASSERT_EQ(files.body["data"].size(), 1u);
    std::string fid = files.body["data"][0]["id"];
    EXPECT_TRUE(files.body["data"][0]["fileName"].is_string());

    auto preview = server.call("GET", "/api/v1/file/previewUrl/" + fid, ann.token);
    std::string url = preview.body["data"]["url"];
    std::string path = url.substr(url.find("/api/v1/"));
    auto image = c->Get(path.c_str());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->status, 200);
    EXPECT_EQ(image->get_header_value("Content-Type"), "image/jpeg");
    EXPECT_EQ(image->body.size(), 8u);
    std::string tampered = path;
    tampered.back() = tampered.back() == 'A' ? 'B' : 'A';
    EXPECT_EQ(c->Get(tampered.c_str())->status, 403);

    form[2].content = bob.id;
    EXPECT_EQ(
        c->Post("/api/v1/uploadFile", httplib::Headers { { "Authorization", "Bearer " + ann.token } }, form)->status,
        403);
    EXPECT_EQ(server.call("DELETE", "/api/v1/deleteFile?id=" + fid, bob.token).status, 403);
    EXPECT_EQ(server.call("DELETE", "/api/v1/deleteFile?id=" + fid, ann.token).status, 200);
    EXPECT_EQ(server.call("GET", "/api/v1/getFiles/" + rid, ann.token).body["data"].size(), 0u);
}

TEST_F(Api, a_public_page_reads_memory_files_and_previews_with_the_share_token_only)
{
    auto id = server.create_space(ann, "Open", { "https://example.com/open" });
    std::string rid = server.call("GET", "/api/v1/spaces/" + id, ann.token).body["resources"][0]["id"];
    analyse(id, rid);
    auto c = server.client();
    httplib::MultipartFormDataItems form { { "file", std::string("\x89PNG\r\n\x1a\n", 8), "shot.png", "image/png" },
        { "fileType", "screenshot", "", "" }, { "userResourceId", rid, "", "" } };
    auto uploaded
        = c->Post("/api/v1/uploadFile", httplib::Headers { { "Authorization", "Bearer " + ann.token } }, form);
    ASSERT_EQ(uploaded->status, 201) << uploaded->body;
    server.call("POST", "/api/v1/spaces/" + id + "/share", ann.token,
        Json { { "sharingSetting",
            { { "isPublic", true }, { "sharedUsers", Json::array() }, { "sharedTeams", Json::array() } } } });
    std::string token = server.call("GET", "/api/v1/spaces/" + id, ann.token).body["publicToken"];

    auto posts = server.call("GET", "/api/v1/posts/public/space/" + id + "/" + rid + "/?token=" + token);
    ASSERT_EQ(posts.status, 200);
    EXPECT_TRUE(posts.body["data"].contains("branch_0"));
    auto files = server.call("GET", "/api/v1/getFiles/public/" + rid + "/?token=" + token);
    ASSERT_EQ(files.body["data"].size(), 1u);
    std::string fid = files.body["data"][0]["id"];
    auto preview = server.call("GET", "/api/v1/file/previewUrl/public/" + fid + "/?token=" + token);
    EXPECT_TRUE(preview.body["data"]["url"].is_string());

    for (std::string const& path :
        { "/api/v1/posts/public/space/" + id + "/" + rid + "/?token=nope", "/api/v1/getFiles/public/" + rid + "/",
            "/api/v1/file/previewUrl/public/" + fid + "/?token=" + token + "x" })
        EXPECT_EQ(server.call("GET", path).status, 404) << path;
}

TEST_F(Api, an_invitee_accepts_waiting_invitations_by_their_own_address)
{
    auto id = server.create_space(ann, "Invite");
    server.call("POST", "/api/v1/spaces/" + id + "/share", ann.token,
        Json { { "sharingSetting",
            { { "isPublic", false }, { "sharedUsers", { "bob@example.test" } }, { "sharedTeams", Json::array() } } } });
    auto accepted = server.call("PUT", "/api/v1/spaces/update/pendingInviatation", bob.token,
        Json { { "email", "bob@example.test" }, { "status", "accepted" } });
    ASSERT_EQ(accepted.status, 200);
    EXPECT_EQ(accepted.body["data"]["updated"], 1);
    auto space = server.call("GET", "/api/v1/spaces/" + id, bob.token);
    ASSERT_EQ(space.status, 200);
    EXPECT_EQ(space.body["sharingSetting"]["sharedUsers"][0]["invitationStatus"], "accepted");
}

TEST_F(Api, waiting_invitations_are_answered_only_by_the_address_they_were_sent_to)
{
    auto id = server.create_space(ann, "For Carol");
    server.call("POST", "/api/v1/spaces/" + id + "/share", ann.token,
        Json { { "sharingSetting",
            { { "isPublic", false }, { "sharedUsers", { "carol@example.test" } },
                { "sharedTeams", Json::array() } } } });
    for (char const* address : { "carol@example.test", "CAROL@Example.test" }) {
        auto taken = server.call("PUT", "/api/v1/spaces/update/pendingInviatation", bob.token,
            Json { { "email", address }, { "status", "accepted" } });
        EXPECT_EQ(taken.status, 403) << address;
    }
    auto own = server.call("PUT", "/api/v1/spaces/update/pendingInviatation", bob.token,
        Json { { "email", "Bob@Example.test" }, { "status", "accepted" } });
    ASSERT_EQ(own.status, 200);
    EXPECT_EQ(own.body["data"]["updated"], 0) << "Bob has no invitation of his own";
    EXPECT_EQ(server.call("GET", "/api/v1/spaces/" + id, bob.token).status, 403);

    Account const carol = server.sign_up("carol@example.test", "Carol");
    auto space = server.call("GET", "/api/v1/spaces/" + id, ann.token);
    EXPECT_EQ(space.body["sharingSetting"]["sharedUsers"][0]["invitationStatus"], "pending");
    auto accepted = server.call("PUT", "/api/v1/spaces/update/pendingInviatation", carol.token,
        Json { { "email", "carol@example.test" }, { "status", "accepted" } });
    ASSERT_EQ(accepted.status, 200);
    EXPECT_EQ(accepted.body["data"]["updated"], 1);
}

TEST_F(Api, sharing_again_renews_a_declined_invitation_and_leaves_an_accepted_one)
{
    auto id = server.create_space(ann, "Renewed");
    auto share = [&] {
        return server.call("POST", "/api/v1/spaces/" + id + "/share", ann.token,
            Json { { "sharingSetting",
                { { "isPublic", false }, { "sharedUsers", { "bob@example.test" } },
                    { "sharedTeams", Json::array() } } } });
    };
    auto answer = [&](char const* status) {
        return server.call("PUT", "/api/v1/spaces/update/pendingInviatation", bob.token,
            Json { { "email", "bob@example.test" }, { "status", status } });
    };
    auto status_of_bob = [&](Answer const& shared) {
        return shared.body["data"]["sharingSetting"]["sharedUsers"][0]["invitationStatus"];
    };
    ASSERT_EQ(status_of_bob(share()), "pending");
    ASSERT_EQ(answer("declined").body["data"]["updated"], 1);
    EXPECT_EQ(server.call("GET", "/api/v1/spaces/" + id, bob.token).status, 403);

    auto renewed = share();
    ASSERT_EQ(renewed.status, 200);
    EXPECT_EQ(status_of_bob(renewed), "pending");
    auto for_bob = server.call("GET", "/api/v1/spaces/shared-with/" + bob.id, bob.token);
    ASSERT_EQ(for_bob.body["data"].size(), 1u) << "the renewed invitation waits for Bob again";
    ASSERT_EQ(answer("accepted").body["data"]["updated"], 1);
    EXPECT_EQ(status_of_bob(share()), "accepted") << "sharing again does not undo an acceptance";
    EXPECT_EQ(server.call("GET", "/api/v1/spaces/" + id, bob.token).status, 200);
}

// A save made from a copy that another session changed meanwhile must not
// undo that change: the editor's save names the revision it loaded.
TEST_F(Api, a_save_from_a_stale_copy_is_refused_and_a_save_without_a_revision_loses_nothing)
{
    auto created = server.call("POST", "/api/v1/spaces", ann.token,
        Json { { "userId", ann.id }, { "title", "Shared work" }, { "resources", links({ "https://example.com/a" }) } });
    ASSERT_EQ(created.status, 201);
    std::string id = created.body["id"];
    Json loaded = server.call("GET", "/api/v1/spaces/" + id, ann.token).body;
    ASSERT_TRUE(loaded["revision"].is_number_integer());
    int64_t revision = loaded["revision"];

    // Meanwhile another session adds a link, and Bob starts a thread on it.
    server.call("POST", "/api/v1/spaces/" + id + "/share", ann.token,
        Json { { "sharingSetting",
            { { "isPublic", false }, { "sharedUsers", { "bob@example.test" } }, { "sharedTeams", Json::array() } } } });
    auto added = server.call("PUT", "/api/v1/spaces/" + id + "/links", ann.token,
        Json { { "resources", links({ "https://example.com/b" }) }, { "addMode", "individual" } });
    ASSERT_EQ(added.status, 200);
    EXPECT_GT(added.body["revision"].get<int64_t>(), revision);
    std::string added_id = added.body["resources"][1]["id"];
    ASSERT_EQ(
        server
            .call("POST", "/api/v1/threads", bob.token,
                Json { { "resourceId", added_id }, { "positionX", 1 }, { "positionY", 2 }, { "comment", "Mine" } })
            .status,
        201);

    auto urls = [&] {
        std::vector<std::string> out;
        Json const space = server.call("GET", "/api/v1/spaces/" + id, ann.token).body;
        for (auto const& r : space["resources"])
            out.push_back(r["link"]);
        return out;
    };
    auto threads_on_added
        = [&] { return server.call("GET", "/api/v1/threads/resource/" + added_id, bob.token).body["data"].size(); };

    // The stale copy's save is refused and changes nothing.
    Json stale_list = links({ "https://example.com/a", "https://example.com/c" });
    auto stale = server.call("PUT", "/api/v1/spaces/" + id, ann.token,
        Json { { "revision", revision }, { "title", "Renamed" }, { "resources", stale_list } });
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.body["success"], false);
    EXPECT_EQ(
        stale.body["error"], "This space was changed elsewhere. Reload it to see the latest links, then save again.");
    EXPECT_EQ(urls(), (std::vector<std::string> { "https://example.com/a", "https://example.com/b" }));
    EXPECT_EQ(server.call("GET", "/api/v1/spaces/" + id, ann.token).body["title"], "Shared work");
    EXPECT_EQ(threads_on_added(), 1u);

    // Without a revision the save merges: the listed links come first, the
    // unlisted one stays after them.
    auto merged = server.call("PUT", "/api/v1/spaces/" + id, ann.token, Json { { "resources", stale_list } });
    ASSERT_EQ(merged.status, 200);
    EXPECT_EQ(urls(),
        (std::vector<std::string> { "https://example.com/a", "https://example.com/c", "https://example.com/b" }));
    EXPECT_EQ(threads_on_added(), 1u);

    // A save from the latest copy replaces the list as sent.
    int64_t latest = merged.body["revision"];
    auto saved = server.call("PUT", "/api/v1/spaces/" + id, ann.token,
        Json { { "revision", latest }, { "resources", links({ "https://example.com/a" }) } });
    ASSERT_EQ(saved.status, 200);
    EXPECT_EQ(saved.body["revision"], latest + 1);
    EXPECT_EQ(urls(), (std::vector<std::string> { "https://example.com/a" }));
}

TEST_F(Api, every_change_of_what_a_space_holds_counts_up_its_revision_in_every_answer)
{
    auto created = server.call("POST", "/api/v1/spaces", ann.token,
        Json { { "userId", ann.id }, { "title", "Counted" },
            { "resources", links({ "https://example.com/one", "https://example.com/two" }) } });
    ASSERT_EQ(created.status, 201);
    std::string id = created.body["id"];
    EXPECT_EQ(created.body["revision"], 1);
    std::string first = created.body["resources"][0]["id"];
    std::string second = created.body["resources"][1]["id"];
    std::string base = "/api/v1/spaces/" + id;
    // Creating a playlist counts too: a save from before it is refused.
    std::string playlist
        = server.call("POST", "/api/v1/spaces/" + id + "/playlists", ann.token, Json { { "name", "P" } }).body["id"];
    EXPECT_EQ(server.call("GET", base, ann.token).body["revision"], 2);
    auto stale = server.call("PUT", base, ann.token, Json { { "revision", 1 }, { "title", "From before" } });
    EXPECT_EQ(stale.status, 409) << stale.body.dump();
    std::string in_playlist = base + "/playlists/" + playlist + "/resources";
    struct Change {
        char const* what;
        char const* method;
        std::string path;
        Json body;
    };
    Change const changes[] = {
        { "rename", "PUT", base, Json { { "title", "Counted again" } } },
        { "describe", "PUT", base, Json { { "description", "Now described" } } },
        { "add a link", "PUT", base + "/links",
            Json { { "resources", links({ "https://example.com/three" }) }, { "addMode", "individual" } } },
        { "rename a resource", "PUT", "/api/v1/resources/" + first, Json { { "title", "First" } } },
        { "add to a playlist", "POST", in_playlist, Json { { "resourceIds", { first, second } } } },
        { "take out of a playlist", "DELETE", in_playlist + "/" + second, nullptr },
        { "rename a playlist", "PATCH", base + "/playlists/" + playlist, Json { { "name", "Q" } } },
        { "delete a playlist", "DELETE", base + "/playlists/" + playlist, nullptr },
        { "delete a resource", "DELETE", "/api/v1/resources/" + second, nullptr },
    };
    int64_t revision = 2;
    for (auto const& change : changes) {
        auto done = server.call(change.method, change.path, ann.token,
            change.body.is_null() ? std::nullopt : std::optional<Json>(change.body));
        ASSERT_LT(done.status, 300) << change.what << ": " << done.body.dump();
        int64_t now = server.call("GET", base, ann.token).body["revision"];
        EXPECT_EQ(now, revision + 1) << change.what;
        revision = now;
    }
    // Adding only links that are there already changes nothing.
    auto again = server.call("PUT", base + "/links", ann.token,
        Json { { "resources", links({ "https://example.com/three" }) }, { "addMode", "individual" } });
    EXPECT_EQ(again.body["revision"], revision);

    server.call("POST", base + "/share", ann.token,
        Json { { "sharingSetting",
            { { "isPublic", true }, { "sharedUsers", Json::array() }, { "sharedTeams", Json::array() } } } });
    std::string link = server.call("GET", base + "/public", ann.token).body;
    std::string token = link.substr(link.find("token=") + 6);
    EXPECT_EQ(server.call("GET", "/api/v1/public/spaces/" + id + "?token=" + token).body["revision"], revision);
    EXPECT_EQ(server.call("GET", "/api/v1/spaces/user/" + ann.id, ann.token).body["data"][0]["revision"], revision);
}

// Uploads are images by their bytes, whatever they claim, within a size per
// file and a quota per user.
TEST_F(Api, an_upload_is_kept_only_when_its_bytes_are_an_image_within_the_size_and_the_quota)
{
    auto id = server.create_space(ann, "Uploads", { "https://example.com/shots" });
    std::string rid = server.call("GET", "/api/v1/spaces/" + id, ann.token).body["resources"][0]["id"];
    auto upload = [&](std::string const& bytes, std::string const& claimed) {
        httplib::MultipartFormDataItems form { { "file", bytes, "shot", claimed }, { "fileType", "screenshot", "", "" },
            { "userResourceId", rid, "", "" } };
        auto r = server.client()->Post(
            "/api/v1/uploadFile", httplib::Headers { { "Authorization", "Bearer " + ann.token } }, form);
        return r ? Answer { r->status, Json::parse(r->body, nullptr, false), r->headers } : Answer {};
    };
    std::string const png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    std::string const jpeg("\xFF\xD8\xFF\xDB\0\x43", 6);
    std::string const webp = std::string("RIFF\x10\0\0\0WEBPVP8 ", 16);
    struct Case {
        char const* what;
        std::string bytes;
        char const* claimed;
        int status;
        char const* stored;
    };
    Case const cases[] = {
        { "a PNG", png, "image/png", 201, "image/png" },
        { "a JPEG", jpeg, "image/jpeg", 201, "image/jpeg" },
        { "a GIF", "GIF89a\x01\0\x01\0", "image/gif", 201, "image/gif" },
        { "a WebP", webp, "image/webp", 201, "image/webp" },
        { "a PNG called a JPEG", png, "image/jpeg", 201, "image/png" },
        { "a page called an image", "<html><script>alert(1)</script>", "image/png", 415, nullptr },
        { "a PDF", "%PDF-1.7\n", "image/png", 415, nullptr },
        { "a cut-off PNG signature", std::string("\x89PNG", 4), "image/png", 415, nullptr },
        { "a RIFF that is no WebP", std::string("RIFF\x10\0\0\0WAVEfmt ", 16), "image/webp", 415, nullptr },
        { "19 MB", png + std::string(19 * 1000 * 1000, '\0'), "image/png", 413, nullptr },
        { "one byte over 10 MiB", png + std::string(10 * 1024 * 1024 - png.size() + 1, '\0'), "image/png", 413,
            nullptr },
    };
    size_t kept = 0;
    for (auto const& c : cases) {
        auto answer = upload(c.bytes, c.claimed);
        EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.body.dump();
        if (c.status >= 400) {
            EXPECT_TRUE(answer.body["error"].is_string()) << c.what;
            continue;
        }
        auto files = server.call("GET", "/api/v1/getFiles/" + rid, ann.token).body["data"];
        ASSERT_EQ(files.size(), ++kept) << c.what;
        EXPECT_EQ(files.back()["contentType"], c.stored) << c.what;
    }

    // Each user's files weigh at most 50 MiB together.
    std::string const ten_mib = png + std::string(10 * 1024 * 1024 - png.size(), '\0');
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(upload(ten_mib, "image/png").status, 201) << "upload " << i;
    auto over = upload(ten_mib, "image/png");
    EXPECT_EQ(over.status, 413);
    EXPECT_NE(over.body.value("error", "").find("50 MiB"), std::string::npos) << over.body.dump();
    std::string one = server.call("GET", "/api/v1/getFiles/" + rid, ann.token).body["data"].back()["id"];
    ASSERT_EQ(server.call("DELETE", "/api/v1/deleteFile?id=" + one, ann.token).status, 200);
    EXPECT_EQ(upload(ten_mib, "image/png").status, 201) << "deleting a file frees its share";
}

TEST_F(Api, a_playlist_link_expands_into_video_links_and_other_links_do_not)
{
    auto extract = [&](std::string const& url) {
        return server.call("POST", "/api/v1/spaces/extract-playlist", ann.token, Json { { "url", url } }).body;
    };
    auto expanded = extract("https://www.youtube.com/playlist?list=PLqvJazzTheory");
    EXPECT_EQ(expanded["success"], true);
    EXPECT_EQ(expanded["links"],
        Json::parse(R"([{"url":"https://www.youtube.com/watch?v=qvJazzT0001"},)"
                    R"({"url":"https://www.youtube.com/watch?v=qvJazzT0002"},)"
                    R"({"url":"https://www.youtube.com/watch?v=qvJazzT0003"}])"));
    EXPECT_EQ(extract("https://youtube.com/watch?v=abcdefghijk&list=PLqvJazzTheory#t=1")["links"], expanded["links"]);

    for (std::string const url : { "https://www.youtube.com/playlist?list=PLunknown",
             "https://www.youtube.com/playlist?list=PLqvJazz", "https://example.com/watch?list=PLqvJazzTheory",
             "https://www.youtube.com/watch?v=abcdefghijk", "https://www.youtube.com/playlist#list=PLqvJazzTheory" }) {
        auto answer = extract(url);
        EXPECT_EQ(answer["success"], false) << url;
        EXPECT_EQ(answer["links"], Json::array()) << url;
    }
}

TEST_F(Api, search_finds_spaces_and_resources_and_treats_wildcards_literally)
{
    auto id = server.create_space(ann, "Quantum 100% notes", { "https://example.com/q" });
    server.create_space(ann, "Other");
    server.call("PUT",
        "/api/v1/resources/"
            + server.call("GET", "/api/v1/spaces/" + id, ann.token).body["resources"][0]["id"].get<std::string>(),
        ann.token, Json { { "title", "Quantum basics" } });
    auto hits = server.call("POST", "/api/v1/spaces/search", ann.token,
        Json { { "userId", ann.id }, { "query", "quantum" }, { "limit", 10 } });
    ASSERT_EQ(hits.status, 200);
    ASSERT_EQ(hits.body["data"].size(), 2u);
    EXPECT_EQ(hits.body["data"][0]["spaceType"], "space");
    EXPECT_EQ(hits.body["data"][1]["spaceType"], "resource");
    EXPECT_EQ(hits.body["data"][1]["spaceId"], id);
    EXPECT_EQ(server
                  .call("POST", "/api/v1/spaces/search", ann.token,
                      Json { { "userId", ann.id }, { "query", "100%" }, { "limit", 10 } })
                  .body["data"]
                  .size(),
        1u);
    EXPECT_EQ(server
                  .call("POST", "/api/v1/spaces/search", ann.token,
                      Json { { "userId", ann.id }, { "query", "%" }, { "limit", 10 } })
                  .body["data"]
                  .size(),
        1u);
    EXPECT_EQ(server
                  .call("POST", "/api/v1/spaces/search", bob.token,
                      Json { { "userId", bob.id }, { "query", "quantum" }, { "limit", 10 } })
                  .body["data"]
                  .size(),
        0u);
}

TEST_F(Api, a_readable_space_can_be_cloned_and_given_a_learning_path)
{
    auto id = server.create_space(ann, "Original", { "https://example.com/1", "https://example.com/2" });
    server.call("POST", "/api/v1/spaces/" + id + "/share", ann.token,
        Json { { "sharingSetting",
            { { "isPublic", true }, { "sharedUsers", Json::array() }, { "sharedTeams", Json::array() } } } });
    auto clone = server.call("POST", "/api/v1/spaces/" + id + "/clone", bob.token, Json { { "userId", bob.id } });
    ASSERT_EQ(clone.status, 201) << clone.body.dump();
    EXPECT_NE(clone.body["id"], id);
    EXPECT_EQ(clone.body["user"]["id"], bob.id);
    EXPECT_EQ(clone.body["resources"].size(), 2u);

    auto path = server.call(
        "POST", "/api/v1/spaces/" + id + "/learning-path", ann.token, Json { { "masteryTopic", "Physics" } });
    ASSERT_EQ(path.status, 200);
    EXPECT_EQ(path.body["masteryTopic"], "Physics");
    EXPECT_EQ(server.call("GET", "/api/v1/spaces/" + id, ann.token).body["learningPath"], path.body);
    EXPECT_EQ(server.call("POST", "/api/v1/spaces/" + id + "/learning-path", bob.token, Json::object()).status, 403);
}

TEST_F(Api, analytics_events_and_bug_reports_are_stored_without_a_token)
{
    auto single = server.call("POST", "/analytics/capture", {},
        Json { { "apiKey", "key" }, { "event", "$pageview" }, { "distinctId", "d1" },
            { "properties", { { "$current_url", "http://localhost:9527/spaces" } } },
            { "timestamp", "2026-01-01T00:00:00.000Z" } });
    EXPECT_EQ(single.body, (Json { { "status", 1 } }));
    server.call("POST", "/analytics/capture", {},
        Json {
            { "batch", { { { "event", "$exception" }, { "properties", { { "$exception_message", "boom" } } } } } } });
    auto events = server.call("GET", "/__test/analytics").body["events"];
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["properties"]["$current_url"], "http://localhost:9527/spaces");
    EXPECT_EQ(events[1]["event"], "$exception");

    Json report
        = { { "description", "   " }, { "screenshot", nullptr }, { "userEmail", "Anonymous" }, { "userAgent", "test" },
              { "timestamp", "2026-01-01T00:00:00.000Z" }, { "url", "http://localhost:9527/login" } };
    auto sent = server.call("POST", "/api/bug-reports", {}, report);
    EXPECT_EQ(sent.status, 201);
    EXPECT_EQ(sent.body["success"], true);
    EXPECT_TRUE(sent.body["id"].is_string());
    EXPECT_EQ(server.call("GET", "/__test/bug-reports").body["reports"][0]["userEmail"], "Anonymous");
}

TEST(BugReports, a_report_over_the_size_limit_is_refused_and_not_stored)
{
    auto settings = TestServer::fast_settings();
    settings.bug_report_max_bytes = 1000;
    TestServer server(settings);
    Json report = { { "description", "big" }, { "screenshot", "data:image/png;base64," + std::string(2000, 'A') },
        { "userEmail", "a@b.test" }, { "userAgent", "t" }, { "timestamp", "t" }, { "url", "u" } };
    auto refused = server.call("POST", "/api/bug-reports", {}, report);
    EXPECT_EQ(refused.status, 413);
    EXPECT_TRUE(refused.body["error"].is_string());
    EXPECT_EQ(server.call("GET", "/__test/bug-reports").body["reports"].size(), 0u);
}

TEST_F(Api, cors_admits_exactly_the_page_origins_and_answers_preflights_without_a_token)
{
    auto c = server.client();
    for (char const* origin :
        { "http://localhost:9527", "http://127.0.0.1:9527", "http://localhost:5173", "http://127.0.0.1:5173" }) {
        auto r = c->Options("/api/v1/spaces/x/shared-users",
            httplib::Headers { { "Origin", origin }, { "Access-Control-Request-Method", "DELETE" },
                { "Access-Control-Request-Headers", "authorization,content-type" } });
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 204);
        EXPECT_EQ(r->get_header_value("Access-Control-Allow-Origin"), origin);
        EXPECT_NE(r->get_header_value("Access-Control-Allow-Methods").find("DELETE"), std::string::npos);
        EXPECT_NE(r->get_header_value("Access-Control-Allow-Headers").find("Cache-Control"), std::string::npos);
        EXPECT_FALSE(r->has_header("Access-Control-Allow-Credentials"));
    }
    auto foreign = c->Options("/api/v1/spaces", httplib::Headers { { "Origin", "http://evil.example" } });
    EXPECT_FALSE(foreign->has_header("Access-Control-Allow-Origin"));
    auto denied = c->Get("/api/v1/billing/subscription", httplib::Headers { { "Origin", "http://localhost:9527" } });
    EXPECT_EQ(denied->status, 401);
    EXPECT_EQ(denied->get_header_value("Access-Control-Allow-Origin"), "http://localhost:9527")
        << "errors carry CORS too, so the page can read them";
}

} // namespace
} // namespace qv::standin::testing

namespace qv::standin::testing {
namespace {

TEST(DemoData, seeding_creates_the_demo_account_once_and_refuses_a_changed_password)
{
    TempDir dir;
    auto settings = TestServer::fast_settings();
    settings.db_path = dir.file("demo.db");
    settings.demo_email = "demo@quorvandelle.test";
    settings.demo_password = "demo password";
    SeedOutcome outcome {};
    {
        Server server(settings);
        EXPECT_EQ(server.seed_demo(&outcome), "");
        EXPECT_EQ(outcome, SeedOutcome::Seeded);
        EXPECT_EQ(server.seed_demo(&outcome), "");
        EXPECT_EQ(outcome, SeedOutcome::AlreadyPresent);
    }
    settings.demo_password = "another password";
    Server changed(settings);
    EXPECT_NE(changed.seed_demo(&outcome), "");
}

TEST(DemoData, the_demo_account_has_spaces_with_analysed_and_fresh_resources)
{
    auto settings = TestServer::fast_settings();
    settings.demo_password = "demo password";
    TempDir dir;
    settings.db_path = dir.file("demo.db");
    Server reading(settings);
    ASSERT_EQ(reading.seed_demo(), "");
    int port = reading.bind();
    std::thread serving([&] { reading.run(); });
    httplib::Client c("127.0.0.1", port);
    auto signed_in = Json::parse(
        c.Post("/auth/sign-up-or-in",
             Json { { "email", "demo@quorvandelle.test" }, { "password", "demo password" } }.dump(), "application/json")
            ->body);
    std::string token = signed_in["sessionJwt"];
    auto list = Json::parse(
        c.Get(("/api/v1/spaces/user/" + signed_in["user"]["userId"].get<std::string>() + "?viewMode=all").c_str(),
             httplib::Headers { { "Authorization", "Bearer " + token } })
            ->body);
    reading.stop();
    serving.join();
    ASSERT_EQ(list["data"].size(), 3u);
    int analysed = 0, fresh = 0;
    for (auto const& space : list["data"]) {
        for (auto const& resource : space["resources"])
            (resource["tagHighlights"].empty() ? fresh : analysed)++;
    }
    EXPECT_GT(analysed, 0);
    EXPECT_GT(fresh, 0);
}

// A goal's sentence is shown back in lists and the focus page: it keeps no
// control or bidi character, and its words are letters of any script.
TEST_F(Api, a_goal_keeps_no_control_characters_and_its_keywords_are_words_of_letters)
{
    struct Case {
        std::string text;
        char const* stored;
        std::vector<std::string> keywords;
    };
    std::vector<Case> const cases {
        { std::string("Jazz\0 piano\x1b[1m", 15), "Jazz piano[1m", { "jazz", "piano", "1m" } },
        { "\u202eLearn jazz", "Learn jazz", { "jazz" } },
        { "Harmony\xc2\x85\u200fchords", "Harmonychords", { "harmonychords" } },
        { "\u00dcber Klavier", "\u00dcber Klavier", { "\u00fcber", "klavier" } },
        { "music\u2014theory", "music\u2014theory", { "music", "theory" } },
        { "\u65e5\u672c\u8a9e \u3092 \u5b66\u3076", "\u65e5\u672c\u8a9e \u3092 \u5b66\u3076",
            { "\u65e5\u672c\u8a9e", "\u5b66\u3076" } },
    };
    for (auto const& c : cases) {
        auto created = server.call("POST", "/api/v1/user-memory/goal", ann.token, Json { { "goalText", c.text } });
        ASSERT_EQ(created.status, 201) << created.body.dump();
        Json const& payload = created.body["data"]["payload"];
        EXPECT_EQ(payload["goalText"], c.stored);
        std::vector<std::string> terms;
        for (auto const& k : payload["model"]["keywords"])
            terms.push_back(k["term"]);
        EXPECT_EQ(terms, c.keywords) << c.stored;
    }
    auto only_controls
        = server.call("POST", "/api/v1/user-memory/goal", ann.token, Json { { "goalText", "\u202e\u200e \x1b" } });
    EXPECT_EQ(only_controls.status, 400) << only_controls.body.dump();
}

TEST_F(Api, goals_get_a_model_and_keep_their_pinned_and_removed_spaces_in_order)
{
    auto jazz = server.create_space(ann, "Jazz");
    auto piano = server.create_space(ann, "Piano");
    auto bobs = server.create_space(bob, "Bob's own");
    auto created = server.call("POST", "/api/v1/user-memory/goal", ann.token,
        Json { { "goalText", "  Learn jazz piano voicings deeply now " } });
    ASSERT_EQ(created.status, 201) << created.body.dump();
    Json goal = created.body["data"];
    std::string id = goal["id"];
    EXPECT_EQ(goal["payload"]["shortName"], "Learn jazz piano voicings");
    EXPECT_EQ(goal["payload"]["model"]["keywords"][0]["term"], "jazz");
    EXPECT_EQ(goal["isActive"], true);
    auto focus = [&](char const* change, std::vector<std::string> const& ids, Account const& as) {
        return server.call(
            "POST", "/api/v1/user-memory/" + id + "/focus-spaces/" + change, as.token, Json { { "spaceIds", ids } });
    };

    EXPECT_EQ(focus("pin", { piano, jazz, piano }, ann).status, 200);
    EXPECT_EQ(focus("remove", { jazz }, ann).status, 200);
    auto listed = server.call("GET", "/api/v1/user-memory?memoryType=goal", ann.token).body["data"];
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["payload"]["pinnedSpaceIds"], Json({ piano }));
    EXPECT_EQ(listed[0]["payload"]["removedSpaceIds"], Json({ jazz }));
    EXPECT_EQ(focus("pin", { jazz }, ann).body["data"]["payload"]["removedSpaceIds"], Json::array());

    // Only the owner changes a goal, and only with spaces the owner may read.
    EXPECT_EQ(focus("pin", { bobs }, ann).status, 403);
    EXPECT_EQ(focus("pin", { "no-such-space" }, ann).status, 404);
    EXPECT_EQ(focus("pin", { jazz }, bob).status, 403);
    EXPECT_EQ(server.call("DELETE", "/api/v1/user-memory/" + id, bob.token).status, 403);
    EXPECT_EQ(server.call("GET", "/api/v1/user-memory?memoryType=goal", bob.token).body["data"], Json::array());
    EXPECT_EQ(server.call("POST", "/api/v1/user-memory/goal", ann.token, Json { { "goalText", "   " } }).status, 400);

    auto second = server.call("POST", "/api/v1/user-memory/goal", ann.token, Json { { "goalText", "Bread" } });
    EXPECT_EQ(
        server.call("PATCH", "/api/v1/user-memory/" + id + "/activate", ann.token).body["data"]["isActive"], true);
    listed = server.call("GET", "/api/v1/user-memory?memoryType=goal", ann.token).body["data"];
    ASSERT_EQ(listed.size(), 2u);
    for (auto const& g : listed)
        EXPECT_EQ(g["isActive"], g["id"] == id) << g.dump();
    EXPECT_EQ(
        server.call("DELETE", "/api/v1/user-memory/" + std::string(second.body["data"]["id"]), ann.token).status, 200);
    EXPECT_EQ(server.call("GET", "/api/v1/user-memory", ann.token).body["data"].size(), 1u);
}

} // namespace
} // namespace qv::standin::testing
