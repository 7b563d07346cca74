// Learning on the home page: the figures of what a user saved and learned day by day over a period, and the list of
// their most recent resources, in order or as a random selection.

#include "api/access.h"
#include "api/records.h"
#include "app.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>

namespace qv::standin {

namespace {

constexpr int64_t kDefaultPeriodDays = 7;
constexpr int64_t kMaxPeriodDays = 366;
constexpr int64_t kDefaultRecentLimit = 10;
// The widest distance of a local time from UTC, in minutes (UTC-12:00 to UTC+14:00, with room to spare).
constexpr int64_t kMaxUtcOffsetMinutes = 16 * 60;

enum class Order { Newest, Shuffled };

std::optional<int64_t> whole_number(std::string const& text, int64_t min, int64_t max)
{
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max)
        return std::nullopt;
    return value;
}

// A calendar date written YYYY-MM-DD.
std::optional<std::chrono::sys_days> read_date(std::string const& text)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    auto year = whole_number(text.substr(0, 4), 1, 9999);
    auto month = whole_number(text.substr(5, 2), 1, 12);
    auto day = whole_number(text.substr(8, 2), 1, 31);
    if (!year || !month || !day)
        return std::nullopt;
    std::chrono::year_month_day date { std::chrono::year(static_cast<int>(*year)),
        std::chrono::month(static_cast<unsigned>(*month)), std::chrono::day(static_cast<unsigned>(*day)) };
    if (!date.ok())
        return std::nullopt;
    return std::chrono::sys_days(date);
}

std::string date_text(std::chrono::sys_days day)
{
    std::chrono::year_month_day date(day);
    char out[16];
    std::snprintf(out, sizeof out, "%04d-%02u-%02u", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
        static_cast<unsigned>(date.day()));
    return out;
}

double one_decimal(double value)
{
    return std::round(value * 10.0) / 10.0;
}

// Insights learned for each resource saved; a day without a saved resource counts its insights as for one.
double efficiency(int64_t saved, int64_t learned)
{
    return one_decimal(static_cast<double>(learned) / static_cast<double>(std::max<int64_t>(saved, 1)));
}

struct MetricsQuery {
    std::chrono::sys_days last_day;
    int64_t days { kDefaultPeriodDays };
    // Added to the stored UTC times to find the day they fall on where the user is.
    int64_t utc_offset_minutes { 0 };
};

Result<MetricsQuery> read_metrics_query(RequestContext const& ctx)
{
    MetricsQuery out { std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()) };
    if (auto selected = ctx.query("selectedDate")) {
        auto day = read_date(*selected);
        if (!day)
            return ApiError { 400, "selectedDate must be a date written YYYY-MM-DD" };
        out.last_day = *day;
    }
    if (auto duration = ctx.query("duration")) {
        auto days = whole_number(*duration, 1, kMaxPeriodDays);
        if (!days)
            return ApiError { 400,
                "duration must be a whole number of days from 1 to " + std::to_string(kMaxPeriodDays) };
        out.days = *days;
    }
    if (auto offset = ctx.query("utcOffsetMinutes")) {
        auto minutes = whole_number(*offset, -kMaxUtcOffsetMinutes, kMaxUtcOffsetMinutes);
        if (!minutes)
            return ApiError { 400, "utcOffsetMinutes must be a whole number of minutes from UTC" };
        out.utc_offset_minutes = *minutes;
    }
    return out;
}

// How many of a user's things fall on each local day of the period, by the query given: it binds the user (?1), the
// shift from UTC (?2, an SQLite date modifier) and the first and last day (?3, ?4) and answers (day, count) rows.
std::map<std::string, int64_t> count_by_day(Tx& tx, char const* sql, std::string const& user_id,
    MetricsQuery const& period, std::string const& first_day, std::string const& last_day)
{
    std::map<std::string, int64_t> out;
    auto q = tx.query(sql);
    q.bind(1, user_id)
        .bind(2, std::to_string(period.utc_offset_minutes) + " minutes")
        .bind(3, first_day)
        .bind(4, last_day);
    while (q.step())
        out[q.text(0)] = q.integer(1);
    return out;
}

// The resources saved into the user's own spaces, by the day they were saved.
constexpr char kSavedByDay[] = "SELECT date(r.created_at, ?2) AS day, COUNT(*) FROM resources r JOIN spaces s ON s.id "
                               "= r.space_id WHERE s.owner_id = ?1 AND day BETWEEN ?3 AND ?4 GROUP BY day";

// The insights (analysis branches) the user marked learned, by the day they did, wherever the resource lives.
constexpr char kLearnedByDay[] = "SELECT date(learned_at, ?2) AS day, COUNT(*) FROM memory_status WHERE user_id = ?1 "
                                 "AND learning_status = 'Learned' AND learned_at IS NOT NULL AND day BETWEEN ?3 AND "
                                 "?4 GROUP BY day";

Reply get_learning_metrics(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    QV_TRY_LET(period, read_metrics_query(ctx));
    std::chrono::sys_days const first = period.last_day - std::chrono::days(period.days - 1);
    std::string const first_day = date_text(first), last_day = date_text(period.last_day);
    return db.read([&](Tx& tx) {
        auto saved = count_by_day(tx, kSavedByDay, ctx.user().id, period, first_day, last_day);
        auto learned = count_by_day(tx, kLearnedByDay, ctx.user().id, period, first_day, last_day);
        Json trend = Json::array();
        int64_t total_saved = 0, total_learned = 0;
        double best = 0;
        for (auto day = first; day <= period.last_day; day += std::chrono::days(1)) {
            std::string const date = date_text(day);
            int64_t const s = saved.count(date) ? saved[date] : 0;
            int64_t const l = learned.count(date) ? learned[date] : 0;
            total_saved += s;
            total_learned += l;
            best = std::max(best, efficiency(s, l));
            trend.push_back({ { "date", date }, { "resourcesSaved", s }, { "insightsLearned", l },
                { "efficiency", efficiency(s, l) } });
        }
        Json today = trend.back();
        Json summary = { { "totalResourcesSaved", total_saved }, { "totalInsightsLearned", total_learned },
            { "averageEfficiency", efficiency(total_saved, total_learned) }, { "bestEfficiency", best } };
        return Reply::json({ { "today", today }, { "summary", summary }, { "trend", trend } });
    });
}

// The spaces the list is limited to: each must be the caller's own.
Result<std::optional<std::vector<std::string>>> read_space_filter(Tx& tx, RequestContext const& ctx)
{
    auto ids = ctx.query("spaceIds");
    if (!ids)
        return std::optional<std::vector<std::string>> {};
    std::vector<std::string> out;
    size_t start = 0;
    while (start < ids->size()) {
        size_t end = std::min(ids->find(',', start), ids->size());
        if (end > start)
            out.push_back(ids->substr(start, end - start));
        start = end + 1;
    }
    for (auto const& id : out) {
        std::string const owner = owner_of(tx, id);
        if (owner.empty())
            return ApiError { 404, "Space not found" };
        if (owner != ctx.user().id)
            return ApiError { 403, "Only your own spaces' resources are listed" };
    }
    return std::optional<std::vector<std::string>>(std::move(out));
}

Reply list_recent_resources(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    QV_TRY_LET(paging, read_paging(ctx, kDefaultRecentLimit));
    std::string const shuffle = ctx.query("shuffle").value_or("false");
    if (shuffle != "true" && shuffle != "false")
        return Reply::error(400, "shuffle must be true or false");
    Order const order = shuffle == "true" ? Order::Shuffled : Order::Newest;
    return db.read([&](Tx& tx) {
        QV_TRY_LET(filter, read_space_filter(tx, ctx));
        auto q = tx.query("SELECT r.id, r.space_id, s.title FROM resources r JOIN spaces s ON s.id = r.space_id "
                          "WHERE s.owner_id = ?1 ORDER BY r.created_at DESC, r.position DESC");
        q.bind(1, ctx.user().id);
        std::vector<std::tuple<std::string, std::string, std::string>> rows;
        while (q.step()) {
            std::string space_id = q.text(1);
            if (filter && std::find(filter->begin(), filter->end(), space_id) == filter->end())
                continue;
            rows.emplace_back(q.text(0), space_id, q.text(2));
        }
        if (order == Order::Shuffled) {
            std::mt19937 rng(std::random_device {}());
            std::shuffle(rows.begin(), rows.end(), rng);
        }
        Json out = Json::array();
        for (size_t i = 0; i < rows.size() && static_cast<int64_t>(i) < paging.limit; ++i) {
            auto const& [id, space_id, space_title] = rows[i];
            Json r = resource_json(tx, id, ctx.user().id);
            r["spaceTitle"] = space_title;
            r["duration"] = r["metadata"].value("duration", 0);
            out.push_back(r);
        }
        return Reply::json(out);
    });
}

} // namespace

std::vector<RouteSpec> learning_routes(App& app)
{
    return {
        { "GET", "/api/v1/resources/metrics", Access::SignedIn, to_handler(app, get_learning_metrics) },
        { "GET", "/api/v1/resources/recent", Access::SignedIn, to_handler(app, list_recent_resources) },
    };
}

} // namespace qv::standin
