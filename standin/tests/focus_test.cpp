/*
 * Checks the queue that matches a goal's keywords against the user's own spaces and answers a
 * graph of goal, gaps and resources beside an ordered list of what to learn next. Tests create
 * spaces whose titles do or do not share words with a goal, store the goal, and ask for the queue
 * by the goal's id. Marking a resource learned takes a finished analysis first, since the learning
 * status is set on the memory entries that the analysis leaves. The limit on goals per user is
 * tested here too, with two threads adding goals at once.
 */
#include "test_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <thread>

namespace qv::standin::testing {
namespace {

class GapQueue : public ::testing::Test {
protected:
    void SetUp() override
    {
        ann = server.sign_up("ann@example.test", "Ann");
        bob = server.sign_up("bob@example.test", "Bob");
    }

    // Returns the new goal's id. The status is checked with EXPECT because GoogleTest's ASSERT
    // macros return without a value and so cannot be used here; callers thus get the 201 check for
    // free.
    std::string goal(Account const& as, std::string const& text)
    {
        auto created = server.call("POST", "/api/v1/user-memory/goal", as.token, Json { { "goalText", text } });
        EXPECT_EQ(created.status, 201) << created.body.dump();
        return created.body["data"].value("id", "");
    }

    Answer queue(Account const& as, std::string const& goal_id)
    {
        return server.call("GET", "/api/v1/gap-to-queue?goalId=" + goal_id, as.token);
    }

    // Marks every branch of an analysed resource learned.
    void learn(std::string const& space, std::string const& resource)
    {
        ASSERT_EQ(
            server
                .call("POST", "/api/v1/spaces/" + space + "/analyze?resourceId=" + resource + "&forceUpdate=false",
                    ann.token)
                .status,
            200);
        // Reading the stream to its end lets the run finish before its memory is fetched.
        server.read_stream(resource, ann.token);
        auto memory = server.call("GET", "/api/v1/posts/space/" + space + "/" + resource, ann.token).body["data"];
        // With an empty memory the loop below would mark nothing and still pass.
        ASSERT_FALSE(memory.empty()) << memory.dump();
        // Each section has a memory id of its own, so learning the whole resource takes one PATCH
        // per section.
        for (auto const& [key, section] : memory.items())
            ASSERT_EQ(server
                          .call("PATCH", "/api/v1/memory/" + section["memoryId"].get<std::string>(), ann.token,
                              Json { { "learningStatus", "Learned" } })
                          .status,
                200);
    }

    std::string first_resource(std::string const& space)
    {
        return server.call("GET", "/api/v1/spaces/" + space, ann.token).body["resources"][0]["id"];
    }

    TestServer server;
    Account ann, bob;
};

TEST_F(GapQueue, answers_the_goal_its_gaps_and_the_resources_that_fill_them)
{
    // The titles set up the possible matches: one shares a single keyword with the goal, one
    // shares two, the bread shares none, and Bob's matches but belongs to someone else.
    auto jazz = server.create_space(ann, "Jazz harmony", { "https://example.com/jazz-1" });
    auto both = server.create_space(ann, "Jazz piano", { "https://example.com/both" });
    server.create_space(ann, "Bread baking", { "https://example.com/bread" });
    server.create_space(bob, "Bob's jazz piano", { "https://example.com/bob" });
    auto id = goal(ann, "Jazz piano voicings");

    auto answer = queue(ann, id);
    ASSERT_EQ(answer.status, 200) << answer.body.dump();
    Json data = answer.body["data"];
    EXPECT_EQ(data["goalId"], id);

    // Node ids carry their kind as a prefix, goal:, gap: or res:, so one map can hold them all.
    // Presence is asserted before a node is read, because indexing a map with an absent key would
    // insert an empty node.
    std::map<std::string, Json> nodes;
    for (auto const& node : data["nodes"])
        nodes[node["id"].get<std::string>()] = node;
    ASSERT_TRUE(nodes.count("goal:" + id));
    EXPECT_EQ(nodes["goal:" + id]["type"], "goal");
    EXPECT_EQ(nodes["goal:" + id]["label"], "Jazz piano voicings");
    ASSERT_TRUE(nodes.count("gap:jazz"));
    ASSERT_TRUE(nodes.count("gap:piano"));
    EXPECT_FALSE(nodes.count("gap:voicings")) << "a keyword nothing names is no gap";
    EXPECT_EQ(nodes["gap:jazz"]["lens"], "Jazz");

    std::string const shared = "res:" + first_resource(both);
    ASSERT_TRUE(nodes.count(shared));
    Json resource = nodes[shared];
    for (char const* field : { "title", "resourceType", "link", "resourceId", "spaceId" })
        EXPECT_TRUE(resource[field].is_string()) << field;
    EXPECT_EQ(resource["spaceId"], both);
    EXPECT_EQ(resource["learned"], false);
    EXPECT_TRUE(resource["gapScore"].is_number());
    EXPECT_TRUE(resource["situationTotalCount"].is_number());
    EXPECT_TRUE(resource["situationLearnedCount"].is_number());

    // The three expected edges are jazz and piano to the shared resource, and jazz to the other
    // one. Edges run from gap to resource.
    std::set<std::pair<std::string, std::string>> edges;
    for (auto const& edge : data["edges"])
        edges.insert({ edge["source"].get<std::string>(), edge["target"].get<std::string>() });
    EXPECT_TRUE(edges.count({ "gap:jazz", shared }));
    EXPECT_TRUE(edges.count({ "gap:piano", shared }));
    EXPECT_TRUE(edges.count({ "gap:jazz", "res:" + first_resource(jazz) }));
    EXPECT_EQ(edges.size(), 3u) << "neither the bread nor Bob's resource fills a gap";

    // The shared resource fills two gaps and the jazz one fills one, so both are queued with the
    // shared one ahead.
    ASSERT_EQ(data["queue"].size(), 2u);
    EXPECT_EQ(data["queue"][0]["resourceId"], first_resource(both)) << "the resource that fills both gaps first";
    for (char const* field : { "resourceId", "spaceId", "title", "resourceType", "link", "createdAt" })
        EXPECT_TRUE(data["queue"][0][field].is_string()) << field;
    EXPECT_EQ(data["totalCandidates"], 2);
    EXPECT_EQ(data["learnedCount"], 0);
    EXPECT_EQ(data["coverageScore"], 0.0);
}

TEST_F(GapQueue, a_learned_resource_leaves_the_queue_and_counts_as_covered)
{
    auto jazz = server.create_space(ann, "Jazz", { "https://example.com/jazz-1" });
    server.create_space(ann, "More jazz", { "https://example.com/jazz-2" });
    auto id = goal(ann, "Jazz");
    auto learned = first_resource(jazz);
    learn(jazz, learned);

    // The learned resource is gone from the queue but remains a candidate: one queued and one
    // learned make two.
    Json data = queue(ann, id).body["data"];
    ASSERT_EQ(data["queue"].size(), 1u);
    EXPECT_NE(data["queue"][0]["resourceId"], learned);
    EXPECT_EQ(data["learnedCount"], 1);
    EXPECT_EQ(data["totalCandidates"], 2);
    EXPECT_GT(data["totalSituationCount"].get<int64_t>(), 0);
    // Only the first resource was analysed, and the second adds nothing to the situation total.
    // Coverage is therefore 1.0 although a resource is still queued.
    EXPECT_EQ(data["totalSituationLearned"], data["totalSituationCount"]);
    EXPECT_DOUBLE_EQ(data["coverageScore"].get<double>(), 1.0);
    for (auto const& node : data["nodes"]) {
        if (node["id"] == "res:" + learned) {
            EXPECT_EQ(node["learned"], true);
        }
    }
}

TEST_F(GapQueue, answers_only_the_owner_of_the_goal)
{
    auto id = goal(ann, "Private jazz goal");
    // The four refusals are distinct: another user's goal is 403, an unknown goal 404, a request
    // without a goal id 400, and one without a token 401.
    EXPECT_EQ(queue(bob, id).status, 403);
    EXPECT_EQ(queue(ann, "no-such-goal").status, 404);
    EXPECT_EQ(server.call("GET", "/api/v1/gap-to-queue", ann.token).status, 400);
    EXPECT_EQ(server.call("GET", "/api/v1/gap-to-queue?goalId=" + id).status, 401);
}

TEST_F(GapQueue, a_user_keeps_at_most_twenty_goals_whoever_asks_at_once)
{
    // Two sessions of one user add goals side by side: together they never pass the limit.
    std::vector<std::thread> sessions;
    // Both threads add to these counters, so they have to be atomic.
    std::atomic<int> created { 0 };
    std::atomic<int> refused { 0 };
    // The session number is captured by value because the loop changes it while the threads run.
    // Everything else is captured by reference and outlives the threads, which are joined below.
    for (int s = 0; s < 2; ++s)
        sessions.emplace_back([&, s] {
            for (int i = 0; i < 15; ++i) {
                auto answer = server.call("POST", "/api/v1/user-memory/goal", ann.token,
                    Json { { "goalText", "Goal " + std::to_string(s) + "-" + std::to_string(i) } });
                (answer.status == 201 ? created : refused) += 1;
                if (answer.status != 201) {
                    // Requiring 400 keeps other failures, such as a server error, from passing as
                    // a refusal for the limit.
                    EXPECT_EQ(answer.status, 400) << answer.body.dump();
                }
            }
        });
    for (auto& session : sessions)
        session.join();
    // Two sessions of 15 attempts make 30, of which 20 fit and 10 are refused. A check and insert
    // that were not one step could let both sessions take the last place.
    EXPECT_EQ(created.load(), 20);
    EXPECT_EQ(refused.load(), 10);

    // Another user is not counted against her, and a removed goal makes room.
    goal(bob, "Bob's own goal");
    auto goals = server.call("GET", "/api/v1/user-memory?memoryType=goal", ann.token).body["data"];
    ASSERT_EQ(goals.size(), 20u) << goals.dump();
    std::string const first = goals[0]["id"];
    EXPECT_EQ(server.call("DELETE", "/api/v1/user-memory/" + first, ann.token).status, 200);
    // The deletion left 19 goals, so this one is accepted again; the helper itself expects the
    // 201.
    goal(ann, "One more goal");
}

TEST_F(GapQueue, a_goal_of_only_stop_words_has_no_gaps)
{
    server.create_space(ann, "Learning", { "https://example.com/l" });
    // The space titled Learning is there to tempt a match, yet the goal yields no keyword and its
    // own node stands alone.
    Json data = queue(ann, goal(ann, "what to learn")).body["data"];
    ASSERT_EQ(data["nodes"].size(), 1u);
    EXPECT_EQ(data["nodes"][0]["type"], "goal");
    EXPECT_EQ(data["queue"], Json::array());
    EXPECT_EQ(data["edges"], Json::array());
    EXPECT_EQ(data["totalCandidates"], 0);
}

} // namespace
} // namespace qv::standin::testing
