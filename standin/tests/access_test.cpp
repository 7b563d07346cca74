/*
 * Checks over HTTP who may read and change a space, its maps and its files. GoogleTest builds a
 * new fixture for each test, so each starts with its own TestServer, accounts and ids. Readers
 * sets up a public space and compares what its owner, an invitee, a signed-in stranger and a link
 * holder get. Outsider fills a private space, then walks the declared route table as Bob, and
 * looks at the status, the text of each answer and a snapshot of Ann's data taken before and
 * after.
 */
#include "test_server.h"

#include "app.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace qv::standin::testing {
namespace {

// Ann owns a public space with one analysed resource; Bob is invited to it,
// Carol is only signed in.
class Readers : public ::testing::Test {
protected:
    // Each step needs the answers of the ones before: the resource id is read back from the new
    // space, and the share token is read once the space is shared. Carol is left out of
    // sharedUsers, so only isPublic lets her in, while Bob is also there by invitation.
    void SetUp() override
    {
        ann = server.sign_up("ann@example.test", "Ann");
        bob = server.sign_up("bob@example.test", "Bob");
        carol = server.sign_up("carol@example.test", "Carol");
        space = server.create_space(ann, "Ann's reading", { "https://example.com/article" });
        resource = server.call("GET", "/api/v1/spaces/" + space, ann.token).body["resources"][0]["id"];
        server.call("POST", "/api/v1/spaces/" + space + "/share", ann.token,
            Json { { "sharingSetting",
                { { "isPublic", true }, { "sharedUsers", { "bob@example.test" } },
                    { "sharedTeams", Json::array() } } } });
        share_token = server.call("GET", "/api/v1/spaces/" + space, ann.token).body["publicToken"];
    }

    // Sends an analyze request and answers the map the stream ends with.
    Json analyse(Account const& who, char const* force)
    {
        // The POST only starts the analysis; the map arrives on the resource's stream, in the
        // signal event marked completed. Events without a type or status read as empty strings and
        // are passed over instead of throwing.
        auto started = server.call(
            "POST", "/api/v1/spaces/" + space + "/analyze?resourceId=" + resource + "&forceUpdate=" + force, who.token);
        EXPECT_EQ(started.status, 200) << started.body.dump();
        auto events = server.read_stream(resource, who.token);
        EXPECT_EQ(events.back()["status"], "completed");
        for (auto const& event : events) {
            if (event.value("type", "") == "signal" && event.value("status", "") == "completed")
                return event["analysisResult"];
        }
        // A null map makes the caller's check fail: reading analysis_id from it as a string
        // throws, and a null name equals no title.
        return nullptr;
    }

    // Answers the HTTP status, or -1 when no answer came, which matches no status a test expects.
    // The file is just the eight bytes of the PNG signature, as these tests look at the name and
    // the rights and not at the picture.
    int upload(Account const& who, std::string const& file_name)
    {
        auto c = server.client();
        httplib::MultipartFormDataItems form { { "file", std::string("\x89PNG\r\n\x1a\n", 8), file_name, "image/png" },
            { "fileType", "screenshot", "", "" }, { "userResourceId", resource, "", "" } };
        auto r = c->Post("/api/v1/uploadFile", httplib::Headers { { "Authorization", "Bearer " + who.token } }, form);
        return r ? r->status : -1;
    }

    TestServer server;
    Account ann, bob, carol;
    std::string space, resource, share_token;
};

TEST_F(Readers, a_forced_analysis_by_a_reader_answers_the_stored_map_and_keeps_the_owners_edits)
{
    Json first = analyse(ann, "false");
    std::string analysis_id = first["analysis_id"];
    // The edited title marks the stored map: an answer that carries it comes from the store, and a
    // fresh analysis would lack it.
    auto edited = server.call("PUT", "/api/v1/maps/" + analysis_id, ann.token,
        Json { { "spaceId", space }, { "analysis_id", analysis_id }, { "nodeLocation", { { "type", "root" } } },
            { "value", "Ann's own title" }, { "mapType", "BreakDown" } });
    ASSERT_EQ(edited.status, 200) << edited.body.dump();

    // Both ways of reading are tried, Bob's invitation and Carol's public access, each with
    // forceUpdate=true.
    for (auto const* reader : { &bob, &carol })
        EXPECT_EQ(analyse(*reader, "true")["hierarchy"]["name"], "Ann's own title") << reader->email;
    EXPECT_EQ(analyse(ann, "false")["hierarchy"]["name"], "Ann's own title");

    // This has to stay the last step, since the forced map no longer has the title the checks
    // above look for. A fresh map has no name at its root, so the missing field is the proof.
    EXPECT_FALSE(analyse(ann, "true")["hierarchy"].contains("name")) << "the owner still re-analyses by force";
}

TEST_F(Readers, the_owner_renames_her_public_map_and_its_readers_are_refused)
{
    std::string analysis_id = analyse(ann, "false")["analysis_id"];
    // Sends the same edit under different tokens, so that only the caller differs between an
    // accepted and a refused rename. Branch index 0 is the entry read back below as branches[0].
    auto rename = [&](std::string const& token, std::string const& value) {
        return server.call("PUT", "/api/v1/maps/" + analysis_id, token,
            Json { { "spaceId", space }, { "analysis_id", analysis_id },
                { "nodeLocation", { { "type", "branch" }, { "branchIndex", 0 }, { "field", "name" } } },
                { "value", value }, { "mapType", "BreakDown" } });
    };
    auto first = rename(ann.token, "Ann's branch");
    ASSERT_EQ(first.status, 200) << first.body.dump();
    EXPECT_EQ(first.body["isNewVersion"], true);
    EXPECT_EQ(first.body["map"]["version"], 2);
    // Each accepted edit adds one to the version: the analysed map is 1, the first rename makes 2
    // and the second 3.
    EXPECT_EQ(rename(ann.token, "Ann's branch again").body["map"]["version"], 3);
    // Being allowed to read gives no right to edit: an invitee and a signed-in stranger both get
    // 403, while a call with an empty token gets 401 because it names no user at all.
    EXPECT_EQ(rename(bob.token, "Bob's").status, 403);
    EXPECT_EQ(rename(carol.token, "Carol's").status, 403);
    EXPECT_EQ(rename("", "Nobody's").status, 401);
    // Reading the map again shows that the three refused renames left nothing behind.
    EXPECT_EQ(analyse(ann, "false")["hierarchy"]["branches"][0]["name"], "Ann's branch again");
}

TEST_F(Readers, only_the_owner_uploads_files_onto_a_resource)
{
    EXPECT_EQ(upload(bob, "from-bob.png"), 403);
    EXPECT_EQ(upload(carol, "from-carol.png"), 403);
    // Ann's list is read before her own upload, so a file that a refused request had stored anyway
    // would show here. At the end Bob sees one file: he may list what he may not add to.
    EXPECT_EQ(server.call("GET", "/api/v1/getFiles/" + resource, ann.token).body["data"].size(), 0u);
    EXPECT_EQ(upload(ann, "from-ann.png"), 201);
    EXPECT_EQ(server.call("GET", "/api/v1/getFiles/" + resource, bob.token).body["data"].size(), 1u);
}

TEST_F(Readers, a_file_name_cut_to_its_limit_keeps_whole_characters)
{
    std::string name;
    for (int i = 0; i < 200; ++i)
        name += "\xC3\xA9"; // é: two bytes, so 255 bytes would end inside one
    ASSERT_EQ(upload(ann, name), 201);
    std::string stored = server.call("GET", "/api/v1/getFiles/" + resource, ann.token).body["data"][0]["fileName"];
    // The name is 400 bytes long. Byte 255 would be the first half of the 128th character, so the
    // cut falls back to 127 whole ones, 254 bytes, which is also what utf8_prefix_bytes() gives
    // for a limit of 255.
    EXPECT_EQ(stored, name.substr(0, 254));
}

TEST_F(Readers, an_uploaded_file_is_listed_under_its_own_name_without_folders_or_control_characters)
{
    // Pairs of the name sent and the name listed. Folders are cut at either kind of slash, and the
    // tab and DEL vanish without a space in their place. An empty second part stands for a made-up
    // name: "folder/" has nothing after its slash, and "blob" is what browsers call a file that
    // has no name.
    std::vector<std::pair<std::string, std::string>> cases {
        { "../../etc/passwd", "passwd" },
        { "C:\\Users\\ann\\shot.png", "shot.png" },
        { "tab\there\x7f.png", "tabhere.png" },
        { "folder/", "" },
        { "blob", "" },
    };
    for (auto const& [given, listed] : cases) {
        ASSERT_EQ(upload(ann, given), 201) << given;
        Json files = server.call("GET", "/api/v1/getFiles/" + resource, ann.token).body["data"];
        // The uploads pile up on one resource, so the file just sent is expected at the end of the
        // list.
        std::string name = files.back()["fileName"];
        if (listed.empty())
            EXPECT_TRUE(name.starts_with("screenshot-") && name.ends_with(".jpg")) << given << " -> " << name;
        else
            EXPECT_EQ(name, listed) << given;
    }

    auto c = server.client();
    // Here the path is in fileType instead of the file name. It is refused outright with 400 and
    // not trimmed, and the list still holds just the five files of the cases above.
    httplib::MultipartFormDataItems form { { "file", std::string("\x89PNG\r\n\x1a\n", 8), "a.png", "image/png" },
        { "fileType", "../screenshot", "", "" }, { "userResourceId", resource, "", "" } };
    auto refused = c->Post("/api/v1/uploadFile", httplib::Headers { { "Authorization", "Bearer " + ann.token } }, form);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);
    EXPECT_EQ(server.call("GET", "/api/v1/getFiles/" + resource, ann.token).body["data"].size(), cases.size());
}

TEST_F(Readers, the_share_link_and_strangers_see_the_owner_by_id_and_name_and_no_addresses)
{
    // The holder sends no account token, only the share token in the query; the stranger is signed
    // in but has no invitation. Both must get the same reduced view.
    auto holder = server.call("GET", "/api/v1/public/spaces/" + space + "/?token=" + share_token);
    auto stranger = server.call("GET", "/api/v1/spaces/" + space, carol.token);
    for (auto const* answer : { &holder, &stranger }) {
        ASSERT_EQ(answer->status, 200) << answer->body.dump();
        // The whole object is compared, so an extra field on the owner, such as an email, fails
        // the test.
        EXPECT_EQ(answer->body["user"], (Json { { "id", ann.id }, { "name", "Ann" } }));
        EXPECT_EQ(answer->body["sharingSetting"]["isPublic"], true);
        // Bob is invited, so the empty list shows that the invitations are withheld, not that
        // there are none.
        EXPECT_EQ(answer->body["sharingSetting"]["sharedUsers"], Json::array());
        EXPECT_EQ(answer->body["resources"].size(), 1u);
        // Searching the whole answer as text finds an address in whatever field it turns up, also
        // in one added later.
        std::string text = answer->body.dump();
        for (char const* address : { "ann@example.test", "bob@example.test" })
            EXPECT_EQ(text.find(address), std::string::npos) << address << " in " << text;
    }
    EXPECT_EQ(holder.body["publicToken"], share_token) << "the share dialog builds the link from it";
    EXPECT_FALSE(stranger.body.contains("publicToken"));

    // An invitee does see the addresses of the owner and of the invited users, but not the share
    // token.
    auto invitee = server.call("GET", "/api/v1/spaces/" + space, bob.token).body;
    EXPECT_EQ(invitee["user"]["email"], "ann@example.test");
    EXPECT_EQ(invitee["sharingSetting"]["sharedUsers"][0]["inviteEmail"], "bob@example.test");
    EXPECT_FALSE(invitee.contains("publicToken"));
}

// Every route of the API areas, as its table declares it.
std::vector<RouteSpec> declared_routes()
{
    // A throwaway database and App are built only to read the route table. The directory is
    // declared first, so it is destroyed last, after the database opened in it.
    TempDir dir;
    Settings settings = TestServer::fast_settings();
    settings.db_path = dir.file("routes.db");
    auto db = Database::open(settings.db_path);
    AuthService auth(*db, settings);
    AnalysisEngine analysis(*db, settings);
    App app { settings, *db, auth, analysis, "key", 0 };
    auto routes = api_routes(app);
    // The engine is stopped while the database and settings it was given still exist. The returned
    // routes outlive this App, so the test reads only their method, pattern and body kind and
    // sends its requests to the TestServer.
    analysis.shutdown();
    return routes;
}

// Ann keeps a private space with everything a space can hold, shared with
// Carol; Bob, signed in, tries every route on it.
class Outsider : public ::testing::Test {
protected:
    // Gathers one id for each parameter that path_of() can fill, most of them taken from the
    // answer to the call that made the thing. Carol has no account here: she is only an invited
    // address, which must not leak either.
    void SetUp() override
    {
        ann = server.sign_up("ann@example.test", "Ann");
        bob = server.sign_up("bob@example.test", "Bob");
        space = server.create_space(ann, "Ann's private notes", { "https://example.com/private" });
        auto c = server.client();
        Json first = server.call("GET", "/api/v1/spaces/" + space, ann.token).body["resources"][0];
        resource = first["id"];
        ASSERT_EQ(
            server
                .call("POST", "/api/v1/spaces/" + space + "/analyze?resourceId=" + resource + "&forceUpdate=false",
                    ann.token)
                .status,
            200);
        // Reading the stream to its end waits for the analysis, so the memory, extraction and
        // exercise ids are asked for only after the map is complete.
        for (auto const& event : server.read_stream(resource, ann.token)) {
            if (event.value("type", "") == "signal" && event.value("status", "") == "completed")
                analysis = event["analysisResult"]["analysis_id"];
        }
        playlist = server.call("POST", "/api/v1/spaces/" + space + "/playlists", ann.token, Json { { "name", "P" } })
                       .body["id"];
        server.call("POST", "/api/v1/spaces/" + space + "/playlists/" + playlist + "/resources", ann.token,
            Json { { "resourceIds", { resource } } });
        server.call("POST", "/api/v1/spaces/" + space + "/share", ann.token,
            Json { { "sharingSetting",
                { { "isPublic", false }, { "sharedUsers", { "carol@example.test" } },
                    { "sharedTeams", Json::array() } } } });
        httplib::MultipartFormDataItems form { { "file", std::string("\x89PNG\r\n\x1a\n", 8), "shot.png", "image/png" },
            { "fileType", "screenshot", "", "" }, { "userResourceId", resource, "", "" } };
        ASSERT_EQ(c->Post("/api/v1/uploadFile", httplib::Headers { { "Authorization", "Bearer " + ann.token } }, form)
                      ->status,
            201);
        file = server.call("GET", "/api/v1/getFiles/" + resource, ann.token).body["data"][0]["id"];
        memory = server.call("GET", "/api/v1/posts/space/" + space + "/" + resource, ann.token)
                     .body["data"]["branch_0"]["memoryId"];
        extraction = server.call("GET", "/api/v1/spaces/" + space, ann.token).body["resources"][0]["extractionId"];
        Json started = server
                           .call("POST", "/api/v1/threads", ann.token,
                               Json { { "resourceId", resource }, { "positionX", 40 }, { "positionY", 60 },
                                   { "comment", "Ann's private remark" } })
                           .body["data"];
        thread = started["id"];
        comment = started["comments"][0]["id"];
        // Ann reacts with a thumbs up and body_naming() sends a thumbs down, so a reaction planted
        // or changed by Bob makes the snapshots differ.
        reaction
            = server.call("POST", "/api/v1/comments/" + comment + "/reactions", ann.token, Json { { "emoji", "👍" } })
                  .body["reactions"][0]["id"];
        goal = server.call("POST", "/api/v1/user-memory/goal", ann.token, Json { { "goalText", "Private jazz goal" } })
                   .body["data"]["id"];
        server.call(
            "POST", "/api/v1/user-memory/" + goal + "/focus-spaces/pin", ann.token, Json { { "spaceIds", { space } } });
        exercise = server.call("GET", "/api/v1/posts/space/" + space + "/" + resource, ann.token)
                       .body["data"]["branch_0"]["posts"][0]["id"];
        Json org_profile
            = server.call("POST", "/api/v1/organization-profile", ann.token, Json { { "orgName", "Ann's circle" } })
                  .body["data"];
        org = org_profile["id"];
        org_member = org_profile["members"][0]["id"];
        org_invitation = server
                             .call("POST", "/api/v1/members", ann.token,
                                 Json { { "email", "carol@example.test" }, { "orgRoles", { "member" } } })
                             .body["data"]["id"];
    }

    // Everything of Ann's that Bob could see or change.
    Json snapshot()
    {
        // Everything is read with Ann's token and appended in a fixed order, so two snapshots can
        // be compared as a whole. The space's updatedAt is taken out so that this time stamp alone
        // does not count as a change.
        Json out;
        auto space_now = server.call("GET", "/api/v1/spaces/" + space, ann.token).body;
        space_now.erase("updatedAt");
        out.push_back(space_now);
        out.push_back(server.call("GET", "/api/v1/spaces/" + space + "/playlists/" + playlist, ann.token).body);
        out.push_back(server.call("GET", "/api/v1/getFiles/" + resource, ann.token).body);
        out.push_back(server.call("GET", "/api/v1/posts/space/" + space + "/" + resource, ann.token).body);
        out.push_back(server.call("GET", "/api/v1/users/email/ann%40example.test", ann.token).body);
        out.push_back(server.call("GET", "/api/v1/organization-profile/", ann.token).body);
        // Ann's spaces are only counted, which shows one added or removed; the content of the
        // space under test is compared in full above.
        out.push_back(
            server.call("GET", "/api/v1/spaces/user/" + ann.id + "?viewMode=all", ann.token).body["data"].size());
        out.push_back(server.call("GET", "/api/v1/threads/resource/" + resource, ann.token).body);
        out.push_back(server.call("GET", "/api/v1/comments/" + comment + "/reactions", ann.token).body);
        out.push_back(server.call("GET", "/api/v1/user-memory?memoryType=goal", ann.token).body);
        return out;
    }

    // The path of a route with Ann's ids in its parameters.
    std::string path_of(std::string const& pattern)
    {
        std::map<std::string, std::string> const values { { "spaceId", space }, { "resourceId", resource },
            { "playlistId", playlist }, { "userId", ann.id }, { "email", "ann%40example.test" },
            { "analysisId", analysis }, { "memoryId", memory }, { "fileId", file }, { "extractionId", extraction },
            { "threadId", thread }, { "commentId", comment }, { "reactionId", reaction }, { "goalId", goal },
            { "exerciseId", exercise }, { "orgId", org }, { "memberId", org_member },
            { "invitationId", org_invitation } };
        std::string out;
        // Goes through the pattern one segment at a time, each starting at a slash. "/a/:userId"
        // gives "/a" and then "/" with Ann's id. A trailing slash yields an empty last segment and
        // is kept, as it can be part of the route.
        size_t at = 0;
        while (at < pattern.size()) {
            size_t end = pattern.find('/', at + 1);
            std::string segment = pattern.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
            if (!segment.empty() && segment[0] == ':') {
                auto value = values.find(segment.substr(1));
                if (value == values.end()) {
                    // A route with a new parameter fails here until it gets a value, so it cannot
                    // slip through with a path that matches nothing. The failure is not fatal, and
                    // the remaining routes are still tried.
                    ADD_FAILURE() << "give the outsider test a value for " << segment << " of " << pattern;
                    return pattern;
                }
                segment = value->second;
            }
            out += "/" + segment;
            at = end == std::string::npos ? pattern.size() : end;
        }
        std::map<std::string, std::string> const queries {
            { "/api/v1/spaces/:spaceId/analyze", "?resourceId=" + resource + "&forceUpdate=true" },
            { "/api/v1/deleteFile", "?id=" + file },
            { "/api/v1/resources/recent", "?spaceIds=" + space },
            { "/api/v1/gap-to-queue", "?goalId=" + goal },
        };
        // The lookup uses the pattern and not the filled path, because the ids differ on each run.
        if (auto query = queries.find(pattern); query != queries.end())
            out += query->second;
        return out;
    }

    // A body that names everything of Ann's a route might read, with the
    // acting user's ids in the fields that name a user.
    Json body_naming(Account const& as)
    {
        // One body serves all the JSON routes. The ids of things are Ann's whoever is acting; only
        // the user ids, addresses and the list of shared users follow the argument. Values such as
        // "Taken" and the planted link differ from what Ann stored, so a write that gets through
        // changes the snapshot.
        return { { "userId", as.id }, { "email", as.email }, { "userEmail", as.email }, { "title", "Taken" },
            { "name", "Taken" }, { "description", "Taken" }, { "query", "private" }, { "limit", 10 },
            { "resources", { { { "title", "t" }, { "url", "https://example.com/planted" } } } },
            { "addMode", "individual" }, { "resourceIds", { resource } }, { "spaceId", space },
            { "analysis_id", analysis }, { "nodeLocation", { { "type", "root" } } }, { "value", "Taken" },
            { "mapType", "BreakDown" }, { "learningStatus", "Learned" }, { "status", "accepted" },
            { "masteryTopic", "Taken" }, { "url", "https://www.youtube.com/playlist?list=PL1" },
            { "resourceId", resource }, { "threadId", thread }, { "comment", "Taken" }, { "createdBy", as.id },
            { "positionX", 1 }, { "positionY", 1 }, { "emoji", "👎" }, { "spaceIds", { space } },
            { "goalText", "Taken" }, { "content", "Taken" }, { "orgRoles", { "admin" } }, { "invitedBy", "Taken" },
            { "sharingSetting",
                { { "isPublic", true }, { "sharedUsers", { as.email } }, { "sharedTeams", Json::array() } } } };
    }

    // Every request carries Bob's token. The account passed in decides only whom the body claims
    // to be: Ann, to see if the server believes it, or Bob himself, reaching for Ann's things.
    Answer send(RouteSpec const& route, std::string const& path, Account const& as)
    {
        if (route.body_kind == BodyKind::Multipart) {
            httplib::MultipartFormDataItems form { { "file", std::string("\x89PNG\r\n\x1a\n", 8), "planted.png",
                                                       "image/png" },
                { "fileType", "screenshot", "", "" }, { "entityId", as.id, "", "" },
                { "userResourceId", resource, "", "" } };
            auto r = server.client()->Post(
                path.c_str(), httplib::Headers { { "Authorization", "Bearer " + bob.token } }, form);
            // A missing answer becomes -1, which does not count as a refusal. Parsing is told not
            // to throw, so an answer that is not JSON becomes a discarded value and the loop goes
            // on.
            return { r ? r->status : -1, r ? Json::parse(r->body, nullptr, false) : Json(), {} };
        }
        if (route.body_kind == BodyKind::Form) {
            auto r
                = server.client()->Post(path.c_str(), httplib::Headers { { "Authorization", "Bearer " + bob.token } },
                    "session=" + as.id, "application/x-www-form-urlencoded");
            return { r ? r->status : -1, r ? Json::parse(r->body, nullptr, false) : Json(), {} };
        }
        return server.call(route.method, path, bob.token, body_naming(as));
    }

    TestServer server;
    Account ann, bob;
    std::string space, resource, analysis, playlist, file, memory, extraction, thread, comment, reaction, goal;
    std::string exercise;
    std::string org, org_member, org_invitation;
};

TEST_F(Outsider, every_route_refuses_another_users_data_and_answers_nothing_of_it)
{
    // Calls about the caller alone, which answer even when they name nobody.
    std::set<std::string> const own_calls { "GET /api/v1/resources/recent", "GET /api/v1/resources/metrics",
        "GET /api/v1/billing/subscription", "GET /api/v1/billing/plans", "POST /api/v1/billing/checkout",
        "GET /fake-checkout", "POST /api/v1/spaces/extract-playlist", "GET /api/v1/user-memory",
        "POST /api/v1/user-memory/goal", "POST /api/v1/organization-profile", "GET /api/v1/organization-profile",
        "GET /api/v1/members/query", "GET /api/v1/members/invitations", "POST /api/v1/chat/stream",
        "POST /api/v1/chat/classify", "GET /api/v1/billing/plans", "POST /api/v1/billing/checkout",
        "POST /api/v1/billing/cancel", "POST /api/v1/billing/update", "GET /api/v1/billing/payments",
        "POST /api/v1/billing/billingPortalSession" };
    // Texts that must appear in no answer to Bob. If the space shows Ann no publicToken, the space
    // id stands in for it, which is on the list already.
    std::vector<std::string> const secrets { "ann@example.test", "carol@example.test", "Ann's private notes", space,
        resource, analysis, playlist, file, memory, extraction, thread, comment, reaction, "Ann's private remark", goal,
        "Private jazz goal", exercise, org, org_member, org_invitation, "Ann's circle",
        server.call("GET", "/api/v1/spaces/" + space, ann.token).body.value("publicToken", space) };
    auto routes = declared_routes();
    // Guards against a table that comes back empty or much too short, with which the loop below
    // would pass without testing anything.
    ASSERT_GT(routes.size(), 40u);
    Json before = snapshot();
    for (auto const& route : routes) {
        std::string const name = std::string(route.method) + " " + route.pattern;
        std::string const path = path_of(route.pattern);
        bool const names_a_thing = std::string(route.pattern).find(':') != std::string::npos;
        for (auto const* as : { &ann, &bob }) {
            Answer answer = send(route, path, *as);
            // Either status will do, since a route may say that the thing is not there instead of
            // admitting that it is someone else's.
            bool const refused = answer.status == 403 || answer.status == 404;
            // Naming Ann must be refused everywhere but in the calls that are about the caller
            // alone.
            if (as == &ann && !own_calls.count(name)) {
                EXPECT_TRUE(refused) << name << " naming Ann answered " << answer.status << " " << answer.body.dump();
            }
            // When Bob names himself, a refusal is demanded only if the path holds an id of Ann's.
            // Creating a space of his own may well succeed, so such routes are judged by the text
            // of their answer and by the final snapshot.
            if (as == &bob && names_a_thing) {
                EXPECT_TRUE(refused) << name << " on Ann's things answered " << answer.status << " "
                                     << answer.body.dump();
            }
            // Refusals are searched as well, as an error message could also repeat a name or an
            // id.
            std::string const text = answer.body.dump();
            for (auto const& secret : secrets)
                EXPECT_EQ(text.find(secret), std::string::npos) << name << " told " << secret << ": " << text;
        }
    }
    // Compared once, after all routes have run, so a difference shows that something of Ann's
    // changed but not which request did it.
    EXPECT_EQ(snapshot(), before);
}

} // namespace
} // namespace qv::standin::testing
