// Analysis: the progress stream of a resource's analysis runs. The analyze
// call itself belongs to the space it is made in (spaces.cpp).

#include "app.h"

namespace qv::standin {

namespace {

Reply stream_progress(App& app, RequestContext& ctx)
{
    auto const& id = ctx.param("resourceId");
    bool exists = app.db.read([&](Tx& tx) {
        auto q = tx.query("SELECT 1 FROM resources WHERE id = ?1");
        q.bind(1, id);
        return q.step();
    });
    if (!exists)
        return Reply::error(404, "Resource not found");
    return app.analysis.open_stream(ctx.response(), id);
}

} // namespace

std::vector<RouteSpec> analysis_routes(App& app)
{
    return {
        { "GET", "/api/v1/resources/:resourceId/analysis-progress", Access::Public, to_handler(app, stream_progress) },
    };
}

} // namespace qv::standin
