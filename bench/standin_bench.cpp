// Figures for the stand-in back end: throughput of the spaces list call, the
// time one scripted analysis takes to stream, from the analyze call to the
// final message, and how long a signed-in call takes on a new connection
// beside many slow clients, each sending a byte of a request head every 2 s
// (or a whole head and then a byte of its body every 2 s, or a chunked body
// a byte every 2 s), against the same call without them; and the stand-in's
// memory (RSS, this process) while 300 anonymous bug reports of 10 MiB - 1
// byte each stop before their last byte, against its memory before them.
// Prints figures; asserts nothing.

#include "crypto.h"
#include "server.h"
#include "settings.h"
#include "standin_bench_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using Json = nlohmann::json;
using qv::bench::answer_status;
using qv::bench::Clock;
using qv::bench::connect_loopback;
using qv::bench::ms_since;
using qv::bench::percentile;
using qv::bench::resident_mib;
using qv::bench::Running;

// Latencies of `count` signed-in calls, each on a new connection.
std::vector<double> fresh_calls(
    int port, std::string const& path, httplib::Headers const& auth, int count, long& failed)
{
    std::vector<double> out;
    for (int i = 0; i < count; ++i) {
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(30, 0);
        auto sent = Clock::now();
        auto r = c.Get(path.c_str(), auth);
        out.push_back(ms_since(sent));
        if (!r || r->status != 200)
            ++failed;
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    int seconds = argc > 1 ? std::atoi(argv[1]) : 3;
    int clients = argc > 2 ? std::atoi(argv[2]) : 8;
    int step_ms = argc > 3 ? std::atoi(argv[3]) : 300;
    int slow_clients = argc > 4 ? std::atoi(argv[4]) : 2000;

    qv::standin::Settings settings;
    settings.port = 0;
    settings.password_iterations = 1000;
    settings.analysis_step_ms = step_ms;
    Running running(settings, "qv-standin-bench");
    httplib::Client c("127.0.0.1", running.port);

    auto signed_in = Json::parse(
        c.Post("/auth/sign-up-or-in", R"({"email":"bench@example.test","name":"Bench","password":"password123"})",
             "application/json")
            ->body);
    std::string token = signed_in["sessionJwt"], user = signed_in["user"]["userId"];
    httplib::Headers auth { { "Authorization", "Bearer " + token } };
    std::string last_space, last_resource;
    for (int s = 0; s < 20; ++s) {
        Json resources = Json::array();
        for (int r = 0; r < 5; ++r)
            resources.push_back({ { "url", "https://example.com/" + std::to_string(s) + "/" + std::to_string(r) } });
        auto created = Json::parse(
            c.Post("/api/v1/spaces", auth,
                 Json { { "userId", user }, { "title", "Space " + std::to_string(s) }, { "resources", resources } }
                     .dump(),
                 "application/json")
                ->body);
        last_space = created["id"];
        last_resource = created["resources"][0]["id"];
    }

    std::atomic<long> done { 0 }, failed { 0 };
    std::atomic<bool> stop { false };
    std::string path = "/api/v1/spaces/user/" + user + "?page=1&limit=100&viewMode=all";
    std::vector<std::thread> workers;
    std::vector<std::vector<double>> latencies(static_cast<size_t>(clients));
    auto start = Clock::now();
    for (int i = 0; i < clients; ++i) {
        workers.emplace_back([&, i] {
            httplib::Client local("127.0.0.1", running.port);
            local.set_keep_alive(true);
            while (!stop) {
                auto sent = Clock::now();
                auto r = local.Get(path.c_str(), auth);
                latencies[static_cast<size_t>(i)].push_back(ms_since(sent));
                if (r && r->status == 200)
                    ++done;
                else
                    ++failed;
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stop = true;
    for (auto& w : workers)
        w.join();
    double elapsed = ms_since(start) / 1000.0;
    std::vector<double> all;
    for (auto const& each : latencies)
        all.insert(all.end(), each.begin(), each.end());
    std::printf("list call (20 spaces x 5 resources): %.0f requests/s over %d clients (%ld ok, %ld failed); "
                "p50 %.1f ms, p99 %.1f ms\n",
        done / elapsed, clients, done.load(), failed.load(), percentile(all, 0.50), percentile(all, 0.99));

    // One analysis: subscribe first, as the workspace does, then analyze.
    // The stream is opened at the signed address that the session is given.
    auto address = c.Post(
        ("/api/v1/resources/" + last_resource + "/analysis-progress/address").c_str(), auth, "", "application/json");
    if (!address || address->status != 200) {
        std::fprintf(stderr, "no progress stream address\n");
        return 1;
    }
    std::string stream_url = Json::parse(address->body)["data"]["url"];
    std::string stream_target = stream_url.substr(stream_url.find("/api/v1/"));
    std::atomic<bool> open { false };
    Clock::time_point first_message {}, last_message {};
    int messages = 0;
    Clock::time_point posted;
    std::thread reader([&] {
        httplib::Client stream("127.0.0.1", running.port);
        stream.set_read_timeout(60, 0);
        stream.Get(
            stream_target.c_str(), httplib::Headers {},
            [&](httplib::Response const&) {
                open = true;
                return true;
            },
            [&](char const* data, size_t length) {
                std::string chunk(data, length);
                for (size_t at = 0; (at = chunk.find("data: ", at)) != std::string::npos; at += 6) {
                    if (messages++ == 0)
                        first_message = Clock::now();
                    last_message = Clock::now();
                }
                return true;
            });
    });
    while (!open)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    posted = Clock::now();
    c.Post(("/api/v1/spaces/" + last_space + "/analyze?resourceId=" + last_resource + "&forceUpdate=false").c_str(),
        auth, "", "application/json");
    reader.join();
    std::printf("one analysis stream (step %d ms): %d messages, first after %.1f ms, final after %.1f ms\n", step_ms,
        messages, std::chrono::duration<double, std::milli>(first_message - posted).count(),
        std::chrono::duration<double, std::milli>(last_message - posted).count());

    // Slow clients: each opens a connection, sends its opening bytes at once
    // and then one byte of `trickle` every 2 s, never finishing its request.
    std::string one_space = "/api/v1/spaces/" + last_space;
    auto beside_slow = [&](char const* what, std::vector<std::string> const& openings, std::string const& trickle) {
        long alone_failed = 0, beside_failed = 0;
        auto alone = fresh_calls(running.port, one_space, auth, 20, alone_failed);
        std::vector<int> slow;
        for (auto const& opening : openings) {
            int fd = connect_loopback(running.port);
            if (fd < 0)
                break;
            ::send(fd, opening.data(), opening.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            slow.push_back(fd);
        }
        std::atomic<bool> trickling { true };
        std::thread trickler([&] {
            for (size_t at = 0; at < trickle.size() && trickling; ++at) {
                for (int fd : slow)
                    ::send(fd, trickle.data() + at, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                for (int t = 0; t < 20 && trickling; ++t)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        // A moment for every slow client to have sent its first byte.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        auto beside = fresh_calls(running.port, one_space, auth, 20, beside_failed);
        trickling = false;
        trickler.join();
        for (int fd : slow)
            ::close(fd);
        auto after = fresh_calls(running.port, one_space, auth, 20, alone_failed);
        alone.insert(alone.end(), after.begin(), after.end());
        std::printf("signed-in call on a new connection beside %zu slow clients (%s): p50 %.1f ms, "
                    "max %.1f ms, %ld failed; floor (alone before and after, same run): p50 %.1f ms, max %.1f ms, "
                    "%ld failed\n",
            slow.size(), what, percentile(beside, 0.5), percentile(beside, 1.0), beside_failed, percentile(alone, 0.5),
            percentile(alone, 1.0), alone_failed);
    };
    beside_slow("a head byte each 2 s", std::vector<std::string>(static_cast<size_t>(slow_clients)),
        "GET /api/v1/spaces HTTP/1.1\r\nX-Slow: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
    // Whole heads that announce 100,000 bytes of body, half of them for a
    // route that takes the body, half without the token their route needs.
    std::vector<std::string> body_heads;
    for (int i = 0; i < slow_clients; ++i) {
        bool signed_in = i % 2 == 0;
        body_heads.push_back(std::string("POST ") + (signed_in ? "/api/v1/spaces" : "/api/v1/chat/stream")
            + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(running.port)
            + (signed_in ? "\r\nAuthorization: Bearer " + token : std::string())
            + "\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n{");
    }
    beside_slow("a whole head, then a body byte each 2 s", body_heads, std::string(40, ' '));
    // Anonymous sign-ins whose chunked bodies come a byte at a time: one
    // chunk of 1024 bytes is announced, then its bytes trickle.
    std::vector<std::string> chunked_heads(static_cast<size_t>(slow_clients),
        "POST /auth/sign-up-or-in HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(running.port)
            + "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n400\r\n{");
    beside_slow("a chunked body, a byte each 2 s", chunked_heads, std::string(40, ' '));

    // Large bodies that stop before their last byte: each waiting body
    // holds memory until its deadline, and only the waiting bodies' budget
    // bounds what they hold together.
    constexpr int kLargeReports = 300;
    size_t const length = qv::standin::Settings {}.bug_report_max_bytes - 1;
    std::string const filler(length - 1, ' ');
    std::string const report_head = "POST /api/bug-reports HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(running.port)
        + "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
    double const before = resident_mib();
    std::atomic<int> sent { 0 }, refused { 0 }, other { 0 };
    std::atomic<bool> measuring { true };
    double peak = before;
    std::thread sampler([&] {
        while (measuring) {
            peak = std::max(peak, resident_mib());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    auto flood_start = Clock::now();
    std::vector<int> large(kLargeReports, -1);
    std::vector<std::thread> senders;
    for (int i = 0; i < kLargeReports; ++i) {
        senders.emplace_back([&, i] {
            int fd = connect_loopback(running.port);
            large[static_cast<size_t>(i)] = fd;
            if (fd < 0)
                return;
            ::send(fd, report_head.data(), report_head.size(), MSG_NOSIGNAL);
            for (size_t at = 0; at < filler.size();) {
                ssize_t n = ::send(fd, filler.data() + at, filler.size() - at, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                at += static_cast<size_t>(n);
            }
            // A refused body is answered (and what was sent of it dropped);
            // one that waits for its last byte gets no answer.
            int status = answer_status(fd, std::chrono::milliseconds(1000));
            if (status == 503)
                ++refused;
            else if (status == 0)
                ++sent;
            else
                ++other;
        });
    }
    for (auto& t : senders)
        t.join();
    double flood_ms = ms_since(flood_start);
    long beside_failed = 0;
    auto beside_large = fresh_calls(running.port, one_space, auth, 20, beside_failed);
    measuring = false;
    sampler.join();
    for (int fd : large) {
        if (fd >= 0)
            ::close(fd);
    }
    std::printf(
        "%d anonymous bug reports of %zu bytes stopping before their last byte: %d waiting for it, %d "
        "refused 503, %d answered otherwise; stand-in RSS peak %.0f MiB (waiting bodies' budget %zu MiB) against %.0f "
        "MiB before them, same run; all sent within %.0f ms; signed-in call beside them p50 %.1f ms, max "
        "%.1f ms, %ld failed\n",
        kLargeReports, length, sent.load(), refused.load(), other.load(), peak,
        qv::standin::Settings {}.waiting_bodies_max_bytes >> 20, before, flood_ms, percentile(beside_large, 0.5),
        percentile(beside_large, 1.0), beside_failed);
    return 0;
}
