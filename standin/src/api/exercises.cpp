// Exercises: the lessons inside a resource's learning memory, which the space's owner may reword or delete.

#include "api/records.h"
#include "app.h"

namespace qv::standin {

namespace {

constexpr size_t kMaxTitle = 500;
constexpr size_t kMaxContent = 20000;

// The memory section that holds an exercise, and the section's lessons.
struct ExerciseHome {
    std::string memory_id;
    std::string resource_id;
    Json posts;
};

// Finds the exercise by id and checks that the caller owns its space: an
// exercise that does not exist is a 404, another user's a 403.
Result<ExerciseHome> owned_exercise(Tx& tx, std::string const& exercise_id, AuthUser const& user)
{
    auto q = tx.query("SELECT m.id, m.resource_id, m.posts FROM memory_sections m, json_each(m.posts) p "
                      "WHERE json_extract(p.value, '$.id') = ?1 LIMIT 1");
    q.bind(1, exercise_id);
    if (!q.step())
        return ApiError { 404, "Exercise not found" };
    ExerciseHome home { q.text(0), q.text(1), Json::parse(q.text(2), nullptr, false) };
    if (auto space = require_resource(tx, home.resource_id, user, Permission::Write); !space)
        return space.error();
    if (!home.posts.is_array())
        return ApiError { 500, "Stored exercises are unreadable" };
    return home;
}

void store_posts(Tx& tx, ExerciseHome const& home)
{
    tx.query("UPDATE memory_sections SET posts = ?1 WHERE id = ?2")
        .bind(1, home.posts.dump())
        .bind(2, home.memory_id)
        .run();
}

bool is_exercise(Json const& post, std::string const& exercise_id)
{
    return post.is_object() && post.contains("id") && post["id"].is_string() && post["id"] == exercise_id;
}

// Rewords an exercise: its content, and its title when one is sent.
Reply update_exercise(App& app, RequestContext& ctx)
{
    QV_TRY_LET(f, read_fields(ctx));
    auto title = f.text("title", Required::No, kMaxTitle, TextLines::One);
    auto content = f.text("content", Required::Yes, kMaxContent, TextLines::Several);
    QV_TRY(fields_status(f));
    return app.db.write([&](Tx& tx) {
        QV_TRY_LET(home, owned_exercise(tx, ctx.param("exerciseId"), ctx.user()));
        Json changed;
        for (auto& post : home.posts) {
            if (!is_exercise(post, ctx.param("exerciseId")))
                continue;
            post["content"] = *content;
            if (title)
                post["title"] = *title;
            changed = post;
            break;
        }
        store_posts(tx, home);
        return Reply::json({ { "success", true }, { "message", "Exercise updated" }, { "data", changed } });
    });
}

Reply delete_exercise(App& app, RequestContext& ctx)
{
    return app.db.write([&](Tx& tx) {
        QV_TRY_LET(home, owned_exercise(tx, ctx.param("exerciseId"), ctx.user()));
        Json kept = Json::array();
        for (auto const& post : home.posts) {
            if (!is_exercise(post, ctx.param("exerciseId")))
                kept.push_back(post);
        }
        home.posts = std::move(kept);
        store_posts(tx, home);
        return Reply::json({ { "success", true }, { "message", "Exercise deleted" },
            { "data", { { "id", ctx.param("exerciseId") } } } });
    });
}

} // namespace

std::vector<RouteSpec> exercises_routes(App& app)
{
    return {
        { "PATCH", "/api/v1/exercise/:exerciseId", Access::SignedIn, to_handler(app, update_exercise) },
        { "DELETE", "/api/v1/exercise/:exerciseId", Access::SignedIn, to_handler(app, delete_exercise) },
    };
}

} // namespace qv::standin
