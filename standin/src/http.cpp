/*
 * Takes an HTTP request from its head to its answer. Router::admit judges a head before the body
 * is received and Router::dispatch judges the whole request; both find the route with match and
 * share the same refusal checks, so a rule changed in one of those holds in both places. The
 * handler reads its input through read_body and Fields, which give an ApiError for bad input
 * instead of throwing, and its Reply is turned into a Response by write_reply. The router's routes
 * are shared by all requests, while Match, RequestContext and Response belong to one.
 */
#include "http.h"

#include "db.h"
#include "text.h"

#include "text/percent.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <limits>
#include <strings.h>
#include <unistd.h>

namespace qv::standin {

namespace {

constexpr std::array kAllowedOrigins {
    "http://localhost:9527",
    "http://127.0.0.1:9527",
    "http://localhost:5173",
    "http://127.0.0.1:5173",
};

// Skips the leading slash by starting at index 1, so "/a/:id" gives "a" and ":id". A pattern must
// not end in a slash: the empty last segment is kept here, while split_path drops it from a
// target.
std::vector<std::string> split_pattern(std::string_view pattern)
{
    std::vector<std::string> out;
    size_t start = 1;
    while (start <= pattern.size()) {
        size_t end = pattern.find('/', start);
        if (end == std::string_view::npos)
            end = pattern.size();
        out.emplace_back(pattern.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Counts nesting while the parser reads, so a body nested too deep is refused
// before any tree exists.
class DepthCheck : public nlohmann::json_sax<Json> {
public:
    // The depth counts open objects and arrays together: with a limit of 1, {} passes and {"a":[]}
    // does not.
    explicit DepthCheck(size_t max_depth)
        : m_max_depth(max_depth)
    {
    }
    bool too_deep() const { return m_too_deep; }

    // Returning true tells the parser to go on. Plain values and keys add no depth, so only the
    // start and end of a container do any work.
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, string_t const&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return enter(); }
    bool key(string_t&) override { return true; }
    bool end_object() override { return leave(); }
    bool start_array(std::size_t) override { return enter(); }
    bool end_array() override { return leave(); }
    // Stops the parse without setting m_too_deep, which is how parse_json tells broken JSON from
    // JSON nested too deep.
    bool parse_error(std::size_t, std::string const&, nlohmann::detail::exception const&) override { return false; }

private:
    bool enter()
    {
        if (++m_depth <= m_max_depth)
            return true;
        // The flag is needed besides the false result, since sax_parse reports a stop for depth
        // and a syntax error alike.
        m_too_deep = true;
        return false;
    }
    bool leave()
    {
        --m_depth;
        return true;
    }

    size_t m_max_depth;
    size_t m_depth { 0 };
    bool m_too_deep { false };
};

// Ignores case and parameters: "application/json; charset=utf-8" is cut at the semicolon and
// matches. The test for exactly 16 characters refuses longer names such as "application/jsonp",
// and keeps the comparison inside the view, which has no terminating NUL.
bool is_json_type(std::string const& content_type)
{
    std::string_view type(content_type);
    type = type.substr(0, type.find(';'));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t'))
        type.remove_suffix(1);
    return type.size() == 16 && strncasecmp(type.data(), "application/json", 16) == 0;
}

// The body size the headers announce; chunked bodies announce none.
std::optional<uint64_t> announced_length(Request const& req)
{
    if (!req.has_header("Content-Length"))
        return std::nullopt;
    std::string const text = req.get_header_value("Content-Length");
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A value that is empty, overflows or has anything after its digits, such as "12abc", counts
    // as the largest size. It then fails the limit check with a 413 rather than passing for a body
    // of unknown length.
    if (ec != std::errc() || end != text.data() + text.size())
        return UINT64_MAX;
    return value;
}

// A request without Content-Length or Transfer-Encoding has no body.
bool has_body(Request const& req)
{
    auto length = announced_length(req);
    // A chunked body counts as present even if it turns out empty, since its size is not known
    // from the head.
    return length ? *length > 0 : req.has_header("Transfer-Encoding");
}

// The entries of `own` must be in lower case, as only the header is folded. A port is part of the
// comparison: "LOCALHOST:8080" matches "localhost:8080" but not "localhost".
bool is_own_host(Request const& req, std::vector<std::string> const& own)
{
    std::string host = req.get_header_value("Host");
    // The unsigned char parameter matters: tolower is undefined for the negative values a plain
    // char can have.
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
    return std::find(own.begin(), own.end(), host) != own.end();
}

// The parts of a multipart body hold UTF-8 text as JSON bodies do: their
// names, file names and types, and the values of the parts that are no file
// (those without a file name or type).
bool is_utf8_form(Request const& req)
{
    for (auto const& [name, part] : req.files) {
        if (!is_valid_utf8(part.name) || !is_valid_utf8(part.filename) || !is_valid_utf8(part.content_type))
            return false;
        if (part.filename.empty() && part.content_type.empty() && !is_valid_utf8(part.content))
            return false;
    }
    return true;
}

} // namespace

// Splits first and decodes each segment afterwards, so an encoded slash stays inside its segment
// and cannot change which route fits. The result is empty both for "/" and for a target that does
// not start with a slash, such as "*".
std::vector<std::string> split_path(std::string const& target)
{
    std::string_view path(target);
    if (auto q = path.find('?'); q != std::string_view::npos)
        path = path.substr(0, q);
    if (auto h = path.find('#'); h != std::string_view::npos)
        path = path.substr(0, h);
    std::vector<std::string> out;
    if (path.empty() || path.front() != '/')
        return out;
    size_t start = 1;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        out.push_back(percent_decode(path.substr(start, end - start)));
        start = end + 1;
    }
    // One trailing slash is forgiven: "/a/" gives the same segments as "/a". "/a//" still keeps
    // one empty segment and so differs from both.
    if (!out.empty() && out.back().empty())
        out.pop_back();
    return out;
}

void write_reply(Response& res, Reply reply)
{
    switch (reply.kind) {
    case Reply::Kind::JsonBody:
        res.status = reply.status;
        // Bytes that are not valid UTF-8 are replaced in the output. By default dump would throw
        // on them, and the error replies in dispatch are written outside its try block.
        res.set_content(reply.body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
        return;
    case Reply::Kind::RawBytes:
        res.status = reply.status;
        // Keeps a browser from guessing another type than the one declared, for instance running
        // uploaded bytes as a page.
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_content(std::move(reply.raw), reply.content_type);
        return;
    case Reply::Kind::File:
        res.status = reply.status;
        res.set_header("X-Content-Type-Options", "nosniff");
        // The descriptor passes to the response here, which closes it in its destructor.
        res.set_file(reply.fd, reply.size, reply.content_type);
        return;
    // Nothing is written, not even the status: whatever the handler has already set on the
    // response stands.
    case Reply::Kind::Streaming:
        return;
    }
}

// Names that differ only in case count as the same key in a container ordered by this.
bool Caseless::operator()(std::string const& a, std::string const& b) const
{
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

// An absent header and an empty one both give an empty string; has_header tells them apart. Of
// several headers with one name a single value is answered, so address_refusal counts those where
// a second one would matter.
std::string Request::get_header_value(std::string const& name) const
{
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

std::string Request::get_param_value(std::string const& name) const
{
    auto it = params.find(name);
    return it == params.end() ? std::string() : it->second;
}

// Only the first 19 characters are compared, because the boundary parameter follows the type.
bool Request::is_multipart_form_data() const
{
    std::string const type = get_header_value("Content-Type");
    return strncasecmp(type.c_str(), "multipart/form-data", 19) == 0;
}

// An unknown name gives an empty part rather than an error, so a caller that must tell the two
// apart has to look in `files`.
FormPart Request::get_file_value(std::string const& name) const
{
    auto it = files.find(name);
    return it == files.end() ? FormPart {} : it->second;
}

Response::~Response()
{
    if (file_fd >= 0)
        ::close(file_fd);
}

void Response::set_header(std::string const& name, std::string const& value)
{
    // Erasing first makes this a replacement: all earlier values of the name go, however their
    // case was written.
    headers.erase(name);
    headers.emplace(name, value);
}

std::string Response::get_header_value(std::string const& name) const
{
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

void Response::set_content(std::string content, std::string const& content_type)
{
    body = std::move(content);
    set_header("Content-Type", content_type);
}

// Only stores the two callbacks. They run after this call has returned, so whatever they refer to
// must live at least as long as the response.
void Response::set_chunked_content_provider(
    std::string const& content_type, ContentProvider content, ContentReleaser release)
{
    provider = std::move(content);
    releaser = std::move(release);
    set_header("Content-Type", content_type);
}

// Takes ownership of `fd` and closes a descriptor set before, so replacing a file does not leak
// the old one.
void Response::set_file(int fd, uint64_t size, std::string const& content_type)
{
    if (file_fd >= 0)
        ::close(file_fd);
    file_fd = fd;
    file_size = size;
    set_header("Content-Type", content_type);
}

bool is_allowed_origin(std::string const& origin)
{
    for (char const* allowed : kAllowedOrigins) {
        if (origin == allowed)
            return true;
    }
    return false;
}

void apply_cors(Request const& req, Response& res)
{
    std::string origin = req.get_header_value("Origin");
    // Set even for an origin that is not allowed: the answer depends on Origin either way, and a
    // cache must not hand one origin's answer to another.
    res.set_header("Vary", "Origin");
    if (!is_allowed_origin(origin))
        return;
    // Names the one origin that asked, as the header can carry a single origin and not a list.
    res.set_header("Access-Control-Allow-Origin", origin);
    res.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS");
    res.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type, Cache-Control");
    // In seconds: a browser may reuse a preflight answer for ten minutes.
    res.set_header("Access-Control-Max-Age", "600");
    // The page reads when to try again after a 429 or 503.
    res.set_header("Access-Control-Expose-Headers", "Retry-After");
}

// No value means the parameter is absent; one that is present but empty gives an empty string.
std::optional<std::string> RequestContext::query(std::string const& name) const
{
    if (!m_req.has_param(name.c_str()))
        return std::nullopt;
    return m_req.get_param_value(name.c_str());
}

// Reads the text twice: a first pass that only counts depth, then one that builds the tree. The
// second must not run before the first has passed, or deep nesting would already have been built.
Result<Json> parse_json(std::string_view text, size_t max_depth)
{
    // A NUL byte is never part of a JSON text (inside a string it must be
    // escaped), and the parser would take it for the end of the input and
    // silently drop whatever follows.
    if (text.find('\0') != std::string_view::npos)
        return ApiError { 400, "Request body is not valid JSON" };
    DepthCheck check(max_depth);
    // The last argument lets this pass end after the first complete value, so "{} x" gets through
    // here. The parse below reads to the end of the input and refuses it.
    bool valid = Json::sax_parse(text, &check, nlohmann::detail::input_format_t::json, false);
    // Tested before `valid`, which is false for a body nested too deep as well and would hide the
    // more exact message.
    if (check.too_deep())
        return ApiError { 400, "Request body is nested too deeply" };
    if (!valid)
        return ApiError { 400, "Request body is not valid JSON" };
    // With exceptions turned off, a failure comes back as a discarded value, which must be checked
    // before use.
    Json out = Json::parse(text, nullptr, false);
    if (out.is_discarded())
        return ApiError { 400, "Request body is not valid JSON" };
    return out;
}

Result<Json> read_body(RequestContext const& ctx)
{
    auto const& req = ctx.request();
    // A blank body reads as an empty object, before the type is checked, so a request without a
    // body needs no Content-Type. Required fields are then reported by Fields like any other
    // absent ones.
    if (req.body.find_first_not_of(" \t\r\n") == std::string::npos)
        return Json::object();
    if (!is_json_type(req.get_header_value("Content-Type")))
        return ApiError { 415, "Request body must be sent as application/json" };
    if (!is_valid_utf8(req.body))
        return ApiError { 400, "Request body is not valid UTF-8" };
    auto parsed = parse_json(req.body);
    if (!parsed)
        return parsed;
    if (!parsed->is_object())
        return ApiError { 400, "Request body must be a JSON object" };
    return parsed;
}

// Order matters, as match takes the first route that fits: "/a/new" has to be added before
// "/a/:id" of the same method, or "new" is taken for an id. Add routes before serving, since match
// reads the list without a lock and keeps a pointer into it.
void Router::add(RouteSpec spec)
{
    m_routes.push_back(Route { spec.method, split_pattern(spec.pattern), spec.access, std::move(spec.handler),
        spec.max_body, spec.body_kind });
}

void Router::add_all(std::vector<RouteSpec> specs)
{
    for (auto& spec : specs)
        add(std::move(spec));
}

Router::Match Router::match(Request const& req) const
{
    Match out;
    auto segments = split_path(req.target);
    for (auto const& route : m_routes) {
        if (route.segments.size() != segments.size())
            continue;
        std::map<std::string, std::string> params;
        bool matches = true;
        for (size_t i = 0; i < segments.size() && matches; ++i) {
            auto const& want = route.segments[i];
            if (!want.empty() && want.front() == ':') {
                // A parameter needs a value, so "/a//b" does not fit "/a/:id/b". With "/a/42/b"
                // the name loses its colon and params["id"] becomes "42".
                if (segments[i].empty())
                    matches = false;
                else
                    params[want.substr(1)] = segments[i];
            } else if (want != segments[i]) {
                matches = false;
            }
        }
        if (!matches)
            continue;
        // Set before the method is compared and kept while the search goes on, so a path that
        // exists only under other methods is answered 405 and not 404.
        out.path_known = true;
        if (route.method != req.method)
            continue;
        out.route = &route;
        out.params = std::move(params);
        break;
    }
    // A max_body of 0 means the general JSON limit, which also holds when no route was found.
    out.limit = out.route && out.route->max_body ? out.route->max_body : m_json_max_bytes;
    return out;
}

std::optional<Reply> Router::address_refusal(Request const& req) const
{
    // Requests addressed to another name are refused before anything else:
    // a page of another site whose name was pointed at this address must
    // not reach the API.
    if (!m_own_hosts.empty()) {
        // An empty host list turns both host checks off. Otherwise a request with no Host header
        // is refused just like one with two.
        if (req.get_header_value_count("Host") != 1)
            return Reply::error(400, "Request needs one Host header");
        if (!is_own_host(req, m_own_hosts))
            return Reply::error(421, "Request is addressed to another host");
    }
    // The library's decoding of a query value ends at an encoded NUL, so
    // "token%00x" would be read as "token": a target that holds one is
    // refused, in its path or its query.
    if (req.target.find("%00") != std::string::npos)
        return Reply::error(400, "Request target holds an encoded NUL");
    // One way to frame a body: two lengths, a Transfer-Encoding beside a
    // Content-Length, or one other than chunked, could be read as another
    // request's bytes; HTTP/1.0 knows no chunks.
    if (req.get_header_value_count("Content-Length") > 1)
        return Reply::error(400, "Request body is framed more than one way");
    if (req.has_header("Transfer-Encoding")) {
        if (req.get_header_value_count("Transfer-Encoding") != 1 || req.has_header("Content-Length")
            || req.version != "HTTP/1.1")
            return Reply::error(400, "Request body is framed more than one way");
        if (strcasecmp(req.get_header_value("Transfer-Encoding").c_str(), "chunked") != 0)
            return Reply::error(501, "Transfer-Encoding is not supported");
    }
    return std::nullopt;
}

// The order of the checks decides the answer when several fail: size, then route, body type and
// sign-in. A result of nullopt guarantees that found.route is set, which dispatch relies on.
// `user` is filled only for routes that need sign-in.
std::optional<Reply> Router::route_refusal(Request const& req, Match const& found, std::optional<AuthUser>& user) const
{
    auto length = announced_length(req);
    // On a bare head only the announced length can exceed the limit. A chunked body announces
    // none, so its size is caught by the second test once it has been received.
    if ((length && *length > found.limit) || req.body.size() > found.limit)
        return Reply::error(413, "Request body is too large");
    if (!found.route)
        return found.path_known ? Reply::error(405, "Method not allowed") : Reply::error(404, "Not found");
    if (found.route->body_kind == BodyKind::JsonObject && has_body(req)
        && !is_json_type(req.get_header_value("Content-Type")))
        return Reply::error(415, "Request body must be sent as application/json");
    if (found.route->body_kind == BodyKind::Form
        && !req.get_header_value("Content-Type").starts_with("application/x-www-form-urlencoded"))
        return Reply::error(415, "Request body must be a url-encoded form");
    if (found.route->access == Access::SignedIn) {
        std::string header = req.get_header_value("Authorization");
        // "Bearer " is 7 characters, so a header must be longer than that to hold a token at all;
        // the scheme's case does not matter.
        if (header.size() > 7 && strncasecmp(header.c_str(), "Bearer ", 7) == 0)
            user = m_authenticator(std::string_view(header).substr(7));
        if (!user)
            return Reply::error(401, "Authentication required");
    }
    return std::nullopt;
}

// Writes to `res` only when it refuses; on Receive the response is left for dispatch to fill. The
// limit and body kind are returned either way.
Router::Admission Router::admit(Request const& head, Response& res)
{
    auto found = match(head);
    BodyKind const kind = found.route ? found.route->body_kind : BodyKind::JsonObject;
    Admission const receive { Admission::Verdict::Receive, found.limit, kind };
    Admission const refused { Admission::Verdict::Refused, found.limit, kind };
    if (auto refusal = address_refusal(head)) {
        write_reply(res, std::move(*refusal));
        return refused;
    }
    // Answered before any route or sign-in check, because a browser sends its preflight without
    // the Authorization header.
    if (head.method == "OPTIONS") {
        res.status = 204;
        return refused;
    }
    auto length = announced_length(head);
    if (m_observer) {
        // The observer sees each request once: one whose body is over the
        // limit here, every other one whole.
        if (!length || *length <= found.limit)
            return receive;
        std::string path = head.target.substr(0, head.target.find('?'));
        auto injected = m_observer->intercept(head, path);
        write_reply(res, injected ? std::move(*injected) : Reply::error(413, "Request body is too large"));
        return refused;
    }
    // Serves only this check and is then dropped; dispatch authenticates again when the body has
    // arrived.
    std::optional<AuthUser> user;
    if (auto refusal = route_refusal(head, found, user)) {
        write_reply(res, std::move(*refusal));
        return refused;
    }
    return receive;
}

// Repeats the checks of admit on the whole request, because the body's real size is known only now
// and admit leaves the route checks out when there is an observer.
void Router::dispatch(Request const& req, Response& res)
{
    if (auto refused = address_refusal(req)) {
        write_reply(res, std::move(*refused));
        return;
    }
    if (req.method == "OPTIONS") {
        res.status = 204;
        return;
    }
    std::string path = req.target.substr(0, req.target.find('?'));
    auto found = match(req);
    if (m_observer) {
        // Runs before route_refusal, so an injected answer takes the place of any 404, 413, 415 or
        // 401.
        if (auto injected = m_observer->intercept(req, path)) {
            write_reply(res, std::move(*injected));
            return;
        }
    }
    std::optional<AuthUser> user;
    if (auto refused = route_refusal(req, found, user)) {
        write_reply(res, std::move(*refused));
        return;
    }
    // Comes after route_refusal, which has made sure that found.route is not null.
    if (found.route->body_kind == BodyKind::Multipart && !is_utf8_form(req)) {
        write_reply(res, Reply::error(400, "Request body is not valid UTF-8"));
        return;
    }
    RequestContext ctx(req, res);
    ctx.m_params = std::move(found.params);
    ctx.m_user = std::move(user);
    // Handlers may throw: the details go to stderr and the client gets only a general message. The
    // catch for std::exception must stay last, since Json::exception derives from it and would
    // otherwise be answered 500.
    try {
        write_reply(res, found.route->handler(ctx));
    } catch (DatabaseError const& e) {
        std::fprintf(stderr, "qv-standin: database error on %s %s: %s\n", req.method.c_str(), path.c_str(), e.what());
        write_reply(res, Reply::error(500, "Internal error"));
    } catch (Json::exception const&) {
        // Any exception of the JSON library that leaves a handler is blamed on the request's
        // fields and is not logged, so handlers should not let one escape for data of their own.
        write_reply(res, Reply::error(400, "Request has fields of the wrong type"));
    } catch (std::exception const& e) {
        std::fprintf(stderr, "qv-standin: failure on %s %s: %s\n", req.method.c_str(), path.c_str(), e.what());
        write_reply(res, Reply::error(500, "Internal error"));
    }
}

// Once an error is recorded, each later lookup gives nullptr, so a handler can read all its fields
// in a row and check for an error once at the end. A JSON null counts as absent. The pointer leads
// into the object and is valid only as long as that is.
Json const* Fields::find(char const* key, Required required)
{
    if (m_error)
        return nullptr;
    auto it = m_object.find(key);
    if (it == m_object.end() || it->is_null()) {
        if (required == Required::Yes)
            fail(std::string(key) + " is required");
        return nullptr;
    }
    return &*it;
}

void Fields::fail(std::string message)
{
    // The first error wins, so the client hears of the first bad field in the order the handler
    // reads them.
    if (!m_error)
        m_error = ApiError { 400, std::move(message) };
}

// No value can mean absent, null or an error, so the recorded error has to be checked before it is
// taken for "not given". An empty string is a value and satisfies Required::Yes.
std::optional<std::string> Fields::string(char const* key, Required required, size_t max_length)
{
    Json const* v = find(key, required);
    if (!v)
        return std::nullopt;
    if (!v->is_string()) {
        fail(std::string(key) + " must be a string");
        return std::nullopt;
    }
    auto const& s = v->get_ref<std::string const&>();
    // The limit is compared with utf8_length and not with the size in bytes.
    if (utf8_length(s) > max_length) {
        fail(std::string(key) + " is too long");
        return std::nullopt;
    }
    return s;
}

std::optional<std::string> Fields::text(char const* key, Required required, size_t max_length, TextLines lines)
{
    // The length is checked on the text as sent, before stored_text changes it.
    auto s = string(key, required, max_length);
    if (s)
        *s = stored_text(*s, lines);
    return s;
}

std::optional<bool> Fields::boolean(char const* key, Required required)
{
    Json const* v = find(key, required);
    if (!v)
        return std::nullopt;
    if (!v->is_boolean()) {
        fail(std::string(key) + " must be true or false");
        return std::nullopt;
    }
    return v->get<bool>();
}

std::optional<int64_t> Fields::integer(char const* key, Required required, int64_t min, int64_t max)
{
    Json const* v = find(key, required);
    if (!v)
        return std::nullopt;
    // An unsigned value past the signed range would wrap to a negative one.
    constexpr auto largest = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    // The library counts unsigned values as integers too. 9223372036854775808 is one past the
    // largest signed value and is refused here, and 3.0 is refused as a floating-point number.
    bool fits = v->is_number_integer() && (!v->is_number_unsigned() || v->get<uint64_t>() <= largest);
    // The order keeps the signed reads behind `fits`, so they happen only on a value that int64_t
    // can hold.
    if (!fits || v->get<int64_t>() < min || v->get<int64_t>() > max) {
        fail(std::string(key) + " must be a whole number from " + std::to_string(min) + " to " + std::to_string(max));
        return std::nullopt;
    }
    return v->get<int64_t>();
}

std::optional<double> Fields::number(char const* key, Required required)
{
    Json const* v = find(key, required);
    if (!v)
        return std::nullopt;
    // Whole numbers are accepted as well and converted to double.
    if (!v->is_number()) {
        fail(std::string(key) + " must be a number");
        return std::nullopt;
    }
    return v->get<double>();
}

// Checks only the kind and the number of entries; the entries themselves are left to the caller,
// as in strings().
Json const* Fields::array(char const* key, Required required, size_t max_items)
{
    Json const* v = find(key, required);
    if (!v)
        return nullptr;
    if (!v->is_array()) {
        fail(std::string(key) + " must be an array");
        return nullptr;
    }
    if (v->size() > max_items) {
        fail(std::string(key) + " has too many entries");
        return nullptr;
    }
    return v;
}

Json const* Fields::object(char const* key, Required required)
{
    Json const* v = find(key, required);
    if (!v)
        return nullptr;
    if (!v->is_object()) {
        fail(std::string(key) + " must be an object");
        return nullptr;
    }
    return v;
}

std::optional<std::vector<std::string>> Fields::strings(
    char const* key, Required required, size_t max_items, size_t max_length)
{
    Json const* v = array(key, required, max_items);
    if (!v)
        return std::nullopt;
    std::vector<std::string> out;
    for (auto const& item : *v) {
        // The type test must come first, as get_ref throws on an entry that is not a string. One
        // bad entry refuses the whole list, while an empty array gives an empty list.
        if (!item.is_string() || utf8_length(item.get_ref<std::string const&>()) > max_length) {
            fail(std::string(key) + " must be a list of strings");
            return std::nullopt;
        }
        out.push_back(item.get<std::string>());
    }
    return out;
}

// Gives UTC with milliseconds: 1500 ms after the epoch splits into 1 s and 500 ms, giving
// "1970-01-01T00:00:01.500Z".
std::string iso_time(std::chrono::system_clock::time_point t)
{
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm tm {};
    // Writes into the caller's struct, unlike gmtime, whose shared buffer worker threads could
    // overwrite for each other.
    gmtime_r(&secs, &tm);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
        tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
    return buf;
}

// Looks at each input character once, so the ampersands it adds are not escaped again: "<a&b>"
// gives "&lt;a&amp;b&gt;". Both kinds of quote are replaced so that the text can also stand inside
// a quoted attribute.
std::string html_escaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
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

std::string iso_now()
{
    return iso_time(std::chrono::system_clock::now());
}

// Whole seconds, with the fraction cut off, so two calls within the same second give the same
// number.
int64_t unix_now()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace qv::standin
