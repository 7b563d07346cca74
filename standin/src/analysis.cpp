/*
 * Plays an analysis as a timed script of JSON events and streams them to subscribers as
 * server-sent events. start() begins a run in the hub and queues steps on the scheduler's one
 * thread; the steps publish to the run, and one of them generates and stores the results. On the
 * other side, attach() installs a provider that waits on the hub's condition variable and sends
 * the run's events one at a time. The hub's mutex guards the channels, the runs' events and the
 * stream counts, and is let go before anything is written to a client. Shutting down wakes the
 * streams first and then stops the scheduler.
 */
#include "analysis.h"

#include "crypto.h"

namespace qv::standin {

using namespace std::chrono_literals;

namespace {

constexpr char const kKeepAlive[] = ": keep-alive\n\n";

Json progress(char const* type, char const* status, int percent, char const* message)
{
    return { { "type", type }, { "status", status }, { "percent", percent }, { "message", message } };
}

struct Step {
    int delay;
    std::function<bool()> action; // false ends the script
};

struct Script {
    std::vector<Step> steps;
    // A test's hold, until the run reaches it; none when no test asked.
    std::shared_ptr<TestHold> hold;
    // Tells how many events the run has so far; run_steps compares it with the hold's
    // after_events().
    std::function<size_t()> published;
};

// Each step schedules the next one only after it ran, so the pauses add up
// and a step that ends the script stops it. A hold parks the step that
// follows the message it waits for; it is passed once, and releasing it
// schedules that step as if it had never waited.
void run_steps(Scheduler& scheduler, std::shared_ptr<Script> script, size_t index)
{
    if (index >= script->steps.size())
        return;
    // Checked before each step is queued. With after_events() at 2 and one event per step, steps 0
    // and 1 run and step 2 is parked. The test is >= because a step may publish two events at once
    // and jump over the exact number.
    if (script->hold && script->published() >= static_cast<size_t>(script->hold->after_events())) {
        // Clearing the hold first matters: the resumed call comes back with the same index and
        // would otherwise park again.
        auto hold = std::exchange(script->hold, nullptr);
        hold->park([&scheduler, script, index] { run_steps(scheduler, script, index); });
        return;
    }
    int delay = script->steps[index].delay;
    // The task's copy of the shared pointer keeps the script alive between steps, long after
    // start() has returned. The scheduler is held by reference, so it must outlive its tasks.
    scheduler.after(delay, [&scheduler, script, index] {
        if (script->steps[index].action())
            run_steps(scheduler, script, index + 1);
    });
}

// What one stream remembers between calls of its provider. The provider and the releaser share it
// through shared pointers, so it lives until both are gone.
struct SubscriberState {
    StreamSubscriber subscriber;
    std::optional<StreamFault> fault;
    std::shared_ptr<ProgressHub::Run> run;
    // Set once may_read has agreed, so the question is not put again for every message.
    bool run_allowed { false };
    bool initialized { false };
    // The channel's generation at the first provider call; a different number later means that a
    // new run has begun.
    uint64_t generation_seen { 0 };
    // Index in the run's events of the next one to send. It starts at 0, so a stream that joins
    // late still gets the run from its beginning.
    size_t next { 0 };
    // Messages written successfully, for the DropAfter fault; keep-alive comments do not count.
    int sent { 0 };
    bool counted_off { false };
    std::chrono::steady_clock::time_point idle_until;
};

} // namespace

TestHold::State TestHold::state()
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

// Works in either order with release(): if the hold is already released, the callback runs at
// once, otherwise it is stored for release() to run. It is called outside the lock, so it may use
// this hold again without a deadlock.
void TestHold::park(std::function<void()> resume)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_state != State::Released) {
            m_state = State::Held;
            m_resume = std::move(resume);
            return;
        }
    }
    resume();
}

// The first call moves the stored callback out under the lock and runs it after; later calls
// return early, so a parked step cannot be resumed twice. If nothing is parked yet, the state
// alone lets a later park() go straight through.
void TestHold::release()
{
    std::function<void()> resume;
    {
        std::lock_guard lock(m_mutex);
        if (m_state == State::Released)
            return;
        m_state = State::Released;
        resume = std::exchange(m_resume, nullptr);
    }
    if (resume)
        resume();
}

// Makes a fresh run the channel's current one. An earlier run is not stopped: its script and the
// streams already following it hold their own pointers and carry on with it. The raised generation
// is what tells waiting streams to pick up the new run.
std::shared_ptr<ProgressHub::Run> ProgressHub::begin_run(std::string const& resource_id)
{
    auto run = std::make_shared<Run>();
    {
        std::lock_guard lock(m_mutex);
        auto& channel = m_channels[resource_id];
        channel.current = run;
        ++channel.generation;
    }
    m_changed.notify_all();
    return run;
}

void ProgressHub::publish(std::shared_ptr<Run> const& run, Json const& event, RunEnd end)
{
    {
        std::lock_guard lock(m_mutex);
        // The event is kept as text on a single line, since line breaks inside JSON strings are
        // escaped, so it fits one "data:" field. Invalid UTF-8 is replaced instead of making
        // dump() throw.
        run->events.push_back(event.dump(-1, ' ', false, Json::error_handler_t::replace));
        // Set under the same lock as the event is added, so a stream that sees the final event
        // also sees that it is the last.
        if (end == RunEnd::Final)
            run->finished = true;
    }
    m_changed.notify_all();
}

size_t ProgressHub::published(Run const& run)
{
    std::lock_guard lock(m_mutex);
    return run.events.size();
}

void ProgressHub::hold(int ms)
{
    // Sleeps for `ms` or until shutdown. Publishing wakes the same condition variable, but the
    // predicate sends the wait back to sleep.
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_shutdown; });
}

void ProgressHub::shutdown()
{
    {
        std::lock_guard lock(m_mutex);
        m_shutdown = true;
    }
    m_changed.notify_all();
}

ProgressHub::StreamCounts ProgressHub::stream_counts()
{
    std::lock_guard lock(m_mutex);
    return m_counts;
}

void ProgressHub::reset_stream_counts()
{
    std::lock_guard lock(m_mutex);
    // Streams still open go on counting, so the new peak starts from them and not from zero.
    m_counts.peak = m_counts.open;
    m_counts.opened = 0;
}

// Admits a stream or refuses it with 429 or 503, then leaves the sending to the provider. The
// limits are checked and the counts raised under one lock, so two streams opening together cannot
// both take the last place.
Reply ProgressHub::attach(Response& res, StreamSubscriber subscriber, std::optional<StreamFault> fault)
{
    auto state = std::make_shared<SubscriberState>();
    state->subscriber = std::move(subscriber);
    state->fault = fault;
    // The idle time runs from here, not from the provider's first call, and limits the wait for a
    // run, not the length of the run itself.
    state->idle_until = std::chrono::steady_clock::now() + m_limits.idle;
    {
        std::lock_guard lock(m_mutex);
        // A reader's own share is checked first: one reader (however many
        // connections they open) never brings the others to the total.
        auto held = m_open_by_reader.find(state->subscriber.reader);
        if (held != m_open_by_reader.end() && held->second >= m_limits.max_open_per_reader)
            return Reply::error(429, "Too many progress streams are open for this reader");
        if (m_counts.open >= m_limits.max_open)
            return Reply::error(503, "Too many progress streams are open");
        ++m_open_by_reader[state->subscriber.reader];
        ++m_counts.open;
        ++m_counts.opened;
        m_counts.peak = std::max(m_counts.peak, m_counts.open);
    }
    // Called with m_mutex held; once per stream.
    auto count_off = [this, state] {
        // Both the provider and the releaser come here, so the flag keeps the second visit from
        // lowering the counts again.
        if (state->counted_off)
            return;
        state->counted_off = true;
        --m_counts.open;
        auto held = m_open_by_reader.find(state->subscriber.reader);
        // The entry goes when its count reaches zero, so the map does not grow with readers who
        // have left.
        if (held != m_open_by_reader.end() && --held->second <= 0)
            m_open_by_reader.erase(held);
    };
    res.status = 200;
    res.set_header("Cache-Control", "no-cache");
    // Asks a reverse proxy that honours this header to pass events on as they come instead of
    // collecting them.
    res.set_header("X-Accel-Buffering", "no");
    // The provider runs on the connection's worker once the headers are out
    // (that is when the browser reports the stream open). Each call sends one
    // message or a keep-alive comment; the comment also reveals a client that
    // went away, which frees the worker.
    auto provide = [this, state, count_off](size_t, DataSink& sink) {
        // A test's fault: returning false breaks the response off without sink.done(), so the
        // client sees a failed stream and not a clean end. With after_events at 2, two messages go
        // out and the next call of the provider drops the connection.
        auto dropping = [&] {
            return state->fault && state->fault->kind == StreamFault::Kind::DropAfter
                && state->sent >= state->fault->after_events;
        };
        if (dropping())
            return false;
        std::unique_lock lock(m_mutex);
        // Indexing creates the channel when the resource has had no run yet, so a stream may be
        // opened before the first analysis; `current` is then null and the stream waits below.
        auto& channel = m_channels[state->subscriber.resource_id];
        auto const& reader = state->subscriber.reader;
        if (!state->initialized) {
            state->initialized = true;
            state->generation_seen = channel.generation;
            // A finished run whose end this reader has not seen yet is
            // replayed (the automatic runner subscribes after the analysis
            // was started); one they were sent already is stale, so wait for
            // the next analyze. What others were sent does not matter.
            if (channel.current && !(channel.current->finished && channel.current->delivered_to.contains(reader)))
                state->run = channel.current;
        }
        while (!state->run) {
            if (m_shutdown) {
                lock.unlock();
                sink.done();
                return true;
            }
            // If generation 3 was current at the first call, the next begin_run makes it 4 and its
            // run is taken. A stale run leaves the number unchanged, so the stream keeps waiting.
            if (channel.generation != state->generation_seen && channel.current) {
                state->run = channel.current;
                break;
            }
            // No run began in time: end the stream, so it holds nothing.
            auto now = std::chrono::steady_clock::now();
            if (now >= state->idle_until) {
                count_off();
                lock.unlock();
                sink.done();
                return true;
            }
            // Waits 5 s at most, or less when the idle time ends sooner. With 2 s left it waits 2
            // s, and the check above then ends the stream instead of sending another keep-alive.
            auto wait = std::min<std::chrono::steady_clock::duration>(5s, state->idle_until - now);
            if (m_changed.wait_for(lock, wait) == std::cv_status::timeout
                && std::chrono::steady_clock::now() < state->idle_until) {
                lock.unlock();
                // A successful write returns true, and the provider is called again to go on
                // waiting with the state kept so far. The lock is already released, so a slow
                // client does not hold up publishers or other streams.
                return sink.write(kKeepAlive, sizeof kKeepAlive - 1);
            }
        }
        // Access is asked again before a run is shown: it may have been
        // taken away while the stream waited.
        if (!state->run_allowed) {
            // may_read is the caller's code and may take time or locks of its own, so it runs
            // without m_mutex. An empty function means that no check was asked for and counts as
            // allowed.
            lock.unlock();
            bool allowed = !state->subscriber.may_read || state->subscriber.may_read();
            lock.lock();
            if (!allowed) {
                // The lock was taken again just above because count_off changes the shared counts.
                count_off();
                lock.unlock();
                sink.done();
                return true;
            }
            state->run_allowed = true;
        }
        auto run = state->run;
        for (;;) {
            if (m_shutdown) {
                lock.unlock();
                sink.done();
                return true;
            }
            if (state->next < run->events.size()) {
                // The text is copied while the lock is held, because another publish may grow the
                // vector and move its strings during the write.
                std::string message = "data: " + run->events[state->next] + "\n\n";
                // With three events in a finished run and `next` at 2, 2 + 1 == 3, so this is the
                // last. It must be worked out before `next` moves on.
                bool last = run->finished && state->next + 1 == run->events.size();
                ++state->next;
                // The client may open its next stream as soon as it reads
                // this message, so this one stops counting before it goes.
                if (last)
                    count_off();
                lock.unlock();
                // A failed write leaves the reader out of delivered_to, so when they connect again
                // a run that is still current is sent to them from its first event.
                if (!sink.write(message.data(), message.size()))
                    return false;
                ++state->sent;
                if (last) {
                    {
                        std::lock_guard relock(m_mutex);
                        // Recorded after the last message was written, which is what makes this
                        // run stale for the reader's next stream.
                        run->delivered_to.insert(reader);
                    }
                    sink.done();
                }
                return true;
            }
            if (run->finished) {
                lock.unlock();
                sink.done();
                return true;
            }
            // Any wake before the 5 s are up goes round the loop to look for shutdown or a new
            // event; the condition variable is shared by all runs, so the wake may concern another
            // one.
            if (m_changed.wait_for(lock, 5s) == std::cv_status::timeout) {
                lock.unlock();
                return sink.write(kKeepAlive, sizeof kKeepAlive - 1);
            }
        }
    };
    // The releaser runs when the response is over, however it ended.
    res.set_chunked_content_provider("text/event-stream", std::move(provide), [this, count_off](bool) {
        // Covers the ways out that have not counted the stream off themselves, such as shutdown, a
        // failed write or a dropped connection. count_off expects the lock to be held.
        std::lock_guard lock(m_mutex);
        count_off();
    });
    return Reply::streaming();
}

Scheduler::Scheduler()
    : m_thread([this] { loop(); })
{
}

Scheduler::~Scheduler()
{
    stop();
}

// Queues a task to run on the scheduler's thread no sooner than `ms` from now. Once stop() has
// begun, the task is dropped without notice, so a script ends quietly at its next step.
void Scheduler::after(int ms, std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_items.push(
            Item { std::chrono::steady_clock::now() + std::chrono::milliseconds(ms), m_seq++, std::move(task) });
    }
    m_wake.notify_one();
}

// Waits for a task that is running, but leaves those still queued unrun. The joinable() check
// allows a second call, which happens when shutdown() comes before the destructor.
void Scheduler::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void Scheduler::loop()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (m_items.empty()) {
            m_wake.wait(lock);
            continue;
        }
        auto when = m_items.top().when;
        if (std::chrono::steady_clock::now() < when) {
            // The wait gives up the lock, and a task due earlier may be queued meanwhile; going
            // round the loop reads the top again instead of trusting `when`.
            m_wake.wait_until(lock, when);
            continue;
        }
        auto task = m_items.top().task;
        m_items.pop();
        // The task runs unlocked because a step queues its successor through after(), which takes
        // this same mutex.
        lock.unlock();
        try {
            task();
        } catch (std::exception const& e) {
            // An exception leaving the thread's function would end the whole program. Caught here,
            // it stops the script it came from, whose next step was not queued, while other
            // scripts go on.
            std::fprintf(stderr, "qv-standin: analysis step failed: %s\n", e.what());
        }
        lock.lock();
    }
}

AnalysisEngine::AnalysisEngine(Database& db, Settings const& settings)
    : m_db(db)
    , m_settings(settings)
    , m_hub(StreamLimits {
          settings.max_streams, settings.max_streams_per_reader, std::chrono::seconds(settings.stream_idle_seconds) })
{
}

AnalysisEngine::~AnalysisEngine()
{
    shutdown();
}

// The hub goes first, so streams waiting for events wake and end; then the scheduler is joined.
// Both can be told twice, so calling this before the destructor is fine.
void AnalysisEngine::shutdown()
{
    m_hub.shutdown();
    m_scheduler.stop();
}

bool AnalysisEngine::is_analyzed(std::string const& resource_id)
{
    return load(resource_id).has_value();
}

// Reads the stored signal and questions with the number of memory sections, or nothing when the
// resource has no analysis.
std::optional<AnalysisEngine::Stored> AnalysisEngine::load(std::string const& resource_id)
{
    return m_db.read([&](Tx& tx) -> std::optional<Stored> {
        auto q = tx.query(
            "SELECT signal, question, (SELECT COUNT(*) FROM memory_sections m WHERE m.resource_id = a.resource_id) "
            "FROM analyses a WHERE resource_id = ?1");
        q.bind(1, resource_id);
        if (!q.step())
            return std::nullopt;
        return Stored { Json::parse(q.text(0)), Json::parse(q.text(1)), static_cast<int>(q.integer(2)) };
    });
}

// Generates the analysis and writes all its parts within one write call: the analysis, its
// sections, the resource and the time on its space. Returns nothing, and writes nothing, when the
// resource does not exist. The result has the same shape as load() gives, so both can feed the
// completion events.
std::optional<AnalysisEngine::Stored> AnalysisEngine::generate_and_store(std::string const& resource_id)
{
    return m_db.write([&](Tx& tx) -> std::optional<Stored> {
        auto q = tx.query("SELECT link, title, resource_type, metadata FROM resources WHERE id = ?1");
        q.bind(1, resource_id);
        if (!q.step())
            return std::nullopt;
        std::string link = q.text(0), title = q.text(1), type = q.text(2);
        // Parsing without exceptions gives a discarded value for broken text; that is not an
        // object, so the metadata then starts again from an empty one.
        Json metadata = Json::parse(q.text(3), nullptr, false);
        if (!metadata.is_object())
            metadata = Json::object();
        auto generated = generate_analysis(link, title, type);

        std::string analysis_id;
        auto existing = tx.query("SELECT analysis_id FROM analyses WHERE resource_id = ?1");
        existing.bind(1, resource_id);
        // A repeated analysis keeps its id, so references to it stay valid.
        analysis_id = existing.step() ? existing.text(0) : new_id();

        Json signal = { { "analysis_id", analysis_id }, { "hierarchy", generated.hierarchy } };
        std::string now = iso_now();
        tx.query(
              "INSERT INTO analyses (resource_id, analysis_id, signal, question, extraction, map_version, updated_at) "
              "VALUES (?1, ?2, ?3, ?4, ?5, 1, ?6) ON CONFLICT(resource_id) DO UPDATE SET signal = excluded.signal, "
              "question = excluded.question, extraction = excluded.extraction, map_version = 1, updated_at = "
              "excluded.updated_at")
            .bind(1, resource_id)
            .bind(2, analysis_id)
            .bind(3, signal.dump())
            .bind(4, generated.questions.dump())
            .bind(5, generated.extraction_markdown)
            .bind(6, now)
            .run();
        for (size_t i = 0; i < generated.branch_posts.size(); ++i) {
            std::string key = "branch_" + std::to_string(i);
            // Each lesson gets an id of its own, by which it is edited and deleted.
            for (auto& post : generated.branch_posts[i])
                post["id"] = new_id();
            // Sections keep their ids across re-analyses, so the users'
            // learning status survives a forced update.
            tx.query("INSERT INTO memory_sections (id, resource_id, section_key, branch_index, posts) VALUES (?1, ?2, "
                     "?3, ?4, ?5) "
                     "ON CONFLICT(resource_id, section_key) DO UPDATE SET posts = excluded.posts")
                .bind(1, new_id())
                .bind(2, resource_id)
                .bind(3, key)
                .bind(4, static_cast<int64_t>(i))
                .bind(5, generated.branch_posts[i].dump())
                .run();
        }
        // Removes what a longer earlier analysis left behind: if it had five branches and this one
        // has three, the sections with index 3 and 4 go.
        tx.query("DELETE FROM memory_sections WHERE resource_id = ?1 AND branch_index >= ?2")
            .bind(1, resource_id)
            .bind(2, static_cast<int64_t>(generated.branch_posts.size()))
            .run();
        std::string extraction_id;
        auto ex = tx.query("SELECT extraction_id FROM resources WHERE id = ?1");
        ex.bind(1, resource_id);
        if (ex.step() && !ex.is_null(0))
            extraction_id = ex.text(0);
        // A resource keeps the extraction id it has; a null or empty one is replaced.
        if (extraction_id.empty())
            extraction_id = new_id();
        Json generated_meta = generate_metadata(link, title, type);
        for (auto& [key, value] : generated_meta.items()) {
            // Stored values win over generated ones; only missing keys are filled in.
            if (!metadata.contains(key))
                metadata[key] = value;
        }
        // The title changes only if it is empty or merely repeats the link, and the metadata has a
        // title that is a string. A title of any other kind is kept.
        std::string new_title
            = metadata.contains("title") && metadata["title"].is_string() && (title.empty() || title == link)
            ? metadata["title"].get<std::string>()
            : title;
        tx.query("UPDATE resources SET extraction_id = ?1, metadata = ?2, title = ?3, updated_at = ?4 WHERE id = ?5")
            .bind(1, extraction_id)
            .bind(2, metadata.dump())
            .bind(3, new_title)
            .bind(4, now)
            .bind(5, resource_id)
            .run();
        tx.query("UPDATE spaces SET updated_at = ?1 WHERE id = (SELECT space_id FROM resources WHERE id = ?2)")
            .bind(1, now)
            .bind(2, resource_id)
            .run();
        return Stored { signal, generated.questions, static_cast<int>(generated.branch_posts.size()) };
    });
}

// Stores an analysis at once, with no run and no progress events. An empty id means that the
// resource was not found.
std::string AnalysisEngine::store_now(std::string const& resource_id)
{
    auto stored = generate_and_store(resource_id);
    return stored ? stored->signal["analysis_id"].get<std::string>() : std::string();
}

// Begins a run, builds its script and returns once the first step is queued or parked; the rest
// happens on the scheduler's thread. Replay resends stored results, but falls through to the full
// script when there are none.
void AnalysisEngine::start(std::string const& resource_id, AnalysisMode mode)
{
    auto run = m_hub.begin_run(resource_id);
    int step = m_settings.analysis_step_ms;

    // Builds the three completion messages in the order signal, question, memory. The steps below
    // pick them by index, so the order must not change. The last one alone is marked final, which
    // ends a replayed run.
    auto completed = [](Stored const& s) {
        std::vector<std::pair<Json, RunEnd>> out;
        out.push_back(
            { { { "type", "signal" }, { "status", "completed" }, { "percent", 100 }, { "hasFollowUp", true },
                  { "analysisResult", s.signal },
                  { "mapResult",
                      { { "analysis_id", s.signal["analysis_id"] }, { "mapData", s.signal["hierarchy"] } } } },
                RunEnd::Continues });
        out.push_back({ { { "type", "question" }, { "status", "completed" }, { "percent", 100 },
                            { "hasFollowUp", true }, { "analysisResult", s.question } },
            RunEnd::Continues });
        out.push_back(
            { { { "type", "memory" }, { "status", "completed" }, { "percent", 100 }, { "hasFollowUp", false },
                  { "message", "Learning memory ready" }, { "analysisResult", { { "sections", s.sections } } } },
                RunEnd::Final });
        return out;
    };

    auto script = std::make_shared<Script>();
    script->hold = m_faults ? m_faults->take_analysis_hold(resource_id) : nullptr;
    script->published = [this, run] { return m_hub.published(*run); };
    auto* steps = &script->steps;
    // Wraps an event as a step's action. The action returns false after a final event, so no step
    // follows a finished run.
    auto publish = [this, run](Json event, RunEnd end = RunEnd::Continues) {
        return [this, run, event, end] {
            m_hub.publish(run, event, end);
            return end == RunEnd::Continues;
        };
    };

    // A replay sends its messages without pauses, one step each, so a hold
    // can stop it between two of them as well.
    if (mode == AnalysisMode::Replay) {
        if (auto stored = load(resource_id)) {
            for (auto const& [event, end] : completed(*stored))
                steps->push_back({ 0, publish(event, end) });
            run_steps(m_scheduler, script, 0);
            return;
        }
    }

    // The first message has no pause and each later step waits `step` ms. At 100 ms the results
    // are stored after about 500 ms and the run ends after about 700 ms, plus the time the work
    // takes.
    steps->push_back({ 0, publish(progress("signal", "extraction", 5, "Extracting content")) });
    steps->push_back({ step, publish(progress("signal", "extraction", 20, "Extracting content")) });
    // Taken while the script is built, and not for a replay that found stored results. The run
    // then fails at its third step, after two progress messages, and nothing is stored.
    auto failure = m_faults ? m_faults->take_analysis_failure() : std::nullopt;
    if (failure) {
        steps->push_back({ step,
            publish({ { "type", "signal" }, { "status", "failed" }, { "percent", 0 }, { "error", *failure } },
                RunEnd::Final) });
    } else {
        steps->push_back({ step, publish(progress("signal", "analysis", 40, "Finding the key ideas")) });
        steps->push_back({ step, publish(progress("signal", "analysis", 60, "Finding the key ideas")) });
        steps->push_back({ step, publish(progress("signal", "visualization", 80, "Building the map")) });
        // The database work happens in this step, not in start(). It adds two events to the five
        // already out, so a hold set for six takes effect at seven, before the question step.
        steps->push_back({ step, [this, run, resource_id, completed] {
                              auto stored = generate_and_store(resource_id);
                              if (!stored) {
                                  m_hub.publish(run,
                                      { { "type", "signal" }, { "status", "failed" }, { "percent", 0 },
                                          { "error", "Resource not found" } },
                                      RunEnd::Final);
                                  return false;
                              }
                              auto events = completed(*stored);
                              m_hub.publish(run, events[0].first, RunEnd::Continues);
                              // The follow-ups are published by the next steps.
                              m_hub.publish(
                                  run, progress("question", "analysis", 50, "Collecting questions"), RunEnd::Continues);
                              return true;
                          } });
        steps->push_back(
            { step, [this, run, resource_id, completed] {
                 // Read from the database again instead of kept from the step before, so a
                 // resource deleted during the pause ends the run with a failure message.
                 auto stored = load(resource_id);
                 if (!stored) {
                     m_hub.publish(run,
                         { { "type", "question" }, { "status", "failed" }, { "percent", 0 },
                             { "error", "Resource not found" } },
                         RunEnd::Final);
                     return false;
                 }
                 auto events = completed(*stored);
                 m_hub.publish(run, events[1].first, RunEnd::Continues);
                 m_hub.publish(run, progress("memory", "analysis", 50, "Writing learning memory"), RunEnd::Continues);
                 return true;
             } });
        steps->push_back({ step, [this, run, resource_id, completed] {
                              auto stored = load(resource_id);
                              if (!stored) {
                                  m_hub.publish(run,
                                      { { "type", "memory" }, { "status", "failed" }, { "percent", 0 },
                                          { "error", "Resource not found" } },
                                      RunEnd::Final);
                                  return false;
                              }
                              // The final event sets the run's finished flag, and returning false
                              // ends the script.
                              m_hub.publish(run, completed(*stored)[2].first, RunEnd::Final);
                              return false;
                          } });
    }

    run_steps(m_scheduler, script, 0);
}

// Takes at most one stream fault for this request. NeverOpen keeps the request waiting for
// hold_ms, or until shutdown, and then answers 503 without touching the stream counts; any other
// fault is left for attach() to act on.
Reply AnalysisEngine::open_stream(Response& res, StreamSubscriber subscriber)
{
    auto fault = m_faults ? m_faults->take_stream_fault() : std::nullopt;
    if (fault && fault->kind == StreamFault::Kind::NeverOpen) {
        m_hub.hold(fault->hold_ms);
        return Reply::error(503, "Progress stream unavailable");
    }
    return m_hub.attach(res, std::move(subscriber), fault);
}

} // namespace qv::standin
