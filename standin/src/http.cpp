#include "http.h"

#include "db.h"

#include <array>
#include <cstdio>
#include <ctime>

namespace qv::standin {

namespace {

constexpr std::array k_allowed_origins {
    "http://localhost:9527",
    "http://127.0.0.1:9527",
    "http://localhost:5173",
    "http://127.0.0.1:5173",
};

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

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

void write_reply(httplib::Response& res, Reply reply)
{
    switch (reply.kind) {
    case Reply::Kind::JsonBody:
        res.status = reply.status;
        res.set_content(reply.body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
        return;
    case Reply::Kind::RawBytes:
        res.status = reply.status;
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_content(reply.raw, reply.content_type);
        return;
    case Reply::Kind::Streaming:
        return;
    }
}

} // namespace

std::string percent_decode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = hex_value(text[i + 1]);
            int lo = hex_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::vector<std::string> split_path(const std::string& target)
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
    if (!out.empty() && out.back().empty())
        out.pop_back();
    return out;
}

bool is_allowed_origin(const std::string& origin)
{
    for (const char* allowed : k_allowed_origins) {
        if (origin == allowed)
            return true;
    }
    return false;
}

void apply_cors(const httplib::Request& req, httplib::Response& res)
{
    std::string origin = req.get_header_value("Origin");
    res.set_header("Vary", "Origin");
    if (!is_allowed_origin(origin))
        return;
    res.set_header("Access-Control-Allow-Origin", origin);
    res.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS");
    res.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type, Cache-Control");
    res.set_header("Access-Control-Max-Age", "600");
}

std::optional<std::string> RequestContext::query(const std::string& name) const
{
    if (!m_req.has_param(name.c_str()))
        return std::nullopt;
    return m_req.get_param_value(name.c_str());
}

std::optional<ApiError> RequestContext::parse_object(Json& out) const
{
    if (m_req.body.find_first_not_of(" \t\r\n") == std::string::npos) {
        out = Json::object();
        return std::nullopt;
    }
    out = Json::parse(m_req.body, nullptr, false);
    if (out.is_discarded())
        return ApiError { 400, "Request body is not valid JSON" };
    if (!out.is_object())
        return ApiError { 400, "Request body must be a JSON object" };
    return std::nullopt;
}

void Router::add(RouteSpec spec)
{
    m_routes.push_back(
        Route { spec.method, split_pattern(spec.pattern), spec.access, std::move(spec.handler), spec.max_body });
}

void Router::add_all(std::vector<RouteSpec> specs)
{
    for (auto& spec : specs)
        add(std::move(spec));
}

void Router::install(httplib::Server& server)
{
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { dispatch(req, res); };
    server.Get(".*", handler);
    server.Post(".*", handler);
    server.Put(".*", handler);
    server.Patch(".*", handler);
    server.Delete(".*", handler);
    server.Options(".*", handler);
    server.set_post_routing_handler([](const httplib::Request& req, httplib::Response& res) { apply_cors(req, res); });
    // Failures found by the HTTP layer itself (a body over the size limit, a
    // malformed request line) get the same JSON error body as our own.
    server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty())
            return httplib::Server::HandlerResponse::Unhandled;
        std::string message = res.status == 413 ? "Request body is too large" : "Request failed";
        res.set_content(
            Json { { "success", false }, { "error", message }, { "message", message } }.dump(), "application/json");
        return httplib::Server::HandlerResponse::Handled;
    }));
    server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        res.status = 500;
        res.set_content(R"({"success":false,"error":"Internal error","message":"Internal error"})", "application/json");
    });
}

void Router::dispatch(const httplib::Request& req, httplib::Response& res)
{
    if (req.method == "OPTIONS") {
        res.status = 204;
        return;
    }
    auto segments = split_path(req.target);
    std::string path = req.target.substr(0, req.target.find('?'));

    if (m_observer) {
        if (auto injected = m_observer->intercept(req, path)) {
            write_reply(res, std::move(*injected));
            return;
        }
    }

    const Route* found = nullptr;
    bool path_known = false;
    RequestContext ctx(req, res);
    for (const auto& route : m_routes) {
        if (route.segments.size() != segments.size())
            continue;
        std::map<std::string, std::string> params;
        bool match = true;
        for (size_t i = 0; i < segments.size() && match; ++i) {
            const auto& want = route.segments[i];
            if (!want.empty() && want.front() == ':') {
                if (segments[i].empty())
                    match = false;
                else
                    params[want.substr(1)] = segments[i];
            } else if (want != segments[i]) {
                match = false;
            }
        }
        if (!match)
            continue;
        path_known = true;
        if (route.method != req.method)
            continue;
        found = &route;
        ctx.m_params = std::move(params);
        break;
    }
    if (!found) {
        write_reply(res, path_known ? Reply::error(405, "Method not allowed") : Reply::error(404, "Not found"));
        return;
    }
    size_t limit = found->max_body ? found->max_body : m_json_max_bytes;
    if (req.body.size() > limit) {
        write_reply(res, Reply::error(413, "Request body is too large"));
        return;
    }
    if (found->access == Access::SignedIn) {
        std::string header = req.get_header_value("Authorization");
        std::optional<AuthUser> user;
        if (header.size() > 7 && strncasecmp(header.c_str(), "Bearer ", 7) == 0)
            user = m_authenticator(std::string_view(header).substr(7));
        if (!user) {
            write_reply(res, Reply::error(401, "Authentication required"));
            return;
        }
        ctx.m_user = std::move(user);
    }
    try {
        write_reply(res, found->handler(ctx));
    } catch (const DatabaseError& e) {
        std::fprintf(stderr, "qv-standin: database error on %s %s: %s\n", req.method.c_str(), path.c_str(), e.what());
        write_reply(res, Reply::error(500, "Internal error"));
    } catch (const Json::exception&) {
        write_reply(res, Reply::error(400, "Request has fields of the wrong type"));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qv-standin: failure on %s %s: %s\n", req.method.c_str(), path.c_str(), e.what());
        write_reply(res, Reply::error(500, "Internal error"));
    }
}

const Json* Fields::find(const char* key, Required required)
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
    if (!m_error)
        m_error = ApiError { 400, std::move(message) };
}

std::optional<std::string> Fields::string(const char* key, Required required, size_t max_length)
{
    const Json* v = find(key, required);
    if (!v)
        return std::nullopt;
    if (!v->is_string()) {
        fail(std::string(key) + " must be a string");
        return std::nullopt;
    }
    const auto& s = v->get_ref<const std::string&>();
    if (s.size() > max_length) {
        fail(std::string(key) + " is too long");
        return std::nullopt;
    }
    return s;
}

std::optional<bool> Fields::boolean(const char* key, Required required)
{
    const Json* v = find(key, required);
    if (!v)
        return std::nullopt;
    if (!v->is_boolean()) {
        fail(std::string(key) + " must be true or false");
        return std::nullopt;
    }
    return v->get<bool>();
}

std::optional<int64_t> Fields::integer(const char* key, Required required, int64_t min, int64_t max)
{
    const Json* v = find(key, required);
    if (!v)
        return std::nullopt;
    if (!v->is_number_integer() || v->get<int64_t>() < min || v->get<int64_t>() > max) {
        fail(std::string(key) + " must be a whole number from " + std::to_string(min) + " to " + std::to_string(max));
        return std::nullopt;
    }
    return v->get<int64_t>();
}

std::optional<double> Fields::number(const char* key, Required required)
{
    const Json* v = find(key, required);
    if (!v)
        return std::nullopt;
    if (!v->is_number()) {
        fail(std::string(key) + " must be a number");
        return std::nullopt;
    }
    return v->get<double>();
}

const Json* Fields::array(const char* key, Required required, size_t max_items)
{
    const Json* v = find(key, required);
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

const Json* Fields::object(const char* key, Required required)
{
    const Json* v = find(key, required);
    if (!v)
        return nullptr;
    if (!v->is_object()) {
        fail(std::string(key) + " must be an object");
        return nullptr;
    }
    return v;
}

std::optional<std::vector<std::string>> Fields::strings(
    const char* key, Required required, size_t max_items, size_t max_length)
{
    const Json* v = array(key, required, max_items);
    if (!v)
        return std::nullopt;
    std::vector<std::string> out;
    for (const auto& item : *v) {
        if (!item.is_string() || item.get_ref<const std::string&>().size() > max_length) {
            fail(std::string(key) + " must be a list of strings");
            return std::nullopt;
        }
        out.push_back(item.get<std::string>());
    }
    return out;
}

std::string iso_time(std::chrono::system_clock::time_point t)
{
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm tm {};
    gmtime_r(&secs, &tm);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
        tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
    return buf;
}

std::string iso_now()
{
    return iso_time(std::chrono::system_clock::now());
}

int64_t unix_now()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace qv::standin
