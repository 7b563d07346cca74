#pragma once

#include "analysis.h"
#include "auth.h"
#include "db.h"
#include "http.h"
#include "settings.h"

#include <vector>

namespace qv::standin {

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
std::vector<RouteSpec> spaces_routes(App& app);
std::vector<RouteSpec> sharing_routes(App& app);
std::vector<RouteSpec> playlists_routes(App& app);
std::vector<RouteSpec> resources_routes(App& app);
std::vector<RouteSpec> memory_routes(App& app);
std::vector<RouteSpec> files_routes(App& app);

// Every area's routes together.
std::vector<RouteSpec> api_routes(App& app);

void register_intake_routes(Router& router, App& app);

} // namespace qv::standin
