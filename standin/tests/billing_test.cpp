/*
 * Checks the billing endpoints and the checkout and portal pages of the server that TestServer
 * runs, over HTTP. Most tests follow one path: a price id read from the plan list is posted to
 * open a checkout, the session id is cut from the returned url, and posting that id to the
 * completion page creates the subscription, which is then read back along with the payments. The
 * fixture holds a server and one signed-up account, and the tests that need other page lifetimes
 * build their own server. Order matters throughout, because a checkout can be opened only while
 * the account holds no running subscription.
 */
#include "test_server.h"

#include <gtest/gtest.h>

namespace qv::standin::testing {
namespace {

// GoogleTest builds a new fixture for each test, so a test starts with its own server and with Ann
// holding no subscription and no payments.
class Billing : public ::testing::Test {
protected:
    void SetUp() override { ann = server.sign_up("ann@example.test", "Ann"); }

    Json plans() { return server.call("GET", "/api/v1/billing/plans", ann.token).body["data"]; }

    // Reads the plan list from the server again on each call. An unknown name gives a null Json,
    // and turning a field of that into a string throws, so a misspelt plan fails the test instead
    // of passing with an empty id.
    Json plan_named(std::string const& name)
    {
        for (auto const& plan : plans())
            if (plan["name"] == name)
                return plan;
        return nullptr;
    }

    // The cycle is "monthly" or "yearly", which makes the key "monthly_price" or "yearly_price".
    std::string price_of(std::string const& name, std::string const& cycle)
    {
        return plan_named(name)[cycle + "_price"]["priceId"];
    }

    // Gives null while the account has never subscribed. A cancelled subscription is still
    // returned, with its status changed, so tests tell the two apart by is_null and by status.
    Json subscription() const
    {
        return server.call("GET", "/api/v1/billing/subscription", ann.token).body["data"]["subscription"];
    }

    // Asks for a checkout and answers its page's session id.
    std::string checkout(std::string const& price, int64_t additional_users)
    {
        // The status is not asserted here. An answer without a url throws when it is converted to
        // a string, so this helper suits checkouts that are expected to open; refusals are tested
        // by calling the endpoint directly.
        auto answer = server.call("POST", "/api/v1/billing/checkout", ann.token,
            Json { { "priceId", price }, { "additionalUserCount", additional_users } });
        std::string url = answer.body["data"]["url"];
        // The 8 is the length of "session=", so what remains is the id alone. This relies on the
        // session being the last parameter of the url.
        return url.substr(url.find("session=") + 8);
    }

    // Sends the form as the page's button would, with no token: the session id alone ties the
    // request to an account. The id goes into the body without escaping, so it must hold no
    // characters that are special in a form. The result is empty when no response came, hence the
    // ASSERT_TRUE before most uses.
    httplib::Result post_page(std::string const& path, std::string const& session) const
    {
        return server.client()->Post(path.c_str(), "session=" + session, "application/x-www-form-urlencoded");
    }

    TestServer server;
    Account ann;
};

TEST_F(Billing, offers_hobby_pro_and_team_with_a_price_per_cycle)
{
    auto answer = server.call("GET", "/api/v1/billing/plans", ann.token);
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body["success"], true);
    Json const& data = answer.body["data"];
    // The size must be asserted before the indexing below, since reading past the end of a const
    // Json array is undefined. The reference stays valid because it points into answer, which
    // lives to the end of the test.
    ASSERT_EQ(data.size(), 3u);
    EXPECT_EQ(data[0]["name"], "Hobby");
    EXPECT_EQ(data[1]["name"], "Pro");
    EXPECT_EQ(data[2]["name"], "Team");
    for (auto const& plan : data) {
        // Adds the plan's JSON to a failure message, as the checks in the loop would not otherwise
        // say which plan failed.
        SCOPED_TRACE(plan.dump());
        for (char const* key : { "id", "description" })
            EXPECT_TRUE(plan[key].is_string());
        EXPECT_TRUE(plan["popular"].is_boolean());
        EXPECT_TRUE(plan["features"].is_array());
        EXPECT_TRUE(plan["userLimit"].is_number_integer());
        for (char const* cycle : { "monthly", "yearly" })
            EXPECT_TRUE(plan["pricePerUser"][cycle].is_number());
        for (char const* price : { "monthly_price", "yearly_price" }) {
            EXPECT_TRUE(plan[price]["amount"].is_number());
            EXPECT_TRUE(plan[price]["priceId"].is_string());
        }
    }
    EXPECT_EQ(data[0]["monthly_price"]["amount"], 0);
    EXPECT_GT(data[1]["yearly_price"]["amount"].get<double>(), 0);
    EXPECT_TRUE(data[2]["yearly_price"]["additionalMemberPriceId"].is_string());
    // The same request without a token is refused, so even the price list needs a signed-in
    // account.
    EXPECT_EQ(server.call("GET", "/api/v1/billing/plans").status, 401);
}

TEST_F(Billing, a_checkout_points_at_the_stand_ins_own_page_with_what_was_asked)
{
    std::string pro = price_of("Pro", "yearly");
    auto answer = server.call("POST", "/api/v1/billing/checkout", ann.token,
        Json { { "priceId", pro }, { "promoCode", "FIRSTYEAR50" }, { "additionalUserCount", 0 } });
    ASSERT_EQ(answer.status, 200) << answer.body.dump();
    std::string url = answer.body["data"]["url"];
    // rfind with position 0 can match only at the start, so a result of 0 means that the url
    // begins with this text.
    EXPECT_EQ(url.rfind("http://127.0.0.1:8790/fake-checkout?session=", 0), 0u) << url;
    auto page = server.client()->Get(TestServer::local_target(url));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("<span id=\"plan\">Pro</span>"), std::string::npos);
    // The price id on the page must be the one that was asked for. The plan's name alone would not
    // tell the yearly price from the monthly one.
    EXPECT_NE(page->body.find("<span id=\"price\">" + pro + "</span>"), std::string::npos);
    EXPECT_NE(page->body.find("<span id=\"promo\">FIRSTYEAR50</span>"), std::string::npos);
    EXPECT_NE(page->body.find("Complete payment"), std::string::npos);
    EXPECT_EQ(page->body.find("<script"), std::string::npos);
    // A missing header reads as an empty string, in which the search finds nothing, so this fails
    // both when the policy is absent and when it is looser.
    EXPECT_NE(page->get_header_value("Content-Security-Policy").find("default-src 'none'"), std::string::npos);

    // A second checkout may be opened while the first is still pending, because neither has been
    // paid and Ann holds no plan yet.
    auto seats = server.call("POST", "/api/v1/billing/checkout", ann.token,
        Json { { "priceId", price_of("Team", "monthly") }, { "additionalUserCount", 3 } });
    ASSERT_EQ(seats.status, 200) << seats.body.dump();
    auto team_page = server.client()->Get(TestServer::local_target(seats.body["data"]["url"]));
    ASSERT_TRUE(team_page);
    EXPECT_NE(team_page->body.find("<span id=\"seats\">3</span>"), std::string::npos);
}

// The pages open in the system's browser, where the app is not signed in:
// they end on a page of their own and send the browser nowhere.
TEST_F(Billing, completing_the_checkout_subscribes_and_ends_on_its_own_page)
{
    EXPECT_TRUE(subscription().is_null());
    std::string team = price_of("Team", "yearly");
    // Two additional users on top of those the Team plan includes; the seat count and the payment
    // below both follow from this number.
    std::string session = checkout(team, 2);
    auto done = post_page("/fake-checkout/complete", session);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->status, 200);
    // An empty Location together with the missing links further down shows that the page leaves
    // the browser where it is.
    EXPECT_EQ(done->get_header_value("Location"), "");
    EXPECT_NE(done->body.find("You can return to the app."), std::string::npos) << done->body;
    EXPECT_EQ(done->body.find("href="), std::string::npos) << done->body;

    Json sub = subscription();
    ASSERT_TRUE(sub.is_object()) << sub.dump();
    EXPECT_EQ(sub["priceId"], team);
    EXPECT_EQ(sub["status"], "active");
    EXPECT_EQ(sub["plan"]["name"], "Team");
    // Team includes 4 seats, so the 2 additional ones make 6.
    EXPECT_EQ(sub["userSeats"], 6);
    EXPECT_TRUE(sub["id"].is_string());

    auto payments = server.call("GET", "/api/v1/billing/payments?limit=10&offset=0", ann.token);
    ASSERT_EQ(payments.status, 200);
    ASSERT_EQ(payments.body["data"].size(), 1u);
    // The yearly Team price of 400 plus 2 additional seats at 100 makes 600. Amounts are in whole
    // dollars, not cents.
    EXPECT_EQ(payments.body["data"][0]["amount"], 600);

    // A finished checkout cannot be completed or cancelled again.
    auto again = post_page("/fake-checkout/cancel", session);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 409);
    EXPECT_NE(again->body.find("This checkout has ended."), std::string::npos);
    // The refused cancel must leave the subscription as the completion made it.
    EXPECT_EQ(subscription()["status"], "active");
    auto page = server.client()->Get(("/fake-checkout?session=" + session).c_str());
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("This checkout has ended."), std::string::npos);
}

TEST_F(Billing, a_discount_code_comes_off_the_plan_it_is_for_and_the_payment_is_what_the_page_showed)
{
    // The discount is the text expected in the page's discount field, which holds either the
    // amount taken off or the reason why the code gave nothing.
    struct Case {
        char const* plan;
        char const* cycle;
        char const* code;
        char const* discount;
        char const* total;
    };
    // FIRSTYEAR50 halves a Pro price: 100 becomes 50 yearly and 10 becomes 5 monthly, and the
    // lower-case spelling works too. Team keeps its full 400 and an unknown code leaves Pro at
    // 100. In those two cases the checkout still opens with status 200 and the page explains why
    // nothing came off.
    for (Case const& c : { Case { "Pro", "yearly", "FIRSTYEAR50", "&minus;$50.00", "$50.00" },
             Case { "Pro", "monthly", "firstyear50", "&minus;$5.00", "$5.00" },
             Case { "Team", "yearly", "FIRSTYEAR50", "does not apply to this plan", "$400.00" },
             Case { "Pro", "yearly", "NOSUCHCODE", "is not a valid code", "$100.00" } }) {
        auto answer = server.call("POST", "/api/v1/billing/checkout", ann.token,
            Json { { "priceId", price_of(c.plan, c.cycle) }, { "promoCode", c.code } });
        ASSERT_EQ(answer.status, 200) << answer.body.dump();
        auto page = server.client()->Get(TestServer::local_target(answer.body["data"]["url"]));
        ASSERT_TRUE(page);
        // The page is compared as raw HTML, so the minus sign is matched as its entity and not as
        // a character.
        EXPECT_NE(page->body.find("<span id=\"discount\">" + std::string(c.discount) + "</span>"), std::string::npos)
            << c.plan << " " << c.code << ": " << page->body;
        EXPECT_NE(page->body.find("<span id=\"total\">" + std::string(c.total) + "</span>"), std::string::npos)
            << c.plan << " " << c.code;
    }

    auto answer = server.call("POST", "/api/v1/billing/checkout", ann.token,
        Json { { "priceId", price_of("Pro", "yearly") }, { "promoCode", "FIRSTYEAR50" } });
    std::string url = answer.body["data"]["url"];
    // The four checkouts of the loop were never completed, so this one is the first to be paid and
    // the payment list below must hold a single entry.
    ASSERT_TRUE(post_page("/fake-checkout/complete", url.substr(url.find("session=") + 8)));
    auto payments = server.call("GET", "/api/v1/billing/payments?limit=10&offset=0", ann.token).body["data"];
    ASSERT_EQ(payments.size(), 1u) << payments.dump();
    // The recorded payment is the discounted total, 100 less 50, and not the list price.
    EXPECT_EQ(payments[0]["amount"], 50);
    EXPECT_EQ(payments[0]["promoCode"], "FIRSTYEAR50");
}

TEST(BillingPages, a_checkout_past_its_lifetime_has_ended_and_subscribes_no_one)
{
    auto settings = TestServer::fast_settings();
    // With a lifetime of zero a page has ended by the time it is first fetched, so the test needs
    // no waiting. The setting must be in place before the server is built, which is why the
    // fixture's ready-made server is not used.
    settings.billing_page_ttl_seconds = 0;
    TestServer server(settings);
    auto ann = server.sign_up("late@example.test", "Late");
    auto answer
        = server.call("POST", "/api/v1/billing/checkout", ann.token, Json { { "priceId", "price_pro_monthly" } });
    ASSERT_EQ(answer.status, 200) << answer.body.dump();
    std::string url = answer.body["data"]["url"];
    auto page = server.client()->Get(TestServer::local_target(url));
    ASSERT_TRUE(page);
    // A page past its lifetime is still found, but it says that it has ended and no longer offers
    // the payment button.
    EXPECT_NE(page->body.find("This checkout has ended."), std::string::npos) << page->body;
    EXPECT_EQ(page->body.find("Complete payment"), std::string::npos);

    httplib::Params form { { "session", url.substr(url.find("session=") + 8) } };
    auto done = server.client()->Post("/fake-checkout/complete", form);
    ASSERT_TRUE(done);
    // Hiding the button is not enough, since the form can be posted directly: completion has to
    // check the lifetime itself. It answers 409 for an ended session, whereas an unknown one gets
    // 404.
    EXPECT_EQ(done->status, 409);
    EXPECT_TRUE(server.call("GET", "/api/v1/billing/subscription", ann.token).body["data"]["subscription"].is_null());
}

TEST(BillingPages, a_page_past_its_lifetime_is_removed_when_another_is_made)
{
    auto settings = TestServer::fast_settings();
    settings.billing_page_ttl_seconds = 0;
    TestServer server(settings);
    auto ann = server.sign_up("late@example.test", "Late");
    auto first
        = server.call("POST", "/api/v1/billing/checkout", ann.token, Json { { "priceId", "price_pro_monthly" } });
    ASSERT_EQ(first.status, 200) << first.body.dump();
    std::string target = TestServer::local_target(first.body["data"]["url"]);
    // Expiry alone does not remove the page: it is still held and answers 200. This is the
    // baseline for the 404 at the end.
    ASSERT_EQ(server.client()->Get(target)->status, 200);
    // A different account opens the next checkout, which shows that the removal reaches the
    // expired pages of other users and is not the per-user limit at work.
    auto other = server.sign_up("other@example.test", "Other");
    ASSERT_EQ(server.call("POST", "/api/v1/billing/checkout", other.token, Json { { "priceId", "price_pro_monthly" } })
                  .status,
        200);
    auto gone = server.client()->Get(target);
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->status, 404);
}

TEST_F(Billing, a_cancelled_checkout_changes_nothing_and_unknown_sessions_are_not_found)
{
    std::string session = checkout(price_of("Pro", "monthly"), 0);
    auto cancelled = post_page("/fake-checkout/cancel", session);
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->status, 200);
    EXPECT_EQ(cancelled->get_header_value("Location"), "");
    EXPECT_NE(cancelled->body.find("You can return to the app."), std::string::npos);
    EXPECT_TRUE(subscription().is_null());
    // Completing after a cancel must not subscribe, so a cancelled session is as final as a
    // completed one.
    auto late = post_page("/fake-checkout/complete", session);
    ASSERT_TRUE(late);
    EXPECT_TRUE(subscription().is_null());

    for (char const* path : { "/fake-checkout/complete", "/fake-checkout/cancel" }) {
        auto unknown = post_page(path, "no-such-session");
        ASSERT_TRUE(unknown);
        EXPECT_EQ(unknown->status, 404) << path;
        EXPECT_EQ(unknown->get_header_value("Location"), "") << path;
    }
    // The session decodes to "<b>x". The error page must not repeat it as markup, or text from the
    // url would become part of the page.
    auto unknown_page = server.client()->Get("/fake-checkout?session=%3Cb%3Ex");
    ASSERT_TRUE(unknown_page);
    EXPECT_EQ(unknown_page->status, 404);
    EXPECT_EQ(unknown_page->body.find("<b>"), std::string::npos);
}

TEST_F(Billing, one_account_cannot_reach_anothers_subscription)
{
    std::string session = checkout(price_of("Pro", "monthly"), 0);
    // Bob signs up on the same server and never subscribes, so whatever his calls found or changed
    // could only have come from Ann's data.
    auto bob = server.sign_up("bob@example.test", "Bob");
    ASSERT_EQ(post_page("/fake-checkout/complete", session)->status, 200);
    EXPECT_EQ(subscription()["plan"]["name"], "Pro");
    auto bobs = server.call("GET", "/api/v1/billing/subscription", bob.token);
    EXPECT_TRUE(bobs.body["data"]["subscription"].is_null());
    // Having no subscription is a 400 here. The check that Ann's status is still active, further
    // down, shows that Bob's cancel did not fall through to hers.
    EXPECT_EQ(server.call("POST", "/api/v1/billing/cancel", bob.token, Json::object()).status, 400);
    EXPECT_EQ(server.call("POST", "/api/v1/billing/billingPortalSession", bob.token).status, 400);
    EXPECT_EQ(server.call("GET", "/api/v1/billing/payments", bob.token).body["data"].size(), 0u);
    EXPECT_EQ(subscription()["status"], "active");
    for (char const* path : { "/api/v1/billing/subscription", "/api/v1/billing/payments", "/api/v1/billing/plans" })
        EXPECT_EQ(server.call("GET", path).status, 401) << path;
}

TEST_F(Billing, cancel_and_update_change_the_stored_subscription)
{
    // Starts from Team with its 4 included seats and no additional ones.
    ASSERT_EQ(post_page("/fake-checkout/complete", checkout(price_of("Team", "monthly"), 0))->status, 200);

    auto seats = server.call("POST", "/api/v1/billing/update", ann.token,
        Json { { "basePriceId", price_of("Team", "monthly") },
            { "additionalPriceId", plan_named("Team")["monthly_price"]["additionalMemberPriceId"] },
            { "additionalUserCount", 3 }, { "updateMode", "UPDATE_USER_SEATS" } });
    ASSERT_EQ(seats.status, 200) << seats.body.dump();
    // The count sent is the number of seats beyond the included ones, not the total: 4 plus 3
    // gives 7.
    EXPECT_EQ(seats.body["data"]["userSeats"], 7);
    EXPECT_EQ(subscription()["userSeats"], 7);

    // A null seat price and a null count are accepted for a plan without additional seats. The 3
    // seats bought before are dropped, so the total goes from 7 to Pro's single seat.
    auto to_pro = server.call("POST", "/api/v1/billing/update", ann.token,
        Json { { "basePriceId", price_of("Pro", "monthly") }, { "additionalPriceId", nullptr },
            { "additionalUserCount", nullptr }, { "updateMode", "UPDATE_BASE_PLAN" } });
    ASSERT_EQ(to_pro.status, 200) << to_pro.body.dump();
    EXPECT_EQ(subscription()["plan"]["name"], "Pro");
    EXPECT_EQ(subscription()["userSeats"], 1);

    auto cancel = server.call("POST", "/api/v1/billing/cancel", ann.token, Json { { "cancelAtPeriodEnd", true } });
    ASSERT_EQ(cancel.status, 200) << cancel.body.dump();
    EXPECT_EQ(subscription()["status"], "cancel_at_period_end");

    // Changes plan and cycle in one update, and also takes back the pending cancel: the status
    // returns to active without a separate call.
    auto back = server.call("POST", "/api/v1/billing/update", ann.token,
        Json { { "basePriceId", price_of("Team", "yearly") }, { "additionalPriceId", nullptr },
            { "additionalUserCount", 0 }, { "updateMode", "UPDATE_BASE_PLAN" } });
    ASSERT_EQ(back.status, 200) << back.body.dump();
    EXPECT_EQ(subscription()["status"], "active");
    EXPECT_EQ(subscription()["priceId"], price_of("Team", "yearly"));
}

TEST_F(Billing, an_ended_subscription_stays_ended_and_only_one_ending_at_the_periods_end_is_kept_on)
{
    std::string team = price_of("Team", "monthly");
    Json const team_seat = plan_named("Team")["monthly_price"]["additionalMemberPriceId"];
    ASSERT_EQ(post_page("/fake-checkout/complete", checkout(team, 0))->status, 200);
    // With cancelAtPeriodEnd false the subscription ends at once, as "canceled". With true it
    // stays in force as "cancel_at_period_end", which an update can still undo.
    auto ended = server.call("POST", "/api/v1/billing/cancel", ann.token, Json { { "cancelAtPeriodEnd", false } });
    ASSERT_EQ(ended.status, 200) << ended.body.dump();
    EXPECT_EQ(subscription()["status"], "canceled");

    struct Case {
        char const* what;
        char const* path;
        Json body;
    };
    // The bodies are well formed, so the refusal comes from the ended state and answers 409,
    // unlike the 400 given for a bad request. The last case matters because it would otherwise
    // turn "canceled" back into a status that an update can revive.
    std::vector<Case> const cases {
        { "re-activation", "/api/v1/billing/update",
            { { "basePriceId", team }, { "additionalPriceId", nullptr }, { "additionalUserCount", 0 },
                { "updateMode", "UPDATE_BASE_PLAN" } } },
        { "a seat change", "/api/v1/billing/update",
            { { "basePriceId", team }, { "additionalPriceId", team_seat }, { "additionalUserCount", 10000 },
                { "updateMode", "UPDATE_USER_SEATS" } } },
        { "another plan", "/api/v1/billing/update",
            { { "basePriceId", price_of("Pro", "yearly") }, { "updateMode", "UPDATE_BASE_PLAN" } } },
        { "a cancel at the period's end", "/api/v1/billing/cancel", { { "cancelAtPeriodEnd", true } } },
    };
    for (auto const& c : cases) {
        auto answer = server.call("POST", c.path, ann.token, c.body);
        EXPECT_EQ(answer.status, 409) << c.what << " " << answer.body.dump();
        EXPECT_TRUE(answer.body["message"].is_string()) << c.what;
        // Read again after each case, so that a refused request which still changed something is
        // caught at the case that did it. The 4 seats are those Team includes.
        Json sub = subscription();
        EXPECT_EQ(sub["status"], "canceled") << c.what;
        EXPECT_EQ(sub["userSeats"], 4) << c.what;
        EXPECT_EQ(sub["priceId"], team) << c.what;
    }

    // The ended plan is bought again through a checkout, which is paid.
    ASSERT_EQ(post_page("/fake-checkout/complete", checkout(price_of("Pro", "monthly"), 0))->status, 200);
    EXPECT_EQ(subscription()["status"], "active");
    EXPECT_EQ(subscription()["plan"]["name"], "Pro");
    // One payment for Team and one for Pro; the refused requests in between added none.
    EXPECT_EQ(server.call("GET", "/api/v1/billing/payments", ann.token).body["data"].size(), 2u);

    // One that ends at the period's end is kept on by an update, as the
    // pricing page's "Re-activate" sends it.
    ASSERT_EQ(
        server.call("POST", "/api/v1/billing/cancel", ann.token, Json { { "cancelAtPeriodEnd", true } }).status, 200);
    // The price is the one already held, so the update changes nothing but the status.
    auto kept = server.call("POST", "/api/v1/billing/update", ann.token,
        Json { { "basePriceId", price_of("Pro", "monthly") }, { "additionalPriceId", nullptr },
            { "additionalUserCount", 0 }, { "updateMode", "UPDATE_BASE_PLAN" } });
    ASSERT_EQ(kept.status, 200) << kept.body.dump();
    EXPECT_EQ(subscription()["status"], "active");
}

// A plan is changed by an update, never replaced by buying another: a
// checkout is refused while one holds, and one opened before it is refused
// at completion.
TEST_F(Billing, a_checkout_never_replaces_a_plan_the_account_holds)
{
    std::string team = price_of("Team", "monthly");
    // Both checkouts must be opened before either is completed, because opening one is refused
    // once a plan is held.
    std::string first = checkout(team, 3);
    std::string second = checkout(price_of("Pro", "monthly"), 0);
    ASSERT_EQ(post_page("/fake-checkout/complete", first)->status, 200);
    ASSERT_EQ(subscription()["userSeats"], 7);

    auto late = post_page("/fake-checkout/complete", second);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->status, 409);
    // The refusal at completion ends the second session as well, so its page cannot be used later,
    // for instance after the plan is cancelled.
    EXPECT_NE(late->body.find("No payment was taken."), std::string::npos) << late->body;
    auto page = server.client()->Get(("/fake-checkout?session=" + second).c_str());
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("This checkout has ended."), std::string::npos);

    // The order of the two statuses matters: the plan is active from the completion above, and the
    // second pass cancels it first. A plan that is due to end still counts as held, so both passes
    // expect 409.
    for (char const* status : { "active", "cancel_at_period_end" }) {
        if (std::string(status) == "cancel_at_period_end") {
            // An empty body cancels at the period's end, as the status check that follows shows.
            ASSERT_EQ(server.call("POST", "/api/v1/billing/cancel", ann.token, Json::object()).status, 200);
        }
        ASSERT_EQ(subscription()["status"], status);
        auto refused = server.call("POST", "/api/v1/billing/checkout", ann.token,
            Json { { "priceId", price_of("Pro", "yearly") }, { "additionalUserCount", 0 } });
        EXPECT_EQ(refused.status, 409) << status;
        EXPECT_NE(refused.body["error"].get<std::string>().find("subscription already"), std::string::npos) << status;
    }
    Json sub = subscription();
    EXPECT_EQ(sub["priceId"], team);
    EXPECT_EQ(sub["userSeats"], 7);
    // The single payment is the one for Team. Neither the late completion nor the refused
    // checkouts took another.
    EXPECT_EQ(server.call("GET", "/api/v1/billing/payments", ann.token).body["data"].size(), 1u);
}

TEST_F(Billing, one_user_holds_a_bounded_number_of_pages_and_a_new_one_replaces_the_oldest)
{
    std::vector<std::string> sessions;
    // The pages stay open side by side because none is completed. The vector keeps them in order
    // of creation, which the index check below depends on.
    for (int i = 0; i < 25; ++i)
        sessions.push_back(checkout(price_of("Pro", "monthly"), 0));
    auto bob = server.sign_up("bob@example.test", "Bob");
    auto bobs = server.call(
        "POST", "/api/v1/billing/checkout", bob.token, Json { { "priceId", price_of("Pro", "monthly") } });
    ASSERT_EQ(bobs.status, 200);
    for (size_t i = 0; i < sessions.size(); ++i) {
        auto page = server.client()->Get(("/fake-checkout?session=" + sessions[i]).c_str());
        ASSERT_TRUE(page);
        // Ten pages are kept for one user. Of 25, the 15 oldest, indexes 0 to 14, are gone and 15
        // to 24 remain. Bob's checkout was made after them and pushed none of Ann's out.
        EXPECT_EQ(page->status, i < 15 ? 404 : 200) << i;
    }
    auto bobs_page = server.client()->Get(TestServer::local_target(bobs.body["data"]["url"]));
    ASSERT_TRUE(bobs_page);
    EXPECT_EQ(bobs_page->status, 200);
    // The oldest replaced page is gone for good: it subscribes no one.
    EXPECT_EQ(post_page("/fake-checkout/complete", sessions[0])->status, 404);
    EXPECT_TRUE(subscription().is_null());
}

TEST_F(Billing, an_update_refuses_what_it_cannot_do)
{
    // This is the seat price of the monthly cycle; one case below pairs it with the yearly plan on
    // purpose.
    Json const team_seat = plan_named("Team")["monthly_price"]["additionalMemberPriceId"];
    struct Case {
        char const* what;
        Json body;
    };
    // These run against a held monthly Team plan. In "a seat change of another plan" the base
    // price is the yearly one, so UPDATE_USER_SEATS is refused for not naming the price that is
    // held; changing that takes UPDATE_BASE_PLAN.
    std::vector<Case> const cases {
        { "no mode", { { "basePriceId", price_of("Pro", "monthly") } } },
        { "an unknown mode", { { "basePriceId", price_of("Pro", "monthly") }, { "updateMode", "UPDATE_ALL" } } },
        { "the free plan", { { "basePriceId", price_of("Hobby", "monthly") }, { "updateMode", "UPDATE_BASE_PLAN" } } },
        { "seats on Pro",
            { { "basePriceId", price_of("Pro", "monthly") }, { "additionalUserCount", 2 },
                { "updateMode", "UPDATE_BASE_PLAN" } } },
        { "seats of the other cycle",
            { { "basePriceId", price_of("Team", "yearly") }, { "additionalPriceId", team_seat },
                { "additionalUserCount", 2 }, { "updateMode", "UPDATE_BASE_PLAN" } } },
        { "a seat change of another plan",
            { { "basePriceId", price_of("Team", "yearly") }, { "additionalUserCount", 0 },
                { "updateMode", "UPDATE_USER_SEATS" } } },
        { "negative seats",
            { { "basePriceId", price_of("Team", "monthly") }, { "additionalPriceId", team_seat },
                { "additionalUserCount", -1 }, { "updateMode", "UPDATE_USER_SEATS" } } },
    };
    // The body itself is valid and is refused because no subscription exists yet, so this has to
    // run before the checkout below.
    auto none = server.call("POST", "/api/v1/billing/update", ann.token,
        Json { { "basePriceId", price_of("Pro", "monthly") }, { "updateMode", "UPDATE_BASE_PLAN" } });
    EXPECT_EQ(none.status, 400);
    ASSERT_EQ(post_page("/fake-checkout/complete", checkout(price_of("Team", "monthly"), 1))->status, 200);
    for (auto const& c : cases) {
        auto answer = server.call("POST", "/api/v1/billing/update", ann.token, c.body);
        EXPECT_EQ(answer.status, 400) << c.what << " " << answer.body.dump();
        EXPECT_TRUE(answer.body["error"].is_string()) << c.what;
    }
    // The 4 included seats plus 1 bought, unchanged after the whole list of refusals.
    EXPECT_EQ(subscription()["userSeats"], 5);
    // Paging values out of range are refused with 400 and not quietly adjusted; a limit of 10 is
    // accepted in other tests.
    EXPECT_EQ(server.call("GET", "/api/v1/billing/payments?limit=1000", ann.token).status, 400);
    EXPECT_EQ(server.call("GET", "/api/v1/billing/payments?offset=-1", ann.token).status, 400);
}

TEST_F(Billing, the_portal_shows_the_subscription_and_sends_the_browser_nowhere)
{
    EXPECT_EQ(server.call("POST", "/api/v1/billing/billingPortalSession", ann.token).status, 400);
    // Must be opened before the subscription exists, since a checkout is refused afterwards. It
    // stays uncompleted and gives a session id that is real but of the wrong kind.
    std::string unused_checkout = checkout(price_of("Pro", "monthly"), 0);
    ASSERT_EQ(post_page("/fake-checkout/complete", checkout(price_of("Pro", "yearly"), 0))->status, 200);
    auto portal = server.call("POST", "/api/v1/billing/billingPortalSession", ann.token);
    ASSERT_EQ(portal.status, 200) << portal.body.dump();
    std::string url = portal.body["data"];
    EXPECT_EQ(url.rfind("http://127.0.0.1:8790/fake-portal?session=", 0), 0u) << url;
    auto page = server.client()->Get(TestServer::local_target(url));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("<span id=\"plan\">Pro</span>"), std::string::npos);
    EXPECT_NE(page->body.find("you can return to the app"), std::string::npos);
    EXPECT_EQ(page->body.find("href="), std::string::npos);
    // The portal must look for portal sessions alone: a checkout's id gets 404, just like an
    // unknown one.
    auto checkout_as_portal = server.client()->Get(("/fake-portal?session=" + unused_checkout).c_str());
    ASSERT_TRUE(checkout_as_portal);
    EXPECT_EQ(checkout_as_portal->status, 404);
}

TEST_F(Billing, a_checkout_refuses_what_it_cannot_sell)
{
    std::string hobby = plan_named("Hobby")["monthly_price"]["priceId"];
    std::string pro = plan_named("Pro")["monthly_price"]["priceId"];
    struct Case {
        char const* what;
        Json body;
    };
    // These are refused when the checkout is asked for, so no page is made. A promo code with a
    // character such as "&" fails here, while a well-formed but unknown code still opens a page
    // that says it is not valid.
    std::vector<Case> const cases {
        { "no price", Json::object() },
        { "an unknown price", { { "priceId", "price_gold_monthly" } } },
        { "the free plan", { { "priceId", hobby } } },
        { "a code with other characters", { { "priceId", pro }, { "promoCode", "A&B" } } },
        { "seats on a plan without seats", { { "priceId", pro }, { "additionalUserCount", 2 } } },
        { "a negative seat count", { { "priceId", pro }, { "additionalUserCount", -1 } } },
    };
    for (auto const& c : cases) {
        auto answer = server.call("POST", "/api/v1/billing/checkout", ann.token, c.body);
        EXPECT_EQ(answer.status, 400) << c.what;
        EXPECT_TRUE(answer.body["error"].is_string()) << c.what;
    }
}

} // namespace
} // namespace qv::standin::testing
