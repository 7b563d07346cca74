#pragma once

#include "result.h"
#include "text.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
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

// What a handler answers. Most answers are JSON; pages are raw bytes, file
// contents a file on disk, and the progress stream writes to the response
// itself.
struct Reply {
    enum class Kind { JsonBody, RawBytes, Streaming, File };
    Kind kind { Kind::JsonBody };
    int status { 200 };
    Json body;
    std::string raw;
    std::string content_type;
    // A File answer: an open descriptor that the answer takes over, and
    // its length.
    int fd { -1 };
    uint64_t size { 0 };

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
    static Reply file(int fd, uint64_t size, std::string type)
    {
        return { Kind::File, 200, {}, {}, std::move(type), fd, size };
    }
};

// The house's request and reply types, filled by the connection front
// (front.cpp) from the HTTP library's connection and turned back into its
// answers.

// Header names compare without regard to letter case.
struct Caseless {
    bool operator()(std::string const& a, std::string const& b) const;
};
using Headers = std::multimap<std::string, std::string, Caseless>;

// One part of a multipart form body.
struct FormPart {
    std::string name;
    std::string filename;
    std::string content_type;
    std::string content;
};

struct Request {
    std::string method;
    // The raw request target: path and query as the client sent them.
    std::string target;
    // The HTTP version of the request line ("HTTP/1.1").
    std::string version;
    Headers headers;
    // The query's values by name, decoded.
    std::multimap<std::string, std::string> params;
    std::string body;
    // A multipart body's parts by name.
    std::multimap<std::string, FormPart> files;
    std::string remote_addr;

    bool has_header(std::string const& name) const { return headers.find(name) != headers.end(); }
    std::string get_header_value(std::string const& name) const;
    size_t get_header_value_count(std::string const& name) const { return headers.count(name); }
    bool has_param(std::string const& name) const { return params.find(name) != params.end(); }
    std::string get_param_value(std::string const& name) const;
    bool is_multipart_form_data() const;
    bool has_file(std::string const& name) const { return files.find(name) != files.end(); }
    FormPart get_file_value(std::string const& name) const;
};

// What a streamed answer writes to. write() answers false once the client
// went away (or the answer is being ended); done() ends the answer.
class DataSink {
public:
    virtual ~DataSink() = default;
    virtual bool write(char const* data, size_t length) = 0;
    virtual void done() = 0;
};

// Called again and again (off the connection's polling thread) until it
// calls done() or answers false; `offset` is what it wrote so far.
using ContentProvider = std::function<bool(size_t offset, DataSink& sink)>;
// Runs once a streamed answer is over, however it ended (true when done()).
using ContentReleaser = std::function<void(bool done)>;

struct Response {
    int status { 200 };
    Headers headers;
    std::string body;
    // A streamed answer (chunked), when set.
    ContentProvider provider;
    ContentReleaser releaser;
    // A file answered from disk: an open descriptor the answer owns, and
    // its length.
    int file_fd { -1 };
    uint64_t file_size { 0 };

    Response() = default;
    Response(Response const&) = delete;
    Response& operator=(Response const&) = delete;
    ~Response();

    void set_header(std::string const& name, std::string const& value);
    bool has_header(std::string const& name) const { return headers.find(name) != headers.end(); }
    std::string get_header_value(std::string const& name) const;
    void set_content(std::string content, std::string const& content_type);
    void set_chunked_content_provider(
        std::string const& content_type, ContentProvider provider, ContentReleaser releaser = {});
    // Answers the file open at `fd` (taken over) of `size` bytes.
    void set_file(int fd, uint64_t size, std::string const& content_type);
};

struct AuthUser {
    std::string id;
    std::string email;
    std::string name;
};

class RequestContext {
public:
    RequestContext(Request const& req, Response& res)
        : m_req(req)
        , m_res(res)
    {
    }

    Request const& request() const { return m_req; }
    Response& response() { return m_res; }

    std::string const& param(std::string const& name) const { return m_params.at(name); }
    std::optional<std::string> query(std::string const& name) const;
    // The signed-in user; present on every route that requires a token.
    AuthUser const& user() const { return *m_user; }
    std::optional<AuthUser> const& maybe_user() const { return m_user; }

    std::string origin() const { return m_req.get_header_value("Origin"); }

private:
    friend class Router;
    Request const& m_req;
    Response& m_res;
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
    virtual std::optional<Reply> intercept(Request const& req, std::string const& path) = 0;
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

    // Decides a request from its head, before any of its body is received:
    // whether its body is received or refused (the refusal is then written
    // to `res` and the body never read), the limit of its route and how
    // the body is read (a multipart body in parts). A refused body is read
    // past up to that limit too, so its client reads the refusal.
    // With an observer the request is only refused here when its body is
    // over the limit: the observer sees every other request once, whole.
    struct Admission {
        enum class Verdict { Receive, Refused };
        Verdict verdict;
        size_t limit;
        BodyKind kind;
    };
    Admission admit(Request const& head, Response& res);

    // Answers a whole request: its body has been received within the
    // limit that admit() named.
    void dispatch(Request const& req, Response& res);

private:
    struct Route {
        std::string method;
        std::vector<std::string> segments;
        Access access;
        Handler handler;
        size_t max_body;
        BodyKind body_kind;
    };
    struct Match {
        Route const* route { nullptr };
        bool path_known { false };
        std::map<std::string, std::string> params;
        size_t limit { 0 };
    };
    Match match(Request const& req) const;
    // The refusals that a request's head decides, in order: no route, a
    // body over the limit, the wrong content type, no session (`user` is
    // then the session's user).
    std::optional<Reply> route_refusal(Request const& req, Match const& found, std::optional<AuthUser>& user) const;
    // Another host, or a body framed more than one way.
    std::optional<Reply> address_refusal(Request const& req) const;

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
void apply_cors(Request const& req, Response& res);

// Writes a handler's answer to the response.
void write_reply(Response& res, Reply reply);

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
