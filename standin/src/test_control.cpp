/*
 * Lets a test steer and observe the server: the /__test/ handlers queue rules, faults and holds,
 * and the server side consumes them through intercept() and the take_ methods. Both sides share
 * the lists under m_mutex, which is given up before anything waits or is released. Rules and holds
 * are tried in the order they were added, and the first match wins. reset_call() empties the
 * lists, lets go of what is held and deletes the recorded analytics events and bug reports.
 */
#include "test_control.h"

#include "api/request.h"
#include "auth.h"

#include <future>
#include <limits>
#include <thread>

namespace qv::standin {

namespace {

// Bounds the request log; beyond this the oldest entry goes, so a long run may find its first
// requests missing.
constexpr size_t kLogCapacity = 20000;
constexpr auto kLongestRequestHold = std::chrono::seconds(120);

// The comparison is exact and case-sensitive: a rule for "get" does not match a "GET" request.
bool method_matches(std::string const& rule, std::string const& method)
{
    return rule == "*" || rule == method;
}

// Reads the part that faults, delays and request holds have in common. Returns nothing on success.
// The outputs may already be written when the count is refused, so callers must drop them on
// error.
std::optional<ApiError> read_rule(
    Json const& body, std::string& method, std::string& path, int& count, int default_count)
{
    Fields f(body);
    auto m = f.string("method", Required::No, 10);
    auto p = f.string("path", Required::Yes, 1000);
    auto c = f.integer("count", Required::No, -1, 100000);
    // Must come before p is dereferenced, since a missing path leaves it empty.
    if (f.error())
        return f.error();
    if (p->empty() || p->front() != '/')
        return ApiError { 400, "path must start with /" };
    method = m.value_or("*");
    path = *p;
    count = static_cast<int>(c.value_or(default_count));
    // Zero is refused because intercept() counts down only values above 0, so a rule with 0 would
    // never be used up.
    if (count == 0)
        return ApiError { 400, "count must not be 0" };
    return std::nullopt;
}

} // namespace

bool TestControl::pattern_matches(std::string const& pattern, std::string const& path)
{
    auto want = split_path(pattern);
    auto have = split_path(path);
    for (size_t i = 0; i < want.size(); ++i) {
        // The rest may be empty: for the segments a, ** against just a, i is 1 and one segment is
        // there, so it matches. A "**" anywhere but last is compared as plain text.
        if (want[i] == "**" && i + 1 == want.size())
            return have.size() >= i;
        if (i >= have.size())
            return false;
        // A segment starting with ':' also stands for any one segment, so a pattern with named
        // parameters such as "/items/:id" works here.
        if (want[i] == "*" || (!want[i].empty() && want[i].front() == ':'))
            continue;
        if (want[i] != have[i])
            return false;
    }
    return want.size() == have.size();
}

// Logs the request, picks at most one delay, one hold and one fault for it under the lock, then
// waits outside the lock. An empty result means no answer was injected.
std::optional<Reply> TestControl::intercept(Request const& req, std::string const& path)
{
    // The control surface answers the test runner (no Origin) and the pages
    // under test, never a page of another site.
    if (path.rfind("/__test/", 0) == 0) {
        if (req.has_header("Origin") && !is_allowed_origin(req.get_header_value("Origin")))
            return Reply::error(403, "The test control answers only the app's own pages");
        return std::nullopt;
    }
    // The choices are copied out of the locked block: holds_release_call() needs the same mutex,
    // so waiting with it locked would keep the test from ending the wait.
    int delay = 0;
    std::optional<Reply> fault;
    std::shared_ptr<TestHold> held;
    {
        std::lock_guard lock(m_mutex);
        std::string auth = req.get_header_value("Authorization");
        Json query = Json::object();
        // A name that occurs more than once keeps the value visited last.
        for (auto const& [name, value] : req.params)
            query[name] = value;
        // "Bearer " is 7 characters long, so the flag needs at least one character after it. Only
        // the flag is logged, not the token.
        m_log.push_back({ req.method, path, req.get_header_value("Origin"), iso_now(),
            auth.rfind("Bearer ", 0) == 0 && auth.size() > 7, ++m_seq, std::move(query) });
        if (m_log.size() > kLogCapacity)
            m_log.pop_front();
        for (auto it = m_delays.begin(); it != m_delays.end(); ++it) {
            if (method_matches(it->method, req.method) && pattern_matches(it->pattern, path)) {
                // Copied before the rule may be erased.
                delay = it->delay_ms;
                // A remaining of -1 skips the countdown and lasts until reset. With 2, the first
                // match leaves 1 and the second erases the rule. The erase invalidates the
                // iterator, so the loop must end right after it.
                if (it->remaining > 0 && --it->remaining == 0)
                    m_delays.erase(it);
                break;
            }
        }
        for (auto& h : m_holds) {
            if (h.kind == Hold::Kind::Request && !h.taken && method_matches(h.method, req.method)
                && pattern_matches(h.pattern, path)) {
                // Marked under the lock, so two requests arriving together cannot take the same
                // hold. The entry stays in the list for holds_call() to show.
                h.taken = true;
                held = h.hold;
                break;
            }
        }
        // The use is counted now, not when the answer goes out, so of two requests the one that
        // gets here first takes a single-use fault, even if it is then held longer.
        for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
            if (method_matches(it->method, req.method) && pattern_matches(it->pattern, path)) {
                fault = Reply::json(it->body, it->status);
                if (it->remaining > 0 && --it->remaining == 0)
                    m_faults.erase(it);
                break;
            }
        }
    }
    if (held) {
        // The request waits on its worker until the test lets it go; a hold
        // a test forgot ends after a while, so the server can still stop.
        auto go = std::make_shared<std::promise<void>>();
        auto released = go->get_future();
        // The callback shares ownership of the promise, so a release that comes after the wait
        // below has given up still finds it alive. It may run only once, as a second set_value()
        // throws.
        held->park([go] { go->set_value(); });
        // The result is ignored: after a release or a timeout the request goes on the same way.
        released.wait_for(kLongestRequestHold);
    }
    // Comes on top of the hold: a request held for 2 s with a delay of 500 ms takes at least 2.5
    // s.
    if (delay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    return fault;
}

// Hands out the queued failures oldest first, each to one caller; an empty queue means the
// analysis is not made to fail.
std::optional<std::string> TestControl::take_analysis_failure()
{
    std::lock_guard lock(m_mutex);
    if (m_analysis_failures.empty())
        return std::nullopt;
    auto out = m_analysis_failures.front();
    m_analysis_failures.pop_front();
    return out;
}

// Drops and stalls share this queue, so streams meet them in the order the test posted them.
std::optional<StreamFault> TestControl::take_stream_fault()
{
    std::lock_guard lock(m_mutex);
    if (m_stream_faults.empty())
        return std::nullopt;
    auto out = m_stream_faults.front();
    m_stream_faults.pop_front();
    return out;
}

// Takes the first free hold that fits. If one for any resource was added before one for "b", an
// analysis of "b" takes the general one and leaves its own for the next. Returns null when none
// fits.
std::shared_ptr<TestHold> TestControl::take_analysis_hold(std::string const& resource_id)
{
    std::lock_guard lock(m_mutex);
    for (auto& h : m_holds) {
        if (h.kind == Hold::Kind::Analysis && !h.taken && (h.resource_id.empty() || h.resource_id == resource_id)) {
            h.taken = true;
            return h.hold;
        }
    }
    return nullptr;
}

namespace {

char const* state_name(TestHold::State state)
{
    // There is no default case, so compilers that check enum switches can point out a state added
    // later.
    switch (state) {
    case TestHold::State::Waiting:
        return "waiting";
    case TestHold::State::Held:
        return "held";
    case TestHold::State::Released:
        return "released";
    }
    return "waiting";
}

} // namespace

// Adds a fault that is used once unless a count is given. The body is read twice, by read_rule()
// for the shared fields and here for the status and answer.
Reply TestControl::faults_call(RequestContext& ctx)
{
    QV_TRY_LET(body, read_body(ctx));
    Rule rule;
    if (auto e = read_rule(body, rule.method, rule.pattern, rule.remaining, 1))
        return Reply::error(*e);
    Fields f(body);
    // A status of 200 stands in for a malformed answer of the real back end.
    auto status = f.integer("status", Required::No, 200, 599);
    QV_TRY(fields_status(f));
    rule.status = static_cast<int>(status.value_or(500));
    // A "body" key that is present is used as it is, even when its value is null; the standard
    // failure answer is only for a missing key.
    rule.body = body.contains("body") ? body["body"] : Json { { "success", false }, { "error", "Injected failure" } };
    std::lock_guard lock(m_mutex);
    m_faults.push_back(rule);
    return Reply::json({ { "ok", true } });
}

// Unlike a fault, a delay without a count gets -1 and slows every matching request until reset.
Reply TestControl::delays_call(RequestContext& ctx)
{
    QV_TRY_LET(body, read_body(ctx));
    Rule rule;
    if (auto e = read_rule(body, rule.method, rule.pattern, rule.remaining, -1))
        return Reply::error(*e);
    Fields f(body);
    auto ms = f.integer("ms", Required::Yes, 1, 120000);
    QV_TRY(fields_status(f));
    rule.delay_ms = static_cast<int>(*ms);
    std::lock_guard lock(m_mutex);
    m_delays.push_back(rule);
    return Reply::json({ { "ok", true } });
}

Reply TestControl::progress_drop_call(RequestContext& ctx)
{
    QV_TRY_LET(f, read_fields(ctx));
    auto after = f.integer("afterEvents", Required::No, 0, 1000);
    auto count = f.integer("count", Required::No, 1, 1000);
    QV_TRY(fields_status(f));
    std::lock_guard lock(m_mutex);
    // One entry per stream: afterEvents 3 with count 2 queues two faults, each with 3.
    for (int64_t i = 0; i < count.value_or(1); ++i)
        m_stream_faults.push_back({ StreamFault::Kind::DropAfter, static_cast<int>(after.value_or(0)), 0 });
    return Reply::json({ { "ok", true } });
}

Reply TestControl::progress_stall_call(RequestContext& ctx)
{
    QV_TRY_LET(f, read_fields(ctx));
    auto hold = f.integer("holdMs", Required::No, 1, 120000);
    auto count = f.integer("count", Required::No, 1, 1000);
    QV_TRY(fields_status(f));
    std::lock_guard lock(m_mutex);
    // Without holdMs, each entry carries 15000 ms.
    for (int64_t i = 0; i < count.value_or(1); ++i)
        m_stream_faults.push_back({ StreamFault::Kind::NeverOpen, 0, static_cast<int>(hold.value_or(15000)) });
    return Reply::json({ { "ok", true } });
}

Reply TestControl::analysis_fail_call(RequestContext& ctx)
{
    QV_TRY_LET(f, read_fields(ctx));
    auto error = f.string("error", Required::No, 1000);
    auto count = f.integer("count", Required::No, 1, 1000);
    QV_TRY(fields_status(f));
    std::lock_guard lock(m_mutex);
    // Each entry serves one take_analysis_failure() call, so a count of 2 provides two failures
    // with the same text.
    for (int64_t i = 0; i < count.value_or(1); ++i)
        m_analysis_failures.push_back(error.value_or("Analysis failed"));
    return Reply::json({ { "ok", true } });
}

// Holds the next analysis (of the resource, when one is named) once it has
// published `afterEvents` messages, until the hold is released or the
// control is reset.
Reply TestControl::analysis_hold_call(RequestContext& ctx)
{
    QV_TRY_LET(f, read_fields(ctx));
    auto after = f.integer("afterEvents", Required::Yes, 0, 1000);
    auto resource = f.string("resourceId", Required::No, 100);
    QV_TRY(fields_status(f));
    std::lock_guard lock(m_mutex);
    // Both kinds of hold draw on this counter. It starts at 1, the least id the release call
    // accepts, and a reset does not rewind it, so an old id never names a newer hold.
    auto id = ++m_hold_seq;
    m_holds.push_back({ id, Hold::Kind::Analysis, resource.value_or(""), {}, {},
        std::make_shared<TestHold>(static_cast<int>(*after)) });
    return Reply::json({ { "id", id } });
}

// Holds the next matching request before it is answered, until the hold is
// released or the control is reset.
Reply TestControl::request_hold_call(RequestContext& ctx)
{
    QV_TRY_LET(body, read_body(ctx));
    Hold hold { 0, Hold::Kind::Request, {}, {}, {}, std::make_shared<TestHold>() };
    int count = 1;
    if (auto e = read_rule(body, hold.method, hold.pattern, count, 1))
        return Reply::error(*e);
    // This also refuses -1, which read_rule() lets through, because a hold is taken by one request
    // and not counted down.
    if (count != 1)
        return Reply::error(400, "a hold holds one request");
    std::lock_guard lock(m_mutex);
    hold.id = ++m_hold_seq;
    m_holds.push_back(hold);
    return Reply::json({ { "id", hold.id } });
}

// Lists released holds too, as entries leave the list only on reset.
Reply TestControl::holds_call(RequestContext&)
{
    std::lock_guard lock(m_mutex);
    Json out = Json::array();
    for (auto const& h : m_holds) {
        Json entry = { { "id", h.id }, { "state", state_name(h.hold->state()) } };
        if (h.kind == Hold::Kind::Analysis) {
            entry["kind"] = "analysis";
            entry["resourceId"] = h.resource_id;
            entry["afterEvents"] = h.hold->after_events();
        } else {
            entry["kind"] = "request";
            entry["method"] = h.method;
            entry["path"] = h.pattern;
        }
        out.push_back(std::move(entry));
    }
    return Reply::json({ { "holds", out } });
}

// Releases one hold by id, or every hold when none is named.
Reply TestControl::holds_release_call(RequestContext& ctx)
{
    QV_TRY_LET(f, read_fields(ctx));
    auto id = f.integer("id", Required::No, 1, std::numeric_limits<int64_t>::max());
    QV_TRY(fields_status(f));
    // The shared pointers keep the holds alive if a reset empties m_holds between the two steps.
    std::vector<std::shared_ptr<TestHold>> releasing;
    {
        std::lock_guard lock(m_mutex);
        // Without an id this also collects holds released earlier, so release() can be called on
        // the same hold again.
        for (auto const& h : m_holds)
            if (!id || h.id == *id)
                releasing.push_back(h.hold);
    }
    // Only a named id can be missing; releasing all when there are none succeeds.
    if (id && releasing.empty())
        return Reply::error(404, "No such hold");
    // Outside the lock: a released run schedules its next step.
    for (auto const& hold : releasing)
        hold->release();
    return Reply::json({ { "ok", true } });
}

// Reading does not empty the log. Entries come oldest first, and seq keeps rising across resets,
// so a test can note the last seq it saw and look for higher ones.
Reply TestControl::requests_call(RequestContext&)
{
    std::lock_guard lock(m_mutex);
    Json out = Json::array();
    for (auto const& r : m_log)
        out.push_back({ { "seq", r.seq }, { "method", r.method }, { "path", r.path }, { "hadBearer", r.had_bearer },
            { "origin", r.origin }, { "time", r.time }, { "query", r.query } });
    return Reply::json({ { "requests", out } });
}

Reply TestControl::streams_call(RequestContext&)
{
    auto counts = m_hub.stream_counts();
    return Reply::json({ { "open", counts.open }, { "peak", counts.peak }, { "opened", counts.opened } });
}

Reply TestControl::analytics_call(RequestContext&)
{
    return m_db.read([](Tx& tx) {
        Json out = Json::array();
        // The column numbers below follow this SELECT list, so the two must change together.
        auto q = tx.query("SELECT api_key, event, distinct_id, properties, timestamp, received_at FROM "
                          "analytics_events ORDER BY seq");
        while (q.step())
            out.push_back({ { "apiKey", q.text(0) }, { "event", q.text(1) }, { "distinctId", q.text(2) },
                { "properties", Json::parse(q.text(3), nullptr, false) }, { "timestamp", q.text(4) },
                { "receivedAt", q.text(5) } });
        return Reply::json({ { "events", out } });
    });
}

Reply TestControl::bug_reports_call(RequestContext&)
{
    return m_db.read([](Tx& tx) {
        Json out = Json::array();
        // Ordering by id as well gives reports received at the same time a fixed order.
        auto q = tx.query("SELECT id, description, screenshot, user_email, user_agent, timestamp, url, "
                          "received_at FROM bug_reports ORDER BY received_at, id");
        // A missing screenshot is reported as null, which keeps it apart from an empty text.
        while (q.step())
            out.push_back({ { "id", q.text(0) }, { "description", q.text(1) },
                { "screenshot", q.is_null(2) ? Json(nullptr) : Json(q.text(2)) }, { "userEmail", q.text(3) },
                { "userAgent", q.text(4) }, { "timestamp", q.text(5) }, { "url", q.text(6) },
                { "receivedAt", q.text(7) } });
        return Reply::json({ { "reports", out } });
    });
}

// Dates an account back (or forward), as if it had been made then.
Reply TestControl::users_created_at_call(RequestContext& ctx)
{
    QV_TRY_LET(f, read_fields(ctx));
    auto raw_email = f.string("email", Required::Yes, 320);
    auto created_at = f.string("createdAt", Required::Yes, 40);
    QV_TRY(fields_status(f));
    // The lookup compares e-mail addresses exactly, so it uses the form normalize_email() returns
    // rather than the raw input.
    auto email = AuthService::normalize_email(*raw_email);
    if (!email)
        return Reply::error(400, "email must be an e-mail address");
    return m_db.write([&](Tx& tx) {
        tx.query("UPDATE users SET created_at = ?1 WHERE email = ?2").bind(1, *created_at).bind(2, *email).run();
        // No changed row means no account has this address.
        if (tx.changes() == 0)
            return Reply::error(404, "User not found");
        return Reply::json({ { "ok", true } });
    });
}

// Clears the lists first and releases the holds after, so no new request can take an old hold. The
// seq and hold id counters go on, and accounts dated back keep their dates.
Reply TestControl::reset_call(RequestContext&)
{
    std::vector<Hold> holds;
    {
        std::lock_guard lock(m_mutex);
        // Moves the list out and leaves an empty one, so the releases below can run without the
        // lock.
        holds = std::exchange(m_holds, {});
        m_faults.clear();
        m_delays.clear();
        m_log.clear();
        m_analysis_failures.clear();
        m_stream_faults.clear();
    }
    // A run a test left held goes on to its end.
    for (auto const& h : holds)
        h.hold->release();
    m_hub.reset_stream_counts();
    m_db.write([](Tx& tx) {
        tx.query("DELETE FROM analytics_events").run();
        tx.query("DELETE FROM bug_reports").run();
    });
    return Reply::json({ { "ok", true } });
}

void TestControl::register_routes(Router& router)
{
    // Wraps a member function as a Handler. The inner lambda copies the member pointer but keeps
    // only the address of this object, which must therefore outlive the router's use of the
    // routes.
    auto call = [this](Reply (TestControl::*handler)(RequestContext&)) -> Handler {
        return [this, handler](RequestContext& ctx) { return (this->*handler)(ctx); };
    };
    router.add_all({
        { "POST", "/__test/faults", Access::Public, call(&TestControl::faults_call) },
        { "POST", "/__test/delays", Access::Public, call(&TestControl::delays_call) },
        { "POST", "/__test/progress/drop", Access::Public, call(&TestControl::progress_drop_call) },
        { "POST", "/__test/progress/stall", Access::Public, call(&TestControl::progress_stall_call) },
        { "POST", "/__test/analysis/fail", Access::Public, call(&TestControl::analysis_fail_call) },
        { "POST", "/__test/analysis/hold", Access::Public, call(&TestControl::analysis_hold_call) },
        { "POST", "/__test/requests/hold", Access::Public, call(&TestControl::request_hold_call) },
        { "GET", "/__test/holds", Access::Public, call(&TestControl::holds_call) },
        { "POST", "/__test/holds/release", Access::Public, call(&TestControl::holds_release_call) },
        { "GET", "/__test/requests", Access::Public, call(&TestControl::requests_call) },
        { "GET", "/__test/streams", Access::Public, call(&TestControl::streams_call) },
        { "GET", "/__test/analytics", Access::Public, call(&TestControl::analytics_call) },
        { "GET", "/__test/bug-reports", Access::Public, call(&TestControl::bug_reports_call) },
        { "POST", "/__test/users/created-at", Access::Public, call(&TestControl::users_created_at_call) },
        { "POST", "/__test/reset", Access::Public, call(&TestControl::reset_call) },
    });
}

} // namespace qv::standin
