// The lists of a user's spaces, paged: every page is its slice of one order
// (the newest change first, spaces changed in the same instant by id), the
// counts are those of the whole list, and an existing database gets the
// index that reads a page off in that order.

#include "test_server.h"

#include "db.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace qv::standin::testing {
namespace {

struct Listed {
    std::string id;
    std::string updated_at;
};

// The ids of `spaces` in the lists' order.
std::vector<std::string> in_list_order(std::vector<Listed> spaces)
{
    std::sort(spaces.begin(), spaces.end(), [](Listed const& a, Listed const& b) {
        return a.updated_at != b.updated_at ? a.updated_at > b.updated_at : a.id < b.id;
    });
    std::vector<std::string> ids;
    for (auto const& space : spaces)
        ids.push_back(space.id);
    return ids;
}

class Lists : public ::testing::Test {
protected:
    void SetUp() override
    {
        ann = server.sign_up("ann@example.test", "Ann");
        bob = server.sign_up("bob@example.test", "Bob");
        auto db = Database::open(server.db_file());
        // Ties at both ends and in the middle of the order, and one space
        // alone between them; Bob's space, shared with Ann, ties with hers.
        std::vector<std::string> const times = { "2026-01-03T00:00:00.000Z", "2026-01-03T00:00:00.000Z",
            "2026-01-02T00:00:00.000Z", "2026-01-02T00:00:00.000Z", "2026-01-02T00:00:00.000Z",
            "2026-01-01T12:00:00.000Z", "2026-01-01T00:00:00.000Z", "2026-01-01T00:00:00.000Z" };
        for (size_t i = 0; i < times.size(); ++i) {
            std::string id = server.create_space(ann, "Space " + std::to_string(i),
                { "https://example.com/" + std::to_string(i) + "/a",
                    "https://example.com/" + std::to_string(i) + "/b" });
            own.push_back({ id, times[i] });
        }
        std::string shared = server.create_space(bob, "Bob's", { "https://example.com/bob" });
        ASSERT_EQ(server
                      .call("POST", "/api/v1/spaces/" + shared + "/share", bob.token,
                          Json { { "sharingSetting", { { "sharedUsers", { ann.email } } } } })
                      .status,
            200);
        searchable = own;
        searchable.push_back({ shared, times[3] });
        db->write([&](Tx& tx) {
            for (auto const& space : searchable)
                tx.query("UPDATE spaces SET updated_at = ?1 WHERE id = ?2")
                    .bind(1, space.updated_at)
                    .bind(2, space.id)
                    .run();
        });
    }

    TestServer server;
    Account ann, bob;
    std::vector<Listed> own, searchable;
};

TEST_F(Lists, EveryPageIsItsSliceOfOneOrderWithTheWholeListsCounts)
{
    struct Case {
        char const* mode;
        std::vector<Listed> const* spaces;
    };
    for (auto const& [mode, spaces] : { Case { "all", &own }, Case { "search", &searchable } }) {
        auto const order = in_list_order(*spaces);
        auto const total = static_cast<int64_t>(order.size());
        for (int64_t limit : { 1, 2, 3, 5, 8, 9, 100 }) {
            int64_t const pages = (total + limit - 1) / limit;
            for (int64_t page = 1; page <= pages + 1; ++page) {
                std::string const where
                    = std::string(mode) + " page " + std::to_string(page) + " of " + std::to_string(limit);
                auto answer = server.call("GET",
                    "/api/v1/spaces/user/" + ann.id + "?viewMode=" + mode + "&page=" + std::to_string(page)
                        + "&limit=" + std::to_string(limit),
                    ann.token);
                ASSERT_EQ(answer.status, 200) << where;
                std::vector<std::string> ids;
                for (auto const& space : answer.body["data"])
                    ids.push_back(space["id"]);
                auto const from = std::min(order.size(), static_cast<size_t>((page - 1) * limit));
                auto const to = std::min(order.size(), from + static_cast<size_t>(limit));
                EXPECT_EQ(ids, std::vector<std::string>(order.begin() + from, order.begin() + to)) << where;
                EXPECT_EQ(answer.body["pagination"],
                    Json({ { "page", page }, { "limit", limit }, { "total", total }, { "totalPages", pages } }))
                    << where;
            }
        }
    }
}

// Each space of a page comes with its own links in their order, and as
// the caller may see it: the owner's own with everything, a space shared
// with them as a member's.
TEST_F(Lists, EachListedSpaceHoldsItsOwnLinksAndTheCallersView)
{
    auto answer = server.call("GET", "/api/v1/spaces/user/" + ann.id + "?viewMode=search&limit=100", ann.token);
    ASSERT_EQ(answer.status, 200);
    std::map<std::string, Json> listed;
    for (auto const& space : answer.body["data"])
        listed[space["id"]] = space;
    ASSERT_EQ(listed.size(), searchable.size());
    for (auto const& [id, space] : listed) {
        Json single = server.call("GET", "/api/v1/spaces/" + id, ann.token).body;
        EXPECT_EQ(space, single) << id;
        for (auto const& resource : space["resources"])
            EXPECT_EQ(resource["spaceId"], id);
    }
    auto const& bobs = listed.at(searchable.back().id);
    EXPECT_EQ(bobs["user"]["name"], "Bob");
    EXPECT_EQ(bobs["resources"].size(), 1u);
    EXPECT_EQ(bobs["sharingSetting"]["sharedUsers"][0]["inviteEmail"], ann.email);
    auto const& first = listed.at(own.front().id);
    EXPECT_EQ(first["resources"][0]["link"], "https://example.com/0/a");
    EXPECT_EQ(first["resources"][1]["link"], "https://example.com/0/b");
}

TEST_F(Lists, TheCountFollowsSpacesMadeAndDeleted)
{
    auto total = [&] {
        return server.call("GET", "/api/v1/spaces/user/" + ann.id + "?viewMode=all&limit=1", ann.token)
            .body["pagination"]["total"];
    };
    EXPECT_EQ(total(), own.size());
    ASSERT_EQ(server.call("DELETE", "/api/v1/spaces/" + own.front().id, ann.token).status, 200);
    EXPECT_EQ(total(), own.size() - 1);
    server.create_space(ann, "One more");
    EXPECT_EQ(total(), own.size());
}

// A database made before the lists' index and count gets them when the
// server opens it: the count of the spaces already there, and a page of a
// user's list read off the index without sorting.
TEST(ListsIndex, AnExistingDatabaseGetsTheIndexAndTheCounts)
{
    TempDir dir;
    std::string const file = dir.file("old.db");
    {
        auto db = Database::open(file);
        db->write([](Tx& tx) {
            tx.query("INSERT INTO users (id, email, name, password_hash, password_salt, password_iterations, "
                     "created_at) VALUES ('u1', 'u1@example.test', 'U', x'00', x'00', 1, 't')")
                .run();
            for (char const* id : { "s1", "s2", "s3" })
                tx.query("INSERT INTO spaces (id, owner_id, title, created_at, updated_at) VALUES (?1, 'u1', 'S', "
                         "'t', 't')")
                    .bind(1, id)
                    .run();
            for (char const* name : { "space_counts_insert", "space_counts_delete", "space_counts_owner" })
                tx.query(std::string("DROP TRIGGER ") + name).run();
            tx.query("DROP TABLE space_counts").run();
            tx.query("DROP INDEX spaces_owner_listed").run();
            tx.query("CREATE INDEX spaces_owner ON spaces(owner_id, updated_at)").run();
        });
    }
    auto db = Database::open(file);
    EXPECT_EQ(db->read([](Tx& tx) {
        auto q = tx.query("SELECT spaces FROM space_counts WHERE owner_id = 'u1'");
        return q.step() ? q.integer(0) : -1;
    }),
        3);
    std::string plan = db->read([](Tx& tx) {
        std::string out;
        auto q = tx.query("EXPLAIN QUERY PLAN SELECT id FROM (SELECT id, updated_at FROM spaces WHERE owner_id = ?1) "
                          "ORDER BY updated_at DESC, id LIMIT ?2 OFFSET ?3");
        while (q.step())
            out += q.text(3) + "\n";
        return out;
    });
    EXPECT_NE(plan.find("spaces_owner_listed"), std::string::npos) << plan;
    EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
}

} // namespace
} // namespace qv::standin::testing
