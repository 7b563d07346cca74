// Billing: the offered plans, checkout, the subscription with its seats,
// its changes and payments, and the billing portal. No payment provider
// stands behind the stand-in: checkout and the portal are small pages the
// stand-in renders itself. Their addresses carry an unguessable session id
// and nothing else. They open in whatever browser the app hands them to
// (the system's, from the desktop window, where the app is not signed in),
// so completing or leaving them ends on a page of their own that sends the
// browser nowhere.

#include "api/records.h"
#include "app.h"
#include "crypto.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string_view>
#include <tuple>

namespace qv::standin {

namespace {

// One offered plan. Amounts are in dollars, and user_limit is the number of seats the base price
// already covers. A per-user price of 0 means no seats can be added.
struct PlanSpec {
    std::string_view id;
    std::string_view name;
    std::string_view description;
    bool popular;
    int64_t user_limit;
    double monthly;
    double yearly;
    double per_user_monthly;
    double per_user_yearly;
    std::array<std::string_view, 4> features;
};

// list_plans answers the plans in this order. The ids become part of the price ids stored with
// subscriptions, pages and payments, so renaming one leaves the stored rows naming no plan.
// Example: Team for a month with 3 added seats costs 40 + 3 * 10 = 70 and holds 4 + 3 = 7 seats.
constexpr std::array<PlanSpec, 3> kPlans { {
    { "hobby", "Hobby", "For trying things out on your own", false, 1, 0, 0, 0, 0,
        { "Up to 5 spaces", "Link organizer assistant", "Mind maps and highlights", "Community support" } },
    { "pro", "Pro", "For learners who save and study every day", true, 1, 10, 100, 0, 0,
        { "Unlimited spaces", "Advanced summaries", "Exports", "Priority support" } },
    { "team", "Team", "For organizations that learn together", false, 4, 40, 400, 10, 100,
        { "Everything in Pro", "Organization members and roles", "Shared spaces", "Team billing" } },
} };

enum class Cycle { Monthly, Yearly };

// These words end every price id as well as being shown on the pages, so a change here also breaks
// the match with stored price ids.
constexpr std::string_view kMonthly = "monthly";
constexpr std::string_view kYearly = "yearly";
constexpr size_t kPromoCodeMaxLength = 64;
constexpr int64_t kMaxAdditionalUsers = 10000;
constexpr int64_t kMaxPaymentsPage = 100;
constexpr std::string_view kCheckoutPage = "/fake-checkout";
constexpr std::string_view kPortalPage = "/fake-portal";
// One user's pages of one kind; a newer page replaces the oldest.
constexpr int64_t kMaxPagesPerUser = 10;
// A subscription starts as active. Of the three states only canceled counts as ended; the other
// two still hold the plan and block a new checkout.
constexpr std::string_view kStatusActive = "active";
constexpr std::string_view kStatusCancelsAtPeriodEnd = "cancel_at_period_end";
constexpr std::string_view kStatusCanceled = "canceled";
// State of a stored page. It is written as open and closed as completed or cancelled; expired is
// worked out on reading by page_of and is not written to the table.
constexpr std::string_view kPageOpen = "open";
// A page older than the settings allow: it has ended like a used one.
constexpr std::string_view kPageExpired = "expired";
constexpr std::string_view kPageCompleted = "completed";
// Spelled with two l's for a page, while the ended subscription's status has one. The two values
// live in different tables and are not interchangeable.
constexpr std::string_view kPageCancelled = "cancelled";
// A page is looked up by id and kind together, so a checkout's session id does not open the
// portal, nor the other way round.
constexpr std::string_view kKindCheckout = "checkout";
constexpr std::string_view kKindPortal = "portal";
constexpr std::string_view kAlreadySubscribed
    = "This account has a subscription already: change its plan or seats instead of buying another";
constexpr std::string_view kSubscriptionEnded = "This subscription has ended: a new plan starts with a checkout";
constexpr std::string_view kUpdateBasePlan = "UPDATE_BASE_PLAN";
constexpr std::string_view kUpdateUserSeats = "UPDATE_USER_SEATS";
// The pages allow no script, no outside resource and no framing.
constexpr std::string_view kPagePolicy = "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'";

std::string_view cycle_name(Cycle cycle)
{
    return cycle == Cycle::Monthly ? kMonthly : kYearly;
}

// Builds ids such as "price_pro_monthly". paid_price_of recognises an id by building it again and
// comparing, so this is the one place that sets the form.
std::string price_id(PlanSpec const& plan, Cycle cycle)
{
    return "price_" + std::string(plan.id) + "_" + std::string(cycle_name(cycle));
}

// Builds ids such as "price_team_seat_yearly". paid_price_of does not know these, so a seat price
// cannot be passed where a base price is expected.
std::string seat_price_id(PlanSpec const& plan, Cycle cycle)
{
    return "price_" + std::string(plan.id) + "_seat_" + std::string(cycle_name(cycle));
}

double amount_of(PlanSpec const& plan, Cycle cycle)
{
    return cycle == Cycle::Monthly ? plan.monthly : plan.yearly;
}

double seat_amount_of(PlanSpec const& plan, Cycle cycle)
{
    return cycle == Cycle::Monthly ? plan.per_user_monthly : plan.per_user_yearly;
}

// The monthly seat price decides for both cycles, so a plan in the table must have both seat
// prices or neither.
bool has_seats(PlanSpec const& plan)
{
    return plan.per_user_monthly > 0;
}

// The discount codes the stand-in knows, as the provider would: each takes
// a share off one plan's base price (seats are never discounted). Codes
// are compared without regard to case.
struct DiscountSpec {
    std::string_view code;
    std::string_view plan_id;
    // A fraction of the base price: 0.5 takes half off.
    double share;
};

constexpr std::array<DiscountSpec, 1> kDiscounts { { { "FIRSTYEAR50", "pro", 0.5 } } };

// NotForPlan and Unknown both charge the full price; they differ in what the checkout page says
// about the code.
enum class DiscountState { None, Applied, NotForPlan, Unknown };

// The total already has the discount taken off; the discount is kept apart so that the page can
// show it.
struct Charge {
    double total;
    double discount;
    DiscountState state;
};

// The sizes must be compared first, since std::equal reads as many characters of b as a has. The
// characters are taken as unsigned because std::toupper is undefined for negative values.
bool same_code(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
        return std::toupper(x) == std::toupper(y);
    });
}

// What a checkout of `plan` with `additional_users` seats and `code` costs.
Charge charge_of(PlanSpec const& plan, Cycle cycle, int64_t additional_users, std::string_view code)
{
    double base = amount_of(plan, cycle);
    // Counts the added seats alone; those within the plan's user_limit are part of the base price.
    double seats = static_cast<double>(additional_users) * seat_amount_of(plan, cycle);
    if (code.empty())
        return { base + seats, 0, DiscountState::None };
    auto known = std::find_if(
        kDiscounts.begin(), kDiscounts.end(), [&](DiscountSpec const& d) { return same_code(d.code, code); });
    if (known == kDiscounts.end())
        return { base + seats, 0, DiscountState::Unknown };
    // The code exists but belongs to another plan, for example the Pro code used on Team: the full
    // price stands.
    if (known->plan_id != plan.id)
        return { base + seats, 0, DiscountState::NotForPlan };
    // Rounded to whole cents, so that the shown discount and total add up. For Pro by the year
    // with the known code, 100 * 0.5 gives 50 off and a total of 50; by the month it is 5 off 10.
    double off = std::round(base * known->share * 100) / 100;
    return { base - off + seats, off, DiscountState::Applied };
}

Json price_json(PlanSpec const& plan, Cycle cycle)
{
    Json out = { { "amount", amount_of(plan, cycle) }, { "priceId", price_id(plan, cycle) } };
    // The key is left out, not set to null, for a plan without added seats.
    if (has_seats(plan))
        out["additionalMemberPriceId"] = seat_price_id(plan, cycle);
    return out;
}

// Every plan gets price ids for both cycles, the free one too, although paid_price_of refuses the
// free plan's ids as something to buy.
Json plan_json(PlanSpec const& plan)
{
    Json features = Json::array();
    for (auto feature : plan.features)
        features.push_back(feature);
    return { { "id", plan.id }, { "name", plan.name }, { "description", plan.description }, { "popular", plan.popular },
        { "featuresHeader", "Features" }, { "features", features }, { "userLimit", plan.user_limit },
        { "pricePerUser", { { "monthly", plan.per_user_monthly }, { "yearly", plan.per_user_yearly } } },
        { "monthly_price", price_json(plan, Cycle::Monthly) }, { "yearly_price", price_json(plan, Cycle::Yearly) } };
}

// The plan points into kPlans, which lives as long as the program, so the pointer may be kept and
// is not to be freed.
struct PaidPrice {
    PlanSpec const* plan;
    Cycle cycle;
};

// The paid plan and cycle a base price id names, if any.
std::optional<PaidPrice> paid_price_of(std::string const& id)
{
    for (auto const& plan : kPlans) {
        for (Cycle cycle : { Cycle::Monthly, Cycle::Yearly }) {
            // The amount test keeps the free plan out: "price_hobby_monthly" matches an id but
            // costs 0, so it gives no value, just like an unknown id.
            if (id == price_id(plan, cycle) && amount_of(plan, cycle) > 0)
                return PaidPrice { &plan, cycle };
        }
    }
    return std::nullopt;
}

// Empty text passes, and charge_of then treats it as no code at all. Whether the code is a known
// one is not asked here.
bool is_code(std::string const& text)
{
    return text.size() <= kPromoCodeMaxLength
        && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
}

std::string money(double amount)
{
    // Goes through whole cents so that rounding happens once. An amount of 5.05 becomes 505 cents,
    // split into 5 and 5, and the single digit is padded to give "$5.05". It is meant for amounts
    // of zero or more: a negative remainder would spoil the text.
    auto cents = static_cast<int64_t>(std::llround(amount * 100));
    std::string fraction = std::to_string(cents % 100);
    return "$" + std::to_string(cents / 100) + "." + (fraction.size() == 1 ? "0" : "") + fraction;
}

struct StoredSubscription {
    std::string id;
    std::string price_id;
    // All seats of the subscription: the plan's own plus the added ones.
    int64_t user_seats;
    std::string status;
};

// Until it has ended, a subscription holds its plan, also while it is to
// end at the period's end.
bool has_ended(StoredSubscription const& stored)
{
    return stored.status == kStatusCanceled;
}

// Gives the row whatever its status, so a caller that needs a running plan must also ask
// has_ended. There is at most one row for a user, which the upsert in save_subscription depends
// on.
std::optional<StoredSubscription> subscription_of(Tx& tx, std::string const& user_id)
{
    auto q = tx.query("SELECT id, price_id, user_seats, status FROM subscriptions WHERE user_id = ?1");
    q.bind(1, user_id);
    if (!q.step())
        return std::nullopt;
    return StoredSubscription { q.text(0), q.text(1), q.integer(2), q.text(3) };
}

Json subscription_json(StoredSubscription const& stored)
{
    // A stored price that no longer names a paid plan is answered as null, the same as having no
    // subscription.
    auto price = paid_price_of(stored.price_id);
    if (!price)
        return nullptr;
    return { { "id", stored.id }, { "priceId", stored.price_id }, { "status", stored.status },
        { "plan", plan_json(*price->plan) }, { "userSeats", stored.user_seats } };
}

// Inserts the user's subscription or overwrites the one they have. On a conflict the old id and
// created_at stay, and the new id made here is dropped. The status is set to active in either
// case, which also calls off a pending cancellation, so callers must rule out the cases they do
// not want beforehand.
void save_subscription(Tx& tx, std::string const& user_id, std::string const& price, int64_t seats)
{
    std::string now = iso_now();
    tx.query("INSERT INTO subscriptions (id, user_id, price_id, user_seats, status, created_at, updated_at) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6) ON CONFLICT (user_id) DO UPDATE SET price_id = excluded.price_id, "
             "user_seats = excluded.user_seats, status = excluded.status, updated_at = excluded.updated_at")
        .bind(1, new_id())
        .bind(2, user_id)
        .bind(3, price)
        .bind(4, seats)
        .bind(5, kStatusActive)
        .bind(6, now)
        .run();
}

// Writes the payment for a completed checkout. It takes the added seats, not the total, because
// the base price already covers the plan's own.
void record_payment(
    Tx& tx, std::string const& user_id, PaidPrice const& price, int64_t additional_users, std::string const& promo_code)
{
    // Worked out again by the function the checkout page uses, so the stored amount is the total
    // that was shown for the same plan, seats and code.
    double amount = charge_of(*price.plan, price.cycle, additional_users, promo_code).total;
    tx.query("INSERT INTO payments (id, user_id, price_id, amount_cents, promo_code, created_at) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
        .bind(1, new_id())
        .bind(2, user_id)
        .bind(3, price_id(*price.plan, price.cycle))
        .bind(4, static_cast<int64_t>(std::llround(amount * 100)))
        .bind(5, promo_code)
        .bind(6, iso_now())
        .run();
}

// The times are written in one fixed-width form, so they compare as text:
// a page created at or before this time has ended.
std::string oldest_open_page(App& app)
{
    // A page's end is not stored; it follows from its creation time and the current setting, so a
    // changed lifetime also applies to pages already made.
    return iso_time(std::chrono::system_clock::now() - std::chrono::seconds(app.settings.billing_page_ttl_seconds));
}

// A new page first removes those past their lifetime, and the user's oldest
// of the kind beyond the newest kMaxPagesPerUser - 1.
std::string create_page(App& app, Tx& tx, std::string const& user_id, std::string_view kind, std::string const& price,
    std::string const& promo, int64_t additional_users)
{
    // Removes expired pages of all users, not just this one's. A removed page is answered as not
    // found from then on, where one that is merely expired is answered as ended.
    tx.query("DELETE FROM billing_pages WHERE created_at <= ?1").bind(1, oldest_open_page(app)).run();
    // The highest rowids are taken as the newest. Keeping 9 here leaves room for the page inserted
    // below, which makes 10. Checkout and portal pages are counted apart, and closed pages count
    // as well as open ones.
    tx.query("DELETE FROM billing_pages WHERE user_id = ?1 AND kind = ?2 AND rowid NOT IN (SELECT rowid FROM "
             "billing_pages WHERE user_id = ?1 AND kind = ?2 ORDER BY rowid DESC LIMIT ?3)")
        .bind(1, user_id)
        .bind(2, kind)
        .bind(3, kMaxPagesPerUser - 1)
        .run();
    // The id is a fresh token and not a plain record id, because whoever presents it may use the
    // page without signing in.
    std::string id = new_token();
    tx.query("INSERT INTO billing_pages (id, user_id, kind, price_id, promo_code, additional_users, state, created_at) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
        .bind(1, id)
        .bind(2, user_id)
        .bind(3, kind)
        .bind(4, price)
        .bind(5, promo)
        .bind(6, additional_users)
        .bind(7, kPageOpen)
        .bind(8, iso_now())
        .run();
    return id;
}

struct StoredPage {
    std::string user_id;
    std::string price_id;
    std::string promo_code;
    int64_t additional_users;
    std::string state;
};

// Gives no value for an unknown id or one of another kind. A page that was found may still be
// over, so callers have to look at its state.
std::optional<StoredPage> page_of(App& app, Tx& tx, std::string const& id, std::string_view kind)
{
    auto q = tx.query("SELECT user_id, price_id, promo_code, additional_users, state, created_at FROM billing_pages "
                      "WHERE id = ?1 AND kind = ?2");
    q.bind(1, id).bind(2, kind);
    if (!q.step())
        return std::nullopt;
    StoredPage page { q.text(0), q.text(1), q.text(2), q.integer(3), q.text(4) };
    // Only an open page can turn into an expired one; a completed or cancelled page keeps its
    // state however old it is. The change is made in the returned copy alone, so this also works
    // in a read transaction.
    if (page.state == kPageOpen && q.text(5) <= oldest_open_page(app))
        page.state = std::string(kPageExpired);
    return page;
}

// Sets the state without looking at the old one. The handlers first check, in the same
// transaction, that the page is still open.
void close_page(Tx& tx, std::string const& id, std::string_view state)
{
    tx.query("UPDATE billing_pages SET state = ?1 WHERE id = ?2").bind(1, state).bind(2, id).run();
}

// The title is escaped here, but the body goes in as it stands, so the caller must escape each
// value it puts there.
Reply html_page(RequestContext& ctx, std::string const& title, std::string const& body, int status = 200)
{
    // The style allowance is needed for the style attributes in this markup. The forms still work
    // under this policy, since form targets do not fall under default-src.
    ctx.response().set_header("Content-Security-Policy", std::string(kPagePolicy));
    // The page's address carries the session id, so the page is kept out of caches and the address
    // out of the Referer header.
    ctx.response().set_header("Cache-Control", "no-store");
    ctx.response().set_header("Referrer-Policy", "no-referrer");
    Reply reply = Reply::bytes("<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
                               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>"
            + html_escaped(title)
            + "</title></head>"
              "<body style=\"margin:0;padding:24px;font-family:sans-serif;background:#fff;color:#1a1a1a\"><main>"
            + body + "</main></body></html>",
        "text/html; charset=utf-8");
    reply.status = status;
    return reply;
}

// The last page of a checkout or billing session: what came of it. The
// browser stays here; it may not be the one the app is signed in to.
Reply ending_page(RequestContext& ctx, std::string const& title, std::string_view outcome, int status = 200)
{
    return html_page(ctx, title,
        "<h1>" + html_escaped(title) + "</h1><p id=\"state\">" + html_escaped(outcome)
            + "</p><p id=\"return\">You can return to the app.</p>",
        status);
}

// The session id of a posted page form: its "session" field, which
// holds a token of base64url characters (never percent-encoded).
std::string posted_session(RequestContext const& ctx)
{
    std::string_view body = ctx.request().body;
    constexpr std::string_view kField = "session=";
    // Takes one name=value pair at a time. For "a=1&session=abc_1" the first round looks at "a=1"
    // and drops it; the second finds the field and gives "abc_1".
    while (!body.empty()) {
        size_t end = body.find('&');
        // Without a further "&", end is npos and substr takes all that is left.
        std::string_view pair = body.substr(0, end);
        if (pair.starts_with(kField)) {
            std::string_view value = pair.substr(kField.size());
            bool token = std::all_of(value.begin(), value.end(),
                [](unsigned char c) { return std::isalnum(c) != 0 || c == '-' || c == '_'; });
            // The first session field settles the matter. One with any other character gives an
            // empty string, as does a body without the field.
            return token ? std::string(value) : std::string();
        }
        // The last pair needs its own case: npos + 1 wraps round to 0, which would start over on
        // the same text and loop for ever.
        body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
    }
    return {};
}

// The id goes in without percent-encoding, which base64url characters do not need.
std::string page_address(App& app, std::string_view page, std::string const& id)
{
    return app.settings.public_origin + std::string(page) + "?session=" + id;
}

// The field's name must stay the one posted_session looks for. Posting the id in the body keeps it
// out of the address the form is sent to.
std::string hidden_session(std::string const& id)
{
    return "<input type=\"hidden\" name=\"session\" value=\"" + html_escaped(id) + "\">";
}

Reply list_plans(App&, RequestContext&)
{
    Json plans = Json::array();
    for (auto const& plan : kPlans)
        plans.push_back(plan_json(plan));
    return Reply::envelope(plans);
}

// Takes the order but sells nothing: it stores an open page and answers its address. The
// subscription and the payment come about when that page is completed.
Reply create_checkout(App& app, RequestContext& ctx)
{
    QV_TRY_LET(f, read_fields(ctx));
    auto price = f.string("priceId", Required::Yes, 200);
    auto promo = f.string("promoCode", Required::No, kPromoCodeMaxLength);
    auto seats = f.integer("additionalUserCount", Required::No, 0, kMaxAdditionalUsers);
    QV_TRY(fields_status(f));
    auto paid = paid_price_of(*price);
    if (!paid)
        return Reply::error(400, "priceId must name the price of a paid plan");
    // Only the form of the code is checked. An unknown code, or one for another plan, is accepted,
    // and the checkout page then says so and shows the full price.
    if (promo && !is_code(*promo))
        return Reply::error(400, "promoCode must be letters and digits");
    if (seats.value_or(0) > 0 && !has_seats(*paid->plan))
        return Reply::error(400, "The " + std::string(paid->plan->name) + " plan has no additional seats");
    return app.db.write([&](Tx& tx) {
        // An ended subscription does not stand in the way of a new one. The same check is made
        // again on completion, as another checkout may have been completed in between.
        if (auto stored = subscription_of(tx, ctx.user().id); stored && !has_ended(*stored))
            return Reply::error(409, std::string(kAlreadySubscribed));
        // A missing code is stored as empty text and missing seats as 0, which charge_of reads as
        // no discount and no extra cost.
        std::string id
            = create_page(app, tx, ctx.user().id, kKindCheckout, *price, promo.value_or(""), seats.value_or(0));
        return Reply::envelope({ { "url", page_address(app, kCheckoutPage, id) } });
    });
}

// The checkout page: what was asked for, with "Complete payment" and
// "Cancel". Its session id is the only key to it.
Reply checkout_page(App& app, RequestContext& ctx)
{
    std::string id = ctx.query("session").value_or("");
    return app.db.read([&](Tx& tx) {
        auto page = page_of(app, tx, id, kKindCheckout);
        auto paid = page ? paid_price_of(page->price_id) : std::nullopt;
        // Either there is no such page, or its stored price does not name a paid plan; both are
        // answered alike.
        if (!page || !paid)
            return html_page(ctx, "Checkout", "<h1>Checkout not found</h1>", 404);
        // Looking at an ended page is an ordinary 200, while posting to one, as the handlers below
        // do, is a 409.
        if (page->state != kPageOpen)
            return ending_page(ctx, "Checkout", "This checkout has ended.");
        PlanSpec const& plan = *paid->plan;
        Charge charge = charge_of(plan, paid->cycle, page->additional_users, page->promo_code);
        std::string body = "<h1>Checkout</h1><p>Plan: <span id=\"plan\">" + html_escaped(plan.name)
            + "</span></p><p>Billing: <span id=\"cycle\">" + std::string(cycle_name(paid->cycle))
            + "</span></p><p>Price: <span id=\"price\">" + html_escaped(page->price_id)
            + "</span></p><p>Additional seats: <span id=\"seats\">" + std::to_string(page->additional_users)
            + "</span></p>";
        // With no code the line is left out altogether; a code that brings nothing is still shown,
        // with the reason.
        if (charge.state != DiscountState::None) {
            body += "<p>Discount code: <span id=\"promo\">" + html_escaped(page->promo_code)
                + "</span> <span id=\"discount\">"
                + (charge.state == DiscountState::Applied           ? "&minus;" + money(charge.discount)
                        : charge.state == DiscountState::NotForPlan ? std::string("does not apply to this plan")
                                                                    : std::string("is not a valid code"))
                + "</span></p>";
        }
        // Each button has a form of its own, so the page needs no script, which its policy would
        // block. Both forms carry the session id.
        body += "<p>Total: <span id=\"total\">" + money(charge.total)
            + "</span></p><p>No payment is taken here.</p>"
              "<form method=\"post\" action=\""
            + std::string(kCheckoutPage) + "/complete\">" + hidden_session(id)
            + "<button type=\"submit\">Complete payment</button></form>"
              "<form method=\"post\" action=\""
            + std::string(kCheckoutPage) + "/cancel\" style=\"margin-top:12px\">" + hidden_session(id)
            + "<button type=\"submit\">Cancel</button></form>";
        return html_page(ctx, "Checkout", body);
    });
}

// "Complete payment": the session's account subscribes to the price with
// the plan's seats plus those asked for. A plan the account holds by then
// (bought through another checkout) is never replaced here.
Reply complete_checkout(App& app, RequestContext& ctx)
{
    std::string id = posted_session(ctx);
    return app.db.write([&](Tx& tx) {
        auto page = page_of(app, tx, id, kKindCheckout);
        auto paid = page ? paid_price_of(page->price_id) : std::nullopt;
        if (!page || !paid)
            return html_page(ctx, "Checkout", "<h1>Checkout not found</h1>", 404);
        // A second press of the button ends here: the first one closed the page, so no second
        // payment is recorded.
        if (page->state != kPageOpen)
            return ending_page(ctx, "Checkout", "This checkout has ended.", 409);
        // A user may have several checkouts open, since create_checkout looks at the subscription
        // and not at other pages. Once one is completed, the next ends here as cancelled, with the
        // subscription unchanged and no payment recorded.
        if (auto stored = subscription_of(tx, page->user_id); stored && !has_ended(*stored)) {
            close_page(tx, id, kPageCancelled);
            return ending_page(ctx, "Checkout", std::string(kAlreadySubscribed) + ". No payment was taken.", 409);
        }
        close_page(tx, id, kPageCompleted);
        // The subscription holds the total number of seats, while the payment below gets the added
        // ones. Team with 3 added is saved as 4 + 3 = 7 seats and charged for 3 beyond the base
        // price.
        save_subscription(tx, page->user_id, page->price_id, paid->plan->user_limit + page->additional_users);
        record_payment(tx, page->user_id, *paid, page->additional_users, page->promo_code);
        return ending_page(
            ctx, "Checkout", "Payment complete: the " + std::string(paid->plan->name) + " plan is active.");
    });
}

Reply cancel_checkout(App& app, RequestContext& ctx)
{
    std::string id = posted_session(ctx);
    return app.db.write([&](Tx& tx) {
        auto page = page_of(app, tx, id, kKindCheckout);
        // Unlike completing, cancelling does not need the stored price to name a paid plan, as
        // nothing is bought.
        if (!page)
            return html_page(ctx, "Checkout", "<h1>Checkout not found</h1>", 404);
        // A completed checkout cannot be cancelled afterwards; its subscription is ended through
        // cancel_subscription.
        if (page->state != kPageOpen)
            return ending_page(ctx, "Checkout", "This checkout has ended.", 409);
        close_page(tx, id, kPageCancelled);
        return ending_page(ctx, "Checkout", "Checkout cancelled: nothing was bought.");
    });
}

Json usage_json(App& app, Tx& tx, std::string const& user_id)
{
    int64_t used = analyses_used_today(tx, user_id);
    auto c = tx.query("SELECT (SELECT COUNT(*) FROM spaces WHERE owner_id = ?1), "
                      "(SELECT COUNT(*) FROM resources r JOIN spaces s ON s.id = r.space_id WHERE s.owner_id = ?1)");
    c.bind(1, user_id);
    // The result needs no check: a SELECT of two counts without a FROM of its own gives exactly
    // one row, with zeros when the user owns nothing.
    c.step();
    return { { "analysesToday", used }, { "dailyAnalysisLimit", app.settings.analysis_daily_limit },
        { "spaces", c.integer(0) }, { "resources", c.integer(1) } };
}

Reply get_subscription(App& app, RequestContext& ctx)
{
    return app.db.read([&](Tx& tx) {
        auto stored = subscription_of(tx, ctx.user().id);
        // An ended subscription is still answered, with its status; null stands for a user without
        // one or a stored price that names no paid plan.
        Json subscription = stored ? subscription_json(*stored) : Json(nullptr);
        return Reply::envelope({ { "subscription", subscription }, { "usage", usage_json(app, tx, ctx.user().id) } });
    });
}

// Cancelling at the period's end keeps the plan until then; otherwise it
// ends at once. Either way the status names the cancellation.
Reply cancel_subscription(App& app, RequestContext& ctx)
{
    QV_TRY_LET(f, read_fields(ctx));
    auto at_period_end = f.boolean("cancelAtPeriodEnd", Required::No);
    QV_TRY(fields_status(f));
    return app.db.write([&](Tx& tx) {
        auto stored = subscription_of(tx, ctx.user().id);
        if (!stored)
            return Reply::error(400, "There is no subscription to cancel");
        // An ended plan stays ended: cancelling it again must not bring it
        // back to running until the period's end.
        if (has_ended(*stored))
            return Reply::error(409, std::string(kSubscriptionEnded));
        // Left out, the field means the period's end. A subscription already set to end then can
        // still be ended at once by a second call with false.
        std::string_view status = at_period_end.value_or(true) ? kStatusCancelsAtPeriodEnd : kStatusCanceled;
        tx.query("UPDATE subscriptions SET status = ?1, updated_at = ?2 WHERE id = ?3")
            .bind(1, status)
            .bind(2, iso_now())
            .bind(3, stored->id)
            .run();
        // Brings the copy in line with the row just written, so that the answer shows the new
        // status without another read.
        stored->status = std::string(status);
        return Reply::envelope(subscription_json(*stored));
    });
}

// A change of the base plan (with the seats beyond the new plan's own),
// or of the number of seats of the current plan and cycle. Only a paid
// price can be moved to; the free plan is reached by cancelling.
Reply update_subscription(App& app, RequestContext& ctx)
{
    // All checks that need no database come first, so a malformed request is refused before a
    // write transaction is opened.
    QV_TRY_LET(f, read_fields(ctx));
    auto base = f.string("basePriceId", Required::Yes, 200);
    auto additional_price = f.string("additionalPriceId", Required::No, 200);
    auto additional_users = f.integer("additionalUserCount", Required::No, 0, kMaxAdditionalUsers);
    auto mode = f.string("updateMode", Required::Yes, 40);
    QV_TRY(fields_status(f));
    if (*mode != kUpdateBasePlan && *mode != kUpdateUserSeats)
        return Reply::error(400, "updateMode must be UPDATE_BASE_PLAN or UPDATE_USER_SEATS");
    auto paid = paid_price_of(*base);
    if (!paid)
        return Reply::error(400, "basePriceId must name the price of a paid plan");
    int64_t extra = additional_users.value_or(0);
    // The seat price matters only when seats are added; without them additionalPriceId is not
    // looked at.
    if (extra > 0) {
        if (!has_seats(*paid->plan))
            return Reply::error(400, "The " + std::string(paid->plan->name) + " plan has no additional seats");
        // A missing additionalPriceId compares as different from any price, so it is refused here
        // as well.
        if (additional_price != seat_price_id(*paid->plan, paid->cycle))
            return Reply::error(400, "additionalPriceId must name the seat price of the plan and cycle");
    }
    return app.db.write([&](Tx& tx) {
        auto stored = subscription_of(tx, ctx.user().id);
        if (!stored)
            return Reply::error(400, "There is no subscription to change");
        // Only a plan that has not ended yet is changed (or kept on, when it
        // was to end at the period's end); an ended one is bought again.
        if (has_ended(*stored))
            return Reply::error(409, std::string(kSubscriptionEnded));
        // A seat change may not move to another plan or cycle by the way, so the price sent must
        // be the stored one. A change of base plan has no such limit and may also name the current
        // price.
        if (*mode == kUpdateUserSeats) {
            if (*base != stored->price_id)
                return Reply::error(400, "A seat change keeps the current plan and cycle");
            if (!has_seats(*paid->plan))
                return Reply::error(400, "The " + std::string(paid->plan->name) + " plan has no additional seats");
        }
        // The count sent replaces the old one and is not added to it: Team with 2 extra gives 6
        // seats, and leaving the count out goes back to 4. Saving also sets the status to active,
        // which is how a subscription due to end is kept on.
        save_subscription(tx, ctx.user().id, *base, paid->plan->user_limit + extra);
        // Read back for the stored id, which the upsert keeps. The row was written just above in
        // the same transaction, so there is a value to dereference.
        auto saved = subscription_of(tx, ctx.user().id);
        return Reply::envelope(subscription_json(*saved));
    });
}

Reply list_payments(App& app, RequestContext& ctx)
{
    int64_t limit = 10;
    int64_t offset = 0;
    // Handles both parameters by one rule, each with its own target and upper bound. One that is
    // absent keeps its default of 10 or 0.
    for (auto [name, target, max] : { std::tuple { "limit", &limit, kMaxPaymentsPage },
             std::tuple { "offset", &offset, int64_t { std::numeric_limits<int32_t>::max() } } }) {
        auto text = ctx.query(name);
        if (!text)
            continue;
        char* end = nullptr;
        long long value = std::strtoll(text->c_str(), &end, 10);
        // Empty text needs its own test, as strtoll then stops at the closing null and looks
        // successful. "12x" stops at the x and is refused. A number too large for the type comes
        // back as the largest value, which is above either bound. A limit of 0 is allowed and
        // gives an empty list.
        if (text->empty() || *end != '\0' || value < 0 || value > max)
            return Reply::error(400, std::string(name) + " must be a whole number from 0 to " + std::to_string(max));
        *target = value;
    }
    return app.db.read([&](Tx& tx) {
        // Payments with the same time are ordered by id, so that successive pages of the list
        // neither repeat nor skip one of them.
        auto q = tx.query("SELECT id, price_id, amount_cents, promo_code, created_at FROM payments WHERE user_id = ?1 "
                          "ORDER BY created_at DESC, id LIMIT ?2 OFFSET ?3");
        q.bind(1, ctx.user().id).bind(2, limit).bind(3, offset);
        Json out = Json::array();
        while (q.step()) {
            // Amounts are stored in cents and answered in dollars: 4000 becomes 40. The status is
            // fixed, since a row is written only for a completed checkout.
            out.push_back(
                { { "id", q.text(0) }, { "priceId", q.text(1) }, { "amount", static_cast<double>(q.integer(2)) / 100 },
                    { "promoCode", q.text(3) }, { "status", "paid" }, { "createdAt", q.text(4) } });
        }
        return Reply::envelope(out);
    });
}

Reply create_portal_session(App& app, RequestContext& ctx)
{
    return app.db.write([&](Tx& tx) {
        // Any subscription will do here, an ended one included.
        if (!subscription_of(tx, ctx.user().id))
            return Reply::error(400, "There is no subscription to manage");
        // A portal page has no order to remember, so price, code and seats stay empty.
        std::string id = create_page(app, tx, ctx.user().id, kKindPortal, {}, {}, 0);
        // The answer is the address itself, whereas create_checkout wraps its address in an object
        // under "url".
        return Reply::envelope(page_address(app, kPortalPage, id));
    });
}

// The billing portal: the subscription as it stands, and the way back.
Reply portal_page(App& app, RequestContext& ctx)
{
    std::string id = ctx.query("session").value_or("");
    return app.db.read([&](Tx& tx) {
        auto page = page_of(app, tx, id, kKindPortal);
        if (!page)
            return html_page(ctx, "Billing", "<h1>Billing session not found</h1>", 404);
        // None of these handlers closes a portal page, so it can be opened repeatedly until it
        // expires or is removed for newer ones.
        if (page->state != kPageOpen)
            return ending_page(ctx, "Billing", "This billing session has ended.");
        // Read at each view and not when the session was made, so the page shows later changes
        // too.
        auto stored = subscription_of(tx, page->user_id);
        auto paid = stored ? paid_price_of(stored->price_id) : std::nullopt;
        std::string body = "<h1>Billing</h1>";
        // A subscription whose stored price names no paid plan is shown as none, in line with what
        // get_subscription answers.
        if (stored && paid) {
            body += "<p>Plan: <span id=\"plan\">" + html_escaped(paid->plan->name) + "</span> ("
                + std::string(cycle_name(paid->cycle)) + ")</p><p>Status: <span id=\"status\">"
                + html_escaped(stored->status) + "</span></p><p>Seats: <span id=\"seats\">"
                + std::to_string(stored->user_seats) + "</span></p>";
        } else {
            body += "<p>No subscription.</p>";
        }
        body += "<p id=\"return\">When you are done here, you can return to the app.</p>";
        return html_page(ctx, "Billing", body);
    });
}

} // namespace

// The API calls need a signed-in user, but the pages are public, because the browser that opens
// them may have no session and shows the page's id instead. The page paths here must agree with
// kCheckoutPage and kPortalPage, from which the addresses and form targets are built.
std::vector<RouteSpec> billing_routes(App& app)
{
    return {
        { "GET", "/api/v1/billing/plans", Access::SignedIn, to_handler(app, list_plans) },
        { "POST", "/api/v1/billing/checkout", Access::SignedIn, to_handler(app, create_checkout) },
        { "GET", "/api/v1/billing/subscription", Access::SignedIn, to_handler(app, get_subscription) },
        { "POST", "/api/v1/billing/cancel", Access::SignedIn, to_handler(app, cancel_subscription) },
        { "POST", "/api/v1/billing/update", Access::SignedIn, to_handler(app, update_subscription) },
        { "GET", "/api/v1/billing/payments", Access::SignedIn, to_handler(app, list_payments) },
        { "POST", "/api/v1/billing/billingPortalSession", Access::SignedIn, to_handler(app, create_portal_session) },
        { "GET", "/fake-checkout", Access::Public, to_handler(app, checkout_page) },
        { "POST", "/fake-checkout/complete", Access::Public, to_handler(app, complete_checkout), 4096, BodyKind::Form },
        { "POST", "/fake-checkout/cancel", Access::Public, to_handler(app, cancel_checkout), 4096, BodyKind::Form },
        { "GET", "/fake-portal", Access::Public, to_handler(app, portal_page) },
    };
}

} // namespace qv::standin
