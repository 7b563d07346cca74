#pragma once

#include "analysis.h"
#include "auth.h"
#include "db.h"
#include "http.h"
#include "settings.h"

#include <chrono>
#include <map>
#include <mutex>
#include <vector>

namespace qv::standin {

// The share of the anonymous receivers (analytics, bug reports) that one
// site, and everyone together, may fill within a window; the counts start
// afresh with each window.
class IntakeQuota {
public:
    struct Limits {
        size_t origin_bytes;
        size_t total_bytes;
        std::chrono::steady_clock::duration window { std::chrono::hours(1) };
    };
    explicit IntakeQuota(Limits limits)
        : m_limits(limits)
    {
    }
    Status take(std::string const& origin, size_t bytes);

private:
    Limits m_limits;
    std::mutex m_mutex;
    std::chrono::steady_clock::time_point m_window_start { std::chrono::steady_clock::now() };
    size_t m_total { 0 };
    std::map<std::string, size_t> m_by_origin;
};

// What the route tables of every area share.
struct App {
    Settings const& settings;
    Database& db;
    AuthService& auth;
    AnalysisEngine& analysis;
    std::string file_url_key; // signs the time-limited file addresses
    int port { 0 };
};

// The API areas, one file each under api/: named handlers with the area's
// route table at the foot of the file.
using AreaHandler = Reply (*)(App& app, RequestContext& ctx);

inline Handler to_handler(App& app, AreaHandler handler)
{
    return [&app, handler](RequestContext& ctx) { return handler(app, ctx); };
}

std::vector<RouteSpec> account_routes(App& app);
std::vector<RouteSpec> billing_routes(App& app);
std::vector<RouteSpec> spaces_routes(App& app);
std::vector<RouteSpec> sharing_routes(App& app);
std::vector<RouteSpec> playlists_routes(App& app);
std::vector<RouteSpec> resources_routes(App& app);
std::vector<RouteSpec> learning_routes(App& app);
std::vector<RouteSpec> memory_routes(App& app);
std::vector<RouteSpec> files_routes(App& app);
std::vector<RouteSpec> threads_routes(App& app);
std::vector<RouteSpec> goals_routes(App& app);
std::vector<RouteSpec> exercises_routes(App& app);
std::vector<RouteSpec> organizations_routes(App& app);
std::vector<RouteSpec> chat_routes(App& app);

// Every area's routes together.
std::vector<RouteSpec> api_routes(App& app);

std::vector<RouteSpec> analysis_routes(App& app);

// The intake routes share one quota, which lives as long as they do.
std::vector<RouteSpec> intake_routes(App& app);

} // namespace qv::standin
