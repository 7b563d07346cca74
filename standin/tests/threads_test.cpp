/*
 * Drives comment threads on a resource through the server's HTTP interface and checks who may
 * read, post, change and delete, and what is listed afterwards. A test takes ids out of the
 * answers and builds its next paths and bodies from them. Several read the list again at the end,
 * because a status code alone does not show what was stored. The framework makes a new fixture for
 * each test, with its own server and users, so exact counts can be expected.
 */
#include "test_server.h"

#include <gtest/gtest.h>

namespace qv::standin::testing {
namespace {

// Ann owns a space shared with Bob; Carol is only signed in and the space is
// private.
class Threads : public ::testing::Test {
protected:
    // The order matters: the space needs Ann's token, the resource id comes from the new space,
    // and the share names Bob by his address. Carol has a session of her own, so her refusals come
    // from lack of access.
    void SetUp() override
    {
        ann = server.sign_up("ann@example.test", "Ann");
        bob = server.sign_up("bob@example.test", "Bob");
        carol = server.sign_up("carol@example.test", "Carol");
        space = server.create_space(ann, "Ann's reading", { "https://example.com/article" });
        // The space was made with one link, so entry 0 is its resource. A missing id would be
        // null, and converting null to std::string throws, which fails the test here and not
        // somewhere later.
        resource = server.call("GET", "/api/v1/spaces/" + space, ann.token).body["resources"][0]["id"];
        server.call("POST", "/api/v1/spaces/" + space + "/share", ann.token,
            Json { { "sharingSetting",
                { { "isPublic", false }, { "sharedUsers", { "bob@example.test" } },
                    { "sharedTeams", Json::array() } } } });
    }

    // Hands back the whole answer, so a caller can check a refusal as well as take the new ids.
    // The position is sent as a floating-point number; the JSON library compares numbers by value,
    // so it still equals an integer 10.
    Answer start_thread(Account const& as, double x, double y, std::string const& text)
    {
        return server.call("POST", "/api/v1/threads", as.token,
            Json { { "resourceId", resource }, { "positionX", x }, { "positionY", y }, { "comment", text } });
    }

    // Asks without a page or limit and so gets the first page, at most 100 threads. An answer
    // without "data" gives null, whose size is 0.
    Json threads_of(Account const& as)
    {
        return server.call("GET", "/api/v1/threads/resource/" + resource, as.token).body["data"];
    }

    TestServer server;
    Account ann, bob, carol;
    std::string space, resource;
};

TEST_F(Threads, a_thread_carries_its_first_comment_and_keeps_its_place_and_order)
{
    // Both numbers are exact in binary, so they can be compared for equality after being stored
    // and read back. The markup must come back as it was sent, neither escaped nor removed.
    auto created = start_thread(ann, 412.5, -80.25, "Look <b>here</b>");
    ASSERT_EQ(created.status, 201) << created.body.dump();
    Json thread = created.body["data"];
    EXPECT_EQ(thread["resource"], resource);
    EXPECT_EQ(thread["createdBy"], ann.id);
    EXPECT_EQ(thread["positionX"], 412.5);
    EXPECT_EQ(thread["positionY"], -80.25);
    ASSERT_EQ(thread["comments"].size(), 1u);
    EXPECT_EQ(thread["comments"][0]["comment"], "Look <b>here</b>");
    // The whole object is compared, so an extra field such as the email address would fail the
    // test.
    EXPECT_EQ(thread["comments"][0]["user"], (Json { { "id", ann.id }, { "name", "Ann" } }));

    auto reply = server.call("POST", "/api/v1/comments", bob.token,
        Json { { "threadId", thread["id"] }, { "comment", "Seen" }, { "createdBy", bob.id } });
    ASSERT_EQ(reply.status, 201) << reply.body.dump();
    EXPECT_EQ(reply.body["data"]["user"]["name"], "Bob");
    ASSERT_EQ(start_thread(bob, 0, 0, "A note").status, 201);

    // Ann moves the older thread after Bob has started a second one, so the list below shows that
    // a move changes the position but not the order.
    auto moved = server.call("PATCH", "/api/v1/threads/updatePosition/" + thread["id"].get<std::string>(), ann.token,
        Json { { "positionX", 7 }, { "positionY", 9 } });
    EXPECT_EQ(moved.status, 200) << moved.body.dump();

    Json listed = threads_of(bob);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0]["id"], thread["id"]);
    EXPECT_EQ(listed[0]["positionX"], 7);
    EXPECT_EQ(listed[0]["positionY"], 9);
    ASSERT_EQ(listed[0]["comments"].size(), 2u);
    EXPECT_EQ(listed[0]["comments"][1]["comment"], "Seen");
    EXPECT_EQ(listed[1]["createdBy"], bob.id);
}

// Changing and deleting go with authorship and not with ownership of the space: Ann owns both the
// space and the thread, yet may not delete Bob's comment there. Bob has access but did not write
// what he tries to change.
TEST_F(Threads, only_authors_change_and_delete_what_they_wrote)
{
    Json thread = start_thread(ann, 10, 10, "Mine").body["data"];
    std::string const thread_id = thread["id"];
    std::string const ann_comment = thread["comments"][0]["id"];
    std::string const bob_comment
        = server
              .call("POST", "/api/v1/comments", bob.token,
                  Json { { "threadId", thread_id }, { "comment", "Bob's" }, { "createdBy", bob.id } })
              .body["data"]["id"];

    struct Case {
        char const* what;
        Account const* as;
        std::string method;
        std::string path;
        std::optional<Json> body;
        int status;
    };
    // The cases run in order on the same thread, and the later ones rely on the earlier refusals:
    // if the first case deleted the thread, the rest would have nothing to act on.
    std::vector<Case> const cases {
        { "Bob deletes Ann's thread", &bob, "DELETE", "/api/v1/threads/" + thread_id, std::nullopt, 403 },
        { "Bob moves Ann's pin", &bob, "PATCH", "/api/v1/threads/updatePosition/" + thread_id,
            Json { { "positionX", 1 }, { "positionY", 1 } }, 403 },
        { "Bob edits Ann's comment", &bob, "PUT", "/api/v1/comments/" + ann_comment, Json { { "comment", "Taken" } },
            403 },
        { "Bob deletes Ann's comment", &bob, "DELETE", "/api/v1/comments/" + ann_comment, std::nullopt, 403 },
        { "Bob comments in Ann's name", &bob, "POST", "/api/v1/comments",
            Json { { "threadId", thread_id }, { "comment", "As Ann" }, { "createdBy", ann.id } }, 403 },
        { "Carol reads the threads of a space she may not read", &carol, "GET", "/api/v1/threads/resource/" + resource,
            std::nullopt, 403 },
        { "Carol starts a thread there", &carol, "POST", "/api/v1/threads",
            Json { { "resourceId", resource }, { "positionX", 1 }, { "positionY", 1 }, { "comment", "x" } }, 403 },
        { "Carol comments there", &carol, "POST", "/api/v1/comments",
            Json { { "threadId", thread_id }, { "comment", "x" }, { "createdBy", carol.id } }, 403 },
        { "Carol reads a comment's reactions", &carol, "GET", "/api/v1/comments/" + ann_comment + "/reactions",
            std::nullopt, 403 },
        { "Carol reacts", &carol, "POST", "/api/v1/comments/" + ann_comment + "/reactions", Json { { "emoji", "👍" } },
            403 },
        { "Ann edits her own comment", &ann, "PUT", "/api/v1/comments/" + ann_comment, Json { { "comment", "Ann's" } },
            200 },
        { "Ann may not delete Bob's comment in her thread", &ann, "DELETE", "/api/v1/comments/" + bob_comment,
            std::nullopt, 403 },
    };
    for (auto const& c : cases) {
        auto answer = server.call(c.method, c.path, c.as->token, c.body);
        EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.body.dump();
    }

    // One thread, still at 10, shows that the refused calls stored nothing: Carol's would be a
    // second one, and Bob's move would have put this one at 1.
    Json listed = threads_of(ann);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["positionX"], 10);
    EXPECT_EQ(listed[0]["comments"][0]["comment"], "Ann's");
    EXPECT_EQ(listed[0]["comments"][1]["comment"], "Bob's");

    // Bob's comment has to go first, because deleting the thread takes its comments with it: Ann's
    // was not deleted by itself, yet its reactions answer 404 at the end.
    EXPECT_EQ(server.call("DELETE", "/api/v1/comments/" + bob_comment, bob.token).status, 200);
    EXPECT_EQ(server.call("DELETE", "/api/v1/threads/" + thread_id, ann.token).status, 200);
    EXPECT_TRUE(threads_of(bob).empty());
    EXPECT_EQ(server.call("GET", "/api/v1/comments/" + ann_comment + "/reactions", ann.token).status, 404);
}

// The comment's reactions go from none to Ann's, to both, to Bob's alone and back to none, with
// the list in each answer checked on the way.
TEST_F(Threads, a_reaction_toggles_and_is_taken_back_only_by_its_giver)
{
    std::string const comment = start_thread(ann, 5, 5, "React").body["data"]["comments"][0]["id"];
    std::string const reactions = "/api/v1/comments/" + comment + "/reactions";

    auto added = server.call("POST", reactions, ann.token, Json { { "emoji", "👍" } });
    ASSERT_EQ(added.status, 200) << added.body.dump();
    EXPECT_EQ(added.body["success"], true);
    EXPECT_EQ(added.body["action"], "added");
    ASSERT_EQ(added.body["reactions"].size(), 1u);
    std::string const ann_reaction = added.body["reactions"][0]["id"];
    EXPECT_EQ(added.body["reactions"][0]["userId"], ann.id);

    // The emoji is the same as Ann's, yet the list has two entries: reactions are kept per user
    // and not merged.
    auto bobs = server.call("POST", reactions, bob.token, Json { { "emoji", "👍" } });
    EXPECT_EQ(bobs.body["reactions"].size(), 2u);
    auto listed = server.call("GET", reactions, bob.token);
    EXPECT_EQ(listed.body["success"], true);
    EXPECT_EQ(listed.body["data"], bobs.body["reactions"]);

    auto refused = server.call("DELETE", "/api/v1/reactions/" + ann_reaction, bob.token);
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.body["success"], false);

    auto removed = server.call("DELETE", "/api/v1/reactions/" + ann_reaction, ann.token);
    ASSERT_EQ(removed.status, 200) << removed.body.dump();
    EXPECT_EQ(removed.body["success"], true);
    ASSERT_EQ(removed.body["reactions"].size(), 1u);
    EXPECT_EQ(removed.body["reactions"][0]["userId"], bob.id);

    auto again = server.call("POST", reactions, bob.token, Json { { "emoji", "👍" } });
    EXPECT_EQ(again.body["action"], "removed");
    EXPECT_TRUE(again.body["reactions"].empty());
}

TEST_F(Threads, bad_input_is_refused_and_stores_nothing)
{
    std::string const thread_id = start_thread(ann, 1, 2, "First").body["data"]["id"];
    struct Case {
        char const* what;
        std::string path;
        Json body;
    };
    // Each body has one thing wrong and is sent by Ann, who may post here, so a 400 can be laid to
    // that one thing. A position sent as "1" is refused and not converted.
    std::vector<Case> const cases {
        { "a blank comment", "/api/v1/threads",
            Json { { "resourceId", resource }, { "positionX", 1 }, { "positionY", 1 }, { "comment", "  \n" } } },
        { "no comment", "/api/v1/threads",
            Json { { "resourceId", resource }, { "positionX", 1 }, { "positionY", 1 } } },
        { "a position that is text", "/api/v1/threads",
            Json { { "resourceId", resource }, { "positionX", "1" }, { "positionY", 1 }, { "comment", "x" } } },
        { "a comment far too long", "/api/v1/threads",
            Json { { "resourceId", resource }, { "positionX", 1 }, { "positionY", 1 },
                { "comment", std::string(20000, 'a') } } },
        { "a reply without a text", "/api/v1/comments", Json { { "threadId", thread_id }, { "createdBy", ann.id } } },
        { "a reply without its author", "/api/v1/comments", Json { { "threadId", thread_id }, { "comment", "x" } } },
    };
    for (auto const& c : cases) {
        auto answer = server.call("POST", c.path, ann.token, c.body);
        EXPECT_EQ(answer.status, 400) << c.what << ": " << answer.body.dump();
    }
    // This body is complete and only the thread is unknown, which gives 404 and not 400.
    auto missing = server.call("POST", "/api/v1/comments", ann.token,
        Json { { "threadId", "no-such-thread" }, { "comment", "x" }, { "createdBy", ann.id } });
    EXPECT_EQ(missing.status, 404);
    std::string const comment = threads_of(ann)[0]["comments"][0]["id"];
    EXPECT_EQ(server
                  .call("POST", "/api/v1/comments/" + comment + "/reactions", ann.token,
                      Json { { "emoji", std::string(100, 'x') } })
                  .status,
        400);
    Json listed = threads_of(ann);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["comments"].size(), 1u);
}

TEST_F(Threads, the_list_comes_a_page_at_a_time_in_the_order_the_threads_were_started)
{
    std::vector<std::string> started;
    // Bob starts the odd threads and Ann the even ones, so a list grouped by author would not pass
    // for one in order of starting.
    for (int i = 0; i < 5; ++i)
        started.push_back(start_thread(i % 2 ? bob : ann, i, i, "Thread " + std::to_string(i)).body["data"]["id"]);
    auto page = [&](std::string const& query) {
        return server.call("GET", "/api/v1/threads/resource/" + resource + query, bob.token);
    };
    auto whole = page("");
    ASSERT_EQ(whole.status, 200);
    EXPECT_EQ(
        whole.body["pagination"], (Json { { "page", 1 }, { "limit", 100 }, { "total", 5 }, { "totalPages", 1 } }));
    ASSERT_EQ(whole.body["data"].size(), 5u);
    EXPECT_EQ(whole.body["data"][4]["comments"][0]["comment"], "Thread 4");

    // Page 2 skips (2 - 1) * 2 = 2 threads and so holds those at indexes 2 and 3. Five threads at
    // two a page make 5 / 2, rounded up to 3 pages.
    auto second = page("?page=2&limit=2");
    ASSERT_EQ(second.status, 200);
    EXPECT_EQ(second.body["pagination"], (Json { { "page", 2 }, { "limit", 2 }, { "total", 5 }, { "totalPages", 3 } }));
    ASSERT_EQ(second.body["data"].size(), 2u);
    EXPECT_EQ(second.body["data"][0]["id"], started[2]);
    EXPECT_EQ(second.body["data"][1]["id"], started[3]);
    EXPECT_EQ(page("?page=3&limit=2").body["data"].size(), 1u);
    EXPECT_EQ(page("?page=4&limit=2").body["data"].size(), 0u);
    // A limit of 0 or 101 is refused and not moved to the nearest allowed value. Pages count from
    // 1, so page 0 is refused too.
    for (char const* bad : { "?limit=0", "?limit=101", "?limit=many", "?page=0" }) {
        auto refused = page(bad);
        EXPECT_EQ(refused.status, 400) << bad;
        EXPECT_TRUE(refused.body["error"].is_string()) << bad;
    }
}

// What one user may post is bounded per resource and per thread; others
// still post, and what was posted stays readable.
TEST_F(Threads, one_user_posts_at_most_200_threads_on_a_resource_and_500_comments_in_a_thread)
{
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(start_thread(bob, i, i, "Pin " + std::to_string(i)).status, 201) << "thread " << i;
    auto over = start_thread(bob, 0, 0, "One more");
    EXPECT_EQ(over.status, 429);
    EXPECT_EQ(over.body["error"], "You have reached the limit of 200 threads on this resource");
    auto ann_thread = start_thread(ann, 1, 1, "Ann's");
    ASSERT_EQ(ann_thread.status, 201) << "the bound is per user";
    std::string const thread_id = ann_thread.body["data"]["id"];
    // Bob's 200 and Ann's one make 201, without the refused one. The total is read because the
    // list in one answer holds at most 100 threads.
    EXPECT_EQ(server.call("GET", "/api/v1/threads/resource/" + resource, ann.token).body["pagination"]["total"], 201);

    auto reply = [&](Account const& as) {
        return server.call("POST", "/api/v1/comments", as.token,
            Json { { "threadId", thread_id }, { "comment", "Again" }, { "createdBy", as.id } });
    };
    // The comments that opened Bob's own 200 threads do not count here, since the bound is per
    // thread; he has none in this one yet, so exactly 500 must pass.
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(reply(bob).status, 201) << "comment " << i;
    auto too_many = reply(bob);
    EXPECT_EQ(too_many.status, 429);
    EXPECT_EQ(too_many.body["error"], "You have reached the limit of 500 comments in this thread");
    // These are Ann's second and third comments in the thread, and they pass although Bob's 500
    // are already there.
    EXPECT_EQ(reply(ann).status, 201) << "Ann's first comment counts towards her own bound only";
    EXPECT_EQ(reply(ann).status, 201);
}

} // namespace
} // namespace qv::standin::testing
