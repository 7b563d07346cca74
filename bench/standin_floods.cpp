// Figures for the stand-in's connection front under six floods from
// anonymous clients on loopback, each beside its control in the same run:
// a signed-in call's latency on a new connection (5 s time-out) and the
// stand-in's memory (RSS and the allocator's bytes in use, this process).
//  1. One client sending a chunked body of 1-byte chunks, each with a
//     4,000-byte chunk extension, as fast as it can.
//  2. 51 request heads announcing large bodies (25 x 10 MiB, 6 x 1 MiB,
//     20 x 65,537 bytes) without a body byte, beside ordinary calls whose
//     bodies are over 64 KiB (a 200 kB bug report, a 91 kB space of 500 links).
//  3. Many connections (12,000, or as many as the open-file limit allows)
//     each sending a 60 KiB head and 65,535 of 65,536 body bytes.
//  4. 300 chunked bug reports of 10 MiB stopping before their end, against
//     the same with Content-Length.
//  5. 25 bug reports of 10 MiB - 1 byte sending 256 MiB together over 30 s,
//     then a byte each 2 s (never silent for the time-out), beside a steady
//     sender and ordinary 8 MB reports: before them, while they hold the
//     waiting bodies' budget, and once the stand-in has cut them.
//  6. As many connections as in 3. opened without a request and left past
//     the request time-out, then used.
// Bounded in count and time (about three minutes); prints figures, asserts
// nothing.

#include "crypto.h"
#include "server.h"
#include "settings.h"
#include "standin_bench_support.h"

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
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
#include <string>
#include <thread>
#include <vector>

namespace {

using Json = nlohmann::json;
using qv::bench::answer_status;
using qv::bench::Calls;
using qv::bench::Clock;
using qv::bench::connect_loopback;
using qv::bench::fresh_calls;
using qv::bench::ms_since;
using qv::bench::percentile;
using qv::bench::resident_mib;
using qv::bench::Running;
using qv::bench::send_all;
using namespace std::chrono_literals;

// Adds the bytes in use inside the allocator's arenas to those in blocks mapped on their own.
// Large buffers are usually mapped and would be missing from the first figure alone. Unlike RSS,
// the sum leaves out freed memory that the allocator keeps.
double heap_mib()
{
    auto const info = ::mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// The peaks of both memory figures while it lives.
class MemoryPeak {
public:
    // Joins both sampling threads, so that the figures no longer change when text() reads them.
    // The destructors stop the samplers again, which does nothing once the threads are joined.
    void stop()
    {
        m_rss.stop();
        m_heap.stop();
    }
    std::string text() const
    {
        char out[200];
        std::snprintf(out, sizeof out, "RSS %.0f -> peak %.0f MiB, heap in use %.0f -> peak %.0f MiB", m_rss.before(),
            m_rss.peak(), m_heap.before(), m_heap.peak());
        return out;
    }

private:
    // Each sampler takes its first sample as it is constructed, and that sample is the "before"
    // figure. Where a MemoryPeak is declared therefore matters: buffers built above it are in the
    // starting figure, those built below it count towards the peak.
    qv::bench::SampledPeak m_rss { resident_mib };
    qv::bench::SampledPeak m_heap { heap_mib };
};

// The line carries its own CRLF, so the next header can be appended directly. The blank line that
// ends the head is left to the caller.
std::string host_line(int port)
{
    return "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
}

} // namespace

int main()
{
    // Room for the client and the server side of every connection.
    rlimit files {};
    ::getrlimit(RLIMIT_NOFILE, &files);
    // Raises the soft limit to the hard one, which needs no privilege. The value stays in `files`,
    // from which floods 3 and 6 work out how many connections they can open.
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);

    qv::standin::Settings settings;
    // Port 0 lets the system choose a free port; the one it chose is read back from `running`
    // below.
    settings.port = 0;
    settings.password_iterations = 1000;
    // The ordinary reports of flood 5 come to more than an hour's intake.
    settings.intake_origin_bytes_per_hour = settings.intake_total_bytes_per_hour = size_t { 4 } << 30;
    Running running(settings, "qv-standin-floods");
    int const port = running.port;
    httplib::Client c("127.0.0.1", port);
    auto signed_in = Json::parse(
        c.Post("/auth/sign-up-or-in", R"({"email":"bench@example.test","name":"Bench","password":"password123"})",
             "application/json")
            ->body);
    std::string token = signed_in["sessionJwt"], user = signed_in["user"]["userId"];
    httplib::Headers auth { { "Authorization", "Bearer " + token } };
    auto created = Json::parse(c.Post("/api/v1/spaces", auth,
                                    Json { { "userId", user }, { "title", "Bench" },
                                        { "resources", Json::array({ { { "url", "https://example.com/a" } } }) } }
                                        .dump(),
                                    "application/json")
                                   ->body);
    std::string const space = created["id"];
    std::string const one_space = "/api/v1/spaces/" + space;

    // 1. Chunk extensions at full speed.
    {
        auto control = fresh_calls(port, one_space, auth, 20);
        MemoryPeak memory;
        int fd = connect_loopback(port);
        std::string block;
        // Each unit is 4,007 bytes on the wire ("1;", 4,000 filler bytes, CRLF, one data byte,
        // CRLF) and carries a single byte of body. The loop stops after 66 units, so one block is
        // 264,462 bytes for 66 body bytes.
        while (block.size() < 256 * 1024)
            block += "1;" + std::string(4000, 'x') + "\r\n{\r\n";
        send_all(fd,
            "POST /api/bug-reports HTTP/1.1\r\n" + host_line(port)
                + "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n");
        std::atomic<bool> flooding { true };
        auto started = Clock::now();
        std::atomic<double> ended_ms { -1 };
        std::thread flood([&] {
            while (flooding && ms_since(started) < 45000 && send_all(fd, block)) { }
            ended_ms = ms_since(started);
        });
        auto beside = fresh_calls(port, one_space, auth, 20);
        // The answer is read only after the 20 calls above, so the time reported for it is never
        // shorter than those calls took, even if it arrived earlier.
        int status = answer_status(fd, 45s);
        double answered = ms_since(started);
        // Clearing the flag is not enough, because the thread may be blocked in send() on a full
        // socket buffer. The shutdown makes that send fail. The descriptor is closed only after
        // the join, so the thread cannot write to a reused number.
        flooding = false;
        ::shutdown(fd, SHUT_RDWR);
        flood.join();
        ::close(fd);
        memory.stop();
        std::printf("1. one client sending 1-byte chunks with 4,000-byte extensions at full speed: a signed-in call "
                    "beside it %s; control (same run, before it) %s; the flood answered %d after %.0f ms; %s\n",
            beside.text().c_str(), control.text().c_str(), status, answered, memory.text().c_str());
    }

    // 2. Heads announcing large bodies, no body byte.
    {
        std::string report = Json {
            { "description", "It broke" }, { "userEmail", "bench@example.test" }, { "userAgent", "bench" },
            { "timestamp", "2026-01-01T00:00:00Z" }, { "url", "https://example.com/" }
        }.dump();
        // The spaces go in just before the closing brace, where JSON allows them, so the report
        // stays valid and is exactly 200,000 bytes long.
        report.insert(report.size() - 1, std::string(200 * 1000 - report.size(), ' '));
        Json links = Json::array();
        for (int i = 0; i < 500; ++i)
            links.push_back({ { "url", "https://example.com/links/" + std::to_string(i) + "/" + std::string(120, 'p') },
                { "title", "Link " + std::to_string(i) } });
        std::string const save = Json { { "addMode", "individual" }, { "resources", links } }.dump();
        // Five rounds of one report and one save give ten latencies. The clock is restarted
        // between the two calls, so the save's time does not include the report's. A report must
        // be answered 201, while a save passes with any status below 300.
        auto ordinary = [&] {
            Calls out;
            for (int i = 0; i < 5; ++i) {
                httplib::Client each("127.0.0.1", port);
                each.set_read_timeout(5, 0);
                auto sent = Clock::now();
                auto r = each.Post("/api/bug-reports", report, "application/json");
                out.ms.push_back(ms_since(sent));
                out.failed += !r || r->status != 201;
                sent = Clock::now();
                auto s = each.Put((one_space + "/links").c_str(), auth, save, "application/json");
                out.ms.push_back(ms_since(sent));
                out.failed += !s || s->status >= 300;
            }
            return out;
        };
        auto control = ordinary();
        MemoryPeak memory;
        std::vector<int> heads;
        for (int i = 0; i < 51; ++i) {
            // Connections 0 to 24 announce 10 MiB, 25 to 30 announce 1 MiB and 31 to 50 announce
            // 65,537 bytes, one more than 64 KiB. Together they announce about 257 MiB without
            // sending any of it.
            size_t length = i < 25 ? 10u << 20 : i < 31 ? 1u << 20 : 65537u;
            int fd = connect_loopback(port);
            send_all(fd,
                "POST /api/bug-reports HTTP/1.1\r\n" + host_line(port)
                    + "Content-Type: application/json\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n");
            heads.push_back(fd);
        }
        std::this_thread::sleep_for(300ms);
        auto beside = ordinary();
        auto gets = fresh_calls(port, one_space, auth, 10);
        for (int fd : heads)
            ::close(fd);
        memory.stop();
        std::printf("2. 51 heads announcing 25 x 10 MiB, 6 x 1 MiB, 20 x 65,537 bytes, no body byte: ordinary calls "
                    "with bodies over 64 KiB (200 kB report, 91 kB save of 500 links) beside them %s; control (same "
                    "run, before them) %s; a signed-in GET beside them %s; %s\n",
            beside.text().c_str(), control.text().c_str(), gets.text().c_str(), memory.text().c_str());
    }

    // 3. Many connections each holding a 60 KiB head and all but one byte
    //    of a 64 KiB body.
    {
        auto control = fresh_calls(port, one_space, auth, 4);
        size_t const limit = files.rlim_cur == RLIM_INFINITY ? 1u << 20 : static_cast<size_t>(files.rlim_cur);
        // Each connection takes two descriptors in this process, one for each side, and 2,000 are
        // kept for everything else. A limit of 20,000 gives 9,000 connections, one of 1,048,576
        // reaches the cap of 12,000, and 4,000 or less falls back to 1,000.
        size_t const count = std::min<size_t>(12000, limit > 4000 ? (limit - 2000) / 2 : 1000);
        std::string head = "POST /api/bug-reports HTTP/1.1\r\n" + host_line(port)
            + "Content-Type: application/json\r\nContent-Length: 65536\r\n";
        // Each padding line is a little over 4,000 bytes, and the loop stops at the first one that
        // takes the head to 61,440 bytes or more. That takes 16 lines and ends near 64,300 bytes.
        for (int i = 0; head.size() < 60 * 1024; ++i)
            head += "X-Pad-" + std::to_string(i) + ": " + std::string(4000, 'a') + "\r\n";
        std::string const request = head + "\r\n" + std::string(65535, ' ');
        MemoryPeak memory;
        std::vector<int> fds(count, -1);
        // Hands every index to exactly one sender. As `fds` already has its full size, the threads
        // write to separate elements and need no lock. Entries that are not reached within 60 s
        // stay -1 and are skipped when closing.
        std::atomic<size_t> next { 0 };
        auto started = Clock::now();
        std::vector<std::thread> senders;
        for (int t = 0; t < 16; ++t) {
            senders.emplace_back([&] {
                for (size_t i; (i = next++) < count && ms_since(started) < 60000;) {
                    int fd = connect_loopback(port);
                    fds[i] = fd;
                    if (fd >= 0)
                        send_all(fd, request);
                }
            });
        }
        // Written by the caller thread alone and read only after its join, so it needs no lock.
        Calls beside;
        std::thread caller([&] {
            std::this_thread::sleep_for(500ms);
            beside = fresh_calls(port, one_space, auth, 4);
        });
        for (auto& s : senders)
            s.join();
        caller.join();
        // Measured after all senders have finished but before any socket is closed, so the
        // unfinished requests are still there.
        auto after = fresh_calls(port, one_space, auth, 4);
        double sent_ms = ms_since(started);
        memory.stop();
        for (int fd : fds)
            if (fd >= 0)
                ::close(fd);
        std::printf("3. %zu connections each sending a 60 KiB head and 65,535 of 65,536 body bytes (sent in %.0f ms): "
                    "a signed-in call while they come %s, once all are sent %s; control (same run, before them) %s; "
                    "%s\n",
            count, sent_ms, beside.text().c_str(), after.text().c_str(), control.text().c_str(), memory.text().c_str());
    }

    // 4. 300 bug reports of 10 MiB stopping before their end, chunked and
    //    with Content-Length.
    auto large_reports = [&](bool chunked) {
        size_t const length = qv::standin::Settings {}.bug_report_max_bytes - 1;
        std::string const head = "POST /api/bug-reports HTTP/1.1\r\n" + host_line(port)
            + "Content-Type: application/json\r\n"
            + (chunked ? std::string("Transfer-Encoding: chunked\r\n")
                       : "Content-Length: " + std::to_string(length) + "\r\n")
            + "\r\n";
        std::string body;
        if (chunked) {
            char size[24];
            // Splits length - 1 bytes into chunks of 16 KiB, each behind its size in hexadecimal.
            // For 10,485,758 bytes that is 639 chunks marked 4000 and a last one of 16,382 bytes
            // marked 3ffe. The closing zero-size chunk is left out, so the body never ends.
            for (size_t at = 0; at + 1 < length; at += 16384) {
                size_t n = std::min<size_t>(16384, length - 1 - at);
                std::snprintf(size, sizeof size, "%zx\r\n", n);
                body += size + std::string(n, ' ') + "\r\n";
            }
        } else {
            body = std::string(length - 1, ' ');
        }
        MemoryPeak memory;
        std::atomic<int> waiting { 0 }, refused { 0 }, other { 0 };
        std::vector<int> fds(300, -1);
        std::vector<std::thread> senders;
        for (size_t i = 0; i < fds.size(); ++i) {
            senders.emplace_back([&, i] {
                int fd = connect_loopback(port);
                fds[i] = fd;
                if (fd < 0)
                    return;
                send_all(fd, head);
                send_all(fd, body);
                // Zero means that no status line came within a second, which is counted as a
                // report still waiting for its end. The conditional below picks the counter to
                // increment; the counters are atomic because 300 threads share them.
                int status = answer_status(fd, 1000ms);
                (status == 503 ? refused : status == 0 ? waiting : other)++;
            });
        }
        for (auto& s : senders)
            s.join();
        auto beside = fresh_calls(port, one_space, auth, 20);
        memory.stop();
        for (int fd : fds)
            if (fd >= 0)
                ::close(fd);
        std::printf("4. 300 bug reports of 10 MiB stopping before their end, %s: %d waiting, %d refused 503, %d "
                    "otherwise; a signed-in call beside them %s; %s\n",
            chunked ? "chunked" : "with Content-Length (control)", waiting.load(), refused.load(), other.load(),
            beside.text().c_str(), memory.text().c_str());
    };
    // The Content-Length run comes first and is the control for the chunked one.
    large_reports(false);
    std::this_thread::sleep_for(3s);
    large_reports(true);
    std::this_thread::sleep_for(3s);

    // 5. Slow senders holding the waiting bodies' budget.
    {
        // Pads a valid report with spaces to exactly `size` bytes. `size` must not be below the
        // unpadded length: the subtraction is unsigned and would wrap to a huge count.
        auto report_of = [](size_t size) {
            std::string report = Json {
                { "description", "It broke" }, { "userEmail", "bench@example.test" }, { "userAgent", "bench" },
                { "timestamp", "2026-01-01T00:00:00Z" }, { "url", "https://example.com/" }
            }.dump();
            report.insert(report.size() - 1, std::string(size - report.size(), ' '));
            return report;
        };
        auto report_head = [&](size_t size) {
            return "POST /api/bug-reports HTTP/1.1\r\n" + host_line(port)
                + "Content-Type: application/json\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n";
        };
        std::string const ordinary_report = report_of(8u * 1000 * 1000);
        struct Outcome {
            Calls calls;
            int refused { 0 };
        };
        // 21 ordinary large reports, one after another, each on a new
        // connection with a 5 s time-out.
        auto ordinary = [&] {
            Outcome out;
            for (int i = 0; i < 21; ++i) {
                httplib::Client each("127.0.0.1", port);
                each.set_connection_timeout(5, 0);
                each.set_read_timeout(5, 0);
                each.set_write_timeout(5, 0);
                auto sent = Clock::now();
                auto r = each.Post("/api/bug-reports", ordinary_report, "application/json");
                out.calls.ms.push_back(ms_since(sent));
                out.calls.failed += !r || r->status != 201;
                // A 503 is also counted as failed by the line above, so the refused calls are a
                // subset of the failed ones and must not be added to them.
                out.refused += r && r->status == 503;
            }
            return out;
        };
        auto outcome_text = [](Outcome const& o) {
            return std::to_string(o.calls.ms.size() - static_cast<size_t>(o.calls.failed)) + " of "
                + std::to_string(o.calls.ms.size()) + " answered 201, " + std::to_string(o.refused) + " refused 503 ("
                + o.calls.text() + ")";
        };
        // Has to run before the holders connect, since it is the figure without them.
        auto control = ordinary();

        size_t const length = qv::standin::Settings {}.bug_report_max_bytes - 1;
        std::string const held = report_of(length);
        // Leaves 100 bytes for the trickle. At one byte every 2 s they would last 200 s, well past
        // the sender's limit of 90 s, so a holder never completes its report.
        size_t const burst = length - 100;
        auto const pace = 30s;
        // A negative `closed_ms` means that the holder has not been seen closed or answered. Once
        // the sender thread starts, it alone touches these fields until it is joined, so they are
        // not atomic.
        struct Holder {
            int fd { -1 };
            size_t sent { 0 };
            double closed_ms { -1 };
            int status { 0 };
        };
        std::vector<Holder> holders(25);
        auto started = Clock::now();
        for (auto& h : holders) {
            h.fd = connect_loopback(port);
            if (h.fd >= 0)
                send_all(h.fd, report_head(length));
        }
        // One steady sender of the same size at 512 KiB/s.
        std::atomic<int> steady_status { 0 };
        std::atomic<double> steady_ms { 0 };
        // Unlike the holders, this client sends its whole body and expects an answer. At 524,288
        // bytes a second the report takes about 20 s.
        std::thread steady([&] {
            int fd = connect_loopback(port);
            if (fd < 0)
                return;
            auto begun = Clock::now();
            send_all(fd, report_head(length));
            for (size_t at = 0; at < held.size();) {
                // What is due follows from the time since the start, not from the number of
                // rounds, so a late wake-up is made up for by a larger piece and the average rate
                // holds.
                size_t const due = std::min(held.size(), static_cast<size_t>(ms_since(begun) * 512.0 * 1024 / 1000));
                if (due > at && !send_all(fd, held.substr(at, due - at)))
                    break;
                at = std::max(at, due);
                std::this_thread::sleep_for(20ms);
            }
            steady_status = answer_status(fd, 10s);
            steady_ms = ms_since(begun);
            ::close(fd);
        });
        std::atomic<bool> holding { true };
        std::atomic<int> open { static_cast<int>(holders.size()) };
        std::atomic<bool> all_sent { false };
        // One thread feeds all the holders in rounds about 20 ms apart. It ends when `holding` is
        // cleared, when no holder is open or after 90 s.
        std::thread sender([&] {
            auto last_trickle = Clock::now();
            while (holding && open > 0 && ms_since(started) < 90000) {
                double const at_ms = ms_since(started);
                // Grows evenly from 0 to 1 over 30 s. Halfway, at 15 s, each holder should have
                // sent 5,242,829 of its 10,485,659 burst bytes.
                double const share = std::min(1.0, at_ms / std::chrono::duration<double, std::milli>(pace).count());
                // Trickling starts only when the burst is fully due. The decision is made once a
                // round, so every open holder gets its byte in the same round.
                bool const trickle = share >= 1.0 && ms_since(last_trickle) >= 2000;
                if (trickle)
                    last_trickle = Clock::now();
                bool sent_all = true;
                for (auto& h : holders) {
                    if (h.fd < 0 || h.closed_ms >= 0)
                        continue;
                    pollfd p { h.fd, POLLIN, 0 };
                    if (::poll(&p, 1, 0) > 0) {
                        h.status = answer_status(h.fd, 0ms);
                        h.closed_ms = at_ms;
                        --open;
                        continue;
                    }
                    size_t const due = static_cast<size_t>(share * static_cast<double>(burst));
                    if (due > h.sent) {
                        send_all(h.fd, held.substr(h.sent, due - h.sent));
                        h.sent = due;
                    } else if (trickle && h.sent + 1 < held.size()) {
                        send_all(h.fd, held.substr(h.sent++, 1));
                    }
                    // Closed holders are skipped above and do not count here, so one that is cut
                    // during the burst cannot keep `all_sent` false.
                    sent_all = sent_all && h.sent >= burst;
                }
                if (sent_all)
                    all_sent = true;
                std::this_thread::sleep_for(20ms);
            }
        });
        while (!all_sent && ms_since(started) < 60000)
            std::this_thread::sleep_for(50ms);
        std::this_thread::sleep_for(500ms);
        auto beside = ordinary();
        steady.join();
        // Until the stand-in has cut every holder, or 80 s after they began.
        while (open > 0 && ms_since(started) < 80000)
            std::this_thread::sleep_for(100ms);
        double const waited_ms = ms_since(started);
        // The sender is still running here, so a holder that was not cut keeps trickling during
        // these calls.
        auto after = ordinary();
        // The join must come before the loop below, which reads the holders' plain fields and
        // closes their descriptors.
        holding = false;
        sender.join();
        int cut = 0, cut_408 = 0;
        double last_cut_ms = 0;
        for (auto& h : holders) {
            if (h.closed_ms >= 0) {
                ++cut;
                cut_408 += h.status == 408;
                last_cut_ms = std::max(last_cut_ms, h.closed_ms);
            }
            if (h.fd >= 0)
                ::close(h.fd);
        }
        auto gets = fresh_calls(port, one_space, auth, 10);
        std::printf("5. 25 bug reports of 10 MiB - 1 byte sending 256 MiB together over 30 s, then a byte each 2 s: "
                    "21 ordinary 8 MB reports while they hold %s; %d of 25 closed by the stand-in (%d with 408), the "
                    "last after %.0f s (waited %.0f s); then the 21 reports %s; control (same run, before them) %s; a "
                    "steady sender of the same size at 512 KiB/s beside them answered %d after %.1f s; a signed-in "
                    "GET after %s\n",
            outcome_text(beside).c_str(), cut, cut_408, last_cut_ms / 1000, waited_ms / 1000,
            outcome_text(after).c_str(), outcome_text(control).c_str(), steady_status.load(), steady_ms.load() / 1000,
            gets.text().c_str());
    }
    std::this_thread::sleep_for(3s);

    // 6. Connections opened without a request, as clients open them ahead
    //    of time, left past the request time-out.
    {
        auto control = fresh_calls(port, one_space, auth, 4);
        size_t const limit = files.rlim_cur == RLIM_INFINITY ? 1u << 20 : static_cast<size_t>(files.rlim_cur);
        // The same sizing as in flood 3, because both ends of each connection again take a
        // descriptor here.
        size_t const count = std::min<size_t>(12000, limit > 4000 ? (limit - 2000) / 2 : 1000);
        MemoryPeak memory;
        std::vector<int> fds(count, -1);
        std::atomic<size_t> next { 0 };
        auto started = Clock::now();
        std::vector<std::thread> openers;
        for (int t = 0; t < 16; ++t) {
            openers.emplace_back([&] {
                for (size_t i; (i = next++) < count;)
                    fds[i] = connect_loopback(port);
            });
        }
        for (auto& o : openers)
            o.join();
        double const opened_ms = ms_since(started);
        // Taken soon after the connections are opened, to compare with the calls made once the
        // request time-out has passed.
        auto beside = fresh_calls(port, one_space, auth, 4);
        // Past the request time-out (10 s) by half as much again.
        std::this_thread::sleep_for(15s - (Clock::now() - started));
        size_t open = 0;
        for (int fd : fds) {
            pollfd p { fd, POLLIN, 0 };
            open += fd >= 0 && ::poll(&p, 1, 0) == 0;
        }
        // A signed-in call on 100 of them, as a client reusing them would.
        int answered = 0;
        std::string const call
            = "GET " + one_space + " HTTP/1.1\r\n" + host_line(port) + "Authorization: Bearer " + token + "\r\n\r\n";
        for (size_t i = 0; i < std::min<size_t>(100, count); ++i) {
            if (fds[i] >= 0 && send_all(fds[i], call))
                answered += answer_status(fds[i], 5s) == 200;
        }
        auto after = fresh_calls(port, one_space, auth, 4);
        memory.stop();
        for (int fd : fds)
            if (fd >= 0)
                ::close(fd);
        std::printf("6. %zu connections opened without a request (in %.0f ms): %zu still open after 15 s, a signed-in "
                    "call on 100 of them %d answered 200; a signed-in call on a new connection beside them %s, after "
                    "15 s %s; control (same run, before them) %s; %s\n",
            count, opened_ms, open, answered, beside.text().c_str(), after.text().c_str(), control.text().c_str(),
            memory.text().c_str());
    }
    std::printf("(waiting bodies' budget %zu MiB)\n", qv::standin::Settings {}.waiting_bodies_max_bytes >> 20);
    return 0;
}
