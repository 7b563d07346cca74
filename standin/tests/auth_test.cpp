#include "crypto.h"
#include "test_server.h"

#include <gtest/gtest.h>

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
        const char* error;
    };
    const Case cases[] = {
        { { { "email", "not-an-address" }, { "name", "A" }, { "password", "password1" } },
            "Please enter a valid email address" },
        { { { "email", "" }, { "name", "A" }, { "password", "password1" } }, "Please enter a valid email address" },
        { { { "email", "a@b.test" }, { "name", "   " }, { "password", "password1" } }, "Name is required" },
        { { { "email", "a@b.test" }, { "password", "password1" } }, "Name is required" },
        { { { "email", "a@b.test" }, { "name", "A" }, { "password", "short" } },
            "Password must be at least 8 characters" },
    };
    for (const auto& c : cases) {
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
    auto settings = TestServer::fast_settings();
    settings.session_ttl_seconds = 1;
    TestServer server(settings);
    auto account = server.sign_up("forge@example.test");
    std::string path = "/api/v1/users/email/forge%40example.test";
    ASSERT_EQ(server.call("GET", path, account.token).status, 200);

    auto dot = account.token.find('.');
    auto unsigned_header = base64url_encode(R"({"alg":"none","typ":"JWT"})");
    std::string payload = account.token.substr(dot + 1, account.token.rfind('.') - dot - 1);
    std::string altered = account.token;
    altered[altered.size() - 3] = altered[altered.size() - 3] == 'A' ? 'B' : 'A';
    for (const std::string& token : { altered, unsigned_header + "." + payload + ".", std::string("garbage"),
             unsigned_header + "." + payload + "." + account.token.substr(account.token.rfind('.') + 1) })
        EXPECT_EQ(server.call("GET", path, token).status, 401) << token;

    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    EXPECT_EQ(server.call("GET", path, account.token).status, 401) << "an expired session is refused";
}

} // namespace
} // namespace qv::standin::testing
