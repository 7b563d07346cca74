#include "test_server.h"

#include <gtest/gtest.h>

namespace qv::standin::testing {
namespace {

// Ann owns a public space with one analysed resource; Bob is invited to it,
// Carol is only signed in.
class Readers : public ::testing::Test {
protected:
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
    Json analyse(const Account& who, const char* force)
    {
        auto started = server.call(
            "POST", "/api/v1/spaces/" + space + "/analyze?resourceId=" + resource + "&forceUpdate=" + force, who.token);
        EXPECT_EQ(started.status, 200) << started.body.dump();
        auto events = server.read_stream(resource);
        EXPECT_EQ(events.back()["status"], "completed");
        for (const auto& event : events) {
            if (event.value("type", "") == "signal" && event.value("status", "") == "completed")
                return event["analysisResult"];
        }
        return nullptr;
    }

    int upload(const Account& who, const std::string& file_name)
    {
        auto c = server.client();
        httplib::MultipartFormDataItems form { { "file", "\x89PNG", file_name, "image/png" },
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
    auto edited = server.call("PUT", "/api/v1/maps/" + analysis_id, ann.token,
        Json { { "spaceId", space }, { "analysis_id", analysis_id }, { "nodeLocation", { { "type", "root" } } },
            { "value", "Ann's own title" }, { "mapType", "BreakDown" } });
    ASSERT_EQ(edited.status, 200) << edited.body.dump();

    for (const auto* reader : { &bob, &carol })
        EXPECT_EQ(analyse(*reader, "true")["hierarchy"]["name"], "Ann's own title") << reader->email;
    EXPECT_EQ(analyse(ann, "false")["hierarchy"]["name"], "Ann's own title");

    EXPECT_FALSE(analyse(ann, "true")["hierarchy"].contains("name")) << "the owner still re-analyses by force";
}

TEST_F(Readers, only_the_owner_uploads_files_onto_a_resource)
{
    EXPECT_EQ(upload(bob, "from-bob.png"), 403);
    EXPECT_EQ(upload(carol, "from-carol.png"), 403);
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
    EXPECT_EQ(stored, name.substr(0, 254));
}

TEST_F(Readers, the_share_link_and_strangers_see_the_owner_by_id_and_name_and_no_addresses)
{
    auto holder = server.call("GET", "/api/v1/public/spaces/" + space + "/?token=" + share_token);
    auto stranger = server.call("GET", "/api/v1/spaces/" + space, carol.token);
    for (const auto* answer : { &holder, &stranger }) {
        ASSERT_EQ(answer->status, 200) << answer->body.dump();
        EXPECT_EQ(answer->body["user"], (Json { { "id", ann.id }, { "name", "Ann" } }));
        EXPECT_EQ(answer->body["sharingSetting"]["isPublic"], true);
        EXPECT_EQ(answer->body["sharingSetting"]["sharedUsers"], Json::array());
        EXPECT_EQ(answer->body["resources"].size(), 1u);
        std::string text = answer->body.dump();
        for (const char* address : { "ann@example.test", "bob@example.test" })
            EXPECT_EQ(text.find(address), std::string::npos) << address << " in " << text;
    }
    EXPECT_EQ(holder.body["publicToken"], share_token) << "the share dialog builds the link from it";
    EXPECT_FALSE(stranger.body.contains("publicToken"));

    auto invitee = server.call("GET", "/api/v1/spaces/" + space, bob.token).body;
    EXPECT_EQ(invitee["user"]["email"], "ann@example.test");
    EXPECT_EQ(invitee["sharingSetting"]["sharedUsers"][0]["inviteEmail"], "bob@example.test");
    EXPECT_FALSE(invitee.contains("publicToken"));
}

} // namespace
} // namespace qv::standin::testing
