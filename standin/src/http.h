#pragma once

#include "result.h"
#include "text.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::standin {

using Json = nlohmann::json;

// JSON bodies nest at most this deep; deeper ones are refused before a tree
// is built, since copying and printing a tree recurse.
inline constexpr size_t kJsonMaxDepth = 64;

// What a handler answers. Most answers are JSON; file contents are raw bytes,
// and the progress stream writes to the response itself.
struct Reply {
    enum class Kind { JsonBody, RawBytes, Streaming };
    Kind kind { Kind::JsonBody };
    int status { 200 };
    Json body;
    std::string raw;
    std::string content_type;

    static Reply json(Json body, int status = 200) { return { Kind::JsonBody, status, std::move(body), {}, {} }; }
    static Reply envelope(Json data, int status = 200)
    {
        return json(Json { { "success", true }, { "data", std::move(data) } }, status);
    }
    static Reply error(ApiError const& e)
    {
        return json(Json { { "success", false }, { "error", e.message }, { "message", e.message } }, e.status);
    }
    static Reply error(int status, std::string message) { return error(ApiError { status, std::move(message) }); }
    static Reply bytes(std::string data, std::string type)
    {
        return { Kind::RawBytes, 200, {}, std::move(data), std::move(type) };
    }
    static Reply streaming() { return { Kind::Streaming, 200, {}, {}, {} }; }
};

struct AuthUser {
    std::string id;
    std::string email;
    std::string name;
};

class RequestContext {
public:
    RequestContext(httplib::Request const& req, httplib::Response& res)
        : m_req(req)
        , m_res(res)
    {
    }

    httplib::Request const& request() const { return m_req; }
    httplib::Response& response() { return m_res; }

    std::string const& param(std::string const& name) const { return m_params.at(name); }
    std::optional<std::string> query(std::string const& name) const;
    // The signed-in user; present on every route that requires a token.
    AuthUser const& user() const { return *m_user; }
    std::optional<AuthUser> const& maybe_user() const { return m_user; }

    std::string origin() const { return m_req.get_header_value("Origin"); }

private:
    friend class Router;
    httplib::Request const& m_req;
    httplib::Response& m_res;
    std::map<std::string, std::string> m_params;
    std::optional<AuthUser> m_user;
};

// The request body as a JSON object. An empty body counts as an empty
// object, because several calls are sent without one. A body must say it is
// JSON (a browser then asks before sending it from another site), may nest at
// most kJsonMaxDepth deep, must be valid UTF-8 and must be an object;
// otherwise the answer is a 415 or 400 error.
Result<Json> read_body(RequestContext const& ctx);

// Parses JSON text of at most `max_depth` levels (outside input anywhere).
Result<Json> parse_json(std::string_view text, size_t max_depth = kJsonMaxDepth);

enum class Access { Public, SignedIn };

// What a route takes as its body. JSON routes refuse other content types
// from the headers; a multipart route receives its parts in request().files;
// a form route takes an HTML form's url-encoded fields in request().body.
enum class BodyKind { JsonObject, Multipart, Form };

using Handler = std::function<Reply(RequestContext&)>;

struct RouteSpec {
    char const* method;
    char const* pattern; // segments; ":name" captures one decoded segment
    Access access;
    Handler handler;
    size_t max_body { 0 }; // 0 means the general JSON limit
    BodyKind body_kind { BodyKind::JsonObject };
};

// Hooks of the test-control surface; absent in normal runs.
class RequestObserver {
public:
    virtual ~RequestObserver() = default;
    // Records the request; may answer it instead of the route (an injected
    // failure) after an optional delay.
    virtual std::optional<Reply> intercept(httplib::Request const& req, std::string const& path) = 0;
};

using Authenticator = std::function<std::optional<AuthUser>(std::string_view bearer)>;

class Router {
public:
    Router(Authenticator authenticator, size_t json_max_bytes)
        : m_authenticator(std::move(authenticator))
        , m_json_max_bytes(json_max_bytes)
    {
    }

    void add(RouteSpec spec);
    void add_all(std::vector<RouteSpec> specs);
    void set_observer(RequestObserver* observer) { m_observer = observer; }
    // The "host:port" names (lower case) that requests may carry in Host;
    // others are refused before any route sees them.
    void set_own_hosts(std::vector<std::string> hosts) { m_own_hosts = std::move(hosts); }

    // Installs the catch-all handlers, CORS and error bodies on the server.
    void install(httplib::Server& server);

    // Answers one request. `reader` reads the body (absent for methods that
    // carry none): the route's size limit applies from the headers, before
    // any of the body is read, and again while a chunked body arrives. A
    // request the route refuses from its head is answered without waiting
    // for its body; one it takes waits for its body off the worker's thread
    // when the connection front can hold it (see request_body).
    void dispatch(httplib::Request const& req, httplib::Response& res, httplib::ContentReader const* reader);

private:
    struct Route {
        std::string method;
        std::vector<std::string> segments;
        Access access;
        Handler handler;
        size_t max_body;
        BodyKind body_kind;
    };

    Authenticator m_authenticator;
    size_t m_json_max_bytes;
    RequestObserver* m_observer { nullptr };
    std::vector<Route> m_routes;
    std::vector<std::string> m_own_hosts;
};

// Splits the raw request target into percent-decoded path segments, so an
// encoded "/" inside an e-mail address stays inside its segment. A trailing
// slash is ignored.
std::vector<std::string> split_path(std::string const& target);

bool is_allowed_origin(std::string const& origin);
void apply_cors(httplib::Request const& req, httplib::Response& res);

// Typed reading of request fields. The first problem is kept; later reads
// then answer defaults, so a handler checks error() once after reading.
enum class Required { Yes, No };

class Fields {
public:
    explicit Fields(Json const& object)
        : m_object(object)
    {
    }

    // Lengths count characters (code points), not bytes.
    std::optional<std::string> string(char const* key, Required required, size_t max_length = 2000);
    // A text that is stored as the user wrote it (a name, title,
    // description, comment): as string(), then without control and bidi
    // characters (see stored_text).
    std::optional<std::string> text(char const* key, Required required, size_t max_length, TextLines lines);
    std::optional<bool> boolean(char const* key, Required required);
    std::optional<int64_t> integer(char const* key, Required required, int64_t min, int64_t max);
    std::optional<double> number(char const* key, Required required);
    Json const* array(char const* key, Required required, size_t max_items = 1000);
    Json const* object(char const* key, Required required);
    std::optional<std::vector<std::string>> strings(
        char const* key, Required required, size_t max_items = 1000, size_t max_length = 2000);

    void fail(std::string message);
    std::optional<ApiError> const& error() const { return m_error; }

private:
    Json const* find(char const* key, Required required);
    Json const& m_object;
    std::optional<ApiError> m_error;
};

// Text for an HTML page: the five characters that carry markup become entities.
std::string html_escaped(std::string_view text);

std::string iso_now();
std::string iso_time(std::chrono::system_clock::time_point t);
int64_t unix_now();

} // namespace qv::standin
