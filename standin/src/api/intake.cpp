// Intake: the anonymous receivers of analytics events and bug reports, and
// the recorded-guide pages the help centre frames.

#include "api/content.h"
#include "api/request.h"
#include "app.h"
#include "crypto.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>

namespace qv::standin {

namespace {

// An event with its gaps already filled by read_event, so the insert needs no handling of missing
// values.
struct Event {
    std::string api_key, event, distinct_id, timestamp;
    Json properties;
};

Result<Event> read_event(Json const& item)
{
    if (!item.is_object())
        return ApiError { 400, "Each event must be an object" };
    // Only the event name is required. Field errors collect in f and are tested once, before the
    // name is dereferenced.
    Fields f(item);
    auto api_key = f.string("apiKey", Required::No, 200);
    auto event = f.string("event", Required::Yes, 200);
    auto distinct_id = f.string("distinctId", Required::No, 200);
    Json const* properties = f.object("properties", Required::No);
    auto timestamp = f.string("timestamp", Required::No, 64);
    if (f.error())
        return *f.error();
    // An event sent without a time gets the moment it was read, and one without properties gets an
    // empty object.
    return Event { api_key.value_or(""), *event, distinct_id.value_or(""), timestamp.value_or(iso_now()),
        properties ? *properties : Json::object() };
}

// Answers 429 when the sender's site or everyone together has sent more
// than their share within the current window; counts the body otherwise.
Status take_intake_share(IntakeQuota& quota, RequestContext const& ctx)
{
    // The charge is the size of the whole body, so a batch costs its bytes and not its number of
    // events.
    return quota.take(ctx.origin(), ctx.request().body.size());
}

Reply capture_analytics(App& app, IntakeQuota& quota, RequestContext& ctx)
{
    QV_TRY_LET(body, read_body(ctx));
    std::vector<Event> events;
    // A body is either a batch or a single event. One bad event in a batch refuses all of it,
    // because nothing is stored until every event has been read.
    if (body.contains("batch")) {
        Fields f(body);
        Json const* batch = f.array("batch", Required::Yes, 1000);
        QV_TRY(fields_status(f));
        for (auto const& item : *batch) {
            QV_TRY_LET(event, read_event(item));
            events.push_back(std::move(event));
        }
    } else {
        QV_TRY_LET(event, read_event(body));
        events.push_back(std::move(event));
    }
    // Comes after the checks, so a malformed body uses up no share, and before the write, so a
    // refused one stores nothing.
    QV_TRY(take_intake_share(quota, ctx));
    app.db.write([&](Tx& tx) {
        // Taken once, so all events of a batch carry the same time of receipt, whatever times they
        // name themselves.
        std::string now = iso_now();
        for (auto const& e : events) {
            // The properties are written out with the replace handler, because dump would
            // otherwise throw on text that is not valid UTF-8 and the batch would be lost.
            tx.query("INSERT INTO analytics_events (api_key, event, distinct_id, properties, timestamp, "
                     "received_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
                .bind(1, e.api_key)
                .bind(2, e.event)
                .bind(3, e.distinct_id)
                .bind(4, e.properties.dump(-1, ' ', false, Json::error_handler_t::replace))
                .bind(5, e.timestamp)
                .bind(6, now)
                .run();
        }
    });
    return Reply::json({ { "status", 1 } });
}

// The help centre frames recorded guides from a guide-recording service;
// this stands in with one plain page per session.
Reply guide_page(App&, RequestContext& ctx)
{
    // The id comes from the address and is placed in the page's markup, so it is escaped first.
    std::string id = html_escaped(ctx.param("sessionId"));
    return Reply::bytes("<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
                        "<title>Guide</title></head>"
                        "<body style=\"margin:0;padding:24px;font-family:sans-serif;background:#fff;color:#1a1a1a\">"
                        "<h1>Recorded guide</h1><p>Session <code>"
            + id + "</code></p></body></html>",
        "text/html; charset=utf-8");
}

Reply receive_bug_report(App& app, IntakeQuota& quota, RequestContext& ctx)
{
    QV_TRY_LET(f, read_fields(ctx));
    auto description = f.text("description", Required::Yes, 100000, TextLines::Several);
    // Given no length limit of its own, unlike the other fields, since an image written as a data
    // URL can be very long.
    auto screenshot = f.string("screenshot", Required::No, std::string::npos);
    auto user_email = f.text("userEmail", Required::Yes, 320, TextLines::One);
    auto user_agent = f.text("userAgent", Required::Yes, 2000, TextLines::One);
    auto timestamp = f.text("timestamp", Required::Yes, 64, TextLines::One);
    auto url = f.string("url", Required::Yes, 8192);
    QV_TRY(fields_status(f));
    if (!is_web_address(*url))
        return Reply::error(400, "url must be a valid http or https address");
    // Searching backwards from position 0 tests the start of the text only. The image data after
    // the prefix is not decoded, and a report without a screenshot passes.
    if (screenshot && screenshot->rfind("data:image/", 0) != 0)
        return Reply::error(400, "screenshot must be an image data URL or null");
    QV_TRY(take_intake_share(quota, ctx));
    std::string id = new_id();
    app.db.write([&](Tx& tx) {
        tx.query("INSERT INTO bug_reports (id, description, screenshot, user_email, user_agent, timestamp, url, "
                 "received_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
            .bind(1, id)
            .bind(2, *description)
            .bind_optional(3, screenshot)
            .bind(4, *user_email)
            .bind(5, *user_agent)
            .bind(6, *timestamp)
            .bind(7, *url)
            .bind(8, iso_now())
            .run();
    });
    return Reply::json({ { "success", true }, { "id", id } }, 201);
}

} // namespace

// Counts bytes in fixed windows: the first call after a window has run out opens the next one. The
// steady clock keeps changes to the system time from stretching or shortening a window.
Status IntakeQuota::take(std::string const& origin, size_t bytes)
{
    auto now = std::chrono::steady_clock::now();
    // Both receivers share these counts, so the test and the additions must happen under one lock;
    // otherwise two requests could each fit alone and pass the limit together.
    std::lock_guard lock(m_mutex);
    if (now - m_window_start >= m_limits.window) {
        m_window_start = now;
        m_total = 0;
        // Also keeps the map from growing beyond the origins seen in one window.
        m_by_origin.clear();
    }
    // A new origin starts at 0. Origins that agree in their first 200 bytes share one count, which
    // bounds the size of a key.
    size_t& mine = m_by_origin[origin.substr(0, 200)];
    // Both limits are tested before either count changes, so a refused body costs nothing. With a
    // limit of 100 and 80 used, 30 bytes are refused and 20 still fit.
    if (mine + bytes > m_limits.origin_bytes || m_total + bytes > m_limits.total_bytes)
        return ApiError { 429, "Too much was sent; try again later" };
    mine += bytes;
    m_total += bytes;
    return Done {};
}

std::vector<RouteSpec> intake_routes(App& app)
{
    // One quota for both receivers, so analytics and bug reports draw on the same shares. The
    // handlers hold it jointly, which keeps it alive after this function returns.
    auto quota = std::make_shared<IntakeQuota>(
        IntakeQuota::Limits { app.settings.intake_origin_bytes_per_hour, app.settings.intake_total_bytes_per_hour });
    // Turns a handler that also needs the quota into the one-argument form the routes take. The
    // app is captured by reference and must outlive the routes.
    auto with_quota = [&app, quota](Reply (*handler)(App&, IntakeQuota&, RequestContext&)) -> Handler {
        return [&app, quota, handler](RequestContext& ctx) { return handler(app, *quota, ctx); };
    };
    return {
        { "POST", "/analytics/capture", Access::Public, with_quota(capture_analytics), 5 * 1024 * 1024 },
        { "GET", "/guides/public/sessions/:sessionId", Access::Public, to_handler(app, guide_page) },
        { "POST", "/api/bug-reports", Access::Public, with_quota(receive_bug_report),
            app.settings.bug_report_max_bytes },
    };
}

} // namespace qv::standin
