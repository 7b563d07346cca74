#include "api/content.h"
#include "api/records.h"
#include "crypto.h"
#include "http.h"
#include "settings.h"
#include "test_control.h"
#include "test_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace qv::standin {
namespace {

TEST(ReaderConnections, callers_beyond_the_pool_queue_and_all_read_what_was_written)
{
    testing::TempDir dir;
    auto db = Database::open(dir.file("readers.db"));
    db->write([](Tx& tx) { tx.query("CREATE TABLE counter (n INTEGER NOT NULL)").run(); });
    db->write([](Tx& tx) { tx.query("INSERT INTO counter (n) VALUES (0)").run(); });
    std::atomic<int> in_flight { 0 }, most { 0 }, wrong { 0 };
    std::vector<std::thread> callers;
    for (int t = 0; t < 32; ++t)
        callers.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                if (t == 0) {
                    db->write([](Tx& tx) { tx.query("UPDATE counter SET n = n + 1").run(); });
                    continue;
                }
                db->read([&](Tx& tx) {
                    int now = ++in_flight;
                    for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) { }
                    auto q = tx.query("SELECT n FROM counter");
                    if (!q.step() || q.integer(0) < 0 || q.integer(0) > 40)
                        ++wrong;
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                    --in_flight;
                });
            }
        });
    for (auto& caller : callers)
        caller.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(most, 1);
    EXPECT_LE(most, 8);
    EXPECT_EQ(db->read([](Tx& tx) {
        auto q = tx.query("SELECT n FROM counter");
        q.step();
        return q.integer(0);
    }),
        40);
}

TEST(HtmlText, turns_the_characters_that_carry_markup_into_entities)
{
    EXPECT_EQ(html_escaped("plain text"), "plain text");
    EXPECT_EQ(
        html_escaped("<a href=\"x\">Tom & Jerry's</a>"), "&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&#39;s&lt;/a&gt;");
    EXPECT_EQ(html_escaped(""), "");
}

TEST(PathSplitting, keeps_an_encoded_slash_inside_its_segment_and_ignores_a_trailing_slash)
{
    EXPECT_EQ(split_path("/api/v1/users/email/a%2Fb%2Bc%40x.test"),
        (std::vector<std::string> { "api", "v1", "users", "email", "a/b+c@x.test" }));
    EXPECT_EQ(split_path("/api/v1/public/spaces/abc/?token=t"),
        (std::vector<std::string> { "api", "v1", "public", "spaces", "abc" }));
    EXPECT_EQ(split_path("/x/%zz"), (std::vector<std::string> { "x", "%zz" }));
}

TEST(RoutePatterns, match_one_segment_per_star_and_the_rest_for_a_final_double_star)
{
    struct Case {
        char const* pattern;
        char const* path;
        bool expected;
    };
    Case const cases[] = {
        { "/api/v1/spaces/*/links", "/api/v1/spaces/abc/links", true },
        { "/api/v1/spaces/*/links", "/api/v1/spaces/abc/playlists", false },
        { "/api/v1/spaces/*", "/api/v1/spaces/abc/links", false },
        { "/api/v1/**", "/api/v1/spaces/abc/links", true },
        { "/api/v1/resources/:id/analysis-progress", "/api/v1/resources/r1/analysis-progress", true },
        { "/auth/me", "/auth/me", true },
    };
    for (auto const& c : cases)
        EXPECT_EQ(TestControl::pattern_matches(c.pattern, c.path), c.expected) << c.pattern << " vs " << c.path;
}

TEST(GeneratedContent, is_the_same_for_the_same_resource_and_differs_between_resources)
{
    auto a = generate_analysis("https://example.com/a", "A", "webpage");
    auto again = generate_analysis("https://example.com/a", "A", "webpage");
    auto b = generate_analysis("https://example.com/b", "B", "webpage");
    EXPECT_EQ(a.hierarchy, again.hierarchy);
    EXPECT_EQ(a.questions, again.questions);
    EXPECT_NE(a.hierarchy, b.hierarchy);
    ASSERT_GE(a.hierarchy["branches"].size(), 3u);
    EXPECT_EQ(a.branch_posts.size(), a.hierarchy["branches"].size());
    for (char const* list :
        { "bigQuestions", "supportingQuestions", "followUpQuestions", "missingQuestions", "confusions" })
        EXPECT_FALSE(a.questions[list].empty()) << list;
}

TEST(GeneratedContent, references_carry_the_location_marks_of_their_link_kind)
{
    auto first_reference = [](char const* url, char const* type) {
        return generate_analysis(url, url, type)
            .hierarchy["branches"][0]["subbranches"][0]["references"][0]
            .get<std::string>();
    };
    EXPECT_TRUE(first_reference("https://example.com/x.pdf", "pdf").rfind("(P", 0) == 0);
    EXPECT_TRUE(first_reference("https://github.com/a/b", "github").rfind("(L", 0) == 0);
    EXPECT_NE(first_reference("https://youtu.be/abcdefghijk", "youtube").find(':'), std::string::npos);
}

TEST(LikePatterns, escape_wildcards_so_they_match_literally)
{
    EXPECT_EQ(like_pattern("50%_off\\"), "%50\\%\\_off\\\\%");
}

TEST(Base64Url, round_trips_every_length_and_rejects_foreign_characters)
{
    for (size_t n = 0; n < 10; ++n) {
        std::string bytes = random_bytes(n);
        EXPECT_EQ(base64url_decode(base64url_encode(bytes)), bytes);
    }
    EXPECT_FALSE(base64url_decode("ab+c").has_value());
}

TEST(Settings, fall_back_to_the_environment_and_refuse_demo_seeding_without_a_password)
{
    std::map<std::string, std::string> env { { "QV_STANDIN_PORT", "9100" }, { "XDG_DATA_HOME", "/data" } };
    auto lookup = [&](char const* name) -> std::optional<std::string> {
        auto it = env.find(name);
        return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    auto plain = parse_settings({}, lookup);
    ASSERT_TRUE(plain.settings);
    EXPECT_EQ(plain.settings->port, 9100);
    EXPECT_EQ(plain.settings->db_path, "/data/quorvandelle-standin/standin.db");

    auto overridden = parse_settings({ "--port", "9200", "--db", "/tmp/x.db" }, lookup);
    ASSERT_TRUE(overridden.settings);
    EXPECT_EQ(overridden.settings->port, 9200);
    EXPECT_EQ(overridden.settings->db_path, "/tmp/x.db");

    EXPECT_FALSE(parse_settings({ "--seed-demo" }, lookup).settings);
    EXPECT_FALSE(parse_settings({ "--port", "http" }, lookup).settings);
    EXPECT_FALSE(parse_settings({ "--bogus" }, lookup).settings);
    EXPECT_TRUE(parse_settings({ "--app-origin", "http://localhost:9527" }, lookup).settings); // accepted, ignored
    env["QV_DEMO_PASSWORD"] = "long enough";
    EXPECT_TRUE(parse_settings({ "--seed-demo" }, lookup).settings);
}

TEST(WebAddresses, only_a_whole_valid_http_or_https_address_is_one)
{
    struct Case {
        std::string url;
        bool valid;
    };
    std::vector<Case> const cases {
        { "https://example.com", true },
        { "http://example.com/path?q=1#top", true },
        { "HTTPS://Example.COM/", true },
        { "https://sub.example.co.uk:8443/a/b", true },
        { "http://127.0.0.1:8790/api", true },
        { "http://[::1]:9527/", true },
        { "http://user:secret@example.com/", true },
        { "https://example.com/caf%C3%A9?q=a%20b", true },
        { "https://bücher.example/", true },
        { "https://example.com.", true },
        { "http://a b", false },
        { "https://example.com/a b", false },
        { "https://example.com/\t", false },
        { "https://example.com/\x7f", false },
        { "https://example.com/\xc2\x85", false },
        { std::string("https://example.com/\0x", 22), false },
        { "https://example.com/\\..\\", false },
        { "http://", false },
        { "https://", false },
        { "https:///path", false },
        { "http://:80/", false },
        { "https://-example.com/", false },
        { "https://example-.com/", false },
        { "https://exa_mple.com/", false },
        { "https://example..com/", false },
        { "https://.example.com/", false },
        { "https://example.com:/", false },
        { "https://example.com:99999/", false },
        { "https://example.com:8a/", false },
        { "http://[::1/", false },
        { "http://[zz::1]/", false },
        { "https://" + std::string(64, 'a') + ".com/", false },
        { "https://example.com/" + std::string(kWebAddressMax, 'a'), false },
        { "https://example.com/" + std::string(kWebAddressMax - 20, 'a'), true },
        { "ftp://example.com/", false },
        { "javascript:alert(1)", false },
        { "//example.com/", false },
        { "example.com", false },
        { "", false },
    };
    for (auto const& c : cases)
        EXPECT_EQ(is_web_address(c.url), c.valid) << c.url;
}

// A database made before spaces counted their revisions opens as before;
// its spaces start at revision 1.
TEST(Migrations, a_database_without_space_revisions_gains_them_and_keeps_its_spaces)
{
    testing::TempDir dir;
    std::string const path = dir.file("older.db");
    {
        auto db = Database::open(path);
        db->write([](Tx& tx) {
            tx.query("ALTER TABLE spaces DROP COLUMN revision").run();
            tx.query("INSERT INTO users (id, email, name, password_hash, password_salt, password_iterations, "
                     "created_at) VALUES ('u1', 'old@example.test', 'Old', x'00', x'00', 1, 'then')")
                .run();
            tx.query("INSERT INTO spaces (id, owner_id, title, created_at, updated_at) VALUES ('s1', 'u1', 'Kept', "
                     "'then', 'then')")
                .run();
        });
    }
    auto db = Database::open(path);
    auto [title, revision] = db->read([](Tx& tx) {
        auto q = tx.query("SELECT title, revision FROM spaces WHERE id = 's1'");
        EXPECT_TRUE(q.step());
        return std::pair { q.text(0), q.integer(1) };
    });
    EXPECT_EQ(title, "Kept");
    EXPECT_EQ(revision, 1);
    db->write([](Tx& tx) { revise_space(tx, "s1"); });
    EXPECT_EQ(db->read([](Tx& tx) {
        auto q = tx.query("SELECT revision FROM spaces WHERE id = 's1'");
        q.step();
        return q.integer(0);
    }),
        2);
}

} // namespace
} // namespace qv::standin
