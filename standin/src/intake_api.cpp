/*
 * Registers three public routes: one stores analytics events, one serves a small page for a guide
 * session, and one stores bug reports. Both POST handlers work in the same order: they parse the
 * body, read its fields, answer the first error, and only then write rows through a single
 * db.write call. A request refused for its fields therefore stores nothing. The handlers keep a
 * reference to app.db, so the App must outlive every request the router answers.
 */
#include "app.h"
#include "crypto.h"

namespace qv::standin {

namespace {

// One analytics event, ready to insert. It owns copies of its values, properties included, so it
// no longer depends on the parsed body.
struct Event {
    std::string api_key, event, distinct_id, timestamp;
    Json properties;
};

// Fills `out` only when the whole event is good; on an error it is left as it was. Only "event" is
// required: an item holding just that gets empty api_key and distinct_id, the current time as
// timestamp and an empty properties object.
std::optional<ApiError> read_event(const Json& item, Event& out)
{
    // A batch item can be any JSON value, so its type is checked before Fields reads it as an
    // object.
    if (!item.is_object())
        return ApiError { 400, "Each event must be an object" };
    Fields f(item);
    auto api_key = f.string("apiKey", Required::No, 200);
    auto event = f.string("event", Required::Yes, 200);
    auto distinct_id = f.string("distinctId", Required::No, 200);
    const Json* properties = f.object("properties", Required::No);
    auto timestamp = f.string("timestamp", Required::No, 64);
    if (f.error())
        return f.error();
    // Dereferencing `event` relies on the error check above, which has already returned if the
    // required field is missing. The initializers follow the member order of Event.
    out = Event { api_key.value_or(""), *event, distinct_id.value_or(""), timestamp.value_or(iso_now()),
        properties ? *properties : Json::object() };
    return std::nullopt;
}

// Each input character is looked at once and the result goes to a separate string, so the
// ampersand of a new entity is not escaped again: "R&D" grows from 3 to 7 characters. Working by
// bytes keeps UTF-8 intact, because the bytes of a multi-byte character are never ASCII.
std::string html_escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

void register_intake_routes(Router& router, App& app)
{
    Database& db = app.db;
    router.add_all({
        { "POST", "/analytics/capture", Access::Public,
            [&db](RequestContext& ctx) {
                Json body;
                if (auto e = ctx.parse_object(body))
                    return Reply::error(*e);
                std::vector<Event> events;
                // With a "batch" key the body carries up to 1000 events; without one the body
                // itself is the single event.
                if (body.contains("batch")) {
                    Fields f(body);
                    const Json* batch = f.array("batch", Required::Yes, 1000);
                    if (f.error())
                        return Reply::error(*f.error());
                    for (const auto& item : *batch) {
                        Event event;
                        // One bad event refuses the whole batch. Nothing has been written at this
                        // point, so a corrected batch can be sent again without storing its good
                        // events twice.
                        if (auto e = read_event(item, event))
                            return Reply::error(*e);
                        events.push_back(std::move(event));
                    }
                } else {
                    Event event;
                    if (auto e = read_event(body, event))
                        return Reply::error(*e);
                    events.push_back(std::move(event));
                }
                db.write([&](Tx& tx) {
                    // Taken once, so all rows of a request share the same received_at, whatever
                    // timestamps the client gave. An empty batch inserts no rows and still gets
                    // the normal answer.
                    std::string now = iso_now();
                    for (const auto& e : events) {
                        // The properties are dumped with the `replace` handler because dump() by
                        // default throws on a string that is not valid UTF-8; here the bad bytes
                        // become replacement characters.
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
            },
            5 * 1024 * 1024 },
        // The help centre frames recorded guides from a guide-recording
        // service; this stands in with one plain page per session.
        { "GET", "/guides/public/sessions/:sessionId", Access::Public,
            [](RequestContext& ctx) {
                // The captured segment arrives percent-decoded, so "%3C" in the address is a real
                // "<" here and must be escaped before it joins the page.
                std::string id = html_escaped(ctx.param("sessionId"));
                return Reply::bytes("<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
                                    "<title>Guide</title></head><body style=\"font-family:sans-serif\">"
                                    "<h1>Recorded guide</h1><p>Session <code>"
                        + id + "</code></p></body></html>",
                    "text/html; charset=utf-8");
            } },
        { "POST", "/api/bug-reports", Access::Public,
            [&db](RequestContext& ctx) {
                Json body;
                if (auto e = ctx.parse_object(body))
                    return Reply::error(*e);
                Fields f(body);
                auto description = f.string("description", Required::Yes, 100000);
                // No length limit of its own: the route's bug_report_max_bytes bounds the body
                // that carries it.
                auto screenshot = f.string("screenshot", Required::No, std::string::npos);
                auto user_email = f.string("userEmail", Required::Yes, 320);
                auto user_agent = f.string("userAgent", Required::Yes, 2000);
                auto timestamp = f.string("timestamp", Required::Yes, 64);
                auto url = f.string("url", Required::Yes, 8192);
                if (f.error())
                    return Reply::error(*f.error());
                if (screenshot && screenshot->rfind("data:image/", 0) != 0)
                    return Reply::error(400, "screenshot must be an image data URL or null");
                // Made before the write because both the row and the 201 answer need the same id.
                std::string id = new_id();
                db.write([&](Tx& tx) {
                    tx.query("INSERT INTO bug_reports (id, description, screenshot, user_email, user_agent, timestamp, "
                             "url, received_at) "
                             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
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
            },
            app.settings.bug_report_max_bytes },
    });
}

} // namespace qv::standin
