/*
 * Checks through the server's API that analysed lessons can be reworded and deleted by the space's
 * owner alone, and that refused requests leave them as they were. The fixture signs up three
 * accounts, creates and shares a space, then runs the analysis to its end, because the tests need
 * stored posts to work on. A typical test takes a snapshot of the posts, sends changes to the
 * exercise endpoint by lesson id, and reads the posts again to compare.
 */
#include "test_server.h"

#include <gtest/gtest.h>

#include <set>

namespace qv::standin::testing {
namespace {

// Ann owns a space with one analysed article and has invited Bob to it;
// Carol is only signed in.
class Exercises : public ::testing::Test {
protected:
    void SetUp() override
    {
        ann = server.sign_up("ann@example.test", "Ann");
        bob = server.sign_up("bob@example.test", "Bob");
        carol = server.sign_up("carol@example.test", "Carol");
        space = server.create_space(ann, "Study", { "https://example.com/article" });
        // The space was created with a single link, so index 0 is its one resource; the analysis
        // below needs this id.
        resource = server.call("GET", "/api/v1/spaces/" + space, ann.token).body["resources"][0]["id"];
        // Sharing makes Bob a member without making him the owner, which lets a later test tell
        // the two rights apart.
        server.call("POST", "/api/v1/spaces/" + space + "/share", ann.token,
            Json { { "sharingSetting",
                { { "isPublic", false }, { "sharedUsers", { "bob@example.test" } },
                    { "sharedTeams", Json::array() } } } });
        analyse(space, resource);
    }

    // A failed ASSERT leaves only this helper, not its caller. When that happens during SetUp,
    // GoogleTest skips the test body.
    void analyse(std::string const& space_id, std::string const& resource_id)
    {
        ASSERT_EQ(server
                      .call("POST",
                          "/api/v1/spaces/" + space_id + "/analyze?resourceId=" + resource_id + "&forceUpdate=false",
                          ann.token)
                      .status,
            200);
        // The POST only starts the run. Its outcome is the status of the last event in the stream,
        // so the posts are read after this point.
        ASSERT_EQ(server.read_stream(resource_id, ann.token).back()["status"], "completed");
    }

    Json posts(std::string const& section = "branch_0")
    {
        return server.call("GET", "/api/v1/posts/space/" + space + "/" + resource, ann.token)
            .body["data"][section]["posts"];
    }

    TestServer server;
    Account ann, bob, carol;
    std::string space, resource;
};

TEST_F(Exercises, every_lesson_has_an_id_of_its_own_and_custom_ones_come_from_no_branch)
{
    // The same link is used again on purpose: lesson ids derived from the article alone would
    // repeat across the two spaces.
    auto other_space = server.create_space(ann, "Again", { "https://example.com/article" });
    std::string other = server.call("GET", "/api/v1/spaces/" + other_space, ann.token).body["resources"][0]["id"];
    analyse(other_space, other);
    std::set<std::string> ids;
    size_t count = 0;
    for (auto const& [space_id, resource_id] : { std::pair { space, resource }, std::pair { other_space, other } }) {
        auto data = server.call("GET", "/api/v1/posts/space/" + space_id + "/" + resource_id, ann.token).body["data"];
        for (auto const& [key, section] : data.items()) {
            for (auto const& post : section["posts"]) {
                // The set drops repeated ids while the counter does not. Two spaces of three
                // lessons sharing their ids would give 3 against 6.
                ids.insert(post["id"].get<std::string>());
                ++count;
                // Comparing two truth values checks both directions: a custom lesson names no
                // branch, and a lesson of another type must name one.
                EXPECT_EQ(post["inspiredBy"] == "", post["type"] == "custom") << post.dump();
            }
        }
    }
    EXPECT_EQ(ids.size(), count) << "the same article in two spaces still has lessons of their own";
}

TEST_F(Exercises, the_owner_rewords_and_deletes_a_lesson_and_the_memory_keeps_it)
{
    Json before = posts();
    // Two lessons are needed because the first is edited and the second deleted, so neither change
    // can hide the other.
    ASSERT_GE(before.size(), 2u);
    std::string first = before[0]["id"], second = before[1]["id"];

    auto updated
        = server.call("PATCH", "/api/v1/exercise/" + first, ann.token, Json { { "content", "My <b>own</b> words" } });
    ASSERT_EQ(updated.status, 200) << updated.body.dump();
    EXPECT_EQ(updated.body["data"]["id"], first);
    EXPECT_EQ(updated.body["data"]["content"], "My <b>own</b> words");
    EXPECT_EQ(updated.body["data"]["title"], before[0]["title"]) << "a title not sent stays";
    auto titled = server.call(
        "PATCH", "/api/v1/exercise/" + first, ann.token, Json { { "title", "Mine" }, { "content", "Again" } });
    EXPECT_EQ(titled.body["data"]["title"], "Mine");

    auto deleted = server.call("DELETE", "/api/v1/exercise/" + second, ann.token);
    ASSERT_EQ(deleted.status, 200) << deleted.body.dump();
    EXPECT_EQ(deleted.body["data"]["id"], second);

    Json after = posts();
    // The posts are read afresh, so this checks what was stored and not merely what the PATCH and
    // DELETE answered. The edited lesson must also still be at index 0.
    ASSERT_EQ(after.size(), before.size() - 1);
    EXPECT_EQ(after[0]["content"], "Again");
    EXPECT_EQ(after[0]["title"], "Mine");
    for (auto const& post : after)
        EXPECT_NE(post["id"], second);
    // Once deleted, the id is answered like an unknown one, so repeating the deletion gives 404
    // and not a second success.
    EXPECT_EQ(server.call("DELETE", "/api/v1/exercise/" + second, ann.token).status, 404);
}

TEST_F(Exercises, nobody_but_the_owner_changes_a_lesson)
{
    Json before = posts();
    std::string id = before[0]["id"];
    for (auto const* who : { &bob, &carol }) {
        auto updated = server.call("PATCH", "/api/v1/exercise/" + id, who->token, Json { { "content", "Taken" } });
        EXPECT_EQ(updated.status, 403) << who->email << " " << updated.body.dump();
        EXPECT_EQ(updated.body.dump().find("Think about"), std::string::npos) << "a refusal tells nothing of it";
        EXPECT_EQ(server.call("DELETE", "/api/v1/exercise/" + id, who->token).status, 403) << who->email;
    }
    // Without a token the caller is unknown, hence 401; Bob and Carol are signed in but lack the
    // right, hence 403.
    EXPECT_EQ(server.call("PATCH", "/api/v1/exercise/" + id, "", Json { { "content", "Taken" } }).status, 401);
    EXPECT_EQ(posts(), before);
}

TEST_F(Exercises, bad_input_is_refused_and_changes_nothing)
{
    Json before = posts();
    std::string id = before[0]["id"];
    struct Case {
        char const* method;
        std::string path;
        Json body;
        int status;
    };
    // In the third case a valid content comes with a bad title. The request must fail as a whole,
    // since a half-applied change would show in the final comparison.
    std::vector<Case> const cases {
        { "PATCH", "/api/v1/exercise/" + id, Json::object(), 400 },
        { "PATCH", "/api/v1/exercise/" + id, Json { { "content", 7 } }, 400 },
        { "PATCH", "/api/v1/exercise/" + id, Json { { "content", "x" }, { "title", Json::array() } }, 400 },
        { "PATCH", "/api/v1/exercise/" + id, Json { { "content", std::string(20001, 'x') } }, 400 },
        { "PATCH", "/api/v1/exercise/missing", Json { { "content", "x" } }, 404 },
        { "PATCH", "/api/v1/exercise/%27%20OR%201%3D1%20--", Json { { "content", "x" } }, 404 },
        { "DELETE", "/api/v1/exercise/missing", nullptr, 404 },
    };
    for (auto const& c : cases) {
        // A null body means that none is sent. That differs from the empty object of the first
        // case, which is sent and refused with 400.
        auto answer = c.body.is_null() ? server.call(c.method, c.path, ann.token)
                                       : server.call(c.method, c.path, ann.token, c.body);
        EXPECT_EQ(answer.status, c.status) << c.method << " " << c.path << " " << c.body.dump();
        EXPECT_TRUE(answer.body["message"].is_string()) << answer.body.dump();
    }
    EXPECT_EQ(posts(), before);
}

} // namespace
} // namespace qv::standin::testing
