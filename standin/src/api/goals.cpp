// Focus goals: the user memories of the type "goal", each with a ranking model made from the goal's sentence, the
// spaces the user pinned to a goal or removed from it, and the goal's gap queue: what of the user's own resources to
// learn next for it.

#include "api/access.h"
#include "api/records.h"
#include "app.h"
#include "crypto.h"
#include "text.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace qv::standin {

namespace {

// Checked in create_goal before the insert: a user with 19 goals may add one more, a user with 20
// may not. The refusal text there spells out the number, so the two must change together.
constexpr size_t kMaxGoals = 20;
constexpr size_t kMaxKeywords = 8;
constexpr size_t kShortNameWords = 4;
constexpr size_t kMaxQueue = 20;
// A word of at least this many letters matches a keyword it contains or that contains it.
constexpr size_t kMinPartialMatch = 4;

// Compared with words already put in lower case, so an entry with a capital letter would match
// nothing.
std::set<std::string> const kStopWords { "the", "and", "for", "with", "about", "how", "what", "want", "learn",
    "learning", "into", "from", "that", "this", "more", "better", "get", "become", "focus", "focusing", "understand" };

// Lower-case words of letters, marks and digits, with "-", "+" and "#"
// inside them (as in "c++" or "c#").
std::vector<std::string> words_of(std::string const& text)
{
    // Goals and resources are both split here, so a keyword and the words it is compared with
    // follow the same rules.
    return lowercase_words(text, "-+#");
}

// The model the ranking reads: the goal's distinct content words, the first
// weighing most.
Json model_for(std::string const& goal_text)
{
    // For "Learn jazz piano for weddings", "learn" and "for" are dropped as stop words, which
    // leaves jazz at 10, piano at 8 and weddings at 6.
    Json keywords = Json::array();
    std::set<std::string> seen;
    for (auto const& word : words_of(goal_text)) {
        // The insert into the set comes last in the condition, so skipped words never enter it.
        // Its size is then the rank of the current keyword, which the weight below is worked out
        // from.
        if (utf8_length(word) < 2 || kStopWords.count(word) || !seen.insert(word).second)
            continue;
        // The weight falls by 2 with each keyword and stops at 2: 10, 8, 6, 4, 2, 2, 2, 2. Without
        // the floor the sixth keyword would weigh 0 and later ones less than nothing.
        keywords.push_back(
            { { "term", word }, { "weight", std::max<int64_t>(10 - 2 * static_cast<int64_t>(seen.size() - 1), 2) } });
        if (keywords.size() == kMaxKeywords)
            break;
    }
    return { { "keywords", keywords },
        { "signals", { { "titleWeight", 0.7 }, { "descriptionWeight", 0.3 }, { "depthBoost", true } } } };
}

// The first words of the sentence, as the goals list shows it.
std::string short_name_for(std::string const& goal_text)
{
    // "Learn to play jazz piano" gives "Learn to play jazz": the loop stops at the "p" of the
    // fifth word, and the final trim takes off the space before it. Line breaks and tabs become
    // plain spaces, but runs of spaces inside the name stay.
    std::string out;
    size_t words = 0;
    bool in_word = false;
    for (char c : goal_text) {
        // The cast is needed because isspace is undefined for negative values, which the bytes of
        // a non-ASCII character can be where char is signed.
        bool space = std::isspace(static_cast<unsigned char>(c)) != 0;
        if (!space && !in_word && ++words > kShortNameWords)
            break;
        in_word = !space;
        out.push_back(space ? ' ' : c);
    }
    return trimmed(out);
}

// Reads the row afresh, so handlers that call it after a change answer with what was stored. It
// checks no owner, which is left to the caller, and gives a JSON null when the id has no row.
Json goal_json(Tx& tx, std::string const& id)
{
    auto q = tx.query("SELECT id, is_active, payload, created_at, updated_at FROM user_memories WHERE id = ?1");
    q.bind(1, id);
    if (!q.step())
        return nullptr;
    return { { "id", q.text(0) }, { "memoryType", "goal" }, { "isActive", q.integer(1) != 0 },
        { "payload", Json::parse(q.text(2), nullptr, false) }, { "createdAt", q.text(3) }, { "updatedAt", q.text(4) } };
}

// The goal must exist and be the user's own.
Status require_own_goal(Tx& tx, std::string const& goal_id, AuthUser const& user)
{
    // An id that belongs to a memory of another type counts as not found. The handlers call this
    // inside the same transaction as the work that follows, so the check and the work see the same
    // goal.
    auto q = tx.query("SELECT user_id FROM user_memories WHERE id = ?1 AND memory_type = 'goal'");
    q.bind(1, goal_id);
    if (!q.step())
        return ApiError { 404, "Goal not found" };
    if (q.text(0) != user.id)
        return ApiError { 403, "That goal belongs to someone else" };
    return Done {};
}

Reply list_memories(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    auto type = ctx.query("memoryType");
    // Goals are the one type kept here, so a filter for any other type gets an empty list rather
    // than an error. No filter at all lists the goals.
    if (type && *type != "goal")
        return Reply::envelope(Json::array());
    return db.read([&](Tx& tx) {
        std::vector<std::string> ids;
        // Newest first, with the id deciding between goals made at the same moment so that the
        // order stays the same from call to call.
        auto q = tx.query("SELECT id FROM user_memories WHERE user_id = ?1 AND memory_type = 'goal' ORDER BY "
                          "created_at DESC, id");
        q.bind(1, ctx.user().id);
        while (q.step())
            ids.push_back(q.text(0));
        Json out = Json::array();
        for (auto const& id : ids)
            out.push_back(goal_json(tx, id));
        return Reply::envelope(out);
    });
}

Reply create_goal(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    QV_TRY_LET(f, read_fields(ctx));
    auto text = f.string("goalText", Required::Yes, 250);
    // Must come before the text is dereferenced below, since a missing or overlong field leaves
    // through this return.
    QV_TRY(fields_status(f));
    // Control and bidi characters have no place in a sentence the lists
    // and the ranking show back.
    std::string goal_text = trimmed(strip_controls(*text));
    // Tested on the cleaned text, because a sentence of nothing but blanks or control characters
    // has characters when it arrives and none after cleaning.
    if (goal_text.empty())
        return Reply::error(400, "goalText must not be empty");
    return db.write([&](Tx& tx) {
        // Counted in the same write as the insert, so the limit is tested against the state the
        // new goal is added to.
        auto count = tx.query("SELECT COUNT(*) FROM user_memories WHERE user_id = ?1 AND memory_type = 'goal'");
        count.bind(1, ctx.user().id);
        count.step();
        if (static_cast<size_t>(count.integer(0)) >= kMaxGoals)
            return Reply::error(400, "A user keeps at most 20 goals");
        std::string id = new_id();
        std::string now = iso_now();
        Json payload = { { "goalText", goal_text }, { "shortName", short_name_for(goal_text) },
            { "model", model_for(goal_text) }, { "pinnedSpaceIds", Json::array() },
            { "removedSpaceIds", Json::array() } };
        // The new goal becomes the active one, so the others are switched off first. Together with
        // activate_goal this keeps at most one active goal for each user.
        tx.query("UPDATE user_memories SET is_active = 0 WHERE user_id = ?1 AND memory_type = 'goal'")
            .bind(1, ctx.user().id)
            .run();
        // The fourth value fills both time columns, so a new goal starts with equal creation and
        // update times.
        tx.query("INSERT INTO user_memories (id, user_id, memory_type, is_active, payload, created_at, updated_at) "
                 "VALUES (?1, ?2, 'goal', 1, ?3, ?4, ?4)")
            .bind(1, id)
            .bind(2, ctx.user().id)
            .bind(3, payload.dump())
            .bind(4, now)
            .run();
        return Reply::envelope(goal_json(tx, id), 201);
    });
}

Reply activate_goal(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    auto const& id = ctx.param("goalId");
    return db.write([&](Tx& tx) {
        QV_TRY(require_own_goal(tx, id, ctx.user()));
        // One statement switches the chosen goal on and all the user's others off, because the
        // comparison gives 1 for the matching row and 0 for the rest. No state with two active
        // goals arises in between.
        tx.query("UPDATE user_memories SET is_active = (id = ?2) WHERE user_id = ?1 AND memory_type = 'goal'")
            .bind(1, ctx.user().id)
            .bind(2, id)
            .run();
        return Reply::envelope(goal_json(tx, id));
    });
}

Reply delete_goal(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    auto const& id = ctx.param("goalId");
    return db.write([&](Tx& tx) {
        QV_TRY(require_own_goal(tx, id, ctx.user()));
        // Deletes by id alone, so it relies on the ownership check above. No other goal takes over
        // when the active one goes, which means a user can have goals and none active.
        tx.query("DELETE FROM user_memories WHERE id = ?1").bind(1, id).run();
        return Reply::envelope({ { "id", id } });
    });
}

// Tells change_focus_spaces which of the goal's two lists gains the spaces; the other list loses
// them.
enum class FocusChange { Pin, Remove };

// Reads a list out of a stored payload without trusting its shape: a value that is missing or not
// an array gives an empty list, and items that are not strings are passed over. The order is kept.
std::vector<std::string> id_list(Json const& value)
{
    std::vector<std::string> out;
    if (value.is_array())
        for (auto const& item : value)
            if (item.is_string())
                out.push_back(item.get<std::string>());
    return out;
}

// Pinning appends the spaces to the goal's pins (and takes them off its
// removed list); removing takes them off the pins and appends them to the
// removed list. Every space must be one the user may read.
Reply change_focus_spaces(App& app, RequestContext& ctx, FocusChange change)
{
    Database& db = app.db;
    auto const& goal_id = ctx.param("goalId");
    return db.write([&](Tx& tx) {
        // Ownership comes before the body is read, so a request for a missing or foreign goal gets
        // 404 or 403 even when its fields are wrong as well.
        QV_TRY(require_own_goal(tx, goal_id, ctx.user()));
        QV_TRY_LET(f, read_fields(ctx));
        auto space_ids = f.strings("spaceIds", Required::Yes, 500, 100);
        QV_TRY(fields_status(f));
        // All spaces are checked before the payload is touched, so one unreadable space refuses
        // the whole request and nothing is half applied.
        for (auto const& space_id : *space_ids)
            QV_TRY(require_reader(tx, space_id, ctx.user()));
        auto q = tx.query("SELECT payload FROM user_memories WHERE id = ?1");
        q.bind(1, goal_id);
        q.step();
        Json payload = Json::parse(q.text(0), nullptr, false);
        auto pinned = id_list(payload["pinnedSpaceIds"]);
        auto removed = id_list(payload["removedSpaceIds"]);
        // References, not copies: the loop below edits the two lists themselves, and they are
        // written back under their own names whichever way the change goes.
        auto& grows = change == FocusChange::Pin ? pinned : removed;
        auto& shrinks = change == FocusChange::Pin ? removed : pinned;
        // With pins [a, b] and removed [c], pinning c and a gives pins [a, b, c] and an empty
        // removed list. A space named twice, or already in the list, is added once and keeps its
        // place.
        for (auto const& space_id : *space_ids) {
            shrinks.erase(std::remove(shrinks.begin(), shrinks.end(), space_id), shrinks.end());
            if (std::find(grows.begin(), grows.end(), space_id) == grows.end())
                grows.push_back(space_id);
        }
        // Only these two lists are replaced; the sentence, short name and model go back as they
        // were read.
        payload["pinnedSpaceIds"] = pinned;
        payload["removedSpaceIds"] = removed;
        tx.query("UPDATE user_memories SET payload = ?1, updated_at = ?2 WHERE id = ?3")
            .bind(1, payload.dump())
            .bind(2, iso_now())
            .bind(3, goal_id)
            .run();
        return Reply::envelope(goal_json(tx, goal_id));
    });
}

Reply pin_focus_spaces(App& app, RequestContext& ctx)
{
    return change_focus_spaces(app, ctx, FocusChange::Pin);
}

Reply remove_focus_spaces(App& app, RequestContext& ctx)
{
    return change_focus_spaces(app, ctx, FocusChange::Remove);
}

// A word with its length in characters, counted once for all the
// comparisons it takes part in.
struct CountedWord {
    std::string text;
    size_t characters;
};

CountedWord counted(std::string text)
{
    // Must be measured before the move on the next line, which leaves the text in an unspecified
    // state.
    size_t const characters = utf8_length(text);
    return { std::move(text), characters };
}

// One of the user's own resources, as the gap queue weighs it.
struct Candidate {
    std::string id;
    std::string space_id;
    std::string title;
    std::string link;
    std::string resource_type;
    std::string created_at;
    // Stays null unless the resource's metadata holds a numeric duration; the queue item then
    // leaves the field out.
    Json duration;
    std::vector<CountedWord> words;
    // The number of memory sections of the resource, and below it how many of them this user has
    // learned.
    int64_t situations { 0 };
    int64_t situations_learned { 0 };
    // The share of the goal's total keyword weight that this resource matches, added up keyword by
    // keyword in gap_queue_json.
    double gap_score { 0 };
};

enum class Learning { Open, Learned };

Learning learning_of(Candidate const& c)
{
    // A resource with 3 of 3 situations learned is learned, one with 2 of 3 is open. One with no
    // situations stays open, as 0 of 0 would otherwise count as finished.
    return c.situations > 0 && c.situations_learned == c.situations ? Learning::Learned : Learning::Open;
}

// The contained word is the one that must be long enough. "javascript" matches "java" and "piano"
// matches "pianos", but "art" does not match "smart", as three letters are too few for a partial
// match. Equal words match at any length.
bool matches(CountedWord const& term, std::vector<CountedWord> const& words)
{
    for (auto const& word : words) {
        if (word.text == term.text)
            return true;
        if (word.characters >= kMinPartialMatch && term.text.find(word.text) != std::string::npos)
            return true;
        if (term.characters >= kMinPartialMatch && word.text.find(term.text) != std::string::npos)
            return true;
    }
    return false;
}

std::string lens_of(std::string term)
{
    // The guard matters because the first byte is written to. Only that byte is changed, so
    // "piano" becomes "Piano".
    if (!term.empty())
        term[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(term[0])));
    return term;
}

std::vector<Candidate> own_resources(Tx& tx, std::string const& user_id)
{
    std::vector<Candidate> out;
    // Takes resources in spaces the user owns, not those in spaces the user can merely read. The
    // newest-first order matters later, as it decides between equal scores in the queue.
    auto q = tx.query("SELECT r.id, r.space_id, r.title, r.link, r.resource_type, r.description, r.metadata, "
                      "r.created_at, s.title FROM resources r JOIN spaces s ON s.id = r.space_id WHERE s.owner_id = ?1 "
                      "ORDER BY r.created_at DESC, r.id");
    q.bind(1, user_id);
    while (q.step()) {
        // The columns are not taken in order: created_at is column 7. Columns 5 and 8, the
        // description and the space title, serve only for the words, and column 6 is the metadata
        // parsed below.
        Candidate c { q.text(0), q.text(1), q.text(2), q.text(3), q.text(4), q.text(7), nullptr, {}, 0, 0, 0 };
        for (auto& word : words_of(c.title + " " + q.text(5) + " " + q.text(8)))
            c.words.push_back(counted(std::move(word)));
        Json metadata = Json::parse(q.text(6), nullptr, false);
        if (metadata.is_object() && metadata.contains("duration") && metadata["duration"].is_number())
            c.duration = metadata["duration"];
        out.push_back(std::move(c));
    }
    for (auto& c : out) {
        // The left join keeps sections for which this user has no status row, so they count as
        // situations not learned. Such rows add nothing to the sum, and COALESCE turns the empty
        // sum of a resource without sections into 0.
        auto counts
            = tx.query("SELECT COUNT(*), COALESCE(SUM(s.learning_status = 'Learned'), 0) FROM memory_sections m "
                       "LEFT JOIN memory_status s ON s.memory_id = m.id AND s.user_id = ?2 WHERE "
                       "m.resource_id = ?1");
        counts.bind(1, c.id).bind(2, user_id);
        counts.step();
        c.situations = counts.integer(0);
        c.situations_learned = counts.integer(1);
    }
    return out;
}

// The goal's gaps are its keywords: each gap collects the user's own
// resources whose title, description or space title names the keyword, so a
// resource that names two keywords fills two gaps. The queue holds the
// resources not yet learned, the ones that fill the most weight first.
Json gap_queue_json(Tx& tx, std::string const& goal_id, AuthUser const& user)
{
    auto q = tx.query("SELECT payload FROM user_memories WHERE id = ?1");
    q.bind(1, goal_id);
    q.step();
    Json payload = Json::parse(q.text(0), nullptr, false);
    // A payload without a model or keywords gives an empty list, and the result is then the goal
    // node alone with an empty queue.
    Json keywords = payload.is_object() && payload.contains("model") && payload["model"].is_object()
        ? payload["model"].value("keywords", Json::array())
        : Json::array();
    // Each keyword's weight is divided by this sum, so a resource that matches every keyword
    // scores about 1.
    double total_weight = 0;
    for (auto const& k : keywords)
        total_weight += k.value("weight", 0.0);

    Json nodes = Json::array();
    Json edges = Json::array();
    std::string label = payload.is_object() ? payload.value("shortName", payload.value("goalText", "")) : "";
    // The prefixes "goal:", "gap:" and "res:" keep the ids of the three kinds of node apart, and
    // the edges refer to nodes by these full ids.
    nodes.push_back({ { "id", "goal:" + goal_id }, { "type", "goal" }, { "label", label } });

    auto candidates = own_resources(tx, user.id);
    // Marks the resources matched by at least one keyword, so that one filling two gaps still gets
    // one node and is counted once.
    std::vector<bool> fills(candidates.size(), false);
    for (auto const& k : keywords) {
        std::string term = k.value("term", "");
        if (term.empty())
            continue;
        std::string gap_id = "gap:" + term;
        CountedWord const counted_term = counted(term);
        bool any = false;
        for (size_t i = 0; i < candidates.size(); ++i) {
            if (!matches(counted_term, candidates[i].words))
                continue;
            any = true;
            fills[i] = true;
            // With keywords weighing 10, 8 and 6, a total of 24, a resource that matches the first
            // two scores 10/24 + 8/24 = 0.75.
            candidates[i].gap_score += total_weight > 0 ? k.value("weight", 0.0) / total_weight : 0;
            edges.push_back({ { "source", gap_id }, { "target", "res:" + candidates[i].id } });
        }
        // A keyword that no resource matches gets no node. It has no edges either, so every edge
        // starts at a node in the list.
        if (any)
            nodes.push_back({ { "id", gap_id }, { "type", "gap" }, { "lens", lens_of(term) },
                { "summary", "What your resources say about " + term } });
    }

    // Holds pointers into candidates, which must therefore not grow or be reordered from here on.
    std::vector<Candidate const*> queue;
    int64_t situations = 0, situations_learned = 0, learned = 0, total = 0;
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (!fills[i])
            continue;
        auto const& c = candidates[i];
        ++total;
        situations += c.situations;
        situations_learned += c.situations_learned;
        bool const is_learned = learning_of(c) == Learning::Learned;
        if (is_learned)
            ++learned;
        else
            queue.push_back(&c);
        nodes.push_back({ { "id", "res:" + c.id }, { "type", "resource" }, { "title", c.title },
            { "resourceType", c.resource_type }, { "link", c.link }, { "learned", is_learned },
            { "gapScore", c.gap_score }, { "situationTotalCount", c.situations },
            { "situationLearnedCount", c.situations_learned }, { "resourceId", c.id }, { "spaceId", c.space_id } });
    }
    // A stable sort, so resources with equal scores keep the newest-first order of own_resources.
    std::stable_sort(
        queue.begin(), queue.end(), [](Candidate const* a, Candidate const* b) { return a->gap_score > b->gap_score; });
    // Cut only after sorting, so the lowest scores are what drops out. The nodes and totals still
    // cover every matched resource.
    if (queue.size() > kMaxQueue)
        queue.resize(kMaxQueue);
    Json items = Json::array();
    for (auto const* c : queue) {
        Json item = { { "resourceId", c->id }, { "spaceId", c->space_id }, { "title", c->title },
            { "resourceType", c->resource_type }, { "link", c->link }, { "createdAt", c->created_at },
            { "situationTotalCount", c->situations }, { "situationLearnedCount", c->situations_learned } };
        if (!c->duration.is_null())
            item["duration"] = c->duration;
        items.push_back(item);
    }
    // Coverage is measured in situations over all matched resources, learned ones included: 3
    // learned of 4 gives 0.75. The casts keep the division from being cut to a whole number.
    double coverage = situations > 0 ? static_cast<double>(situations_learned) / static_cast<double>(situations)
        : total > 0                  ? static_cast<double>(learned) / static_cast<double>(total)
                                     : 0.0;
    return { { "goalId", goal_id }, { "queue", items }, { "nodes", nodes }, { "edges", edges },
        { "coverageScore", coverage }, { "totalSituationCount", situations },
        { "totalSituationLearned", situations_learned }, { "learnedCount", learned }, { "totalCandidates", total } };
}

Reply gap_queue(App& app, RequestContext& ctx)
{
    Database& db = app.db;
    auto goal_id = ctx.query("goalId");
    if (!goal_id || goal_id->empty())
        return Reply::error(400, "goalId is required");
    return db.read([&](Tx& tx) {
        // gap_queue_json reads the goal's row without testing that it exists, so this check has to
        // come first.
        QV_TRY(require_own_goal(tx, *goal_id, ctx.user()));
        return Reply::envelope(gap_queue_json(tx, *goal_id, ctx.user()));
    });
}

} // namespace

// Every route asks for a signed-in user, which the handlers depend on when they call ctx.user().
std::vector<RouteSpec> goals_routes(App& app)
{
    return {
        { "GET", "/api/v1/user-memory", Access::SignedIn, to_handler(app, list_memories) },
        { "POST", "/api/v1/user-memory/goal", Access::SignedIn, to_handler(app, create_goal) },
        { "PATCH", "/api/v1/user-memory/:goalId/activate", Access::SignedIn, to_handler(app, activate_goal) },
        { "DELETE", "/api/v1/user-memory/:goalId", Access::SignedIn, to_handler(app, delete_goal) },
        { "POST", "/api/v1/user-memory/:goalId/focus-spaces/pin", Access::SignedIn, to_handler(app, pin_focus_spaces) },
        { "POST", "/api/v1/user-memory/:goalId/focus-spaces/remove", Access::SignedIn,
            to_handler(app, remove_focus_spaces) },
        { "GET", "/api/v1/gap-to-queue", Access::SignedIn, to_handler(app, gap_queue) },
    };
}

} // namespace qv::standin
