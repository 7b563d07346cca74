#pragma once

#include "analysis.h"
#include "auth.h"
#include "db.h"
#include "http.h"
#include "settings.h"

namespace qv::standin {

// What the route tables of every area share.
struct App {
    const Settings& settings;
    Database& db;
    AuthService& auth;
    AnalysisEngine& analysis;
    std::string file_url_key; // signs the time-limited file addresses
    int port { 0 };
};

// One table of routes per area, so later work adds its calls beside them.
void register_space_routes(Router& router, App& app);
void register_resource_routes(Router& router, App& app);
void register_file_routes(Router& router, App& app);
void register_account_routes(Router& router, App& app);
void register_intake_routes(Router& router, App& app);

} // namespace qv::standin
