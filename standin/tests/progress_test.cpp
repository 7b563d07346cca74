/*
 * Tests the progress streams that report a resource's analysis, the signed addresses at which they
 * open, their limits, and the control calls under /__test that inject faults, delays and holds. A
 * typical test opens a stream on a thread of its own, waits until it is open, starts the analysis
 * from the test's thread and compares the messages with kFullScript. That order is essential: what
 * a reader gets depends on whether it connects before, during or after a run, so the tests wait
 * for a reported state and do not guess at timing. Several fixtures and small helpers share the
 * waiting, sharing and hold logic.
 */
#include "test_server.h"

#include "stream_tickets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace qv::standin::testing {
namespace {

// How long a test waits for a state before it gives up: only a safety net,
// since each wait ends as soon as its state is reached, and wide enough for a
// machine whose every core is busy with other work.
constexpr std::chrono::seconds kSafetyNet { 60 };

// Until `reached` holds, or the safety net has passed; answers whether it holds.
template <typename Check> bool eventually(Check const& reached)
{
    // The steady clock only moves forward, so a change of the system's time cannot shorten or
    // stretch the wait.
    auto const give_up = std::chrono::steady_clock::now() + kSafetyNet;
    // The check runs before the clock is read, so a state that already holds is answered at once
    // and the check is made at least once. Between tries it sleeps 10 ms, which keeps polling from
    // taking up a core.
    while (!reached()) {
        if (std::chrono::steady_clock::now() >= give_up)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A named value in place of a bool, so that a call to share_space shows which sharing is meant.
enum class Visibility { Private, Public };

// Shares the owner's space with the invitees (by address), and with everyone
// who has its link when it is public; answers the server's status.
int share_space(TestServer const& server, Account const& owner, std::string const& space,
    std::vector<std::string> const& invitees, Visibility visibility)
{
    // Sends the complete sharing setting, with the invitees given here and no teams. It answers
    // the status and checks nothing itself; the caller decides whether a failure ends the test.
    return server
        .call("POST", "/api/v1/spaces/" + space + "/share", owner.token,
            Json { { "sharingSetting",
                { { "isPublic", visibility == Visibility::Public }, { "sharedUsers", invitees },
                    { "sharedTeams", Json::array() } } } })
        .status;
}

// Shortens each message to "type:status" so that whole runs compare as lists. A message without a
// type counts as a signal: one with only the status "completed" becomes "signal:completed". The
// status itself has to be there.
std::vector<std::string> statuses(std::vector<Json> const& events)
{
    std::vector<std::string> out;
    for (auto const& e : events)
        out.push_back(e.value("type", "signal") + ":" + e["status"].get<std::string>());
    return out;
}

// The ten messages of a complete first run, in order. Tests also use positions in it: index 5 is
// the finished signal, 7 the finished questions and 9 the last message, so inserting an entry
// means adjusting those indexes.
std::vector<std::string> const kFullScript {
    "signal:extraction",
    "signal:extraction",
    "signal:analysis",
    "signal:analysis",
    "signal:visualization",
    "signal:completed",
    "question:analysis",
    "question:completed",
    "memory:analysis",
    "memory:completed",
};

// Starts each test with one owner and a space with a single link, whose resource has not been
// analysed yet.
class ProgressStream : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner = server.sign_up("owner@example.test");
        space = server.create_space(owner, "Streams", { "https://example.com/one" });
        resource = server.call("GET", "/api/v1/spaces/" + space, owner.token).body["resources"][0]["id"];
    }
    // Starts the analysis as the owner. With "false" a resource that already has results only gets
    // those sent again; "true" makes a complete new run.
    Answer analyze(std::string const& force = "false")
    {
        return server.call("POST",
            "/api/v1/spaces/" + space + "/analyze?resourceId=" + resource + "&forceUpdate=" + force, owner.token);
    }

    TestServer server;
    Account owner;
    std::string space, resource;
};

TEST_F(ProgressStream, a_subscriber_that_connects_before_the_analyze_call_gets_the_whole_script)
{
    // The promise is declared before the future on purpose: locals are destroyed in reverse order,
    // and the destructor of a future from std::async waits for its task, so the promise outlives
    // the thread that sets it. The same order recurs in the tests below.
    std::promise<void> opened;
    auto reader = std::async(
        std::launch::async, [&] { return server.read_stream(resource, owner.token, [&] { opened.set_value(); }); });
    // Waiting here guarantees that the stream is open before the analysis starts. Without it the
    // reader might connect during or after the run, and the test would cover another case than its
    // name says.
    ASSERT_EQ(opened.get_future().wait_for(kSafetyNet), std::future_status::ready);
    auto answer = analyze();
    ASSERT_EQ(answer.status, 200) << answer.body.dump();
    EXPECT_EQ(answer.body["resources"]["resourceId"], resource);
    EXPECT_TRUE(answer.body["resources"]["resourceMetadata"].is_object());

    auto events = reader.get();
    EXPECT_EQ(statuses(events), kFullScript);
    // Index 5 is signal:completed. It carries the result and announces more with hasFollowUp,
    // because the questions and the memory still follow; only the last message says false.
    auto const& signal = events[5];
    EXPECT_EQ(signal["hasFollowUp"], true);
    EXPECT_TRUE(signal["analysisResult"]["analysis_id"].is_string());
    EXPECT_FALSE(signal["analysisResult"]["hierarchy"]["branches"].empty());
    EXPECT_EQ(signal["mapResult"]["mapData"], signal["analysisResult"]["hierarchy"]);
    EXPECT_TRUE(events[7]["analysisResult"]["bigQuestions"].is_array());
    EXPECT_EQ(events.back()["hasFollowUp"], false);
    // Covers indexes 0 to 4, the signal messages before the result. Equal percentages are allowed,
    // a step backwards is not.
    for (size_t i = 1; i < 5; ++i)
        EXPECT_GE(events[i]["percent"].get<int>(), events[i - 1]["percent"].get<int>());
}

TEST_F(ProgressStream, a_subscriber_that_connects_after_the_analysis_ended_gets_it_replayed)
{
    // An invitee follows the run to its final message, so the analysis has
    // ended when the owner, who has not seen that end, connects.
    auto invitee = server.sign_up("invitee@example.test");
    ASSERT_EQ(share_space(server, owner, space, { "invitee@example.test" }, Visibility::Private), 200);
    // The invitee's stream does not count as the owner's having seen the run, which is what lets
    // the owner get all of it afterwards.
    std::promise<void> opened;
    auto watching = std::async(
        std::launch::async, [&] { return server.read_stream(resource, invitee.token, [&] { opened.set_value(); }); });
    ASSERT_EQ(opened.get_future().wait_for(kSafetyNet), std::future_status::ready);
    ASSERT_EQ(analyze().status, 200);
    // The future is ready only when the stream has ended, so this line is also what proves that
    // the run is over.
    ASSERT_EQ(statuses(watching.get()), kFullScript);

    EXPECT_EQ(statuses(server.read_stream(resource, owner.token)), kFullScript);
}

TEST_F(ProgressStream, analyzing_an_analysed_resource_again_sends_its_results_at_once)
{
    ASSERT_EQ(analyze().status, 200);
    // The analysis may still run or be over when this connects; the reader gets the whole script
    // either way.
    auto first = server.read_stream(resource, owner.token);
    ASSERT_EQ(statuses(first), kFullScript);

    std::promise<void> opened;
    auto reader = std::async(
        std::launch::async, [&] { return server.read_stream(resource, owner.token, [&] { opened.set_value(); }); });
    // The owner has read the first run to its end, so on connecting again this stream has to wait
    // for the next analyze call. If the old run were replayed, the list would have ten entries and
    // not three.
    opened.get_future().wait();
    ASSERT_EQ(analyze().status, 200);
    auto again = reader.get();
    EXPECT_EQ(
        statuses(again), (std::vector<std::string> { "signal:completed", "question:completed", "memory:completed" }));
    // The first message now carries the very result that was at index 5 of the first run: the
    // stored result is sent, no new one is made.
    EXPECT_EQ(again[0]["analysisResult"], first[5]["analysisResult"]);
}

TEST_F(ProgressStream, an_injected_analysis_failure_ends_the_stream_with_failed_and_its_error)
{
    // The failure is set up before the analysis starts, because it is the next run that takes it.
    ASSERT_EQ(
        server.call("POST", "/__test/analysis/fail", {}, Json { { "error", "Could not read the page" } }).status, 200);
    ASSERT_EQ(analyze().status, 200);
    auto events = server.read_stream(resource, owner.token);
    // An ASSERT, since back() on an empty vector is undefined behaviour.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["status"], "failed");
    EXPECT_EQ(events.back()["error"], "Could not read the page");
}

TEST_F(ProgressStream, a_dropped_stream_is_cut_after_the_given_number_of_messages)
{
    // The cut comes after two of the script's ten messages, so the reader sees a stream that ends
    // without a final status.
    ASSERT_EQ(server.call("POST", "/__test/progress/drop", {}, Json { { "afterEvents", 2 } }).status, 200);
    ASSERT_EQ(analyze().status, 200);
    EXPECT_EQ(server.read_stream(resource, owner.token).size(), 2u);
}

// Follows a progress stream on a thread of its own, noting for each message
// whether it came before the test released its hold.
class Follower {
public:
    // Gets the address on the calling thread and then starts the reading thread, which uses this
    // object and the server by reference: both have to outlive the thread. The target is copied,
    // as it is a local of the constructor.
    Follower(TestServer const& server, std::string const& resource, std::string const& token)
    {
        auto address = server.stream_address(resource, token);
        EXPECT_EQ(address.status, 200) << address.body.dump();
        auto target = TestServer::local_target(address.body["data"]["url"].get<std::string>());
        m_thread = std::thread([this, &server, target] {
            auto c = server.client();
            // Data comes in pieces that need not match messages, so it is collected here until a
            // blank line ends a block. After a piece such as "data: {a}\n\ndata: {" the first
            // block is taken out and "data: {" waits for the rest.
            std::string buffer;
            c->Get(target.c_str(), [&](char const* data, size_t length) {
                buffer.append(data, length);
                size_t end;
                // A loop, because one piece may complete several blocks.
                while ((end = buffer.find("\n\n")) != std::string::npos) {
                    std::string block = buffer.substr(0, end);
                    buffer.erase(0, end + 2);
                    // Server-sent events may contain blocks that are no data, such as comments;
                    // they are skipped. The prefix "data: " is six characters long, hence the
                    // substr(6) below.
                    if (block.rfind("data: ", 0) != 0)
                        continue;
                    // The message and the count change under one lock, so a waiting test never
                    // sees the one without the other.
                    std::lock_guard lock(m_mutex);
                    m_events.push_back(Json::parse(block.substr(6)));
                    if (!m_released)
                        ++m_before_release;
                    m_changed.notify_all();
                }
                // Returning true lets the client go on reading; the request ends when the server
                // ends the stream.
                return true;
            });
        });
    }
    // Needed when a failed ASSERT leaves the test before finish(): destroying a std::thread that
    // is still joinable terminates the program. The join waits until the stream ends.
    ~Follower()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    // Until `count` messages have come, or a generous safety net.
    bool wait_for(size_t count)
    {
        // The condition is checked before waiting, so messages that came earlier count, and a
        // count of 0 is answered at once.
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kSafetyNet, [&] { return m_events.size() >= count; });
    }
    // Call this just before the request that releases the hold. Called after it, a message set
    // free by the release could still be counted as having come before.
    void releasing()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
    }
    size_t before_release()
    {
        std::lock_guard lock(m_mutex);
        return m_before_release;
    }
    // Waits for the end of the stream and answers all its messages. After the join no other thread
    // touches m_events, so it is read without the lock. Call it once: joining a thread a second
    // time throws.
    std::vector<Json> finish()
    {
        m_thread.join();
        return m_events;
    }

private:
    // Guards m_events, m_released and m_before_release, which the reading thread and the test both
    // use.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Json> m_events;
    bool m_released { false };
    size_t m_before_release { 0 };
    std::thread m_thread;
};

// Until the hold with the id reports the state, or a generous safety net.
::testing::AssertionResult hold_reaches(TestServer const& server, int64_t id, std::string const& state)
{
    // Kept outside the check so that the last answer is still there for the failure text, which
    // then shows where the holds stood. The result type lets ASSERT_TRUE print that text.
    Answer last;
    bool const reached = eventually([&] {
        last = server.call("GET", "/__test/holds");
        for (auto const& hold : last.body["holds"])
            if (hold["id"] == id && hold["state"] == state)
                return true;
        return false;
    });
    if (reached)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the holds stand at " << last.status << " " << last.body.dump();
}

// Repeats one sequence for a hold before the first message, after one, and after five, which is
// just before the result. The hold is set first, then the run started, and the reader connects
// only once the run is held.
TEST_F(ProgressStream, a_held_analysis_sends_the_given_messages_and_no_more_until_the_test_releases_it)
{
    for (int after : { 0, 1, 5 }) {
        SCOPED_TRACE(after);
        auto hold = server.call(
            "POST", "/__test/analysis/hold", {}, Json { { "afterEvents", after }, { "resourceId", resource } });
        ASSERT_EQ(hold.status, 200) << hold.body.dump();
        int64_t id = hold.body["id"];
        // Forced, because from the second round on the resource has results: an unforced call
        // would send only the three finished messages and not the script.
        ASSERT_EQ(analyze("true").status, 200);
        ASSERT_TRUE(hold_reaches(server, id, "held"));

        Follower follower(server, resource, owner.token);
        // For 5 this waits until the five messages sent before the reader connected have arrived;
        // only then is the hold released, so that all of them fall before it.
        ASSERT_TRUE(follower.wait_for(after));
        follower.releasing();
        ASSERT_EQ(server.call("POST", "/__test/holds/release", {}, Json { { "id", id } }).status, 200);
        EXPECT_EQ(statuses(follower.finish()), kFullScript);
        // wait_for would also be content with more messages than asked for; the exact count shows
        // that the hold let nothing further through.
        EXPECT_EQ(follower.before_release(), static_cast<size_t>(after)) << "nothing past the hold came before it";
        EXPECT_TRUE(hold_reaches(server, id, "released"));
    }
    // A hold id that does not exist is 404, a hold that does not say after how many messages it
    // applies is 400.
    EXPECT_EQ(server.call("POST", "/__test/holds/release", {}, Json { { "id", 99 } }).status, 404);
    EXPECT_EQ(server.call("POST", "/__test/analysis/hold", {}, Json::object()).status, 400);
}

TEST_F(ProgressStream, a_replay_can_be_held_too_and_a_reset_releases_every_hold)
{
    // The first run has to be complete, so that the later unforced call is a replay of stored
    // results.
    ASSERT_EQ(analyze().status, 200);
    ASSERT_EQ(statuses(server.read_stream(resource, owner.token)), kFullScript);

    // A hold for another resource is left for that one's analysis.
    auto other = server.call(
        "POST", "/__test/analysis/hold", {}, Json { { "afterEvents", 0 }, { "resourceId", "another-resource" } });
    // Without a resourceId the hold takes the next analysis, whichever resource it is for. It is
    // taken although the other hold was set earlier.
    auto hold = server.call("POST", "/__test/analysis/hold", {}, Json { { "afterEvents", 1 } });
    int64_t id = hold.body["id"];
    ASSERT_EQ(analyze().status, 200);
    ASSERT_TRUE(hold_reaches(server, id, "held"));
    EXPECT_TRUE(hold_reaches(server, other.body["id"], "waiting"));
    Follower follower(server, resource, owner.token);
    ASSERT_TRUE(follower.wait_for(1));
    follower.releasing();
    // The reset takes the place of a release: the held stream goes on and delivers its remaining
    // two messages, and the list of holds is empty afterwards.
    ASSERT_EQ(server.call("POST", "/__test/reset").status, 200);
    EXPECT_EQ(statuses(follower.finish()),
        (std::vector<std::string> { "signal:completed", "question:completed", "memory:completed" }));
    EXPECT_EQ(follower.before_release(), 1u);
    EXPECT_TRUE(server.call("GET", "/__test/holds").body["holds"].empty());
}

TEST_F(ProgressStream, a_stalled_stream_sends_no_headers_until_it_gives_up)
{
    // The stall is set before the stream is requested, and the 300 ms are how long the server
    // keeps the reader waiting for nothing.
    ASSERT_EQ(server.call("POST", "/__test/progress/stall", {}, Json { { "holdMs", 300 } }).status, 200);
    auto start = std::chrono::steady_clock::now();
    bool opened = false;
    server.read_stream(resource, owner.token, [&] { opened = true; });
    EXPECT_FALSE(opened);
    // The bound is 50 ms below the hold, to leave room for inexact timers.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
}

TEST_F(ProgressStream, an_unknown_resource_has_no_stream_address)
{
    // An unknown resource is 404; one that exists but is closed to the signed-in caller is 403, as
    // the StreamReaders tests show.
    EXPECT_EQ(server.stream_address("00000000000000000000000000000000", owner.token).status, 404);
}

TEST_F(ProgressStream, many_waiting_streams_do_not_starve_ordinary_calls)
{
    // Twenty streams wait for an analysis that is never started; ordinary
    // calls must still be answered promptly beside them.
    std::vector<std::string> ids;
    std::vector<std::string> links;
    for (int i = 0; i < 20; ++i)
        links.push_back("https://example.com/wait/" + std::to_string(i));
    auto other = server.create_space(owner, "Waiting", links);
    auto listed = server.call("GET", "/api/v1/spaces/" + other, owner.token);
    for (auto const& r : listed.body["resources"])
        ids.push_back(r["id"]);
    ASSERT_EQ(ids.size(), 20u);
    // Atomic, as the callbacks of twenty threads raise it.
    std::atomic<int> open { 0 };
    std::vector<std::future<std::vector<Json>>> readers;
    // Each task gets its own copy of the id, since it runs on while the loop moves to the next
    // one.
    for (auto const& id : ids)
        readers.push_back(
            std::async(std::launch::async, [&, id] { return server.read_stream(id, owner.token, [&] { ++open; }); }));
    // An EXPECT, so that the test goes on to start the analyses even if some stream did not open;
    // those runs are what ends the readers, whose futures would otherwise wait on.
    EXPECT_TRUE(eventually([&] { return open == 20; })) << open.load() << " of 20 open";
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(server.call("GET", "/api/v1/spaces/user/" + owner.id + "?page=1&limit=100&viewMode=all", owner.token)
                      .status,
            200);
    // One call for each resource, as a run ends only the streams of its own resource.
    for (auto const& id : ids)
        server.call(
            "POST", "/api/v1/spaces/" + other + "/analyze?resourceId=" + id + "&forceUpdate=false", owner.token);
    for (auto& r : readers)
        EXPECT_EQ(r.get().back()["status"], "completed");
}

// Ann keeps a space with one resource and invites Bob; Carol is signed in
// but not invited; a visitor has no session.
class StreamReaders : public ::testing::Test {
protected:
    // Static, so that it can be called in the initializer of the server member, before the fixture
    // is complete.
    static Settings settings()
    {
        auto s = TestServer::fast_settings();
        // A stream that waits for nothing ends soon, so a reader who is
        // shown nothing is seen to be.
        s.stream_idle_seconds = 10;
        return s;
    }

    void SetUp() override
    {
        ann = server.sign_up("ann@example.test", "Ann");
        bob = server.sign_up("bob@example.test", "Bob");
        carol = server.sign_up("carol@example.test", "Carol");
        space = server.create_space(ann, "Ann's notes", { "https://example.com/one", "https://example.com/two" });
        auto listed = server.call("GET", "/api/v1/spaces/" + space, ann.token).body["resources"];
        resource = listed[0]["id"];
        other_resource = listed[1]["id"];
        share(false);
    }

    // Replaces the sharing setting and reads the share token again, so share_token matches the
    // current state; it is empty when the space reports none. A failed ASSERT returns from this
    // function only, and the test that called it goes on.
    void share(bool is_public)
    {
        ASSERT_EQ(share_space(
                      server, ann, space, { "bob@example.test" }, is_public ? Visibility::Public : Visibility::Private),
            200);
        share_token = server.call("GET", "/api/v1/spaces/" + space, ann.token).body.value("publicToken", "");
    }

    Answer analyze(Account const& who)
    {
        return server.call(
            "POST", "/api/v1/spaces/" + space + "/analyze?resourceId=" + resource + "&forceUpdate=false", who.token);
    }

    // The target of a stream address given to the session (or, without one,
    // to the share token); empty when none is given.
    std::string target(std::string const& token, std::string const& share = {}, std::string const& id = {})
    {
        auto address = server.stream_address(id.empty() ? resource : id, token, share);
        if (address.status != 200)
            return {};
        return TestServer::local_target(address.body["data"]["url"]);
    }

    // Opens a stream at the target on its own thread and waits until it is
    // open; the future answers what it read.
    std::future<TestServer::StreamRead> open_at(std::string const& at)
    {
        // The promise is shared because this function returns while the thread may still be inside
        // set_value; a reference to a local promise would then dangle.
        auto opened = std::make_shared<std::promise<void>>();
        auto ready = opened->get_future();
        auto reader = std::async(std::launch::async,
            [this, at, opened] { return server.read_stream_at(at, [opened] { opened->set_value(); }); });
        // Only records the failure and still hands back the reader, so the caller always has a
        // future to collect.
        EXPECT_EQ(ready.wait_for(kSafetyNet), std::future_status::ready) << "the stream did not open";
        return reader;
    }

    TestServer server { settings() };
    Account ann, bob, carol;
    std::string space, resource, other_resource, share_token;
};

// The status tells the callers apart: a session without access gets 403, a visitor without a valid
// share token 404, and an invalid session 401, without being treated as a visitor.
TEST_F(StreamReaders, only_a_reader_of_the_resource_gets_a_stream_address)
{
    struct Case {
        char const* who;
        std::string token;
        std::string share;
        int status;
    };
    std::vector<Case> cases {
        { "the owner", ann.token, {}, 200 },
        { "an invitee", bob.token, {}, 200 },
        { "a signed-in outsider", carol.token, {}, 403 },
        { "a visitor of a private space", {}, {}, 404 },
        { "a visitor with a made-up share token", {}, "made-up", 404 },
        { "a header that is no session", "not-a-session", {}, 401 },
    };
    for (auto const& c : cases)
        EXPECT_EQ(server.stream_address(resource, c.token, c.share).status, c.status) << c.who;
}

TEST_F(StreamReaders, a_stream_opens_only_at_a_valid_signed_address_of_its_own_resource)
{
    auto own = target(ann.token);
    ASSERT_FALSE(own.empty());
    auto other = target(ann.token, {}, other_resource);
    ASSERT_FALSE(other.empty());
    std::string bare = "/api/v1/resources/" + resource + "/analysis-progress";
    // Takes everything after "ticket=", which is seven characters long, so it expects the ticket
    // to be the last part of the address.
    auto ticket_of = [](std::string const& at) { return at.substr(at.find("ticket=") + 7); };
    std::string ticket = ticket_of(own);
    std::string tampered = ticket;
    // Changes one character of the payload, before the dot, and leaves the signature as it was.
    // Choosing between A and B makes sure that the character really changes.
    tampered[2] = tampered[2] == 'A' ? 'B' : 'A';

    struct Case {
        char const* what;
        std::string at;
    };
    // Each entry breaks one thing only. The last one is a genuine ticket, valid for the other
    // resource, so it shows that the ticket is tied to the resource in the path.
    std::vector<Case> refused {
        { "no ticket at all", bare },
        { "an empty ticket", bare + "?ticket=" },
        { "a ticket without its signature", bare + "?ticket=" + ticket.substr(0, ticket.find('.')) },
        { "a ticket whose payload was changed", bare + "?ticket=" + tampered },
        { "another resource's ticket", bare + "?ticket=" + ticket_of(other) },
    };
    for (auto const& c : refused) {
        auto read = server.read_stream_at(c.at);
        EXPECT_EQ(read.status, 403) << c.what;
        EXPECT_TRUE(read.events.empty()) << c.what;
    }
    // The genuine address still works after all that.
    auto reader = open_at(own);
    ASSERT_EQ(analyze(ann).status, 200);
    EXPECT_EQ(statuses(reader.get().events), kFullScript);
}

TEST_F(StreamReaders, a_removed_invitee_gets_no_address_and_sees_no_run_of_the_resource)
{
    // Bob holds two things when he is removed, an open stream and an address not yet used. Both
    // have to lose their effect, not just his right to ask for new addresses.
    auto waiting = open_at(target(bob.token));
    auto unused = target(bob.token);
    ASSERT_FALSE(unused.empty());
    ASSERT_EQ(server
                  .call("DELETE", "/api/v1/spaces/" + space + "/shared-users", ann.token,
                      Json { { "email", "bob@example.test" } })
                  .status,
        200);

    EXPECT_EQ(server.stream_address(resource, bob.token).status, 403);
    // The ticket's signature is still good, so the refusal shows that access is checked again when
    // the stream opens.
    EXPECT_EQ(server.read_stream_at(unused).status, 403) << "an address given before the removal";

    // Ann's stream proves that the run did send its messages; without it, Bob's empty stream might
    // just mean that nothing happened.
    auto owners = open_at(target(ann.token));
    ASSERT_EQ(analyze(ann).status, 200);
    EXPECT_EQ(statuses(owners.get().events), kFullScript);
    // Waits until Bob's stream has ended. The short idle limit of this fixture keeps that wait
    // brief if nothing else ends it.
    EXPECT_TRUE(waiting.get().events.empty()) << "the stream Bob opened before he was removed";
}

TEST_F(StreamReaders, every_open_stream_gets_every_message_of_a_run)
{
    share(true);
    std::vector<std::future<TestServer::StreamRead>> readers;
    // Two streams of the same account, one of an invitee and one of a visitor: a message is not
    // used up by the first stream that takes it, not even within one account.
    readers.push_back(open_at(target(ann.token)));
    readers.push_back(open_at(target(ann.token)));
    readers.push_back(open_at(target(bob.token)));
    readers.push_back(open_at(target({}, share_token)));
    ASSERT_EQ(analyze(ann).status, 200);
    for (auto& reader : readers)
        EXPECT_EQ(statuses(reader.get().events), kFullScript);
}

TEST_F(StreamReaders, a_finished_run_is_replayed_to_each_reader_whoever_read_it_first)
{
    share(true);
    ASSERT_EQ(analyze(ann).status, 200);
    // The visitor connects after the run began and reads it to its end first.
    auto visitor = server.read_stream_at(target({}, share_token));
    ASSERT_EQ(statuses(visitor.events), kFullScript);
    EXPECT_EQ(statuses(server.read_stream(resource, bob.token)), kFullScript);
    EXPECT_EQ(statuses(server.read_stream(resource, ann.token)), kFullScript);
}

TEST_F(StreamReaders, a_visitor_follows_a_public_space_only_while_it_stays_public)
{
    share(true);
    ASSERT_FALSE(share_token.empty());
    // This address is obtained while the space is public and kept for use after the change.
    auto given = target({}, share_token);
    ASSERT_FALSE(given.empty());
    // Even on a public space the share token is needed: a wrong one and none at all both give 404.
    EXPECT_EQ(server.stream_address(resource, {}, "wrong-token").status, 404);
    EXPECT_EQ(server.stream_address(resource, {}).status, 404);

    share(false);
    // share has just read the token again, so this asks with what the now private space reports.
    EXPECT_EQ(server.stream_address(resource, {}, share_token).status, 404);
    EXPECT_EQ(server.read_stream_at(given).status, 404) << "an address given while the space was public";
}

TEST(StreamReaderLimits, one_reader_at_their_limit_leaves_the_other_readers_theirs)
{
    auto settings = TestServer::fast_settings();
    // Three readers with three streams each make 9, well under the total of 20. A refusal in this
    // test can therefore come only from the limit of 3 for one reader.
    settings.max_streams = 20;
    settings.max_streams_per_reader = 3;
    TestServer server(settings);
    auto ann = server.sign_up("ann@example.test", "Ann");
    auto bob = server.sign_up("bob@example.test", "Bob");
    auto space = server.create_space(ann, "Crowded", { "https://example.com/crowded" });
    std::string resource = server.call("GET", "/api/v1/spaces/" + space, ann.token).body["resources"][0]["id"];
    ASSERT_EQ(share_space(server, ann, space, { "bob@example.test" }, Visibility::Public), 200);
    std::string share_token = server.call("GET", "/api/v1/spaces/" + space, ann.token).body["publicToken"];
    // Asks for an address and expects to get it even from a reader at the limit: the limit applies
    // when the stream opens, not when the address is given.
    auto target = [&](std::string const& token, std::string const& share) {
        auto address = server.stream_address(resource, token, share);
        EXPECT_EQ(address.status, 200) << address.body.dump();
        return TestServer::local_target(address.body["data"].value("url", ""));
    };

    struct Reader {
        char const* who;
        std::string token;
        std::string share;
    };
    // The visitors have no account, yet their streams count together against one limit, as the
    // fourth one's refusal below shows.
    std::vector<Reader> readers { { "the anonymous visitors", {}, share_token }, { "Ann", ann.token, {} },
        { "Bob", bob.token, {} } };
    std::atomic<int> open { 0 };
    std::vector<std::future<TestServer::StreamRead>> streams;
    for (auto const& reader : readers) {
        for (int i = 0; i < 3; ++i) {
            auto at = target(reader.token, reader.share);
            streams.push_back(
                std::async(std::launch::async, [&, at] { return server.read_stream_at(at, [&] { ++open; }); }));
        }
    }
    // All nine have to be open before the limit is tried; otherwise the tenth might still find a
    // place.
    ASSERT_TRUE(eventually([&] { return open == 9; })) << open.load() << " of 9 open";
    // 429 means that this reader has too many streams. When the server's total is reached, the
    // answer is 503 instead.
    for (auto const& reader : readers)
        EXPECT_EQ(server.read_stream_at(target(reader.token, reader.share)).status, 429) << reader.who;

    ASSERT_EQ(server
                  .call("POST", "/api/v1/spaces/" + space + "/analyze?resourceId=" + resource + "&forceUpdate=false",
                      ann.token)
                  .status,
        200);
    for (auto& stream : streams)
        EXPECT_EQ(statuses(stream.get().events), kFullScript);
    // Ended streams give their places back.
    EXPECT_TRUE(eventually([&] { return server.call("GET", "/__test/streams").body["open"] == 0; }));
    auto again = target({}, share_token);
    std::promise<void> reopened;
    auto next
        = std::async(std::launch::async, [&] { return server.read_stream_at(again, [&] { reopened.set_value(); }); });
    ASSERT_EQ(reopened.get_future().wait_for(kSafetyNet), std::future_status::ready);
    // Ends the reopened stream; without a run it would stay open until the idle limit, and
    // next.get() would wait for that.
    server.call(
        "POST", "/api/v1/spaces/" + space + "/analyze?resourceId=" + resource + "&forceUpdate=false", ann.token);
    EXPECT_EQ(next.get().status, 200);
}

// Works on StreamTickets directly, with the time passed in as a number, so expiry is tested
// without waiting.
TEST(StreamTickets, a_ticket_holds_only_for_its_resource_its_key_and_its_minute)
{
    StreamTickets tickets("key one");
    StreamTicket given { "resource-1", StreamTicket::Holder::Visitor, "127.0.0.1", StreamTickets::share_digest("share"),
        1000 };
    std::string text = tickets.issue(given);
    // The ticket expires at 1000 and still holds at exactly 1000; the first entry below shows that
    // 1001 is too late.
    auto held = tickets.verify(text, "resource-1", 1000);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->holder, StreamTicket::Holder::Visitor);
    EXPECT_EQ(held->holder_id, "127.0.0.1");
    // The ticket carries a digest of the share token. Equal tokens give equal digests, so a ticket
    // can be compared with the token in force.
    EXPECT_EQ(held->share_digest, StreamTickets::share_digest("share"));
    EXPECT_NE(held->share_digest, StreamTickets::share_digest("other"));

    struct Case {
        char const* what;
        StreamTickets const* checker;
        std::string text;
        char const* resource;
        int64_t now;
    };
    StreamTickets other_key("key two");
    StreamTicket user = given;
    // Changes only the kind of holder, so the two payloads differ in that alone. Swapping them
    // must not turn a visitor's signature into a user's ticket.
    user.holder = StreamTicket::Holder::User;
    std::string as_user = tickets.issue(user);
    // The user's payload under the visitor's signature.
    std::string swapped = as_user.substr(0, as_user.find('.')) + text.substr(text.find('.'));
    // Each entry changes one condition of the ticket accepted above. The dot separates payload and
    // signature, and exactly two parts are taken: one part is refused, and so are three.
    std::vector<Case> refused {
        { "after it expired", &tickets, text, "resource-1", 1001 },
        { "for another resource", &tickets, text, "resource-2", 1000 },
        { "signed with another key", &other_key, text, "resource-1", 1000 },
        { "with another payload under its signature", &tickets, swapped, "resource-1", 1000 },
        { "without a signature", &tickets, text.substr(0, text.find('.')), "resource-1", 1000 },
        { "with a part too many", &tickets, text + ".x", "resource-1", 1000 },
        { "empty", &tickets, "", "resource-1", 1000 },
    };
    for (auto const& c : refused)
        EXPECT_FALSE(c.checker->verify(c.text, c.resource, c.now)) << c.what;
}

TEST(AutomaticAnalysis, links_beyond_the_daily_limit_are_reported_skipped_and_not_analysed)
{
    auto settings = TestServer::fast_settings();
    // The limit of 3 is met in the middle of the second call: the first uses 2, which leaves 1 for
    // the three new links that follow.
    settings.analysis_daily_limit = 3;
    TestServer server(settings);
    auto owner = server.sign_up("quota@example.test");
    auto space = server.create_space(owner, "Quota");
    // Adds links and answers the server's whole reply, with the counts of added, accepted and
    // skipped resources. The address serves as title too.
    auto add = [&](std::vector<std::string> urls) {
        Json resources = Json::array();
        for (auto const& u : urls)
            resources.push_back({ { "title", u }, { "url", u } });
        return server.call("PUT", "/api/v1/spaces/" + space + "/links", owner.token,
            Json { { "resources", resources }, { "addMode", "individual" } });
    };
    auto first = add({ "https://example.com/1", "https://example.com/2" });
    ASSERT_EQ(first.status, 200) << first.body.dump();
    EXPECT_EQ(first.body["addedCount"], 2);
    EXPECT_EQ(first.body["autoAnalyzeIds"].size(), 2u);
    EXPECT_EQ(first.body["autoAnalyzeSkippedDueToQuota"], 0);

    // Four links are sent, but /2 is already there, so 3 are added. One of them takes the last
    // analysis of the day and 2 are skipped, though all are stored: 2 + 3 = 5 resources.
    auto second
        = add({ "https://example.com/2", "https://example.com/3", "https://example.com/4", "https://example.com/5" });
    ASSERT_EQ(second.status, 200);
    EXPECT_EQ(second.body["addedCount"], 3) << "the link already in the space is not added again";
    EXPECT_EQ(second.body["autoAnalyzeIds"].size(), 1u);
    EXPECT_EQ(second.body["autoAnalyzeSkippedResourceIds"].size(), 2u);
    EXPECT_EQ(second.body["autoAnalyzeSkippedDueToQuota"], 2);
    EXPECT_EQ(second.body["resources"].size(), 5u);

    // Accepted resources are analysed and their streams replay the script;
    // skipped ones stay unanalysed.
    auto accepted = second.body["autoAnalyzeIds"][0].get<std::string>();
    EXPECT_EQ(server.read_stream(accepted, owner.token).back()["status"], "completed");
    auto skipped = second.body["autoAnalyzeSkippedResourceIds"][0].get<std::string>();
    auto summaries = server.call("GET", "/api/v1/user/" + owner.id + "/resources?page=1&limit=50", owner.token);
    // Goes through the rows by id, so the test does not depend on how the list is sorted.
    for (auto const& row : summaries.body["data"]) {
        if (row["id"] == skipped) {
            EXPECT_EQ(row["status"], "pending");
        }
    }
    auto usage = server.call("GET", "/api/v1/billing/subscription", owner.token);
    // The usage stops at 3: links that were skipped do not count against the limit.
    EXPECT_EQ(usage.body["data"]["usage"]["analysesToday"], 3);
}

} // namespace
} // namespace qv::standin::testing

namespace qv::standin::testing {
namespace {

TEST(TestControl, injected_failures_and_delays_apply_to_matching_calls_and_the_log_records_them)
{
    TestServer server;
    auto owner = server.sign_up("control@example.test");
    std::string profile = "/api/v1/users/email/control%40example.test";
    // The rule matches by method and by a path in which * stands for the address, and its count of
    // 2 covers the next two calls; the third reaches the real handler.
    ASSERT_EQ(server
                  .call("POST", "/__test/faults", {},
                      Json { { "method", "GET" }, { "path", "/api/v1/users/email/*" }, { "status", 503 },
                          { "body", { { "error", "down" } } }, { "count", 2 } })
                  .status,
        200);
    EXPECT_EQ(server.call("GET", profile, owner.token).status, 503);
    EXPECT_EQ(server.call("GET", profile, owner.token).body["error"], "down");
    EXPECT_EQ(server.call("GET", profile, owner.token).status, 200) << "the rule is used up";

    // This rule names no method, yet it matches the GET below. Its status is 200, so only the body
    // differs from a normal answer.
    server.call("POST", "/__test/faults", {},
        Json { { "path", "/api/v1/billing/subscription" }, { "status", 200 },
            { "body", { { "data", { { "subscription", { { "plan", "Team" } } } } } } } });
    auto malformed = server.call("GET", "/api/v1/billing/subscription", owner.token);
    EXPECT_EQ(malformed.status, 200) << "an answer of another form stands in for a malformed one";
    EXPECT_EQ(malformed.body["data"]["subscription"]["plan"], "Team");
    // 199 is not accepted as a status for a rule.
    EXPECT_EQ(server.call("POST", "/__test/faults", {}, Json { { "path", "/x" }, { "status", 199 } }).status, 400);

    // A rule with only a path answers 500. The request below has no ticket, which would normally
    // be 403, so the 500 shows that the rule acts before the stream's own checks.
    server.call("POST", "/__test/faults", {}, Json { { "path", "/api/v1/resources/*/analysis-progress" } });
    auto c = server.client();
    EXPECT_EQ(c->Get("/api/v1/resources/any/analysis-progress")->status, 500) << "a stream can fail before it opens";

    server.call("POST", "/__test/delays", {}, Json { { "path", "/api/v1/billing/**" }, { "ms", 200 }, { "count", 1 } });
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(server.call("GET", "/api/v1/billing/subscription", owner.token).status, 200);
    // 190 and not 200, to allow for inexact timers.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(190));

    auto log = server.call("GET", "/__test/requests").body["requests"];
    ASSERT_FALSE(log.empty());
    // The call that fetches the log is itself not in it, or it would be the last entry. The first
    // entry is the sign-up, made before there was a token, hence its false hadBearer.
    EXPECT_EQ(log.back()["path"], "/api/v1/billing/subscription");
    EXPECT_EQ(log.back()["hadBearer"], true);
    EXPECT_EQ(log[0]["path"], "/auth/sign-up-or-in");
    EXPECT_EQ(log[0]["hadBearer"], false);

    server.call("POST", "/__test/reset");
    EXPECT_TRUE(server.call("GET", "/__test/requests").body["requests"].empty());
}

TEST(TestControl, a_held_request_is_answered_only_once_the_test_releases_it)
{
    TestServer server;
    auto owner = server.sign_up("held@example.test");
    auto hold = server.call(
        "POST", "/__test/requests/hold", {}, Json { { "method", "GET" }, { "path", "/api/v1/users/email/*" } });
    ASSERT_EQ(hold.status, 200) << hold.body.dump();
    int64_t id = hold.body["id"];
    // Read on the thread of the held request and written by the test. The task reads it right
    // after its answer comes, so it records whether the answer came before or after the release.
    std::atomic<bool> released { false };
    auto answer = std::async(std::launch::async, [&] {
        auto got = server.call("GET", "/api/v1/users/email/held%40example.test", owner.token);
        return std::pair { got.status, released.load() };
    });
    ASSERT_TRUE(hold_reaches(server, id, "held"));
    // Only the next matching request is held.
    EXPECT_EQ(server.call("GET", "/api/v1/users/email/held%40example.test", owner.token).status, 200);
    // Set before the release is sent. In the other order a fast answer might still read false and
    // fail the test for no reason.
    released = true;
    ASSERT_EQ(server.call("POST", "/__test/holds/release", {}, Json { { "id", id } }).status, 200);
    EXPECT_EQ(answer.get(), (std::pair { 200, true }));
    // A path to hold has to begin with a slash.
    EXPECT_EQ(server.call("POST", "/__test/requests/hold", {}, Json { { "path", "no-slash" } }).status, 400);
}

TEST(TestControl, counts_the_progress_streams_open_now_and_at_most_since_the_reset)
{
    TestServer server;
    auto owner = server.sign_up("streams@example.test");
    auto space = server.create_space(
        owner, "Counted", { "https://example.com/a", "https://example.com/b", "https://example.com/c" });
    auto listed = server.call("GET", "/api/v1/spaces/" + space, owner.token);
    std::vector<std::string> ids;
    for (auto const& r : listed.body["resources"])
        ids.push_back(r["id"]);
    ASSERT_EQ(ids.size(), 3u);
    // Three numbers: the streams open now, the most open at one time, and all that were opened.
    // The last two do not go down when a stream ends.
    auto counts = [&] { return server.call("GET", "/__test/streams").body; };
    EXPECT_EQ(counts(), (Json { { "open", 0 }, { "peak", 0 }, { "opened", 0 } }));

    // Three streams wait for analyses that have not started yet; a stalled
    // one is never accepted, so it is not counted.
    std::atomic<int> open { 0 };
    std::vector<std::future<std::vector<Json>>> readers;
    for (auto const& id : ids)
        readers.push_back(
            std::async(std::launch::async, [&, id] { return server.read_stream(id, owner.token, [&] { ++open; }); }));
    ASSERT_TRUE(eventually([&] { return open == 3; })) << open.load() << " of 3 open";
    ASSERT_EQ(server.call("POST", "/__test/progress/stall", {}, Json { { "holdMs", 100 } }).status, 200);
    // Runs on this thread and returns once the stall gives up, so the counts that follow are taken
    // after it is over.
    server.read_stream(ids[0], owner.token);
    EXPECT_EQ(counts(), (Json { { "open", 3 }, { "peak", 3 }, { "opened", 3 } }));

    for (auto const& id : ids)
        server.call(
            "POST", "/api/v1/spaces/" + space + "/analyze?resourceId=" + id + "&forceUpdate=false", owner.token);
    for (auto& r : readers)
        EXPECT_EQ(r.get().back()["status"], "completed");
    Json after;
    // The check stores each answer in after, so the comparison below sees the last counts whether
    // or not the wait succeeded; a stream still open shows up there as a mismatch.
    eventually([&] { return (after = counts())["open"] == 0; });
    EXPECT_EQ(after, (Json { { "open", 0 }, { "peak", 3 }, { "opened", 3 } })) << "streams stop counting once ended";

    // The reset clears the peak and the total as well, so a later measurement starts from zero.
    server.call("POST", "/__test/reset");
    EXPECT_EQ(counts(), (Json { { "open", 0 }, { "peak", 0 }, { "opened", 0 } }));
}

// With the control calls disabled, reading and setting both give 404, the same as for a path that
// does not exist.
TEST(TestControl, does_not_exist_without_its_flag)
{
    auto settings = TestServer::fast_settings();
    settings.test_control = TestSurface::Disabled;
    TestServer server(settings);
    EXPECT_EQ(server.call("GET", "/__test/requests").status, 404);
    EXPECT_EQ(server.call("POST", "/__test/faults", {}, Json { { "path", "/auth/me" } }).status, 404);
}

TEST(ProgressStreamLimits, a_stream_whose_resource_never_gets_a_run_ends_after_the_idle_limit)
{
    auto settings = TestServer::fast_settings();
    settings.stream_idle_seconds = 1;
    TestServer server(settings);
    auto owner = server.sign_up("idle@example.test");
    auto space = server.create_space(owner, "Idle", { "https://example.com/idle" });
    std::string resource = server.call("GET", "/api/v1/spaces/" + space, owner.token).body["resources"][0]["id"];
    auto started = std::chrono::steady_clock::now();
    // The analysis is never started, so the stream ends without a message. It is the server that
    // ends it, after the limit of one second.
    EXPECT_TRUE(server.read_stream(resource, owner.token).empty());
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, std::chrono::milliseconds(900));
    // Well short of the 30 s it waits by default, however late a busy
    // machine wakes the stream.
    EXPECT_LT(took, std::chrono::seconds(15));
    EXPECT_EQ(server.call("GET", "/__test/streams").body["open"], 0);
}

TEST(ProgressStreamLimits, two_hundred_idle_streams_leave_other_calls_prompt_and_one_more_is_refused)
{
    auto settings = TestServer::fast_settings();
    // Both limits are 200, so that one reader can fill the whole server; with a lower limit for
    // one reader the total would never be reached here.
    settings.max_streams = 200;
    settings.max_streams_per_reader = 200;
    TestServer server(settings);
    auto owner = server.sign_up("crowd@example.test");
    auto other = server.sign_up("other@example.test");
    auto space = server.create_space(owner, "Crowd", { "https://example.com/crowd" });
    std::string resource = server.call("GET", "/api/v1/spaces/" + space, owner.token).body["resources"][0]["id"];
    std::vector<std::future<std::vector<Json>>> readers;
    for (int i = 0; i < 200; ++i)
        readers.push_back(std::async(std::launch::async, [&] { return server.read_stream(resource, owner.token); }));
    // Asks the server how many are open and does not count callbacks, as it is the server's count
    // that the limit goes by.
    ASSERT_TRUE(eventually([&] { return server.call("GET", "/__test/streams").body["open"] == 200; }))
        << server.call("GET", "/__test/streams").body.dump();

    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(server.call("GET", "/api/v1/spaces/user/" + owner.id + "?viewMode=all", owner.token).status, 200);
    // A call that had to wait for a stream's thread would wait for the
    // streams' 30 s idle limit; one answered beside them takes milliseconds.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    // Beyond the total, anyone's next stream is refused.
    share_space(server, owner, space, { "other@example.test" }, Visibility::Private);
    // The other account has no stream of its own, so the 503 can only come from the total. It
    // still gets an address, since the limit applies on opening.
    auto address = server.stream_address(resource, other.token);
    ASSERT_EQ(address.status, 200) << address.body.dump();
    EXPECT_EQ(server.read_stream_at(TestServer::local_target(address.body["data"]["url"])).status, 503);

    // One analyze call ends them all with the whole script.
    server.call(
        "POST", "/api/v1/spaces/" + space + "/analyze?resourceId=" + resource + "&forceUpdate=false", owner.token);
    for (auto& r : readers)
        EXPECT_EQ(r.get().size(), kFullScript.size());
}

TEST_F(ProgressStream, the_public_page_starts_analyses_without_a_session_only_on_public_spaces)
{
    auto const path = "/api/v1/spaces/" + space + "/analyze?resourceId=" + resource + "&forceUpdate=false";
    // A private space: no session, no start, and no word of whether it exists.
    EXPECT_EQ(server.call("POST", path).status, 401);
    EXPECT_EQ(
        server
            .call("POST",
                "/api/v1/spaces/ffffffffffffffffffffffffffffffff/analyze?resourceId=" + resource + "&forceUpdate=false")
            .status,
        401);
    ASSERT_EQ(share_space(server, owner, space, {}, Visibility::Public), 200);
    // A header that is no valid session is refused, not taken for a visitor.
    EXPECT_EQ(server.call("POST", path, "not-a-session").status, 401);

    // The visitor follows the run at the address that the share link gets.
    std::string share_token = server.call("GET", "/api/v1/spaces/" + space, owner.token).body["publicToken"];
    // Asked for without a session, with the share token alone.
    auto address = server.stream_address(resource, {}, share_token);
    ASSERT_EQ(address.status, 200) << address.body.dump();
    std::promise<void> opened;
    auto reader = std::async(std::launch::async, [&] {
        return server.read_stream_at(
            TestServer::local_target(address.body["data"]["url"]), [&] { opened.set_value(); });
    });
    ASSERT_EQ(opened.get_future().wait_for(kSafetyNet), std::future_status::ready);
    // The same call that gave 401 above now succeeds without a session; only the space's
    // visibility has changed.
    auto answer = server.call("POST", path);
    ASSERT_EQ(answer.status, 200) << answer.body.dump();
    EXPECT_EQ(statuses(reader.get().events), kFullScript);
    // A visitor never forces a new analysis.
    EXPECT_EQ(
        server.call("POST", "/api/v1/spaces/" + space + "/analyze?resourceId=" + resource + "&forceUpdate=true").status,
        200);
}

} // namespace
} // namespace qv::standin::testing
