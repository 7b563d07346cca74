/*
 * Builds the API's single route list by calling each area's function with the app and moving its
 * routes over, in the order the areas are listed.
 */
#include "app.h"

namespace qv::standin {

std::vector<RouteSpec> api_routes(App& app)
{
    std::vector<RouteSpec> out;
    for (auto area : { account_routes, billing_routes, spaces_routes, sharing_routes, playlists_routes,
             resources_routes, learning_routes, memory_routes, files_routes, threads_routes, goals_routes,
             exercises_routes, organizations_routes, chat_routes }) {
        for (auto& route : area(app))
            out.push_back(std::move(route));
    }
    return out;
}

} // namespace qv::standin
