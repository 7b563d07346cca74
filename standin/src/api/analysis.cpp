// Analysis: the progress streams of a resource's analysis runs. The analyze
// call itself belongs to the space it is made in (spaces.cpp).
//
// The page's event-stream reader sends neither a bearer token nor a cookie,
// so a stream is opened in two steps: the page asks for the stream's address
// with its session (or, on a public space's page, with the share link's
// token), and opens the signed, short-lived address it is given. The stream
// checks the signature, and that its holder may still read the resource.

#include "api/access.h"
#include "api/request.h"
#include "app.h"
#include "crypto.h"
#include "stream_tickets.h"

namespace qv::standin {

namespace {

std::string path_segment(std::string const& value)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : value) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
            || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 0x0f]);
        }
    }
    return out;
}

// Whether the holder of a ticket may read its resource now: the user is
// still its space's owner, an invitee or (for a public space) any signed-in
// reader; the visitor's share link is still the space's current one.
Status may_read(Database& db, StreamTicket const& ticket)
{
    return db.read([&](Tx& tx) -> Status {
        if (ticket.holder == StreamTicket::Holder::User) {
            auto q = tx.query("SELECT id, email, name FROM users WHERE id = ?1");
            q.bind(1, ticket.holder_id);
            if (!q.step())
                return ApiError { 403, "You do not have access to this space" };
            AuthUser user { q.text(0), q.text(1), q.text(2) };
            if (auto space = require_resource(tx, ticket.resource_id, user, Permission::Read); !space)
                return space.error();
            return Done {};
        }
        auto q = tx.query(
            "SELECT s.is_public, s.public_token FROM resources r JOIN spaces s ON s.id = r.space_id WHERE r.id = ?1");
        q.bind(1, ticket.resource_id);
        if (!q.step() || q.integer(0) == 0 || q.is_null(1)
            || !constant_time_equals(StreamTickets::share_digest(q.text(1)), ticket.share_digest))
            return ApiError { 404, "Space not found" };
        return Done {};
    });
}

// Whose share of the streams a ticket's stream takes.
std::string reader_of(StreamTicket const& ticket)
{
    return (ticket.holder == StreamTicket::Holder::User ? "user:" : "visitor:") + ticket.holder_id;
}

Reply issue_stream_address(App& app, StreamTickets const& tickets, RequestContext& ctx)
{
    QV_TRY_LET(caller, optional_session(app, ctx));
    auto const& resource_id = ctx.param("resourceId");
    StreamTicket ticket;
    ticket.resource_id = resource_id;
    Status allowed = app.db.read([&](Tx& tx) -> Status {
        if (caller) {
            ticket.holder = StreamTicket::Holder::User;
            ticket.holder_id = caller->id;
            if (auto space = require_resource(tx, resource_id, *caller, Permission::Read); !space)
                return space.error();
            return Done {};
        }
        // An anonymous visitor follows analyses only on a public space whose
        // share link they hold.
        auto token = ctx.query("token");
        if (auto space = require_public_resource(tx, resource_id, token); !space)
            return space.error();
        ticket.holder = StreamTicket::Holder::Visitor;
        ticket.holder_id = ctx.request().remote_addr;
        ticket.share_digest = StreamTickets::share_digest(*token);
        return Done {};
    });
    QV_TRY(allowed);
    if (ticket.holder_id.empty())
        return Reply::error(400, "The visitor's address is unknown");
    ticket.expires = unix_now() + StreamTickets::kLifetimeSeconds;
    std::string url = "http://127.0.0.1:" + std::to_string(app.port) + "/api/v1/resources/" + path_segment(resource_id)
        + "/analysis-progress?ticket=" + tickets.issue(ticket);
    return Reply::envelope({ { "url", url } });
}

Reply stream_progress(App& app, StreamTickets const& tickets, RequestContext& ctx)
{
    auto const& resource_id = ctx.param("resourceId");
    auto ticket = tickets.verify(ctx.query("ticket").value_or(""), resource_id, unix_now());
    if (!ticket || (ticket->holder == StreamTicket::Holder::Visitor && ticket->holder_id != ctx.request().remote_addr))
        return Reply::error(403, "This progress stream address has expired or is not valid");
    QV_TRY(may_read(app.db, *ticket));
    Database& db = app.db;
    return app.analysis.open_stream(ctx.response(),
        StreamSubscriber {
            resource_id, reader_of(*ticket), [&db, held = *ticket] { return static_cast<bool>(may_read(db, held)); } });
}

} // namespace

std::vector<RouteSpec> analysis_routes(App& app)
{
    // The key lives as long as the routes; addresses from before a restart
    // stop working, which costs a page no more than asking again.
    auto tickets = std::make_shared<StreamTickets>(random_bytes(32));
    auto with_tickets = [&app, tickets](Reply (*handler)(App&, StreamTickets const&, RequestContext&)) -> Handler {
        return [&app, tickets, handler](RequestContext& ctx) { return handler(app, *tickets, ctx); };
    };
    return {
        { "POST", "/api/v1/resources/:resourceId/analysis-progress/address", Access::Public,
            with_tickets(issue_stream_address) },
        { "GET", "/api/v1/resources/:resourceId/analysis-progress", Access::Public, with_tickets(stream_progress) },
    };
}

} // namespace qv::standin
