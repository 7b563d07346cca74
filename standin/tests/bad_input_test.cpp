/*
 * Sends malformed, foreign, oversized and badly encoded requests to a running server and checks
 * both the refusal and that nothing stored has changed. The fixture signs up two users with a
 * space each, and snapshot() collects what they can read back. A test takes one snapshot, sends a
 * table of requests, in which sub() puts real ids for the placeholders, and compares a second
 * snapshot with the first. Requests that are meant to succeed therefore come before the first
 * snapshot or in a test without one. The last test needs no users and starts its own server with
 * small intake shares.
 */
#include "http.h"
#include "test_server.h"

#include <gtest/gtest.h>

#include <functional>

namespace qv::standin::testing {
namespace {

// Bad requests must be refused with a clear error body and leave the data as
// it was. The fixture keeps a snapshot of everything both users can see.
class BadInput : public ::testing::Test {
protected:
    // Runs before each test on a new fixture object, so every test has its own server and ids.
    // Each user owns one space with one link; Ann's also gets a playlist, and Bob's serves as the
    // space she may not touch.
    void SetUp() override
    {
        ann = server.sign_up("ann@example.test", "Ann");
        bob = server.sign_up("bob@example.test", "Bob");
        space = server.create_space(ann, "Ann's space", { "https://example.com/a" });
        bob_space = server.create_space(bob, "Bob's space", { "https://example.com/b" });
        resource = server.call("GET", "/api/v1/spaces/" + space, ann.token).body["resources"][0]["id"];
        playlist = server.call("POST", "/api/v1/spaces/" + space + "/playlists", ann.token, Json { { "name", "P" } })
                       .body["id"];
    }

    // Builds one array in a fixed order: Ann's spaces at 0, her user record at 1, Bob's spaces at
    // 2, his record at 3 and the playlist at 4. Each user reads with their own token, so a change
    // that one of Ann's requests makes to Bob's data shows up too.
    Json snapshot()
    {
        Json out;
        for (auto const* who : { &ann, &bob }) {
            out.push_back(
                server.call("GET", "/api/v1/spaces/user/" + who->id + "?viewMode=search", who->token).body["data"]);
            out.push_back(server.call("GET", "/api/v1/users/email/" + who->email, who->token).body);
        }
        out.push_back(server.call("GET", "/api/v1/spaces/" + space + "/playlists/" + playlist, ann.token).body);
        // The time of the last update is taken out of Ann's spaces, so a difference in it alone
        // doesn't fail the comparison. Index 0 holds them because her list is pushed first; a
        // change of order above has to change this index too.
        for (auto& s : out[0])
            s.erase("updatedAt");
        return out;
    }

    // Fills the placeholders in a path or body with the ids from SetUp. A key matches with both of
    // its braces, so the outer braces of {"userId":"{ann}"} stay, and "{space}" isn't found inside
    // "{bob_space}". Text without placeholders comes back unchanged.
    std::string sub(std::string text)
    {
        for (auto const& [key, value] : std::initializer_list<std::pair<std::string, std::string>> {
                 { "{space}", space }, { "{bob_space}", bob_space }, { "{resource}", resource },
                 { "{playlist}", playlist }, { "{ann}", ann.id }, { "{bob}", bob.id } }) {
            // Searches from the front again after each replacement until the key is gone, which
            // ends only because no value contains its own key.
            for (size_t at; (at = text.find(key)) != std::string::npos;)
                text.replace(at, key.size(), value);
        }
        return text;
    }

    TestServer server;
    Account ann, bob;
    std::string space, bob_space, resource, playlist;
};

struct BadCase {
    char const* method;
    char const* path;
    std::string body;
    int status;
};

TEST_F(BadInput, malformed_mistyped_oversized_and_dangling_requests_are_refused_and_change_nothing)
{
    // 3 MiB are more than the route takes as a whole body, so this ends in 413. The title of 5000
    // characters in the table fits into a body but breaks the limit on titles, which is why it
    // gets 400 instead.
    std::string const huge(3 * 1024 * 1024, 'x');
    BadCase const cases[] = {
        // Malformed bodies.
        { "POST", "/api/v1/spaces", "{not json", 400 },
        { "POST", "/api/v1/spaces", "[1,2]", 400 },
        { "PUT", "/api/v1/spaces/{space}", "\"title\"", 400 },
        { "PUT", "/api/v1/spaces/{space}/links", "{\"resources\": [", 400 },
        // Wrong types and values.
        { "POST", "/api/v1/spaces", R"({"userId":"{ann}","title":5})", 400 },
        { "POST", "/api/v1/spaces", R"({"userId":"{ann}","title":"ok","resources":"x"})", 400 },
        { "POST", "/api/v1/spaces", R"({"userId":"{ann}","title":"ok","resources":[{"url":5}]})", 400 },
        { "POST", "/api/v1/spaces", R"J({"userId":"{ann}","title":"ok","resources":[{"url":"javascript:alert(1)"}]})J",
            400 },
        { "POST", "/api/v1/spaces", R"({"userId":"{ann}","title":"   "})", 400 },
        // Links that are no whole, valid web address, on every route that stores one.
        { "POST", "/api/v1/spaces", R"({"userId":"{ann}","title":"ok","resources":[{"url":"http://a b"}]})", 400 },
        { "PUT", "/api/v1/spaces/{space}", R"({"revision":1,"resources":[{"url":"https://example.com/\u0007"}]})",
            400 },
        { "PUT", "/api/v1/spaces/{space}/links",
            R"({"resources":[{"url":"https://exa mple.com/"}],"addMode":"individual"})", 400 },
        { "PUT", "/api/v1/spaces/{space}/links",
            R"J({"resources":[{"url":"https://example.com/v","metadata":{"sourcePlaylistUrl":"javascript:alert(1)"}}],"addMode":"playlist"})J",
            400 },
        { "POST", "/api/bug-reports",
            R"({"description":"d","userEmail":"e@example.test","userAgent":"u","timestamp":"t","url":"http://a b"})",
            400 },
        { "POST", "/api/v1/organization-profile", R"({"orgName":"Acme","orgUrl":"http://exa\nmple.com"})", 400 },
        { "POST", "/api/v1/spaces", R"({"userId":"{ann}","title":"ok","createPlaylist":true})", 400 },
        { "PUT", "/api/v1/spaces/{space}", R"({})", 400 },
        { "PUT", "/api/v1/spaces/{space}", R"({"resources":[{"title":"t"}]})", 400 },
        { "PUT", "/api/v1/spaces/{space}/links",
            R"({"resources":[{"url":"https://example.com/n"}],"addMode":"sideways"})", 400 },
        { "PUT", "/api/v1/spaces/{space}/links", R"({"resources":[],"addMode":"individual"})", 400 },
        { "POST", "/api/v1/spaces/{space}/share", R"({"sharingSetting":{"isPublic":"yes"}})", 400 },
        { "POST", "/api/v1/spaces/{space}/share", R"({"sharingSetting":{"sharedUsers":["not an address"]}})", 400 },
        { "POST", "/api/v1/spaces/{space}/share", R"({"sharingSetting":[]})", 400 },
        { "POST", "/api/v1/spaces/{space}/analyze?resourceId={resource}&forceUpdate=maybe", "", 400 },
        { "POST", "/api/v1/spaces/{space}/analyze", "", 400 },
        { "PATCH", "/api/v1/memory/whatever", R"({"learningStatus":"Mastered"})", 400 },
        { "PATCH", "/api/v1/memory/whatever", R"({"signalUsefulness":"useful"})", 400 },
        { "PATCH", "/api/v1/spaces/{space}/playlists/{playlist}", R"({"name":["a"]})", 400 },
        { "POST", "/api/v1/spaces/{space}/playlists/{playlist}/resources", R"({"resourceIds":"{resource}"})", 400 },
        { "GET", "/api/v1/spaces/user/{ann}?page=0", "", 400 },
        { "GET", "/api/v1/spaces/user/{ann}?limit=lots", "", 400 },
        { "GET", "/api/v1/spaces/user/{ann}?viewMode=everything", "", 400 },
        { "GET", "/api/v1/resources/recent?shuffle=often", "", 400 },
        { "POST", "/api/v1/spaces/search", R"({"userId":"{ann}","query":"a","limit":0})", 400 },
        { "PUT", "/api/v1/maps/anything",
            R"({"spaceId":"{space}","nodeLocation":{"type":"leaf"},"value":"v","mapType":"BreakDown"})", 400 },
        { "POST", "/api/v1/uploadFile", R"({"file":"not multipart"})", 400 },
        { "POST", "/analytics/capture", R"({"batch":[{"event":3}]})", 400 },
        { "POST", "/api/bug-reports", R"({"description":"d"})", 400 },
        // Oversized values and bodies.
        { "POST", "/api/v1/spaces", R"({"userId":"{ann}","title":")" + std::string(5000, 't') + "\"}", 400 },
        { "POST", "/api/v1/spaces", "{\"userId\":\"{ann}\",\"title\":\"" + huge + "\"}", 413 },
        // Unknown ids.
        { "GET", "/api/v1/spaces/ffffffffffffffffffffffffffffffff", "", 404 },
        { "PUT", "/api/v1/spaces/ffffffffffffffffffffffffffffffff", R"({"title":"x"})", 404 },
        { "DELETE", "/api/v1/spaces/ffffffffffffffffffffffffffffffff", "", 404 },
        { "PUT", "/api/v1/resources/ffffffffffffffffffffffffffffffff", R"({"title":"x"})", 404 },
        { "DELETE", "/api/v1/resources/ffffffffffffffffffffffffffffffff", "", 404 },
        { "GET", "/api/v1/spaces/{space}/playlists/ffffffffffffffffffffffffffffffff", "", 404 },
        { "POST", "/api/v1/spaces/{space}/analyze?resourceId=ffffffffffffffffffffffffffffffff&forceUpdate=false", "",
            404 },
        { "PUT", "/api/v1/maps/ffffffffffffffffffffffffffffffff",
            R"({"spaceId":"{space}","nodeLocation":{"type":"root"},"value":"v","mapType":"BreakDown"})", 404 },
        { "PATCH", "/api/v1/memory/ffffffffffffffffffffffffffffffff", R"({"learningStatus":"Learned"})", 404 },
        { "GET", "/api/v1/resources/by-extraction/ffffffffffffffffffffffffffffffff", "", 404 },
        { "DELETE", "/api/v1/deleteFile?id=ffffffffffffffffffffffffffffffff", "", 404 },
        { "DELETE", "/api/v1/spaces/{space}/shared-users", R"({"email":"nobody@example.test"})", 404 },
        { "POST", "/api/v1/spaces/{space}/accept-invitation", R"({"userId":"{ann}"})", 404 },
        { "GET", "/api/v1/no/such/route", "", 404 },
        { "PATCH", "/api/v1/spaces/{space}", R"({"title":"x"})", 405 },
    };
    Json before = snapshot();
    for (auto const& c : cases) {
        // call_raw sends the text as it stands, which broken JSON needs, since call() takes a JSON
        // value that is well formed by its nature.
        auto a = server.call_raw(c.method, sub(c.path), ann.token, sub(c.body));
        EXPECT_EQ(a.status, c.status) << c.method << " " << c.path << " " << c.body.substr(0, 120) << " -> "
                                      << a.body.dump().substr(0, 200);
        // The conditions run from left to right and stop at the first that fails, so "error" is
        // read only from an object that holds it. An empty text counts as no reason given.
        EXPECT_TRUE(a.body.is_object() && a.body.contains("error") && a.body["error"].is_string()
            && !a.body["error"].get<std::string>().empty())
            << c.method << " " << c.path << " answered " << a.body.dump().substr(0, 200);
        if (a.body.is_object() && a.body.contains("success")) {
            EXPECT_EQ(a.body["success"], false);
        }
    }
    EXPECT_EQ(snapshot(), before);
}

TEST_F(BadInput, sql_metacharacters_in_text_fields_are_stored_and_found_literally)
{
    // The text combines quotes, a statement separator, a comment mark, the LIKE wildcards % and _
    // and a backslash, so it would break a statement or match too much wherever it was pasted into
    // SQL instead of being bound as a value.
    std::string const nasty = "Robert'); DROP TABLE spaces; -- \" % _ \\ ' OR '1'='1";
    // A link holds no blanks or backslashes; the rest of the text goes in as it is.
    std::string in_link;
    // Only a blank and a backslash are encoded, so "% _ \" turns into "%%20_%20%5C". Every branch
    // has to be a std::string for the conditional to have one type, hence std::string(1, c).
    for (char c : nasty)
        in_link += c == ' ' ? std::string("%20") : c == '\\' ? std::string("%5C") : std::string(1, c);
    auto created = server.call("POST", "/api/v1/spaces", ann.token,
        Json { { "userId", ann.id }, { "title", nasty }, { "description", nasty },
            { "resources", { { { "title", nasty }, { "url", "https://example.com/?q=" + in_link } } } } });
    ASSERT_EQ(created.status, 201) << created.body.dump();
    std::string id = created.body["id"];
    std::string rid = created.body["resources"][0]["id"];
    EXPECT_EQ(
        server.call("PUT", "/api/v1/resources/" + rid, ann.token, Json { { "title", nasty } }).body["title"], nasty);
    EXPECT_EQ(
        server.call("POST", "/api/v1/spaces/" + id + "/playlists", ann.token, Json { { "name", nasty } }).body["name"],
        nasty);
    // The query is the tail of the stored text, so a literal search finds the new space and its
    // resource. The playlist of the same name isn't among the hits, and "Ann's space" doesn't
    // match. The limit of 10 leaves room for hits too many to show.
    auto hits = server.call("POST", "/api/v1/spaces/search", ann.token,
        Json { { "userId", ann.id }, { "query", "' OR '1'='1" }, { "limit", 10 } });
    EXPECT_EQ(hits.body["data"].size(), 2u) << "the space and its resource, nothing else";
    // This query isn't part of the stored text, which has quotes around its ones. Pasted into SQL
    // it would make the condition true for every row and cut off the rest, so zero hits show that
    // it is compared as text.
    EXPECT_EQ(server
                  .call("POST", "/api/v1/spaces/search", ann.token,
                      Json { { "userId", ann.id }, { "query", "' OR 1=1 --" }, { "limit", 10 } })
                  .body["data"]
                  .size(),
        0u);
    auto again = server.call("GET", "/api/v1/spaces/" + id, ann.token).body;
    EXPECT_EQ(again["title"], nasty);
    EXPECT_EQ(again["description"], nasty);
    // Ann's first space and the new one: the table named in the text still has its rows.
    EXPECT_EQ(server.call("GET", "/api/v1/spaces/user/" + ann.id + "?viewMode=all", ann.token).body["data"].size(), 2u);
    EXPECT_EQ(server.call("GET", "/api/v1/spaces/" + bob_space, bob.token).status, 200);
    EXPECT_EQ(server.call("GET", "/api/v1/users/email/" + std::string("ann%40example.test'%20OR%20'1'%3D'1"), ann.token)
                  .status,
        400);
}

TEST_F(BadInput, every_api_call_needs_a_token)
{
    // The ids are real where there is a placeholder, so a DELETE that got through would show in
    // the snapshot. Where the id is just "x", a 401 also shows that the token is checked before
    // the id is looked up. A new route has to be added here by hand.
    std::pair<char const*, char const*> const routes[] = {
        { "POST", "/api/v1/users" },
        { "GET", "/api/v1/users/email/ann%40example.test" },
        { "GET", "/api/v1/billing/subscription" },
        { "POST", "/api/v1/spaces" },
        { "GET", "/api/v1/spaces/user/{ann}" },
        { "GET", "/api/v1/spaces/shared-with/{ann}" },
        { "GET", "/api/v1/spaces/{space}" },
        { "PUT", "/api/v1/spaces/{space}" },
        { "DELETE", "/api/v1/spaces/{space}" },
        { "PUT", "/api/v1/spaces/{space}/links" },
        { "POST", "/api/v1/spaces/{space}/analyze?resourceId={resource}" },
        { "POST", "/api/v1/spaces/{space}/share" },
        { "DELETE", "/api/v1/spaces/{space}/shared-users" },
        { "GET", "/api/v1/spaces/{space}/public" },
        { "POST", "/api/v1/spaces/{space}/learning-path" },
        { "POST", "/api/v1/spaces/{space}/clone" },
        { "POST", "/api/v1/spaces/search" },
        { "PUT", "/api/v1/spaces/update/pendingInviatation" },
        { "POST", "/api/v1/spaces/extract-playlist" },
        { "POST", "/api/v1/spaces/{space}/accept-invitation" },
        { "GET", "/api/v1/spaces/{space}/playlists" },
        { "POST", "/api/v1/spaces/{space}/playlists" },
        { "GET", "/api/v1/spaces/{space}/playlists/{playlist}" },
        { "PATCH", "/api/v1/spaces/{space}/playlists/{playlist}" },
        { "DELETE", "/api/v1/spaces/{space}/playlists/{playlist}" },
        { "POST", "/api/v1/spaces/{space}/playlists/{playlist}/resources" },
        { "DELETE", "/api/v1/spaces/{space}/playlists/{playlist}/resources/{resource}" },
        { "PUT", "/api/v1/resources/{resource}" },
        { "DELETE", "/api/v1/resources/{resource}" },
        { "GET", "/api/v1/resources/recent" },
        { "GET", "/api/v1/resources/by-extraction/x" },
        { "GET", "/api/v1/user/{ann}/resources" },
        { "PUT", "/api/v1/maps/x" },
        { "GET", "/api/v1/posts/space/{space}/{resource}" },
        { "PATCH", "/api/v1/memory/x" },
        { "POST", "/api/v1/uploadFile" },
        { "GET", "/api/v1/getFiles/{resource}" },
        { "GET", "/api/v1/file/previewUrl/x" },
        { "DELETE", "/api/v1/deleteFile?id=x" },
        { "PATCH", "/api/v1/exercise/x" },
        { "DELETE", "/api/v1/exercise/x" },
        { "POST", "/api/v1/chat/stream" },
        { "POST", "/api/v1/chat/classify" },
        { "GET", "/auth/me" },
    };
    Json before = snapshot();
    for (auto const& [method, path] : routes) {
        // The body "{}" would get 400 from a route like the PUT on a space, so the 401 also shows
        // that the token is checked before the body.
        auto a = server.call_raw(method, sub(path), "", "{}");
        EXPECT_EQ(a.status, 401) << method << " " << path;
        EXPECT_EQ(server.call_raw(method, sub(path), "not-a-token", "{}").status, 401) << method << " " << path;
    }
    EXPECT_EQ(snapshot(), before);
}

TEST_F(BadInput, naming_another_user_or_touching_their_space_is_forbidden)
{
    // Ann's token is valid here, so the answers depend on whose data is named. Cloning her own
    // space is refused as well when the copy is meant for Bob. The lookup of Bob's address is the
    // one case answered with 404 instead of 403.
    BadCase const cases[] = {
        { "GET", "/api/v1/spaces/user/{bob}?viewMode=all", "", 403 },
        { "GET", "/api/v1/spaces/shared-with/{bob}", "", 403 },
        { "GET", "/api/v1/user/{bob}/resources", "", 403 },
        { "GET", "/api/v1/users/email/bob%40example.test", "", 404 },
        { "POST", "/api/v1/users", R"({"email":"bob@example.test","name":"Bob"})", 403 },
        { "POST", "/api/v1/spaces", R"({"userId":"{bob}","title":"Planted"})", 403 },
        { "POST", "/api/v1/spaces/search", R"({"userId":"{bob}","query":"space"})", 403 },
        { "POST", "/api/v1/spaces/{space}/clone", R"({"userId":"{bob}"})", 403 },
        { "POST", "/api/v1/spaces/{bob_space}/accept-invitation", R"({"userEmail":"bob@example.test"})", 403 },
        { "PUT", "/api/v1/spaces/update/pendingInviatation", R"({"email":"bob@example.test","status":"accepted"})",
            403 },
        { "GET", "/api/v1/spaces/{bob_space}", "", 403 },
        { "PUT", "/api/v1/spaces/{bob_space}", R"({"title":"Mine"})", 403 },
        { "DELETE", "/api/v1/spaces/{bob_space}", "", 403 },
        { "PUT", "/api/v1/spaces/{bob_space}/links",
            R"({"resources":[{"url":"https://example.com/x"}],"addMode":"individual"})", 403 },
        { "POST", "/api/v1/spaces/{bob_space}/share", R"({"sharingSetting":{"isPublic":true}})", 403 },
        { "GET", "/api/v1/spaces/{bob_space}/public", "", 403 },
        { "GET", "/api/v1/spaces/{bob_space}/playlists", "", 403 },
        { "POST", "/api/v1/spaces/{bob_space}/clone", R"({"userId":"{ann}"})", 403 },
    };
    Json before = snapshot();
    for (auto const& c : cases) {
        auto a = server.call_raw(c.method, sub(c.path), ann.token, sub(c.body));
        EXPECT_EQ(a.status, c.status) << c.method << " " << c.path << " -> " << a.body.dump().substr(0, 200);
        EXPECT_TRUE(a.body.is_object() && a.body["error"].is_string()) << c.method << " " << c.path;
    }
    EXPECT_EQ(snapshot(), before);
}

// An analytics event whose whole body nests `depth` objects deep.
std::string nested(size_t depth)
{
    std::string inner;
    // Counts from 2 because the outer object and the innermost "{}" are two levels already. For
    // depth 4 the loop adds two openings, which gives {"a":{"a":{}}}, and the outer object makes
    // it four.
    for (size_t i = 2; i < depth; ++i)
        inner += "{\"a\":";
    // Adds one closing brace for each opening from the loop. The condition keeps depth - 2 from
    // wrapping around to a huge size_t for 0 and 1, which both give the body of two levels.
    inner += "{}" + std::string(depth > 2 ? depth - 2 : 0, '}');
    return "{\"event\":\"deep\",\"properties\":" + inner + "}";
}

TEST_F(BadInput, bodies_nested_too_deeply_are_refused_and_the_server_lives_on)
{
    std::pair<char const*, std::string> const routes[] = {
        { "/analytics/capture", "" },
        { "/auth/sign-up-or-in", "" },
        { "/api/v1/spaces", ann.token },
    };
    for (auto const& [path, token] : routes) {
        // 60000 levels make only some 360 kB, so the limit on the size doesn't step in first. Code
        // that walks nested values by recursion needs stack for each level, which is why the depth
        // has to be checked before such code sees the body.
        auto a = server.call_raw("POST", path, token, nested(60000));
        EXPECT_EQ(a.status, 400) << path;
        EXPECT_EQ(a.body["error"], "Request body is nested too deeply") << path;
    }
    // The limit itself is still accepted and one level more is refused. Taking both numbers from
    // kJsonMaxDepth lets the test follow a change of the limit, as long as it is at least 2.
    EXPECT_EQ(server.call_raw("POST", "/analytics/capture", "", nested(kJsonMaxDepth)).status, 200);
    EXPECT_EQ(server.call_raw("POST", "/analytics/capture", "", nested(kJsonMaxDepth + 1)).status, 400);
    EXPECT_EQ(server.call("GET", "/api/v1/spaces/" + space, ann.token).status, 200);
}

TEST_F(BadInput, json_routes_refuse_bodies_that_are_not_sent_as_json)
{
    std::pair<char const*, std::string> const posts[] = {
        { "/auth/sign-up-or-in", R"({"email":"eve@example.test","name":"Eve","password":"password123"})" },
        { "/analytics/capture", R"({"event":"page"})" },
        { "/api/bug-reports",
            R"({"description":"d","userEmail":"e@example.test","userAgent":"u","timestamp":"t","url":"http://localhost:9527/"})" },
    };
    for (auto const& [path, body] : posts) {
        // These are the three types that a web page can post to another site without a CORS
        // preflight. Refusing them means that a plain HTML form can't reach these routes.
        for (char const* type : { "text/plain", "application/x-www-form-urlencoded", "multipart/form-data" }) {
            auto a = server.call_raw("POST", path, "", body, type);
            EXPECT_EQ(a.status, 415) << path << " " << type;
        }
        auto sent = server.call_raw("POST", path, "", body, "application/json; charset=utf-8");
        EXPECT_LT(sent.status, 300) << path << " " << sent.body.dump();
    }
    // The refused sign-up created nothing: the address is new to the JSON one.
    auto again = server.call("POST", "/auth/sign-up-or-in", {},
        Json { { "email", "eve@example.test" }, { "name", "Eve" }, { "password", "password123" } });
    EXPECT_EQ(again.body["firstSeen"], false) << "created by the JSON call above, not by a refused one";
}

// Repeats the text as a whole, so a character of several bytes is never split. With times at 0 the
// result is empty.
std::string repeated(std::string_view text, size_t times)
{
    std::string out;
    for (size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

TEST_F(BadInput, text_limits_count_characters_and_bodies_must_be_utf8)
{
    // One character each of two, three and four bytes. A limit of 200 that counted bytes would
    // refuse 200 of them, which take 400, 600 and 800 bytes.
    std::string const e_acute = "\xc3\xa9", cjk = "\xe5\xad\xa6", emoji = "\xf0\x9f\x98\x80";
    struct LimitCase {
        std::string path;
        char const* field;
        size_t limit;
        Json body;
    };
    LimitCase const cases[] = {
        { "/api/v1/user-memory/goal", "goalText", 250, Json::object() },
        { "/api/v1/spaces", "title", 200, Json { { "userId", ann.id } } },
        { "/api/v1/spaces/" + space + "/playlists", "name", 200, Json::object() },
    };
    for (auto const& c : cases) {
        for (auto const& character : { e_acute, cjk, emoji }) {
            SCOPED_TRACE(c.path + " " + c.field + " " + character);
            Json body = c.body;
            // Exactly the limit has to pass and one character more has to fail, with an error that
            // begins with the name of the field, such as "goalText is too long".
            body[c.field] = repeated(character, c.limit);
            auto taken = server.call("POST", c.path, ann.token, body);
            EXPECT_LT(taken.status, 300) << taken.body.dump();
            body[c.field] = repeated(character, c.limit + 1);
            auto refused = server.call("POST", c.path, ann.token, body);
            EXPECT_EQ(refused.status, 400);
            EXPECT_EQ(refused.body["error"], std::string(c.field) + " is too long");
        }
    }
    auto named = server.call("POST", "/auth/sign-up-or-in", {},
        Json { { "email", "cy@example.test" }, { "name", repeated(cjk, 200) }, { "password", "password123" } });
    EXPECT_EQ(named.status, 200) << named.body.dump();
    // Seven of these characters take 21 bytes, so a check that counted bytes would let this
    // password through.
    auto short_password = server.call("POST", "/auth/sign-up-or-in", {},
        Json { { "email", "di@example.test" }, { "name", "Di" }, { "password", repeated(cjk, 7) } });
    EXPECT_EQ(short_password.status, 400);
    EXPECT_EQ(short_password.body["error"], "Password must be at least 8 characters");

    // Taken only now, because the accepted requests above have added spaces and playlists to Ann's
    // data.
    Json before = snapshot();
    // In turn: a byte that occurs nowhere in UTF-8, an overlong form, an encoded surrogate and a
    // three-byte character without its last byte. The body is put together by hand, since the JSON
    // library refuses to write out such a string.
    for (std::string const bad : { "\xff", "\xc0\xaf", "\xed\xa0\x80", "\xe5\xad" }) {
        auto a = server.call_raw("PUT", sub("/api/v1/spaces/{space}"), ann.token, "{\"title\":\"x" + bad + "\"}");
        EXPECT_EQ(a.status, 400);
        EXPECT_EQ(a.body["error"], "Request body is not valid UTF-8");
    }
    // The JSON parser takes a NUL after the value for the end and never looks
    // past it, so only a check of the whole body refuses what follows.
    std::string tail = "{\"title\":\"x\"}";
    tail += '\0';
    tail += "\xff";
    auto after_nul = server.call_raw("PUT", sub("/api/v1/spaces/{space}"), ann.token, tail);
    EXPECT_EQ(after_nul.status, 400);
    EXPECT_EQ(after_nul.body["error"], "Request body is not valid UTF-8");
    // Nor is anything after a NUL dropped from a body that is UTF-8.
    for (auto const& trailing : { std::string("junk"), std::string(), std::string("{\"title\":\"y\"}") }) {
        // A NUL is valid UTF-8, so these bodies pass that check and have to fail as JSON. In the
        // second case the NUL is the last byte, and in the third a complete object follows it.
        std::string body = "{\"title\":\"x\"}";
        body += '\0';
        body += trailing;
        auto a = server.call_raw("PUT", sub("/api/v1/spaces/{space}"), ann.token, body);
        EXPECT_EQ(a.status, 400) << trailing;
        EXPECT_EQ(a.body["error"], "Request body is not valid JSON") << trailing;
    }
    EXPECT_EQ(snapshot(), before);
}

TEST_F(BadInput, stored_texts_drop_control_and_bidi_characters_and_links_holding_them_are_refused)
{
    // Bidi embeddings, overrides and isolates, C0 and C1 controls, and
    // invisible characters; a text of several lines keeps its line breaks
    // and tabs, a name does not.
    std::string const sent = "A\u202aB\u202eC\u2066D\u2069E\x01"
                             "F\x1b\u0085G\u009fH\r\n\tI\x7f\u200bJ\u2060K\ufeffL\u00adM\u3164\u2028N"
                             "\u206aO\ufff9P\U000e0041Q\U0001d173R";
    std::string const one_line = "ABCDEFGHIJKLMNOPQR", several_lines = "ABCDEFGH\n\tIJKLMNOPQR";
    auto thread = server.call("POST", "/api/v1/threads", ann.token,
        Json { { "resourceId", resource }, { "positionX", 1 }, { "positionY", 2 }, { "comment", "First" } });
    ASSERT_EQ(thread.status, 201) << thread.body.dump();
    std::string thread_id = thread.body["data"]["id"];
    auto cy = server.sign_up("cy@example.test", "Cy");
    auto const cy_space = server.create_space(cy, "Cy's space");

    // One text field of one route: body builds the request around a text, and stored picks the
    // kept value out of the answer. An empty token stands for a call without sign-in. The lambdas
    // that capture by reference use locals of this test, so a case must not outlive it.
    struct TextCase {
        char const* what;
        char const* method;
        std::string path;
        std::string token;
        std::function<Json(std::string const&)> body;
        std::function<Json(Answer const&)> stored;
        bool several_lines;
    };
    // Makes a reader for answers that hold the field at the top level. The inner lambda copies the
    // key pointer, because it is still called after field() has returned.
    auto field = [](char const* key) { return [key](Answer const& a) { return a.body[key]; }; };
    std::vector<TextCase> const cases {
        { "space title", "POST", "/api/v1/spaces", ann.token,
            [&](std::string const& t) {
                return Json { { "userId", ann.id }, { "title", t } };
            },
            field("title"), false },
        { "space description", "PUT", "/api/v1/spaces/" + space, ann.token,
            [](std::string const& t) {
                return Json { { "description", t } };
            },
            field("description"), true },
        { "resource title", "PUT", "/api/v1/resources/" + resource, ann.token,
            [](std::string const& t) {
                return Json { { "title", t } };
            },
            field("title"), false },
        { "resource description", "PUT", "/api/v1/resources/" + resource, ann.token,
            [](std::string const& t) {
                return Json { { "description", t } };
            },
            field("description"), true },
        // In a space of Cy's, whom the snapshot leaves out: the link is
        // analysed in the background, which goes on writing to its resource.
        { "link title", "PUT", "/api/v1/spaces/" + cy_space + "/links", cy.token,
            [](std::string const& t) {
                return Json { { "addMode", "individual" },
                    { "resources", Json::array({ { { "url", "https://example.com/t" }, { "title", t } } }) } };
            },
            [&](Answer const& a) {
                // Finds the link by its address and not by its position, since another case adds a
                // link to the same space. If it is missing, the null returned below compares
                // unequal to the expected text.
                for (auto const& r : a.body["resources"])
                    if (r["link"] == "https://example.com/t")
                        return r["title"];
                return Json();
            },
            false },
        { "playlist name", "POST", "/api/v1/spaces/" + space + "/playlists", ann.token,
            [](std::string const& t) {
                return Json { { "name", t } };
            },
            field("name"), false },
        { "comment", "POST", "/api/v1/comments", ann.token,
            [&](std::string const& t) {
                return Json { { "threadId", thread_id }, { "createdBy", ann.id }, { "comment", t } };
            },
            [](Answer const& a) { return a.body["data"]["comment"]; }, true },
        { "user name", "POST", "/auth/sign-up-or-in", "",
            [](std::string const& t) {
                // The address is new, so this call registers it. A later sign-in would answer the
                // name already stored and not the one sent.
                return Json { { "email", "dee@example.test" }, { "name", t }, { "password", "password123" } };
            },
            [](Answer const& a) { return a.body["user"]["name"]; }, false },
        { "profile name", "POST", "/api/v1/users", cy.token,
            [&](std::string const& t) {
                return Json { { "email", cy.email }, { "name", t } };
            },
            field("name"), false },
        { "organization name", "POST", "/api/v1/organization-profile", cy.token,
            [](std::string const& t) {
                // Cy's organization exists from here on, before the next case posts a member with
                // the same token, so keep the two in this order. The name is read from "data" if
                // the answer has it and from the top level otherwise.
                return Json { { "orgName", t } };
            },
            [](Answer const& a) { return a.body.contains("data") ? a.body["data"]["orgName"] : a.body["orgName"]; },
            false },
        { "inviter's name", "POST", "/api/v1/members", cy.token,
            [](std::string const& t) {
                return Json { { "email", "eve@example.test" }, { "orgRoles", { "member" } }, { "invitedBy", t } };
            },
            [](Answer const& a) { return a.body["data"]["invitedBy"]; }, false },
        { "a link's source playlist id", "PUT", "/api/v1/spaces/" + cy_space + "/links", cy.token,
            [](std::string const& t) {
                return Json { { "addMode", "individual" },
                    { "resources",
                        Json::array({ { { "url", "https://example.com/p" },
                            { "metadata", { { "sourcePlaylistId", t } } } } }) } };
            },
            [&](Answer const& a) {
                for (auto const& r : a.body["resources"])
                    if (r["link"] == "https://example.com/p")
                        return r["metadata"]["sourcePlaylistId"];
                return Json();
            },
            false },
        { "bug report", "POST", "/api/bug-reports", "",
            [](std::string const& t) {
                return Json { { "description", t }, { "userEmail", "ann@example.test" }, { "userAgent", "test" },
                    { "timestamp", "2026-01-01T00:00:00Z" }, { "url", "https://example.com/" } };
            },
            [&](Answer const&) {
                // The answer to the report itself isn't used: the text is read from the list
                // behind a test route, where the report just sent is the last one.
                return server.call("GET", "/__test/bug-reports").body["reports"].back()["description"];
            },
            true },
    };
    for (auto const& c : cases) {
        auto a = c.token.empty() ? server.call(c.method, c.path, {}, c.body(sent))
                                 : server.call(c.method, c.path, c.token, c.body(sent));
        EXPECT_LT(a.status, 300) << c.what << ": " << a.body.dump();
        EXPECT_EQ(c.stored(a), c.several_lines ? several_lines : one_line) << c.what << ": " << a.body.dump();
    }

    // A link that holds them is refused, as any other malformed link.
    Json before = snapshot();
    for (std::string const hidden :
        { "\u202e", "\u2066", "\u200f", "\u0085", "\x1b", "\u200b", "\u200d", "\u2060", "\ufeff", "\u00ad" }) {
        std::string link = "https://example.com/a" + hidden + "gpj.exe";
        // The link is tried in an existing space, in a new space and as the source playlist of a
        // resource whose own address is good. The third shows that metadata is checked as well.
        for (auto const& [path, body] : std::vector<std::pair<std::string, Json>> {
                 { "/api/v1/spaces/" + space + "/links",
                     Json { { "addMode", "individual" }, { "resources", Json::array({ { { "url", link } } }) } } },
                 { "/api/v1/spaces",
                     Json { { "userId", ann.id }, { "title", "Links" },
                         { "resources", Json::array({ { { "url", link } } }) } } },
                 { "/api/v1/spaces/" + space + "/links",
                     Json { { "addMode", "individual" },
                         { "resources",
                             Json::array({ { { "url", "https://example.com/ok" },
                                 { "metadata", { { "sourcePlaylistUrl", link } } } } }) } } },
             }) {
            auto a = server.call(path.find("/links") == std::string::npos ? "POST" : "PUT", path, ann.token, body);
            EXPECT_EQ(a.status, 400) << path << " " << link << ": " << a.body.dump();
        }
        auto report = server.call("POST", "/api/bug-reports", {},
            Json { { "description", "d" }, { "userEmail", "a@example.test" }, { "userAgent", "t" },
                { "timestamp", "2026-01-01T00:00:00Z" }, { "url", link } });
        EXPECT_EQ(report.status, 400) << link;
        auto org = server.call(
            "POST", "/api/v1/organization-profile", bob.token, Json { { "orgName", "Bob's" }, { "orgUrl", link } });
        EXPECT_EQ(org.status, 400) << link;
    }
    EXPECT_EQ(snapshot(), before);
}

TEST_F(BadInput, a_required_text_of_only_characters_that_look_blank_is_blank)
{
    auto thread = server.call("POST", "/api/v1/threads", ann.token,
        Json { { "resourceId", resource }, { "positionX", 1 }, { "positionY", 2 }, { "comment", "First" } });
    ASSERT_EQ(thread.status, 201) << thread.body.dump();
    std::string thread_id = thread.body["data"]["id"];
    std::string comment_id = thread.body["data"]["comments"][0]["id"];
    // Invisible characters and blanks, then symbols that draw nothing and
    // format characters (a mark on a blank shows nothing either).
    for (std::string const invisible :
        { "\u200b\u2060\ufeff \u200d\u3164\u00a0", "\u2800\u0301\ufffc\U0001d159\u206a\ufff9\U000e0041" }) {
        struct Case {
            char const* what;
            char const* method;
            std::string path;
            Json body;
        };
        // Both creating and changing routes are here, and the remaining fields are good, so each
        // 400 comes from the text. A check for an empty string alone would let these texts through
        // and store a name that shows nothing.
        for (auto const& c : std::vector<Case> {
                 { "space title", "POST", "/api/v1/spaces", { { "userId", ann.id }, { "title", invisible } } },
                 { "space title changed", "PUT", "/api/v1/spaces/" + space, { { "title", invisible } } },
                 { "resource title", "PUT", "/api/v1/resources/" + resource, { { "title", invisible } } },
                 { "playlist name", "POST", "/api/v1/spaces/" + space + "/playlists", { { "name", invisible } } },
                 { "new playlist of links", "PUT", "/api/v1/spaces/" + space + "/links",
                     { { "addMode", "playlist" }, { "createPlaylist", true }, { "playlistName", invisible },
                         { "resources", Json::array({ { { "url", "https://example.com/q" } } }) } } },
                 { "thread comment", "POST", "/api/v1/threads",
                     { { "resourceId", resource }, { "positionX", 1 }, { "positionY", 2 }, { "comment", invisible } } },
                 { "comment", "POST", "/api/v1/comments",
                     { { "threadId", thread_id }, { "createdBy", ann.id }, { "comment", invisible } } },
                 { "reaction", "POST", "/api/v1/comments/" + comment_id + "/reactions", { { "emoji", invisible } } },
                 { "organization name", "POST", "/api/v1/organization-profile", { { "orgName", invisible } } },
             }) {
            auto a = server.call(c.method, c.path, ann.token, c.body);
            EXPECT_EQ(a.status, 400) << c.what << ": " << a.body.dump().substr(0, 300);
        }
    }
    // U+2800 is a symbol and no blank by its Unicode class, so trimming whitespace alone would
    // keep it. The message shows that it is treated like a title left out.
    auto braille
        = server.call("POST", "/api/v1/spaces", ann.token, Json { { "userId", ann.id }, { "title", "\u2800" } });
    EXPECT_EQ(braille.status, 400);
    EXPECT_EQ(braille.body["error"], "title is required");
}

TEST_F(BadInput, stored_texts_keep_the_invisible_characters_a_flag_an_emoji_or_a_script_needs)
{
    // The flag of England (tags after the black flag), a family (joiners),
    // a keycap (a selector), a Malayalam chillu (a joiner after the virama)
    // and an Arabic final joiner; a letter with more marks than any script
    // writes keeps thirty.
    std::string const kept = "\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F "
                             "\U0001F468\u200D\U0001F469\u200D\U0001F467 #\uFE0F\u20E3 "
                             "\u0D05\u0D35\u0D28\u0D4D\u200D \u0647\u200D";
    // One letter and thirty accents. The request adds two more accents, 32 in all, and just those
    // two must be gone from the title.
    std::string const thirty_marks = "e" + repeated("\u0301", 30);
    auto title = server.call("POST", "/api/v1/spaces", ann.token,
        Json { { "userId", ann.id }, { "title", kept + " " + thirty_marks + "\u0301\u0301" } });
    ASSERT_EQ(title.status, 201) << title.body.dump();
    EXPECT_EQ(title.body["title"], kept + " " + thirty_marks);
    // Reads the title back in a separate request, because the answer to the creation alone
    // wouldn't show what was stored.
    auto stored = server.call("GET", "/api/v1/spaces/" + title.body["id"].get<std::string>(), ann.token);
    EXPECT_EQ(stored.body["title"], kept + " " + thirty_marks);

    auto org = server.call("POST", "/api/v1/organization-profile", ann.token, Json { { "orgName", "Ann's" } });
    ASSERT_LT(org.status, 300) << org.body.dump();
    auto invited = server.call("POST", "/api/v1/members", ann.token,
        Json { { "email", "eve@example.test" }, { "orgRoles", { "member" } }, { "invitedBy", kept } });
    ASSERT_EQ(invited.status, 201) << invited.body.dump();
    EXPECT_EQ(invited.body["data"]["invitedBy"], kept);

    // The emoji picker offers the flags of England and Scotland.
    auto thread = server.call("POST", "/api/v1/threads", ann.token,
        Json { { "resourceId", resource }, { "positionX", 1 }, { "positionY", 2 }, { "comment", "First" } });
    ASSERT_EQ(thread.status, 201) << thread.body.dump();
    std::string const comment_id = thread.body["data"]["comments"][0]["id"];
    // Tag characters are ASCII moved up by 0xE0000, so 0xE0067 is "g". The black flag, the tags g,
    // b, s, c, t and the closing tag make up one picture. The tag letter that an earlier test
    // expects to be dropped follows no flag.
    std::string const scotland = "\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F";
    auto reacted = server.call(
        "POST", "/api/v1/comments/" + comment_id + "/reactions", ann.token, Json { { "emoji", scotland } });
    ASSERT_LT(reacted.status, 300) << reacted.body.dump();
    auto reactions = server.call("GET", "/api/v1/comments/" + comment_id + "/reactions", ann.token);
    ASSERT_EQ(reactions.body["data"].size(), 1u) << reactions.body.dump();
    EXPECT_EQ(reactions.body["data"][0]["emoji"], scotland);
}

TEST_F(BadInput, upload_fields_must_be_utf8_and_file_and_entity_names_are_cleaned)
{
    std::string const jpeg("\xff\xd8\xff\xe0jpeg", 8);
    // Posts the form through a client of its own, as the route takes multipart and not JSON. An
    // empty file name makes an item an ordinary field. If no answer arrives the status is 0, and a
    // body that isn't JSON gives a discarded value instead of an exception.
    auto upload = [&](std::string const& file_name, std::string const& entity_name) {
        httplib::MultipartFormDataItems form {
            { "file", jpeg, file_name, "image/jpeg" },
            { "fileType", "screenshot", "", "" },
            { "entityId", ann.id, "", "" },
            { "entityName", entity_name, "", "" },
            { "userResourceId", resource, "", "" },
        };
        auto r = server.client()->Post(
            "/api/v1/uploadFile", httplib::Headers { { "Authorization", "Bearer " + ann.token } }, form);
        return r ? std::make_pair(r->status, Json::parse(r->body, nullptr, false)) : std::make_pair(0, Json());
    };
    auto files = [&] { return server.call("GET", "/api/v1/getFiles/" + resource, ann.token).body["data"].size(); };

    // Each bad sequence goes once into the file name and once into the entity name, with the other
    // one good, so both places are seen to be checked.
    for (std::string const bad : { "\xff", "\xc0\xaf", "\xed\xa0\x80", "\xe5\xad" }) {
        for (auto const& [file_name, entity_name] : std::vector<std::pair<std::string, std::string>> {
                 { "shot" + bad + ".jpg", "Ann" },
                 { "shot.jpg", "Ann" + bad },
             }) {
            auto [status, body] = upload(file_name, entity_name);
            EXPECT_EQ(status, 400) << body.dump();
            EXPECT_EQ(body.value("error", ""), "Request body is not valid UTF-8");
        }
    }
    std::string const cjk = "\xe5\xad\xa6";
    EXPECT_EQ(upload("shot.jpg", repeated(cjk, 201)).first, 400);
    // Nine refused uploads, eight with bad bytes and one with 201 characters, have left no file
    // behind.
    EXPECT_EQ(files(), 0u);

    auto [status, body] = upload("a\u202egpj\x01\u0085.exe.jpg", repeated(cjk, 200));
    EXPECT_EQ(status, 201) << body.dump();
    EXPECT_EQ(body["data"][0]["fileName"], "agpj.exe.jpg");
    EXPECT_EQ(files(), 1u);
}

TEST_F(BadInput, a_body_over_the_route_limit_is_refused_from_its_headers)
{
    // The body is announced but never sent: only an answer from the headers
    // arrives at all (the exchange gives up after 3 s, well before the
    // server's own read timeout would end a wait for the body).
    std::string head = "POST /api/v1/spaces HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port())
        + "\r\nAuthorization: Bearer " + ann.token
        + "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(19 * 1024 * 1024) + "\r\n\r\n";
    std::string answer = server.exchange(head + "{\"title\":\"", std::chrono::milliseconds(3000));
    // rfind with position 0 looks at the very start only, so this tests that the answer begins
    // with the status line.
    EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer.substr(0, 200);

    // A chunked body is counted as it arrives and refused once past the
    // limit; the rest is read past and the refusal answered at its end.
    std::string chunk(1024 * 1024, ' ');
    std::string chunked = "POST /analytics/capture HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port())
        + "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Chunk sizes are written in hex: 100000 is 1048576, the length of chunk. Six of them make 6
    // MiB, and the chunk of size 0 below ends the body. Without a Content-Length the headers don't
    // tell how much will come.
    for (int i = 0; i < 6; ++i)
        chunked += "100000\r\n" + chunk + "\r\n";
    chunked += "0\r\n\r\n";
    answer = server.exchange(chunked, std::chrono::milliseconds(3000));
    EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer.substr(0, 200);
    EXPECT_EQ(server.call("GET", "/api/v1/spaces/" + space, ann.token).status, 200);
}

TEST(Intake, anonymous_receivers_keep_a_share_per_site_and_in_all)
{
    std::string event = R"({"event":"page","properties":{"pad":")" + std::string(300, 'p') + "\"}}";
    auto settings = TestServer::fast_settings();
    // The event is 340 bytes long, so one site may send 850 bytes and all together 1870. Two
    // events make 680 and a third would make 1020; five make 1700 and a sixth 2040. Multiplying
    // first matters, as 5 / 2 alone would be 2.
    settings.intake_origin_bytes_per_hour = event.size() * 5 / 2;
    settings.intake_total_bytes_per_hour = event.size() * 11 / 2;
    TestServer server(settings);
    auto send = [&](std::string const& origin) {
        auto c = server.client();
        return c->Post("/analytics/capture", httplib::Headers { { "Origin", origin } }, event, "application/json")
            ->status;
    };
    int accepted = 0;
    // The bound of 10 ends the loop if nothing is refused. The third try is the refused one and
    // isn't counted in accepted.
    while (accepted < 10 && send("https://one.example") == 200)
        ++accepted;
    EXPECT_EQ(accepted, 2) << "two and a half events' worth from one site";
    EXPECT_EQ(send("https://one.example"), 429);
    EXPECT_EQ(send("https://two.example"), 200) << "another site has its own share";
    EXPECT_EQ(send("https://two.example"), 200);
    EXPECT_EQ(send("https://three.example"), 200);
    // This site hasn't sent anything yet, but two events from the first, two from the second and
    // one from the third have used up the overall share. The refused tries don't count towards it,
    // or the second event from two.example would have been turned away already.
    EXPECT_EQ(send("https://four.example"), 429) << "everyone together is held to the overall share";
    EXPECT_EQ(server.call("GET", "/__test/analytics").body["events"].size(), 5u);
}

} // namespace
} // namespace qv::standin::testing
