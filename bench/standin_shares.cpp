// Figures for the stand-in's admission policy, each beside its control from
// the same run: the stand-in's resident memory (read from its own process)
// under four floods of bodies and connections, ordinary large calls beside
// clients holding bodies, and a signed-in call's latency beside held
// requests and beside bad sign-ins. The floods come from other loopback
// addresses (127.0.0.2 and up) than the ordinary calls (127.0.0.1), as they
// would from other machines. Loopback only, bounded in count and time
// (about four minutes); prints figures, asserts nothing.
//
// Usage: qv_standin_shares_bench PATH-TO-qv-standin

#include "standin_bench_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Json = nlohmann::json;
using qv::bench::Calls;
using qv::bench::Clock;
using qv::bench::ms_since;
using qv::bench::percentile;
using qv::bench::send_all;
using namespace std::chrono_literals;

// A connection to `port` from the loopback address `from`, or -1.
int connect_from(int port, std::string const& from)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in source {};
    source.sin_family = AF_INET;
    ::inet_pton(AF_INET, from.c_str(), &source.sin_addr);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0
        || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string flood_address(size_t i, size_t addresses)
{
    return "127.0.0." + std::to_string(2 + i % addresses);
}

// The stand-in as its own program, so that its memory is its own.
struct Program {
    explicit Program(std::string const& binary)
        : dir(std::filesystem::temp_directory_path() / ("qv-standin-shares-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(dir);
        int out[2];
        if (::pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output becomes the write end of the pipe, and it drops the read
        // end, which only the parent uses.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string const db = (dir / "bench.db").string();
        // The ordinary reports below come to more than an hour's intake.
        std::vector<std::string> args { binary, "--port", "0", "--db", db, "--test-control", "--intake-origin-bytes",
            "4294967296", "--intake-total-bytes", "4294967296" };
        // These pointers point into the strings of `args`, so `args` must not change or go away
        // before posix_spawn has returned. The list has to end in a null pointer.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        std::string line;
        char c = 0;
        // Reads one byte at a time up to the line's end. The parent has already closed its own
        // write end, so a child that exits without printing, or was never started, ends the loop
        // as end of file instead of blocking it for good.
        while (::read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(out[0]);
        // The port is taken from after the last colon, since an address before it may hold colons
        // too: a line ending in ":40123" gives 40123. A line with no colon gives -1, and one with
        // no digits after it gives 0; main treats both as a failed start.
        auto at = line.rfind(':');
        port = at == std::string::npos ? -1 : std::atoi(line.c_str() + at + 1);
    }
    ~Program()
    {
        // The test matters because kill with a pid of -1 would signal every process the user may
        // signal. Waiting for the child reaps it and makes sure it has ended before its database
        // directory is removed.
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        std::filesystem::remove_all(dir);
    }
    // Reads the VmRSS line of the child's /proc status, which Linux gives in kB: "VmRSS: 20480 kB"
    // comes out as 20.0. The result is 0 when the file cannot be opened, for instance once the
    // process is gone and reaped, so a zero means no reading.
    double resident_mib() const
    {
        FILE* status = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
        if (!status)
            return 0;
        char line[256];
        double kib = 0;
        while (std::fgets(line, sizeof line, status))
            if (std::strncmp(line, "VmRSS:", 6) == 0)
                kib = std::atof(line + 6);
        std::fclose(status);
        return kib / 1024.0;
    }
    // Holds the database; the bench's own pid in its name keeps two runs at the same time apart.
    std::filesystem::path dir;
    pid_t pid { -1 };
    int port { -1 };
};

// The peak of the stand-in's resident memory while it lives.
struct Peak : qv::bench::SampledPeak {
    // The lambda keeps a reference to the Program, which must therefore outlive the Peak. In main
    // the Program is declared first and each Peak lives in an inner block.
    explicit Peak(Program const& program)
        : SampledPeak([&program] { return program.resident_mib(); })
    {
    }
};

// The status of the answer that arrives on `fd` within `wait`, or 0.
int status_within(int fd, std::chrono::milliseconds wait)
{
    return qv::bench::answer_status(fd, wait);
}

// Carries its own line end, so it can be placed between other header lines as it is.
std::string host_line(int port)
{
    return "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
}

// Builds a valid JSON report of exactly `size` bytes by putting blanks before the closing brace,
// where JSON allows them. If the bare report took 150 bytes, a size of 1,000 would insert 850
// blanks at index 149. `size` must not be less than the bare report's length, since the unsigned
// subtraction would wrap round.
std::string report_of(size_t size)
{
    std::string report = Json {
        { "description", "It broke" }, { "userEmail", "bench@example.test" }, { "userAgent", "bench" },
        { "timestamp", "2026-01-01T00:00:00Z" }, { "url", "https://example.com/" }
    }.dump();
    report.insert(report.size() - 1, std::string(size - report.size(), ' '));
    return report;
}

std::string report_head(int port, size_t size)
{
    return "POST /api/bug-reports HTTP/1.1\r\n" + host_line(port)
        + "Content-Type: application/json\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n";
}

// Entries of -1 are connections that never opened. Emptying the list means a second call cannot
// close a descriptor number that the kernel has since given to something else.
void close_all(std::vector<int>& fds)
{
    for (int fd : fds)
        if (fd >= 0)
            ::close(fd);
    fds.clear();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PATH-TO-qv-standin\n", argv[0]);
        return 2;
    }
    rlimit files {};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    size_t const limit = files.rlim_cur == RLIM_INFINITY ? 1u << 20 : static_cast<size_t>(files.rlim_cur);
    // Keeps 2,000 descriptors spare and stops at 12,000 connections: a limit of 20,000 gives
    // 12,000, one of 10,000 gives 8,000. At 4,000 or below it is a flat 1,000, so the subtraction
    // cannot wrap.
    size_t const many = std::min<size_t>(12000, limit > 4000 ? limit - 2000 : 1000);
    size_t const addresses = 8;

    Program standin(argv[1]);
    int const port = standin.port;
    if (port <= 0) {
        std::fprintf(stderr, "the stand-in did not start\n");
        return 1;
    }
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(30, 0);
    auto signed_in = Json::parse(
        c.Post("/auth/sign-up-or-in", R"({"email":"bench@example.test","name":"Bench","password":"password123"})",
             "application/json")
            ->body);
    std::string const token = signed_in["sessionJwt"], user = signed_in["user"]["userId"];
    httplib::Headers const auth { { "Authorization", "Bearer " + token } };
    auto created = Json::parse(c.Post("/api/v1/spaces", auth,
                                    Json { { "userId", user }, { "title", "Bench" },
                                        { "resources", Json::array({ { { "url", "https://example.com/a" } } }) } }
                                        .dump(),
                                    "application/json")
                                   ->body);
    // The small signed-in call whose latency sections 4, 6 and 7 measure beside their load.
    std::string const one_space = "/api/v1/spaces/" + std::string(created["id"]);
    std::printf("stand-in at rest: RSS %.0f MiB; waiting bodies' budget 256 MiB, 64 MiB of it for one address\n",
        standin.resident_mib());

    // 1. Many connections each holding a head of 12 KiB (one of 30 KiB is
    //    past the limit, 16 KiB) and 64 KiB - 1 of a bug report, then
    //    silent, from 8 addresses.
    auto padded_head = [&](size_t size) {
        // The closing blank line is left out, so that the caller adds it.
        std::string head = "POST /api/bug-reports HTTP/1.1\r\n" + host_line(port)
            + "Content-Type: application/json\r\nContent-Length: 65536\r\n";
        // Whole lines are added until `size` is reached, so the head may pass it by up to one line
        // of about 2,011 bytes. With a five-digit port the start is 110 bytes, and 12 KiB (12,288)
        // takes seven lines: 110 + 7 x 2,011 = 14,187 bytes, still under the 16 KiB limit. A
        // larger `size` or longer lines could cross it and turn section 1 into a test of 431
        // answers.
        for (int i = 0; head.size() < size; ++i)
            head += "X-Pad-" + std::to_string(i) + ": " + std::string(2000, 'a') + "\r\n";
        return head;
    };
    {
        int too_large = 0;
        for (int i = 0; i < 100; ++i) {
            int fd = connect_from(port, flood_address(static_cast<size_t>(i), addresses));
            send_all(fd, padded_head(30 * 1024) + "\r\n");
            too_large += status_within(fd, 5000ms) == 431;
            ::close(fd);
        }
        std::printf("0. 100 heads of 30 KiB: %d answered 431\n", too_large);
    }
    {
        std::string const head = padded_head(12 * 1024);
        // One byte short of the promised 65,536, so the body is never complete. Blanks will do, as
        // it need not be a valid report.
        std::string const request = head + "\r\n" + std::string(65535, ' ');
        Peak memory(standin);
        std::vector<int> fds(many, -1);
        // The 16 threads draw indexes from `next`. Each index goes to one thread only, so the
        // elements of `fds` need no lock, provided the vector is not resized while they run.
        std::atomic<size_t> next { 0 }, refused { 0 };
        std::vector<std::thread> senders;
        for (int t = 0; t < 16; ++t) {
            senders.emplace_back([&] {
                for (size_t i; (i = next++) < many;) {
                    fds[i] = connect_from(port, flood_address(i, addresses));
                    if (fds[i] >= 0)
                        send_all(fds[i], request);
                }
            });
        }
        for (auto& s : senders)
            s.join();
        // Each body that finds no room is answered 503 at once, each that
        // holds room 408 once silent for 10 s: the answers are read until
        // every connection has one, or 40 s.
        std::vector<int> status(many, 0);
        double held = 0;
        for (auto const begun = Clock::now(); ms_since(begun) < 40000;) {
            size_t answered = 0;
            for (size_t i = 0; i < many; ++i) {
                // Only connections without an answer so far are looked at, and with no wait, so
                // one pass over thousands of them stays short. A second look at an answered one
                // could overwrite its status.
                if (fds[i] >= 0 && status[i] == 0)
                    status[i] = status_within(fds[i], 0ms);
                // A connection that never opened counts as answered; otherwise a single failure
                // would keep the loop going for the full 40 s.
                answered += fds[i] < 0 || status[i] != 0;
            }
            // Overwritten on each pass, so what remains is the last reading before 8 s, taken
            // while the silent bodies are still held and before the cut at 10 s.
            if (ms_since(begun) < 8000)
                held = standin.resident_mib();
            if (answered == many)
                break;
            std::this_thread::sleep_for(200ms);
        }
        size_t cut = 0;
        for (int st : status) {
            refused += st == 503;
            cut += st == 408;
        }
        memory.stop();
        close_all(fds);
        std::this_thread::sleep_for(2s);
        // The floor adds 16 KiB of head for each connection to the whole budget: for 12,000
        // connections, 256 + 12,000 x 16 / 1,024 = 443.5 MiB. Connections that failed to open, or
        // got another status, appear in neither count.
        std::printf("1. %zu connections each with a 12 KiB head and 65,535 of 65,536 body bytes, silent: %zu refused "
                    "503, %zu cut 408 after 10 s; RSS %.0f -> peak %.0f MiB (+%.0f; floor: the budget 256 MiB + %zu x "
                    "16 KiB = %.0f MiB), "
                    "%.0f MiB 8 s in, %.0f MiB once closed\n",
            many, refused.load(), cut, memory.before(), memory.peak(), memory.peak() - memory.before(), many,
            256 + static_cast<double>(many) * 16 / 1024, held, standin.resident_mib());
    }

    // 2. Rounds of 80 bodies of 10 MiB that vanish part way.
    {
        std::string const body = report_of(10u << 20);
        std::string const head = report_head(port, body.size());
        double const before = standin.resident_mib();
        std::string rounds;
        double last = before, highest = before;
        for (int round = 0; round < 15; ++round) {
            std::vector<std::thread> senders;
            for (int i = 0; i < 80; ++i) {
                // `i` is copied because the loop changes it while the thread runs; head and body
                // are shared by reference and only read.
                senders.emplace_back([&, i] {
                    int fd = connect_from(port, flood_address(static_cast<size_t>(i), addresses));
                    if (fd < 0)
                        return;
                    send_all(fd, head);
                    send_all(fd, body.data(), body.size() - (1u << 20));
                    ::close(fd);
                });
            }
            for (auto& s : senders)
                s.join();
            std::this_thread::sleep_for(1500ms);
            last = standin.resident_mib();
            // The highest beside the last tells a passing rise from memory that keeps growing
            // round after round.
            highest = std::max(highest, last);
            char one[32];
            std::snprintf(one, sizeof one, "%s%.0f", round ? ", " : "", last);
            rounds += one;
        }
        std::printf("2. 15 rounds of 80 bodies of 10 MiB vanishing 1 MiB before their end: RSS %.0f MiB before, after "
                    "each round %s MiB (highest %.0f, last %.0f)\n",
            before, rounds.c_str(), highest, last);
    }

    // The last round's bodies are still being read past: the budget is
    // given back as they end.
    std::this_thread::sleep_for(15s);

    // 3. 25 bodies of 10 MiB that wait for their last byte.
    {
        std::string const body = report_of(10u << 20);
        std::string const head = report_head(port, body.size());
        Peak memory(standin);
        std::vector<int> fds(25, -1);
        std::vector<std::thread> senders;
        std::atomic<int> refused { 0 };
        for (size_t i = 0; i < fds.size(); ++i) {
            senders.emplace_back([&, i] {
                fds[i] = connect_from(port, flood_address(i, addresses));
                if (fds[i] < 0)
                    return;
                send_all(fds[i], head);
                send_all(fds[i], body.data(), body.size() - 1);
                // A body that is being held gets no answer, so its thread waits out the full
                // second and adds nothing.
                refused += status_within(fds[i], 1000ms) == 503;
            });
        }
        for (auto& s : senders)
            s.join();
        memory.stop();
        close_all(fds);
        std::this_thread::sleep_for(2s);
        std::printf("3. 25 bodies of 10 MiB waiting for their last byte: %d refused 503; RSS %.0f -> peak %.0f MiB "
                    "(+%.0f), %.0f MiB once closed\n",
            refused.load(), memory.before(), memory.peak(), memory.peak() - memory.before(), standin.resident_mib());
    }

    // 4. Idle kept-alive connections, each after one answered call.
    {
        double const before = standin.resident_mib();
        std::vector<int> fds(many, -1);
        // HTTP/1.1 keeps a connection open unless told otherwise, so no header is needed for it.
        // The call carries no token, and any status counts as an answer.
        std::string const call = "GET /auth/me HTTP/1.1\r\n" + host_line(port) + "\r\n";
        std::atomic<size_t> next { 0 }, answered { 0 };
        std::vector<std::thread> openers;
        for (int t = 0; t < 16; ++t) {
            openers.emplace_back([&] {
                for (size_t i; (i = next++) < many;) {
                    fds[i] = connect_from(port, flood_address(i, addresses));
                    if (fds[i] >= 0 && send_all(fds[i], call) && status_within(fds[i], 5000ms) > 0)
                        ++answered;
                }
            });
        }
        for (auto& o : openers)
            o.join();
        std::this_thread::sleep_for(1s);
        double const idle = standin.resident_mib();
        // Has to run before close_all, while the idle connections are still open.
        auto beside = qv::bench::fresh_calls(port, one_space, auth, 20, 10s);
        close_all(fds);
        std::this_thread::sleep_for(2s);
        // The share for one connection is divided by all those attempted, not by those answered: a
        // rise of 120 MiB over 12,000 is 10.2 KiB each.
        std::printf("4. %zu kept-alive connections idle after one answered call (%zu answered): RSS %.0f -> %.0f MiB "
                    "(+%.0f, %.1f KiB a connection), %.0f MiB once closed; a signed-in call beside them %s\n",
            many, answered.load(), before, idle, idle - before, (idle - before) * 1024 / static_cast<double>(many),
            standin.resident_mib(), beside.text().c_str());
    }

    // 5. Ordinary large calls beside 70 anonymous holders from one address,
    //    each sending 4.1 MiB of a 10 MiB report and stopping.
    {
        std::string const ordinary = report_of(8u * 1000 * 1000);
        // Sends 21 reports one after another, each on a new client, and sorts each into exactly
        // one of three counts. No answer at all falls under `other`, where !r is tested first so
        // that an empty result is not dereferenced. Its time is recorded too, so timeouts show in
        // the latencies.
        auto large_calls = [&] {
            int ok = 0, refused = 0, other = 0;
            Calls l;
            for (int i = 0; i < 21; ++i) {
                httplib::Client each("127.0.0.1", port);
                each.set_read_timeout(10, 0);
                each.set_write_timeout(10, 0);
                auto sent = Clock::now();
                auto r = each.Post("/api/bug-reports", ordinary, "application/json");
                l.ms.push_back(ms_since(sent));
                ok += r && r->status == 201;
                refused += r && r->status == 503;
                other += !r || (r->status != 201 && r->status != 503);
            }
            return std::to_string(ok) + " of 21 answered 201, " + std::to_string(refused) + " refused 503, "
                + std::to_string(other) + " otherwise (" + l.text() + ")";
        };
        // The control is taken before any holder connects; afterwards it would share the budget
        // with them.
        auto control = large_calls();
        std::string const held = report_of(10u << 20);
        std::string const head = report_head(port, held.size());
        std::vector<int> fds(70, -1);
        for (auto& fd : fds) {
            fd = connect_from(port, "127.0.0.2");
            if (fd >= 0) {
                send_all(fd, head);
                send_all(fd, held.data(), 4300 * 1024);
            }
        }
        int refused_holders = 0;
        // Asked one after another, holders that are kept waiting cost 100 ms each, so up to 7 s
        // for all 70 pass before the ordinary calls begin.
        for (int fd : fds)
            refused_holders += fd >= 0 && status_within(fd, 100ms) == 503;
        auto beside = large_calls();
        close_all(fds);
        std::printf("5. 21 ordinary 8 MB reports beside 70 holders from one address each sending 4.1 MiB of 10 MiB "
                    "(%d holders refused 503): %s; control (same run, before them) %s\n",
            refused_holders, beside.c_str(), control.c_str());
    }
    std::this_thread::sleep_for(2s);

    // 6. A signed-in call beside 1,500 requests from one address that each
    //    hold a worker 4 s (a delay the test control puts on their route).
    {
        auto control = qv::bench::fresh_calls(port, one_space, auth, 100, 10s);
        c.Post(
            "/__test/delays", Json { { "path", "/api/v1/spaces/user/*" }, { "ms", 4000 } }.dump(), "application/json");
        std::string const held = "GET /api/v1/spaces/user/" + user + "?viewMode=all HTTP/1.1\r\n" + host_line(port)
            + "Authorization: Bearer " + token + "\r\n\r\n";
        std::vector<int> fds(1500, -1);
        // The answers are never read here; the connections just stay open until close_all.
        for (auto& fd : fds) {
            fd = connect_from(port, "127.0.0.2");
            if (fd >= 0)
                send_all(fd, held);
        }
        auto beside = qv::bench::fresh_calls(port, one_space, auth, 100, 10s);
        close_all(fds);
        c.Post("/__test/reset", "", "application/json");
        std::printf("6. a signed-in call beside 1,500 requests from one address each holding a worker 4 s: %s; control "
                    "(same run, before them) %s\n",
            beside.text().c_str(), control.text().c_str());
    }
    // Longer than the 4 s delay, so requests that still hold a worker can end before section 7
    // takes its control.
    std::this_thread::sleep_for(5s);

    // 7. A signed-in call beside 200 connections of wrong-password sign-ins
    //    (each a full password hash unless refused before it).
    {
        auto control = qv::bench::fresh_calls(port, one_space, auth, 100, 10s);
        std::string const wrong = R"({"email":"bench@example.test","name":"Bench","password":"wrong-password"})";
        std::string const request = "POST /auth/sign-up-or-in HTTP/1.1\r\n" + host_line(port)
            + "Content-Type: application/json\r\nContent-Length: " + std::to_string(wrong.size()) + "\r\n\r\n" + wrong;
        std::atomic<bool> going { true };
        std::atomic<int> limited { 0 }, hashed { 0 };
        std::vector<std::thread> guessers;
        for (int g = 0; g < 200; ++g) {
            guessers.emplace_back([&] {
                // The flag is looked at only between attempts, so after it is cleared a thread may
                // still wait up to 10 s for its last answer.
                while (going) {
                    int fd = connect_from(port, "127.0.0.3");
                    // A failed connect ends this thread for good, which lowers the load for the
                    // rest of the section.
                    if (fd < 0)
                        break;
                    send_all(fd, request);
                    // Everything but a 429 goes into `hashed`, including the 0 of an answer that
                    // did not come within 10 s; the printed line therefore calls it "otherwise".
                    int const status = status_within(fd, 10000ms);
                    (status == 429 ? limited : hashed)++;
                    ::close(fd);
                }
            });
        }
        // Lets the guessers get under way, so that the first timed calls already meet their load.
        std::this_thread::sleep_for(500ms);
        auto beside = qv::bench::fresh_calls(port, one_space, auth, 100, 10s);
        // Must be cleared before the joins, or the threads would go on and the joins would not
        // return.
        going = false;
        for (auto& g : guessers)
            g.join();
        std::printf("7. a signed-in call beside 200 connections of wrong-password sign-ins (%d answered 429, %d "
                    "otherwise): %s; control (same run, before them) %s\n",
            limited.load(), hashed.load(), beside.text().c_str(), control.text().c_str());
    }
    return 0;
}
