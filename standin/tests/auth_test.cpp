/*
 * Checks sign-in, session tokens, the test-only routes, the listening socket and the modes of the
 * database files. Each test starts its own server, and those that change a setting pass it in
 * before the start. Signing in gives a session token for API calls and a refresh token; a refresh
 * swaps the latter for a new pair, and a logout ends every token that came from that sign-in.
 * Order matters inside a test, because an exchange or a logout changes what later calls must
 * answer.
 */
#include "crypto.h"
#include "db.h"
#include "test_server.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::standin::testing {
namespace {

TEST(SignIn, the_first_use_of_an_address_registers_and_later_uses_check_the_password)
{
    TestServer server;
    auto first = server.call("POST", "/auth/sign-up-or-in", {},
        Json { { "email", " Ann@Example.TEST " }, { "name", "Ann" }, { "password", "correct horse" } });
    ASSERT_EQ(first.status, 200) << first.body.dump();
    EXPECT_EQ(first.body["firstSeen"], true);
    EXPECT_EQ(first.body["user"]["email"], "ann@example.test");
    EXPECT_EQ(first.body["user"]["name"], "Ann");
    EXPECT_TRUE(first.body["user"]["createdTime"].is_string());

    auto again = server.call("POST", "/auth/sign-up-or-in", {},
        Json { { "email", "ann@example.test" }, { "name", "Someone else" }, { "password", "correct horse" } });
    ASSERT_EQ(again.status, 200);
    EXPECT_EQ(again.body["firstSeen"], false);
    EXPECT_EQ(again.body["user"]["name"], "Ann") << "a later sign-in answers the stored name";
    EXPECT_EQ(again.body["user"]["userId"], first.body["user"]["userId"]);

    auto wrong = server.call("POST", "/auth/sign-up-or-in", {},
        Json { { "email", "ann@example.test" }, { "name", "Ann" }, { "password", "wrong horse" } });
    EXPECT_EQ(wrong.status, 401);
    EXPECT_EQ(wrong.body["error"], "Incorrect email or password");
}

TEST(SignIn, refuses_registrations_with_a_clear_reason)
{
    TestServer server;
    struct Case {
        Json body;
        char const* error;
    };
    // Each case breaks one rule and keeps the other fields good, so the expected text points at a
    // single check. A name of three blanks counts as missing, just like no name at all, and
    // "short" has 5 characters where 8 are needed.
    Case const cases[] = {
        { { { "email", "not-an-address" }, { "name", "A" }, { "password", "password1" } },
            "Please enter a valid email address" },
        { { { "email", "" }, { "name", "A" }, { "password", "password1" } }, "Please enter a valid email address" },
        { { { "email", "a@b.test" }, { "name", "   " }, { "password", "password1" } }, "Name is required" },
        { { { "email", "a@b.test" }, { "password", "password1" } }, "Name is required" },
        { { { "email", "a@b.test" }, { "name", "A" }, { "password", "short" } },
            "Password must be at least 8 characters" },
    };
    for (auto const& c : cases) {
        auto a = server.call("POST", "/auth/sign-up-or-in", {}, c.body);
        EXPECT_EQ(a.status, 400) << c.body.dump();
        EXPECT_EQ(a.body["error"], c.error) << c.body.dump();
    }
    EXPECT_EQ(server.call("POST", "/auth/sign-up-or-in", {}, Json { { "email", 5 } }).status, 400);
}

TEST(Sessions, refresh_tokens_rotate_and_stop_working_after_logout)
{
    TestServer server;
    auto account = server.sign_up("rot@example.test");
    auto refreshed = server.call("POST", "/auth/refresh", {}, Json { { "refreshJwt", account.refresh } });
    ASSERT_EQ(refreshed.status, 200);
    EXPECT_EQ(refreshed.body["user"]["userId"], account.id);
    EXPECT_NE(refreshed.body["refreshJwt"], account.refresh);
    EXPECT_EQ(server.call("GET", "/auth/me", refreshed.body["sessionJwt"]).body["user"]["email"], "rot@example.test");

    // A page that reloaded while its refresh was in flight still holds the
    // old token; inside the grace period it gets a session again.
    EXPECT_EQ(server.call("POST", "/auth/refresh", {}, Json { { "refreshJwt", account.refresh } }).status, 200)
        << "a just-exchanged token still works during the grace period";

    std::string current = refreshed.body["refreshJwt"];
    EXPECT_EQ(server.call("POST", "/auth/logout", {}, Json { { "refreshJwt", current } }).body["ok"], true);
    EXPECT_EQ(server.call("POST", "/auth/refresh", {}, Json { { "refreshJwt", current } }).status, 401);
    // Without the logout this token would still be in its grace period, as the repeated exchange
    // above showed, so the 401 comes from the chain having ended.
    EXPECT_EQ(server.call("POST", "/auth/refresh", {}, Json { { "refreshJwt", account.refresh } }).status, 401)
        << "logging out also ends the tokens it replaced";
}

TEST(Sessions, an_exchanged_refresh_token_is_spent_once_its_grace_period_is_over)
{
    auto settings = TestServer::fast_settings();
    settings.refresh_reuse_grace_seconds = 0;
    TestServer server(settings);
    auto account = server.sign_up("spent@example.test");
    ASSERT_EQ(server.call("POST", "/auth/refresh", {}, Json { { "refreshJwt", account.refresh } }).status, 200);
    EXPECT_EQ(server.call("POST", "/auth/refresh", {}, Json { { "refreshJwt", account.refresh } }).status, 401);
}

TEST(Sessions, forged_altered_and_expired_tokens_are_refused)
{
    TestServer server;
    auto account = server.sign_up("forge@example.test");
    std::string path = "/api/v1/users/email/forge%40example.test";
    // The genuine token is accepted on this path, so the 401s below come from the tokens and not
    // from the route or the address.
    ASSERT_EQ(server.call("GET", path, account.token).status, 200);

    auto dot = account.token.find('.');
    auto unsigned_header = base64url_encode(R"({"alg":"none","typ":"JWT"})");
    // A token is header, payload and signature joined by dots. For "aaa.bbb.ccc" the first dot is
    // at 3 and the last at 7, so substr(4, 3) takes "bbb".
    std::string payload = account.token.substr(dot + 1, account.token.rfind('.') - dot - 1);
    std::string altered = account.token;
    // Choosing 'B' when the character is already 'A' makes sure the token really changes. The
    // third character from the end is used because the last one in unpadded base64url may carry
    // bits that decoding drops, so changing it could leave the signature as it was.
    altered[altered.size() - 3] = altered[altered.size() - 3] == 'A' ? 'B' : 'A';
    for (std::string const& token : { altered, unsigned_header + "." + payload + ".", std::string("garbage"),
             unsigned_header + "." + payload + "." + account.token.substr(account.token.rfind('.') + 1) })
        EXPECT_EQ(server.call("GET", path, token).status, 401) << token;

    // A session of one second is refused once it has run out, which a
    // busy machine may take longer to see than a quiet one.
    auto settings = TestServer::fast_settings();
    settings.session_ttl_seconds = 1;
    TestServer brief(settings);
    auto short_lived = brief.sign_up("forge@example.test");
    int status = 200;
    // Polls every 100 ms until the first 401, or gives up after 60 s and lets the check below
    // fail. status starts at 200 so that the loop is entered, and steady_clock isn't moved by
    // changes of the system time.
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         status != 401 && std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        status = brief.call("GET", path, short_lived.token).status;
    }
    EXPECT_EQ(status, 401) << "an expired session is refused";
}

TEST(Sessions, logout_ends_the_whole_chain_and_its_session_tokens)
{
    TestServer server;
    auto account = server.sign_up("chain@example.test");
    // A second sign-in to the same account, without a name since the address is already
    // registered. The password has to equal the one sign_up registered with.
    auto other = server.call(
        "POST", "/auth/sign-up-or-in", {}, Json { { "email", "chain@example.test" }, { "password", "password123" } });
    auto refresh = [&](std::string const& token) {
        return server.call("POST", "/auth/refresh", {}, Json { { "refreshJwt", token } });
    };
    auto first = refresh(account.refresh);
    // Inside the reuse grace the old token is exchanged once more: a second
    // branch of the same chain.
    auto branch = refresh(account.refresh);
    ASSERT_EQ(first.status, 200);
    ASSERT_EQ(branch.status, 200);

    // Just one of the three refresh tokens is handed in; the first one and the other branch must
    // end with it.
    EXPECT_EQ(server.call("POST", "/auth/logout", {}, Json { { "refreshJwt", first.body["refreshJwt"] } }).status, 200);
    for (auto const& token :
        { account.refresh, first.body["refreshJwt"].get<std::string>(), branch.body["refreshJwt"].get<std::string>() })
        EXPECT_EQ(refresh(token).status, 401) << token;
    // These tokens still carry a good signature, so refusing them takes a look at the state of the
    // sign-in and not just at the token itself.
    for (auto const& token :
        { account.token, first.body["sessionJwt"].get<std::string>(), branch.body["sessionJwt"].get<std::string>() })
        EXPECT_EQ(server.call("GET", "/auth/me", token).status, 401) << "session tokens end with their sign-in";

    // Another sign-in of the same user is a chain of its own and goes on.
    EXPECT_EQ(server.call("GET", "/auth/me", other.body["sessionJwt"]).status, 200);
    EXPECT_EQ(refresh(other.body["refreshJwt"]).status, 200);
}

TEST(TestControl, answers_the_runner_and_the_app_pages_but_no_other_site)
{
    TestServer server;
    auto with_origin = [&](char const* origin) {
        return server.client()->Get("/__test/streams", httplib::Headers { { "Origin", origin } })->status;
    };
    EXPECT_EQ(server.call("GET", "/__test/streams").status, 200);
    EXPECT_EQ(with_origin("http://localhost:9527"), 200);
    EXPECT_EQ(with_origin("https://attacker.example"), 403);
    // Browsers send "null" for pages without a site of their own, such as sandboxed frames, so it
    // must not pass like a missing Origin.
    EXPECT_EQ(with_origin("null"), 403);
}

TEST(Binding, no_other_socket_can_share_the_port)
{
    TestServer server;
    // On Linux two sockets can listen on the same port when both set SO_REUSEPORT. This one sets
    // it, so a bind that fails shows that the server's socket doesn't share.
    int sharer = ::socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    ::setsockopt(sharer, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
    ::setsockopt(sharer, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(server.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_NE(::bind(sharer, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(sharer);
}

TEST(DataFiles, the_database_and_its_folder_are_private_to_the_owner_also_when_they_existed)
{
    TempDir dir;
    std::string folder = dir.file(kDataFolderName);
    std::string path = folder + "/standin.db";
    auto mode = [](std::string const& p) {
        struct stat st { };
        ::stat(p.c_str(), &st);
        return st.st_mode & 0777;
    };
    // The first start creates everything; the second finds what an older
    // version left readable to everyone.
    for (int start = 0; start < 2; ++start) {
        auto settings = TestServer::fast_settings();
        settings.db_path = path;
        Server server(settings);
        EXPECT_EQ(mode(folder), 0700u);
        // SQLite keeps recent writes in the -wal file and an index of them in -shm, so they need
        // the same mode as the database. They are checked while the server is open, because SQLite
        // normally removes them when the last connection closes.
        for (char const* suffix : { "", "-wal", "-shm" })
            EXPECT_EQ(mode(path + suffix), 0600u) << suffix;
        std::filesystem::permissions(folder, std::filesystem::perms(0755));
        for (char const* suffix : { "", "-wal", "-shm" })
            std::filesystem::permissions(path + suffix, std::filesystem::perms(0644));
    }
}

} // namespace
} // namespace qv::standin::testing
