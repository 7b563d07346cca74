#pragma once

#include "api/content.h"
#include "db.h"
#include "http.h"
#include "settings.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <queue>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace qv::standin {

struct StreamFault {
    enum class Kind { NeverOpen, DropAfter };
    Kind kind;
    int after_events { 0 }; // DropAfter: messages sent before the connection is cut
    int hold_ms { 15000 }; // NeverOpen: how long the request is held unanswered
};

// A point at which a test holds an analysis run or a request, so that a
// state the page passes through stays on screen for as long as the test
// needs to see it. An analysis run is held once it has published
// `after_events` messages: its next step waits. Whatever was parked is run
// by whoever releases the hold.
class TestHold {
public:
    enum class State { Waiting, Held, Released };

    explicit TestHold(int after_events = 0)
        : m_after_events(after_events)
    {
    }

    int after_events() const { return m_after_events; }
    State state();

    // Parks what is held (the run's next step, the request's answer) until
    // the hold is released, or runs it at once when it was released already.
    void park(std::function<void()> resume);
    void release();

private:
    int const m_after_events;
    std::mutex m_mutex;
    State m_state { State::Waiting };
    std::function<void()> m_resume;
};

// Failures and holds the test-control surface can arrange for the next
// analyses and progress streams.
class AnalysisFaults {
public:
    virtual ~AnalysisFaults() = default;
    virtual std::optional<std::string> take_analysis_failure() = 0;
    virtual std::optional<StreamFault> take_stream_fault() = 0;
    // The hold for the next analysis of the resource, if a test asked for one.
    virtual std::shared_ptr<TestHold> take_analysis_hold(std::string const& resource_id) = 0;
};

// Whether a published message is the last of its run.
enum class RunEnd { Continues, Final };

// How many progress streams may be open at once, in all and for one reader,
// and how long one waits for a run to begin before it ends.
struct StreamLimits {
    int max_open { 256 };
    int max_open_per_reader { 32 };
    std::chrono::milliseconds idle { 30000 };
};

// One reader's stream of a resource. `reader` names whose share of the
// streams it takes and who has seen a run's end; `may_read` is asked again
// before the stream follows a run, so a reader who lost access since the
// stream opened is shown nothing more.
struct StreamSubscriber {
    std::string resource_id;
    std::string reader;
    std::function<bool()> may_read;
};

// The per-resource log of progress messages. A run is one scripted analysis;
// subscribers replay its messages from the start and then follow it, so one
// that connects before or after the analysis starts sees the whole script.
class ProgressHub {
public:
    explicit ProgressHub(StreamLimits limits)
        : m_limits(std::move(limits))
    {
    }

    struct Run {
        std::vector<std::string> events;
        bool finished { false };
        // The readers to whom the run's final message went.
        std::set<std::string> delivered_to;
    };

    std::shared_ptr<Run> begin_run(std::string const& resource_id);
    void publish(std::shared_ptr<Run> const& run, Json const& event, RunEnd end);
    // How many messages the run has published so far.
    size_t published(Run const& run);

    // Streams one subscriber on the response until the run has ended, the
    // client has gone, no run began within the idle limit, the reader may no
    // longer read the resource or the hub shuts down. Answers 429 instead
    // when the reader holds the most streams one reader may, and 503 when
    // the most streams are open in all.
    Reply attach(Response& res, StreamSubscriber subscriber, std::optional<StreamFault> fault);

    // Waits (for the stalled-stream fault) until the time passes or the hub
    // shuts down.
    void hold(int ms);

    // How many streams are open now, the most that were open at once and how
    // many were opened since the last reset. A stream counts as open from
    // when it is accepted until its final message is on its way or its
    // connection ends, whichever comes first.
    struct StreamCounts {
        int open { 0 };
        int peak { 0 };
        int64_t opened { 0 };
    };
    StreamCounts stream_counts();
    // Starts a new count: streams still open stay counted.
    void reset_stream_counts();

    void shutdown();

private:
    struct Channel {
        std::shared_ptr<Run> current;
        uint64_t generation { 0 };
    };

    StreamLimits m_limits;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::string, Channel> m_channels;
    StreamCounts m_counts;
    std::map<std::string, int> m_open_by_reader;
    bool m_shutdown { false };
};

// Runs timed steps on one thread, so any number of scripted analyses can be
// in flight without a thread each.
class Scheduler {
public:
    Scheduler();
    ~Scheduler();
    void after(int ms, std::function<void()> task);
    void stop();

private:
    struct Item {
        std::chrono::steady_clock::time_point when;
        uint64_t seq;
        std::function<void()> task;
        bool operator>(Item const& other) const { return when != other.when ? when > other.when : seq > other.seq; }
    };
    void loop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> m_items;
    uint64_t m_seq { 0 };
    bool m_stopping { false };
    std::thread m_thread;
};

enum class AnalysisMode { Fresh, Replay };

class AnalysisEngine {
public:
    AnalysisEngine(Database& db, Settings const& settings);
    ~AnalysisEngine();

    void set_faults(AnalysisFaults* faults) { m_faults = faults; }
    ProgressHub& hub() { return m_hub; }

    // Starts a scripted analysis of the resource. Replay re-sends the stored
    // results at once; the client relies on a "completed" message after every
    // analyze call.
    void start(std::string const& resource_id, AnalysisMode mode);

    bool is_analyzed(std::string const& resource_id);

    // Stores the generated analysis of a resource without streaming it (demo
    // data), answering the analysis id.
    std::string store_now(std::string const& resource_id);

    void shutdown();
    // Streams the progress of the resource's analysis runs on the response
    // (or answers why not).
    Reply open_stream(Response& res, StreamSubscriber subscriber);

private:
    struct Stored {
        Json signal;
        Json question;
        int sections;
    };
    std::optional<Stored> load(std::string const& resource_id);
    std::optional<Stored> generate_and_store(std::string const& resource_id);

    Database& m_db;
    Settings const& m_settings;
    AnalysisFaults* m_faults { nullptr };
    ProgressHub m_hub;
    Scheduler m_scheduler;
};

} // namespace qv::standin
