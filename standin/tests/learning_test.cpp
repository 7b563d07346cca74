/*
 * Checks the daily learning metrics and the list of recent resources through the server's API. The
 * date helpers turn a stored UTC timestamp into a calendar day and back, so expected days come
 * from the server's own creation times and not from the test's clock. The fixture's helpers run an
 * analysis, fetch the resulting memory and set the learning status of its sections, in that order,
 * because the status is addressed by a memory id that the analysis provides. Two accounts are used
 * to show that one user's resources stay out of the other's figures.
 */
#include "test_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <set>

namespace qv::standin::testing {
namespace {

// Accepts a bare date or a full timestamp, since scanning stops after the third number:
// 2026-01-03T10:00 gives 3 January. The result counts whole days, so adding or subtracting days
// crosses months and years correctly.
std::chrono::sys_days day_of(std::string const& iso)
{
    int year = 0;
    unsigned month = 0, day = 0;
    EXPECT_EQ(std::sscanf(iso.c_str(), "%d-%u-%u", &year, &month, &day), 3) << iso;
    return std::chrono::sys_days(
        std::chrono::year_month_day(std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)));
}

// The inverse of day_of. Months and days are padded with zeros, because the metrics query refuses
// a date such as 2026-1-01.
std::string text_of(std::chrono::sys_days day)
{
    std::chrono::year_month_day date(day);
    char out[16];
    std::snprintf(out, sizeof out, "%04d-%02u-%02u", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
        static_cast<unsigned>(date.day()));
    return out;
}

// The local day on which a stored UTC time falls, `offset_minutes` east of UTC.
std::string local_day(std::string const& iso, int offset_minutes)
{
    // The time starts at offset 11, after the ten characters of the date and the separator, so the
    // text must be a full timestamp.
    int hour = 0, minute = 0;
    EXPECT_EQ(std::sscanf(iso.c_str() + 11, "%d:%d", &hour, &minute), 2) << iso;
    // The offset may push the minutes outside the day, and the loops below carry that into the
    // date. At 20:00 with offset 330, 1200 + 330 = 1530 minutes, which becomes 90 on the next day;
    // at 00:30 with offset -60, -30 becomes 1410 on the day before.
    int minutes = hour * 60 + minute + offset_minutes;
    auto day = day_of(iso);
    while (minutes < 0) {
        minutes += 24 * 60;
        day -= std::chrono::days(1);
    }
    while (minutes >= 24 * 60) {
        minutes -= 24 * 60;
        day += std::chrono::days(1);
    }
    return text_of(day);
}

class Learning : public ::testing::Test {
protected:
    void SetUp() override
    {
        ann = server.sign_up("ann@example.test", "Ann");
        bob = server.sign_up("bob@example.test", "Bob");
    }

    // Takes the query as raw text so that tests can also send malformed ones.
    Answer metrics(Account const& as, std::string const& query)
    {
        return server.call("GET", "/api/v1/resources/metrics?" + query, as.token);
    }

    Json space(std::string const& id) { return server.call("GET", "/api/v1/spaces/" + id, ann.token).body; }

    // Analyses the resource and answers its learning memory once the run has ended.
    Json analysed_memory(std::string const& space_id, std::string const& resource)
    {
        auto started = server.call(
            "POST", "/api/v1/spaces/" + space_id + "/analyze?resourceId=" + resource + "&forceUpdate=false", ann.token);
        EXPECT_EQ(started.status, 200);
        EXPECT_EQ(server.read_stream(resource, ann.token).back()["status"], "completed");
        return server.call("GET", "/api/v1/posts/space/" + space_id + "/" + resource, ann.token).body["data"];
    }

    // Sets one section's status. Tests call it repeatedly on the same section to check that
    // changes of mind are not counted twice.
    void mark(Json const& memory, char const* section, char const* status)
    {
        std::string const id = memory[section]["memoryId"];
        ASSERT_EQ(
            server.call("PATCH", "/api/v1/memory/" + id, ann.token, Json { { "learningStatus", status } }).status, 200);
    }

    TestServer server;
    Account ann, bob;
};

TEST_F(Learning, metrics_count_what_the_user_saved_and_learned_on_each_day_of_the_period)
{
    auto id = server.create_space(ann, "Study",
        { "https://example.com/one", "https://example.com/two", "https://example.com/three",
            "https://example.com/four" });
    server.create_space(bob, "Bob's", { "https://example.com/bob" });
    auto resources = space(id)["resources"];
    std::string const created = resources[0]["createdAt"];
    auto memory = analysed_memory(id, resources[0]["id"]);
    ASSERT_GE(memory.size(), 2u);
    // Of these four changes one insight remains learned: branch_1 is taken back to New, and
    // marking branch_0 a second time adds nothing.
    mark(memory, "branch_0", "Learned");
    mark(memory, "branch_1", "Learned");
    mark(memory, "branch_1", "New");
    mark(memory, "branch_0", "Learned");
    std::string const today = local_day(created, 0);

    auto answer = metrics(ann, "selectedDate=" + today + "&duration=7");
    ASSERT_EQ(answer.status, 200) << answer.body.dump();
    // Four resources saved and one insight learned fit the 0.3: 1 / 4 = 0.25, given to one
    // decimal.
    Json const figures
        = { { "date", today }, { "resourcesSaved", 4 }, { "insightsLearned", 1 }, { "efficiency", 0.3 } };
    EXPECT_EQ(answer.body["today"], figures);
    // The average equals the one active day's 0.3, so the six empty days of the period do not pull
    // it down.
    EXPECT_EQ(answer.body["summary"],
        (Json { { "totalResourcesSaved", 4 }, { "totalInsightsLearned", 1 }, { "averageEfficiency", 0.3 },
            { "bestEfficiency", 0.3 } }));
    auto const& trend = answer.body["trend"];
    // The selected day is the last entry, index 6, and the period reaches back six days from it.
    ASSERT_EQ(trend.size(), 7u);
    EXPECT_EQ(trend[6], figures);
    EXPECT_EQ(trend[0]["date"], text_of(day_of(today) - std::chrono::days(6))) << "the oldest day comes first";
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(trend[i]["resourcesSaved"], 0) << i;

    // The same day seen from two days later lies inside the period; from the day before, outside it.
    auto later = metrics(ann, "selectedDate=" + text_of(day_of(today) + std::chrono::days(2)) + "&duration=7").body;
    EXPECT_EQ(later["today"]["resourcesSaved"], 0);
    // Index 6 is now two days after the creation day, which therefore moves to index 4. Its
    // figures must be the same as before.
    EXPECT_EQ(later["trend"][4], figures);
    EXPECT_EQ(later["summary"]["totalResourcesSaved"], 4);
    auto before = metrics(ann, "selectedDate=" + text_of(day_of(today) - std::chrono::days(1)) + "&duration=30").body;
    EXPECT_EQ(before["trend"].size(), 30u);
    EXPECT_EQ(before["summary"]["totalResourcesSaved"], 0);
    EXPECT_EQ(before["summary"]["totalInsightsLearned"], 0);

    EXPECT_EQ(metrics(ann, "selectedDate=" + today).body["trend"].size(), 7u) << "seven days unless told";
    // A whole year is accepted; the test of bad queries shows 367 days refused.
    EXPECT_EQ(metrics(ann, "selectedDate=" + today + "&duration=365").body["trend"].size(), 365u);

    auto bobs = metrics(bob, "selectedDate=" + today + "&duration=7").body;
    EXPECT_EQ(bobs["today"]["resourcesSaved"], 1) << "only the caller's own resources count";
    EXPECT_EQ(bobs["today"]["insightsLearned"], 0);
    EXPECT_EQ(bobs["today"]["efficiency"], 0);
}

TEST_F(Learning, a_day_of_the_metrics_is_the_users_local_day)
{
    auto id = server.create_space(ann, "Local", { "https://example.com/a", "https://example.com/b" });
    std::string const created = space(id)["resources"][0]["createdAt"];
    std::string const utc_day = local_day(created, 0);
    int differing = 0;
    // East and west are both tried because one of them leaves the UTC day at any hour: +14 hours
    // does so from 10:00 UTC on, and -12 hours does so before 12:00.
    for (int offset : { 14 * 60, -12 * 60, 330 }) {
        std::string const day = local_day(created, offset);
        auto answer = metrics(ann, "selectedDate=" + day + "&duration=1&utcOffsetMinutes=" + std::to_string(offset));
        ASSERT_EQ(answer.status, 200) << answer.body.dump();
        EXPECT_EQ(answer.body["today"]["resourcesSaved"], 2) << offset;
        // Only an offset that changes the date can show the difference; where the local and UTC
        // days agree, the plain query would rightly find both resources.
        if (day != utc_day) {
            ++differing;
            EXPECT_EQ(metrics(ann, "selectedDate=" + day + "&duration=1").body["today"]["resourcesSaved"], 0)
                << "in UTC the resources fall on another day than at " << offset;
        }
    }
    EXPECT_GE(differing, 1) << "fourteen hours east and twelve west cannot both share the UTC day";
}

TEST_F(Learning, metrics_refuse_a_query_they_cannot_read)
{
    // The first date has the right shape but does not exist, and the second lacks its padding. The
    // rest break the duration by range, fraction or text, and the offset by text or range.
    for (char const* query : { "selectedDate=2026-02-30", "selectedDate=2026-1-01", "selectedDate=yesterday",
             "selectedDate=2026-12-16&duration=0", "selectedDate=2026-12-16&duration=367",
             "selectedDate=2026-12-16&duration=7.5", "selectedDate=2026-12-16&duration=x",
             "selectedDate=2026-12-16&utcOffsetMinutes=east", "selectedDate=2026-12-16&utcOffsetMinutes=100000" }) {
        auto answer = metrics(ann, query);
        EXPECT_EQ(answer.status, 400) << query;
        EXPECT_TRUE(answer.body["error"].is_string()) << query;
    }
    // The query itself is valid here, so the refusal is due to the absent token alone.
    EXPECT_EQ(server.call("GET", "/api/v1/resources/metrics?selectedDate=2026-12-16").status, 401);
}

TEST_F(Learning, the_recent_list_answers_the_newest_or_a_random_selection_of_the_callers_own)
{
    // Twelve links against a limit of 10 force the list to leave some out, and the split into six
    // and six gives the filter by space a smaller result to find.
    std::vector<std::string> links;
    for (int i = 0; i < 12; ++i)
        links.push_back("https://example.com/recent/" + std::to_string(i));
    auto first = server.create_space(ann, "First", std::vector<std::string>(links.begin(), links.begin() + 6));
    auto second = server.create_space(ann, "Second", std::vector<std::string>(links.begin() + 6, links.end()));
    auto bobs = server.create_space(bob, "Bob's", { "https://example.com/bob" });
    std::set<std::string> own;
    for (auto const& s : { first, second }) {
        Json const listed = space(s);
        for (auto const& r : listed["resources"])
            own.insert(r["id"].get<std::string>());
    }

    auto plain = server.call("GET", "/api/v1/resources/recent?limit=10&shuffle=false", ann.token);
    ASSERT_EQ(plain.status, 200);
    ASSERT_EQ(plain.body.size(), 10u);
    // Timestamps of one fixed format sort as text in order of time. Equal neighbours are allowed,
    // since resources of one space may be created in the same instant.
    for (size_t i = 1; i < plain.body.size(); ++i)
        EXPECT_GE(plain.body[i - 1]["createdAt"].get<std::string>(), plain.body[i]["createdAt"].get<std::string>());
    for (char const* field : { "id", "spaceId", "spaceTitle", "title", "link", "resourceType", "duration", "createdAt",
             "metadata", "learningCounts", "tagHighlights" })
        EXPECT_TRUE(plain.body[0].contains(field)) << field;

    // A random list may happen to equal the plain one, so a match is retried and the loop ends at
    // the first difference. Ten out of twelve can be drawn in 239,500,800 orders, which makes
    // twenty matches in a row practically impossible.
    bool differed = false;
    for (int round = 0; round < 20 && !differed; ++round) {
        auto shuffled = server.call("GET", "/api/v1/resources/recent?limit=10&shuffle=true", ann.token).body;
        ASSERT_EQ(shuffled.size(), 10u);
        std::set<std::string> ids;
        for (auto const& r : shuffled) {
            EXPECT_TRUE(own.count(r["id"].get<std::string>())) << r.dump();
            ids.insert(r["id"].get<std::string>());
        }
        EXPECT_EQ(ids.size(), 10u) << "a random selection repeats no resource";
        differed = shuffled != plain.body;
    }
    EXPECT_TRUE(differed) << "twenty shuffled lists all came in the newest-first order";

    auto bob_list = server.call("GET", "/api/v1/resources/recent?limit=10&shuffle=true", bob.token).body;
    // Bob has one resource, so a limit of 10 yields a shorter list and is not filled up with
    // Ann's.
    ASSERT_EQ(bob_list.size(), 1u);
    EXPECT_EQ(bob_list[0]["spaceId"], bobs);

    EXPECT_EQ(server.call("GET", "/api/v1/resources/recent?spaceIds=" + first, bob.token).status, 403);
    // One space that the caller may not read refuses the whole request; the list is not quietly
    // reduced to the permitted space.
    EXPECT_EQ(server.call("GET", "/api/v1/resources/recent?spaceIds=" + bobs + "," + first, bob.token).status, 403);
    EXPECT_EQ(server.call("GET", "/api/v1/resources/recent?spaceIds=no-such-space", bob.token).status, 404);
    EXPECT_EQ(server.call("GET", "/api/v1/resources/recent?shuffle=maybe", ann.token).status, 400);
    auto limited = server.call("GET", "/api/v1/resources/recent?limit=10&spaceIds=" + second, ann.token).body;
    // Fewer than the limit of 10, because the second space holds only the last six links.
    ASSERT_EQ(limited.size(), 6u);
    for (auto const& r : limited)
        EXPECT_EQ(r["spaceId"], second);
}

} // namespace
} // namespace qv::standin::testing
