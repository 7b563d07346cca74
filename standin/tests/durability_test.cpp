/*
 * Checks that data the server has acknowledged is still there after a sudden kill. Each test
 * starts the real program on a database file in a temporary directory, writes through HTTP, kills
 * the process with SIGKILL, starts a second process on the same file and reads the data back with
 * the token issued before the kill. The helper class ties a process to its object's lifetime and
 * learns the port from the program's first line of output. The first test kills during concurrent
 * writes; the others kill after their writes have been answered.
 */
#include "test_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace qv::standin::testing {
namespace {

// The real program in a child process, so it can be killed without warning.
class ChildServer {
public:
    explicit ChildServer(std::string const& db_path)
    {
        int out[2];
        // The pipe must exist before the fork so that both processes inherit its ends.
        if (pipe(out) != 0)
            throw std::runtime_error("pipe failed");
        m_pid = fork();
        if (m_pid == 0) {
            // The copy on standard output stays open after both original descriptors are closed,
            // and it survives the exec.
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            // Port 0 asks for any free port, so the real number has to be read back from the
            // output. The null that ends the list is cast because a variadic call does not convert
            // it to a pointer.
            execl(QV_STANDIN_BINARY, QV_STANDIN_BINARY, "--port", "0", "--db", db_path.c_str(), "--password-iterations",
                "1000", "--analysis-step-ms", "1", static_cast<char*>(nullptr));
            // Reached only if execl failed. _exit skips the exit handlers and stdio buffers copied
            // from the test process, and the closed pipe then makes the parent's fgets fail.
            _exit(127);
        }
        // While the parent held a write end, fgets would never see end of file, and a child that
        // died early would hang the test instead of failing it.
        close(out[1]);
        // The program announces its address once it is ready.
        FILE* stream = fdopen(out[0], "r");
        char line[256] = {};
        if (!std::fgets(line, sizeof line, stream))
            throw std::runtime_error("the program did not start");
        // This also closes out[0], which the stream took over.
        std::fclose(stream);
        std::string text(line);
        auto colon = text.rfind(':');
        m_port = std::stoi(text.substr(colon + 1));
        EXPECT_EQ(text.rfind("qv-standin listening on http://127.0.0.1:", 0), 0u) << text;
    }
    ~ChildServer() { kill_now(); }

    // SIGKILL cannot be caught, so the program gets no chance to flush or shut down. Waiting reaps
    // the child and ensures it is gone before another process opens the same database. Resetting
    // the pid makes a second call harmless, which matters because the destructor calls this again
    // after a test has done so.
    void kill_now()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

    Answer call(
        std::string const& method, std::string const& path, std::string const& token, Json const& body = nullptr) const
    {
        // A client per call keeps the method free of shared connection state, so several threads
        // can call it at once.
        httplib::Client c("127.0.0.1", m_port);
        httplib::Headers headers;
        if (!token.empty())
            headers.emplace("Authorization", "Bearer " + token);
        // Anything other than GET or PATCH is sent as POST. An omitted body goes out as the JSON
        // text "null", and GET ignores the body.
        auto r = method == "GET" ? c.Get(path.c_str(), headers)
            : method == "PATCH"  ? c.Patch(path.c_str(), headers, body.dump(), "application/json")
                                 : c.Post(path.c_str(), headers, body.dump(), "application/json");
        // Status -1 means no HTTP response arrived, as happens when the process is killed. The
        // writer threads rely on it to stop.
        if (!r)
            return { -1, nullptr, {} };
        // With exceptions turned off, a body that is not JSON gives a discarded value, so the
        // caller can still check the status.
        return { r->status, Json::parse(r->body, nullptr, false), r->headers };
    }

    // Posts an HTML form's url-encoded fields, as a browser does.
    int post_form(std::string const& path, std::string const& fields) const
    {
        httplib::Client c("127.0.0.1", m_port);
        auto r = c.Post(path.c_str(), fields, "application/x-www-form-urlencoded");
        return r ? r->status : -1;
    }

private:
    pid_t m_pid { -1 };
    int m_port { 0 };
};

TEST(Durability, nothing_acknowledged_is_lost_when_the_process_is_killed_during_writes)
{
    TempDir dir;
    std::string db = dir.file("standin.db");
    // Ids whose creation was answered with 201. Writers append under the mutex; after they are
    // joined it is read without locking.
    std::vector<std::string> acknowledged;
    std::string token, user_id;
    {
        ChildServer child(db);
        auto signed_in = child.call("POST", "/auth/sign-up-or-in", {},
            Json { { "email", "kill@example.test" }, { "name", "K" }, { "password", "password123" } });
        ASSERT_EQ(signed_in.status, 200);
        token = signed_in.body["sessionJwt"];
        user_id = signed_in.body["user"]["userId"];

        std::atomic<bool> stop { false };
        // Counts the writers still running, so the wait below can end early if they have all given
        // up.
        std::atomic<int> writing { 4 };
        std::mutex mutex;
        std::vector<std::thread> writers;
        for (int w = 0; w < 4; ++w) {
            // The writer number is captured by value because the loop changes it while threads
            // run. The other captures are references to locals that outlive the join.
            writers.emplace_back([&, w] {
                for (int i = 0; !stop; ++i) {
                    Json body
                        = { { "userId", user_id }, { "title", "space " + std::to_string(w) + "-" + std::to_string(i) },
                              { "resources", { { { "url", "https://example.com/" + std::to_string(i) } } } } };
                    auto a = child.call("POST", "/api/v1/spaces", token, body);
                    if (a.status != 201)
                        break;
                    // The lock covers the append and not the request, so the four writers'
                    // requests can overlap in the server.
                    std::lock_guard lock(mutex);
                    acknowledged.push_back(a.body["id"]);
                }
                --writing;
            });
        }
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Waits for 60 acknowledgements, for all writers to stop, or for 20 seconds, whichever
        // comes first. The sleep comes before the lock, so writers are not held up by it.
        while (writing > 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::lock_guard lock(mutex);
            if (acknowledged.size() >= 60)
                break;
        }
        // The kill comes before the stop flag so that it lands while requests are in flight.
        // Setting the flag first would let the writers finish and leave the server idle.
        child.kill_now();
        stop = true;
        for (auto& t : writers)
            t.join();
    }
    // The count may pass 60, since writers carry on until the kill. Fewer means the server was not
    // exercised enough for the result to count.
    ASSERT_GE(acknowledged.size(), 60u);

    ChildServer restarted(db);
    auto list = restarted.call("GET", "/api/v1/spaces/user/" + user_id + "?viewMode=all&limit=500", token);
    ASSERT_EQ(list.status, 200) << "the session secret survives a restart";
    std::set<std::string> present;
    // This also covers spaces that were stored but whose reply was cut off by the kill, so a
    // half-written space would show up here.
    for (auto const& s : list.body["data"]) {
        present.insert(s["id"].get<std::string>());
        EXPECT_EQ(s["resources"].size(), 1u) << "a space and its resources are written together";
    }
    // The check runs one way: a listed space without an acknowledgement is allowed, but an
    // acknowledged one must be listed.
    for (auto const& id : acknowledged)
        EXPECT_TRUE(present.count(id)) << "acknowledged space " << id << " was lost";
}

TEST(Durability, threads_comments_and_reactions_are_there_after_a_kill_and_a_restart)
{
    TempDir dir;
    std::string db = dir.file("standin.db");
    std::string token, resource, comment;
    {
        ChildServer child(db);
        auto signed_in = child.call("POST", "/auth/sign-up-or-in", {},
            Json { { "email", "pins@example.test" }, { "name", "P" }, { "password", "password123" } });
        ASSERT_EQ(signed_in.status, 200);
        token = signed_in.body["sessionJwt"];
        auto space = child.call("POST", "/api/v1/spaces", token,
            Json { { "userId", signed_in.body["user"]["userId"] }, { "title", "Pins" },
                { "resources", { { { "url", "https://example.com/pins" } } } } });
        ASSERT_EQ(space.status, 201);
        resource = space.body["resources"][0]["id"];
        auto thread = child.call("POST", "/api/v1/threads", token,
            Json { { "resourceId", resource }, { "positionX", 120.5 }, { "positionY", 80 }, { "comment", "Kept" } });
        ASSERT_EQ(thread.status, 201) << thread.body.dump();
        // The thread's opening text becomes its first comment, whose id the reaction needs.
        comment = thread.body["data"]["comments"][0]["id"];
        ASSERT_EQ(
            child.call("POST", "/api/v1/comments/" + comment + "/reactions", token, Json { { "emoji", "👍" } }).status,
            200);
        child.kill_now();
    }
    ChildServer restarted(db);
    auto listed = restarted.call("GET", "/api/v1/threads/resource/" + resource, token);
    ASSERT_EQ(listed.status, 200) << listed.body.dump();
    ASSERT_EQ(listed.body["data"].size(), 1u);
    // 120.5 has an exact binary form, so comparing for equality is sound.
    EXPECT_EQ(listed.body["data"][0]["positionX"], 120.5);
    EXPECT_EQ(listed.body["data"][0]["comments"][0]["comment"], "Kept");
    auto reactions = restarted.call("GET", "/api/v1/comments/" + comment + "/reactions", token);
    ASSERT_EQ(reactions.body["data"].size(), 1u);
    EXPECT_EQ(reactions.body["data"][0]["emoji"], "👍");
}

TEST(Durability, goals_and_their_pins_are_there_after_a_kill_and_a_restart)
{
    TempDir dir;
    std::string db = dir.file("standin.db");
    std::string token, space, goal;
    {
        ChildServer child(db);
        auto signed_in = child.call("POST", "/auth/sign-up-or-in", {},
            Json { { "email", "goals@example.test" }, { "name", "G" }, { "password", "password123" } });
        ASSERT_EQ(signed_in.status, 200);
        token = signed_in.body["sessionJwt"];
        // The status is not checked here, but a reply without an id makes the conversion to a
        // string throw, which fails the test.
        space = child
                    .call("POST", "/api/v1/spaces", token,
                        Json { { "userId", signed_in.body["user"]["userId"] }, { "title", "Jazz" } })
                    .body["id"];
        goal = child.call("POST", "/api/v1/user-memory/goal", token, Json { { "goalText", "Jazz harmony" } })
                   .body["data"]["id"];
        ASSERT_EQ(child
                      .call("POST", "/api/v1/user-memory/" + goal + "/focus-spaces/pin", token,
                          Json { { "spaceIds", { space } } })
                      .status,
            200);
        child.kill_now();
    }
    ChildServer restarted(db);
    auto listed = restarted.call("GET", "/api/v1/user-memory?memoryType=goal", token);
    ASSERT_EQ(listed.status, 200) << listed.body.dump();
    ASSERT_EQ(listed.body["data"].size(), 1u);
    EXPECT_EQ(listed.body["data"][0]["id"], goal);
    // Compares the whole array, so an extra pin fails as surely as a missing one.
    EXPECT_EQ(listed.body["data"][0]["payload"]["pinnedSpaceIds"], Json({ space }));
}

TEST(Durability, a_subscription_and_its_payment_are_there_after_a_kill_and_a_restart)
{
    TempDir dir;
    std::string db = dir.file("standin.db");
    std::string token;
    {
        ChildServer child(db);
        auto signed_in = child.call("POST", "/auth/sign-up-or-in", {},
            Json { { "email", "payer@example.test" }, { "name", "P" }, { "password", "password123" } });
        ASSERT_EQ(signed_in.status, 200);
        token = signed_in.body["sessionJwt"];
        auto checkout = child.call("POST", "/api/v1/billing/checkout", token,
            Json { { "priceId", "price_team_yearly" }, { "additionalUserCount", 2 } });
        ASSERT_EQ(checkout.status, 200) << checkout.body.dump();
        std::string url = checkout.body["data"]["url"];
        // Keeps the checkout address from "session=" to its end, which already has the form-field
        // shape: "...?session=abc" gives "session=abc". If the text is absent, substr throws.
        ASSERT_EQ(child.post_form("/fake-checkout/complete", url.substr(url.find("session="))), 200);
        child.kill_now();
    }
    ChildServer restarted(db);
    auto status = restarted.call("GET", "/api/v1/billing/subscription", token);
    ASSERT_EQ(status.status, 200) << status.body.dump();
    EXPECT_EQ(status.body["data"]["subscription"]["priceId"], "price_team_yearly");
    // The expected total is 6 although the request named 2 additional users; the other 4 are not
    // part of the request.
    EXPECT_EQ(status.body["data"]["subscription"]["userSeats"], 6);
    EXPECT_EQ(restarted.call("GET", "/api/v1/billing/payments", token).body["data"].size(), 1u);
}

TEST(Durability, the_learning_figures_are_the_same_after_a_kill_and_a_restart)
{
    TempDir dir;
    std::string db = dir.file("standin.db");
    std::string token, query;
    Json figures;
    {
        ChildServer child(db);
        auto signed_in = child.call("POST", "/auth/sign-up-or-in", {},
            Json { { "email", "learn@example.test" }, { "name", "L" }, { "password", "password123" } });
        ASSERT_EQ(signed_in.status, 200);
        token = signed_in.body["sessionJwt"];
        auto space = child.call("POST", "/api/v1/spaces", token,
            Json { { "userId", signed_in.body["user"]["userId"] }, { "title", "Learn" },
                { "resources",
                    { { { "url", "https://example.com/learn/1" } }, { { "url", "https://example.com/learn/2" } } } } });
        ASSERT_EQ(space.status, 201);
        std::string const space_id = space.body["id"], resource = space.body["resources"][0]["id"];
        // Takes the day from the server's own creation time, its first ten characters, so a run
        // around midnight still asks about the right day. The same query is used before and after
        // the restart.
        query = "/api/v1/resources/metrics?duration=7&selectedDate="
            + space.body["resources"][0]["createdAt"].get<std::string>().substr(0, 10);
        ASSERT_EQ(
            child.call("POST", "/api/v1/spaces/" + space_id + "/analyze?resourceId=" + resource, token).status, 200);
        // The run writes the memory when it ends.
        Json memory;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // A null value counts as empty, so the first request is always made and missing data keeps
        // the loop polling, for up to 60 seconds.
        while (memory.empty() && std::chrono::steady_clock::now() < deadline) {
            memory = child.call("GET", "/api/v1/posts/space/" + space_id + "/" + resource, token).body["data"];
            if (memory.empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_FALSE(memory.empty());
        std::string const memory_id = memory["branch_0"]["memoryId"];
        ASSERT_EQ(
            child.call("PATCH", "/api/v1/memory/" + memory_id, token, Json { { "learningStatus", "Learned" } }).status,
            200);
        // Read after the insight is marked as learned, so the saved figures include that change.
        figures = child.call("GET", query, token).body;
        // Two resources were created and one insight was learned. Pinning these numbers keeps the
        // final comparison from passing on two equally empty answers.
        ASSERT_EQ(figures["today"]["resourcesSaved"], 2);
        ASSERT_EQ(figures["today"]["insightsLearned"], 1);
        child.kill_now();
    }
    ChildServer restarted(db);
    auto after = restarted.call("GET", query, token);
    ASSERT_EQ(after.status, 200) << after.body.dump();
    EXPECT_EQ(after.body, figures);
}

} // namespace
} // namespace qv::standin::testing
