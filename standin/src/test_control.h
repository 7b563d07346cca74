#pragma once

#include "analysis.h"
#include "db.h"
#include "http.h"

#include <deque>
#include <mutex>

namespace qv::standin {

// The /__test/ surface for end-to-end tests: injected failures and delays
// per route, stalled or cut progress streams, failing analyses, analyses
// and requests held until the test releases them, accounts
// dated back, and read-outs of what reached the server and of the progress
// streams. It exists only when the program was started with --test-control.
class TestControl final : public RequestObserver, public AnalysisFaults {
public:
    TestControl(Database& db, ProgressHub& hub)
        : m_db(db)
        , m_hub(hub)
    {
    }

    std::optional<Reply> intercept(Request const& req, std::string const& path) override;
    std::optional<std::string> take_analysis_failure() override;
    std::optional<StreamFault> take_stream_fault() override;
    std::shared_ptr<TestHold> take_analysis_hold(std::string const& resource_id) override;

    // The /__test/ routes, one named handler each.
    void register_routes(Router& router);

    // Whether a route pattern ("*" for one segment, a final "**" for the
    // rest) names a path.
    static bool pattern_matches(std::string const& pattern, std::string const& path);

private:
    Reply faults_call(RequestContext& ctx);
    Reply delays_call(RequestContext& ctx);
    Reply progress_drop_call(RequestContext& ctx);
    Reply progress_stall_call(RequestContext& ctx);
    Reply analysis_fail_call(RequestContext& ctx);
    Reply analysis_hold_call(RequestContext& ctx);
    Reply request_hold_call(RequestContext& ctx);
    Reply holds_call(RequestContext& ctx);
    Reply holds_release_call(RequestContext& ctx);
    Reply requests_call(RequestContext& ctx);
    Reply streams_call(RequestContext& ctx);
    Reply analytics_call(RequestContext& ctx);
    Reply bug_reports_call(RequestContext& ctx);
    Reply users_created_at_call(RequestContext& ctx);
    Reply reset_call(RequestContext& ctx);

    struct Rule {
        std::string method;
        std::string pattern;
        int status { 500 };
        Json body;
        int delay_ms { 0 };
        int remaining { 1 }; // -1 for every matching request
    };
    struct Logged {
        std::string method, path, origin, time;
        bool had_bearer;
        int64_t seq;
        Json query; // the query's values by name
    };

    Database& m_db;
    ProgressHub& m_hub;
    std::mutex m_mutex;
    std::vector<Rule> m_faults;
    std::vector<Rule> m_delays;
    std::deque<Logged> m_log;
    int64_t m_seq { 0 };
    std::deque<std::string> m_analysis_failures;
    std::deque<StreamFault> m_stream_faults;
    struct Hold {
        enum class Kind { Analysis, Request };
        int64_t id;
        Kind kind;
        std::string resource_id; // Analysis: empty for the next analysis of any resource
        std::string method, pattern; // Request: which one is held
        std::shared_ptr<TestHold> hold;
        bool taken { false };
    };
    // Every hold since the last reset; an analysis or a request takes the
    // first one of its kind that names it and is not taken yet.
    std::vector<Hold> m_holds;
    int64_t m_hold_seq { 0 };
};

} // namespace qv::standin
