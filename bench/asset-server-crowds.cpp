// The page's first load beside crowds that one local process can hold on
// the asset server, each beside its control in the same run, for
// bench/asset-server-crowds.sh.
//
//   qv-asset-crowd-bench <server binary> [rounds]
//       starts "<server binary> serve web 0" (qv-asset-bench-server) as a
//       process of its own and, `rounds` times:
//       - the page's first load alone (the control): every file of the
//         catalogue over six kept-alive connections, from a process of its
//         own (this program again, "page <port>"), each connection taking
//         the next file not yet asked for; a connection closed before an
//         answer's first byte is opened again and the file asked again (as
//         a web view does), up to five times; a file cut partway, refused or
//         not answered is lost;
//       - the same beside 4,200 connections that send nothing;
//       - beside 4,096 connections that each take one answer (the page
//         shell) and then stay open and silent;
//       - beside 1,000 connections that each pipeline HEAD requests for the
//         largest script, eight at a time, reading their answers;
//       every crowd opening a connection again as soon as one is closed,
//       and the server's resident memory beside each;
//       then the answering thread's CPU time per request for the largest
//       script, GET (read whole) and HEAD, beside the decode of its first
//       piece in this process.
//   qv-asset-crowd-bench page <port>
//       one first load; prints "files=<n> lost=<n> seconds=<s>".
//   qv-asset-crowd-bench crowd <port> <count> [seconds, 60]
//       holds <count> kept-alive idle connections on each loopback address
//       (reopened as soon as closed, or refused), to load the app's page
//       beside them.

#include "context/asset_catalogue.h"
#include "loopback_client.h"
#include "qv_web_catalogue.h"

#include <brotli/decode.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using qv::bench::loopback;
using qv::bench::open_connection;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string load()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five;
    in >> one >> five;
    return one + " " + five;
}

void send_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        auto n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

// One answer read from a kept-alive connection: its status and body size,
// or what went wrong. Reads Content-Length and chunked bodies.
struct Answer {
    enum class Outcome {
        Whole,
        // Closed before any byte: asked again on a new connection.
        ClosedBeforeAnswer,
        // Closed or timed out partway.
        Cut,
    };
    Outcome outcome { Outcome::Cut };
    int status { 0 };
    uint64_t body { 0 };
};

class Reader {
public:
    explicit Reader(int fd)
        : m_fd(fd)
    {
    }

    Answer read_answer(bool head_only)
    {
        Answer answer;
        std::string line;
        bool any = m_buffer.size() > m_at;
        if (!read_line(line, any))
            return answer;
        answer.outcome = Answer::Outcome::Cut;
        if (line.size() < 12)
            return answer;
        answer.status = std::atoi(line.c_str() + 9);
        std::optional<uint64_t> length;
        bool chunked = false;
        for (;;) {
            if (!read_line(line, any))
                return answer;
            if (line.empty())
                break;
            if (strncasecmp(line.c_str(), "Content-Length:", 15) == 0)
                length = std::strtoull(line.c_str() + 15, nullptr, 10);
            if (strncasecmp(line.c_str(), "Transfer-Encoding: chunked", 26) == 0)
                chunked = true;
        }
        if (head_only) {
            answer.outcome = Answer::Outcome::Whole;
            return answer;
        }
        if (chunked) {
            for (;;) {
                if (!read_line(line, any))
                    return answer;
                auto size = std::strtoull(line.c_str(), nullptr, 16);
                if (!skip(size + 2))
                    return answer;
                answer.body += size;
                if (size == 0)
                    break;
            }
        } else if (length) {
            if (!skip(*length))
                return answer;
            answer.body = *length;
        } else {
            return answer;
        }
        answer.outcome = Answer::Outcome::Whole;
        return answer;
    }

private:
    bool fill(bool& any)
    {
        char buffer[256 * 1024];
        auto n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        any = true;
        m_buffer.append(buffer, static_cast<size_t>(n));
        return true;
    }
    bool read_line(std::string& line, bool& any)
    {
        for (;;) {
            auto end = m_buffer.find("\r\n", m_at);
            if (end != std::string::npos) {
                line = m_buffer.substr(m_at, end - m_at);
                m_at = end + 2;
                compact();
                return true;
            }
            if (!fill(any)) {
                m_outcome_closed_early = !any;
                return false;
            }
        }
    }
    bool skip(uint64_t bytes)
    {
        bool any = true;
        while (m_buffer.size() - m_at < bytes) {
            bytes -= m_buffer.size() - m_at;
            m_buffer.clear();
            m_at = 0;
            if (!fill(any))
                return false;
        }
        m_at += bytes;
        compact();
        return true;
    }
    void compact()
    {
        if (m_at > 64 * 1024) {
            m_buffer.erase(0, m_at);
            m_at = 0;
        }
    }

public:
    bool closed_before_answer() const { return m_outcome_closed_early; }

private:
    int m_fd;
    std::string m_buffer;
    size_t m_at { 0 };
    bool m_outcome_closed_early { false };
};

// The page's first load, in its own process.
int page_load(uint16_t port)
{
    qv::AssetCatalogue catalogue(qv::generated::web_catalogue());
    auto const entries = catalogue.entries();
    std::atomic<size_t> next { 0 };
    std::atomic<size_t> lost { 0 };
    auto const started = Clock::now();
    std::vector<std::thread> connections;
    for (int c = 0; c < 6; ++c) {
        connections.emplace_back([&] {
            int fd = open_connection(port, true);
            auto reader = std::make_unique<Reader>(fd);
            for (size_t i = next++; i < entries.size(); i = next++) {
                auto const& entry = entries[i];
                bool whole = false;
                for (int attempt = 0; attempt < 5 && !whole; ++attempt) {
                    if (fd < 0)
                        break;
                    send_all(fd, "GET " + std::string(entry.key) + " HTTP/1.1\r\nHost: localhost:9527\r\n\r\n");
                    auto answer = reader->read_answer(false);
                    if (answer.outcome == Answer::Outcome::Whole) {
                        whole = answer.status == 200 && answer.body == entry.length;
                        break;
                    }
                    bool const early = reader->closed_before_answer();
                    ::close(fd);
                    fd = open_connection(port, true);
                    reader = std::make_unique<Reader>(fd);
                    if (!early)
                        break;
                }
                if (!whole)
                    ++lost;
            }
            if (fd >= 0)
                ::close(fd);
        });
    }
    for (auto& connection : connections)
        connection.join();
    std::printf("files=%zu lost=%zu seconds=%.3f\n", entries.size(), lost.load(), seconds_since(started));
    return 0;
}

// A crowd of connections held by one thread of this process; each one the
// server closes is opened again at once.
class Crowd {
public:
    enum class Kind {
        // Open and send nothing.
        Silent,
        // Take the page shell's answer, then stay open and silent.
        KeptAlive,
        // Pipeline HEAD requests for the largest script, eight at a time.
        HeadPipeliner,
    };

    Crowd(uint16_t port, Kind kind, size_t count, std::string script, int family = AF_INET)
        : m_port(port)
        , m_kind(kind)
        , m_family(family)
        , m_script(std::move(script))
    {
        m_members.resize(count);
        for (auto& member : m_members)
            start(member);
        m_thread = std::thread([this] { run(); });
    }

    ~Crowd()
    {
        m_running = false;
        m_thread.join();
        for (auto& member : m_members)
            if (member.fd >= 0)
                ::close(member.fd);
    }

    // How many have reached their steady state (idle after an answer, or
    // pipelining); reopened connections count again once they have.
    size_t settled() const { return m_settled.load(); }
    size_t reopened() const { return m_reopened.load(); }
    // Answers the crowd has read so far.
    uint64_t answers() const { return m_answers.load(); }

private:
    struct Member {
        int fd { -1 };
        bool sent { false };
        bool settled { false };
        std::string received;
        unsigned answered { 0 };
    };

    void request(Member& member)
    {
        if (m_kind == Kind::KeptAlive) {
            send_all(member.fd, "GET / HTTP/1.1\r\nHost: localhost:9527\r\n\r\n");
        } else if (m_kind == Kind::HeadPipeliner) {
            std::string batch;
            for (int i = 0; i < 8; ++i)
                batch += "HEAD " + m_script + " HTTP/1.1\r\nHost: localhost:9527\r\n\r\n";
            send_all(member.fd, batch);
        }
        member.sent = true;
    }

    void start(Member& member)
    {
        member = Member {};
        member.fd = open_connection(m_port, false, m_family);
        if (m_kind == Kind::Silent && member.fd >= 0) {
            member.settled = true;
            ++m_settled;
        }
    }

    void run()
    {
        std::vector<pollfd> handles(m_members.size());
        char buffer[64 * 1024];
        while (m_running) {
            for (size_t i = 0; i < m_members.size(); ++i) {
                auto const& member = m_members[i];
                short events = POLLIN;
                if (!member.sent && m_kind != Kind::Silent)
                    events |= POLLOUT;
                handles[i] = { member.fd, events, 0 };
            }
            if (::poll(handles.data(), handles.size(), 100) <= 0) {
                // Those refused (no server yet) try again.
                for (auto& member : m_members)
                    if (member.fd < 0)
                        start(member);
                continue;
            }
            for (size_t i = 0; i < m_members.size(); ++i) {
                auto& member = m_members[i];
                auto const revents = handles[i].revents;
                if (!revents)
                    continue;
                if (member.fd < 0) {
                    start(member);
                    continue;
                }
                if ((revents & POLLOUT) && !member.sent) {
                    request(member);
                }
                if (!(revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                auto got = ::recv(member.fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                    continue;
                if (got <= 0) {
                    // Closed by the server: at once again.
                    ::close(member.fd);
                    if (member.settled)
                        --m_settled;
                    ++m_reopened;
                    start(member);
                    continue;
                }
                if (m_kind == Kind::KeptAlive) {
                    member.received.append(buffer, static_cast<size_t>(got));
                    auto head_end = member.received.find("\r\n\r\n");
                    if (!member.settled && head_end != std::string::npos) {
                        auto at = member.received.find("Content-Length: ");
                        auto length = at == std::string::npos
                            ? 0
                            : std::strtoull(member.received.c_str() + at + 16, nullptr, 10);
                        if (member.received.size() >= head_end + 4 + length) {
                            member.settled = true;
                            ++m_settled;
                            ++m_answers;
                            member.received.clear();
                        }
                    }
                } else if (m_kind == Kind::HeadPipeliner) {
                    member.received.append(buffer, static_cast<size_t>(got));
                    size_t at = 0;
                    while ((at = member.received.find("\r\n\r\n", at)) != std::string::npos) {
                        at += 4;
                        ++member.answered;
                        ++m_answers;
                    }
                    member.received.erase(0,
                        member.received.rfind("\r\n\r\n") == std::string::npos ? 0
                                                                               : member.received.rfind("\r\n\r\n") + 4);
                    if (!member.settled) {
                        member.settled = true;
                        ++m_settled;
                    }
                    if (member.answered >= 8) {
                        member.answered -= 8;
                        request(member);
                    }
                }
            }
        }
    }

    uint16_t m_port;
    Kind m_kind;
    int m_family;
    std::string m_script;
    std::vector<Member> m_members;
    std::atomic<bool> m_running { true };
    std::atomic<size_t> m_settled { 0 };
    std::atomic<size_t> m_reopened { 0 };
    std::atomic<uint64_t> m_answers { 0 };
    std::thread m_thread;
};

struct PageResult {
    size_t files { 0 };
    size_t lost { 0 };
    double seconds { 0 };
};

PageResult run_page(char const* self, uint16_t port)
{
    int out[2];
    if (::pipe(out) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    auto const port_text = std::to_string(port);
    char const* argv[] = { self, "page", port_text.c_str(), nullptr };
    pid_t pid = 0;
    posix_spawn(&pid, self, &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buffer[256];
    ssize_t n = 0;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    PageResult result;
    std::sscanf(text.c_str(), "files=%zu lost=%zu seconds=%lf", &result.files, &result.lost, &result.seconds);
    return result;
}

long resident_kib(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("VmRSS:"))
            return std::atol(line.c_str() + 6);
    }
    return -1;
}

// The whole server's time on a processor so far, in nanoseconds.
uint64_t process_cpu_ns(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto const after_name = text.rfind(')');
    if (after_name == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(after_name + 2));
    std::string field;
    uint64_t utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return (utime + stime) * (1'000'000'000 / static_cast<uint64_t>(::sysconf(_SC_CLK_TCK)));
}

// The answering thread's time on a processor so far, in nanoseconds.
std::optional<uint64_t> answering_cpu_ns(pid_t pid)
{
    auto const tasks = "/proc/" + std::to_string(pid) + "/task";
    struct CloseDir {
        void operator()(DIR* dir) const { ::closedir(dir); }
    };
    std::unique_ptr<DIR, CloseDir> dir(::opendir(tasks.c_str()));
    if (!dir)
        return std::nullopt;
    while (auto* entry = ::readdir(dir.get())) {
        std::string const task = tasks + "/" + entry->d_name;
        std::ifstream comm(task + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name != "qv-asset-answer")
            continue;
        std::ifstream schedstat(task + "/schedstat");
        uint64_t on_cpu = 0;
        schedstat >> on_cpu;
        return on_cpu;
    }
    return std::nullopt;
}

// Asks for the script `count` times on one connection; answers the
// answering thread's CPU time per request, in milliseconds.
double cpu_per_request(pid_t pid, uint16_t port, std::string const& script, bool head, int count)
{
    int fd = open_connection(port, true);
    Reader reader(fd);
    auto const before = answering_cpu_ns(pid);
    for (int i = 0; i < count; ++i) {
        send_all(fd, std::string(head ? "HEAD " : "GET ") + script + " HTTP/1.1\r\nHost: localhost:9527\r\n\r\n");
        if (reader.read_answer(head).outcome != Answer::Outcome::Whole)
            break;
    }
    auto const after = answering_cpu_ns(pid);
    ::close(fd);
    if (!before || !after)
        return -1;
    return static_cast<double>(*after - *before) / 1e6 / count;
}

// The CPU time of decoding the script's first piece (32 KiB, as the
// answering thread does), in this process; milliseconds, the median of runs.
double first_piece_decode_ms(qv::CatalogueEntry const& entry)
{
    std::vector<double> runs;
    std::vector<uint8_t> piece(32 * 1024);
    for (int run = 0; run < 400; ++run) {
        timespec start {}, end {};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
        auto* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
        uint8_t const* next_in = entry.data;
        size_t available_in = entry.size;
        uint8_t* next_out = piece.data();
        size_t available_out = piece.size();
        while (available_out > 0) {
            auto result
                = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
            if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT)
                break;
        }
        BrotliDecoderDestroyInstance(state);
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
        runs.push_back((end.tv_sec - start.tv_sec) * 1e3 + (end.tv_nsec - start.tv_nsec) / 1e6);
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

void raise_file_limit()
{
    rlimit files {};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
}

struct Server {
    pid_t pid { 0 };
    uint16_t port { 0 };
    std::string script;
};

std::optional<Server> start_server(char const* binary)
{
    int out[2];
    if (::pipe(out) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char const* argv[] = { binary, "serve", "web", "0", nullptr };
    Server server;
    if (posix_spawn(&server.pid, binary, &actions, nullptr, const_cast<char**>(argv), environ) != 0)
        return std::nullopt;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string line;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n')
        line.push_back(c);
    ::close(out[0]);
    char key[512] = {};
    unsigned port = 0;
    if (std::sscanf(line.c_str(), "listening %u %511s", &port, key) != 2)
        return std::nullopt;
    server.port = static_cast<uint16_t>(port);
    server.script = key;
    return server;
}

// Waits until the crowd has settled as far as it will, 20 s at most.
void settle(Crowd const& crowd, size_t wanted)
{
    auto const until = Clock::now() + std::chrono::seconds(20);
    size_t last = 0;
    auto last_change = Clock::now();
    while (Clock::now() < until && crowd.settled() < wanted) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (crowd.settled() != last) {
            last = crowd.settled();
            last_change = Clock::now();
        } else if (Clock::now() - last_change > std::chrono::seconds(3)) {
            break;
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

}

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    if (argc >= 3 && std::string(argv[1]) == "page")
        return page_load(static_cast<uint16_t>(std::atoi(argv[2])));
    if (argc >= 4 && std::string(argv[1]) == "crowd") {
        // crowd <port> <count> [seconds]: kept-alive idle connections on
        // both loopback addresses, to load a page beside them by hand.
        raise_file_limit();
        auto const port = static_cast<uint16_t>(std::atoi(argv[2]));
        auto const count = static_cast<size_t>(std::atol(argv[3]));
        Crowd v4(port, Crowd::Kind::KeptAlive, count, "/");
        Crowd v6(port, Crowd::Kind::KeptAlive, count, "/", AF_INET6);
        auto const until = Clock::now() + std::chrono::seconds(argc > 4 ? std::atoi(argv[4]) : 60);
        while (Clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::seconds(5));
            std::printf("crowd: %zu + %zu idle after an answer, %zu + %zu reopened; load %s\n", v4.settled(),
                v6.settled(), v4.reopened(), v6.reopened(), load().c_str());
            std::fflush(stdout);
        }
        return 0;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: qv-asset-crowd-bench <server binary> [rounds] | page <port>\n");
        return 2;
    }
    raise_file_limit();
    int const rounds = argc > 2 ? std::atoi(argv[2]) : 1;
    auto server = start_server(argv[1]);
    if (!server) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
    char const* self = "/proc/self/exe";
    std::string const self_path = [] {
        char path[4096] = {};
        auto n = ::readlink("/proc/self/exe", path, sizeof path - 1);
        return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
    }();
    self = self_path.c_str();

    std::printf("server pid %d on port %u, largest script %s; load %s\n", server->pid, server->port,
        server->script.c_str(), load().c_str());
    std::fflush(stdout);
    struct Scenario {
        char const* name;
        std::optional<Crowd::Kind> kind;
        size_t count;
    } const scenarios[] = {
        { "alone (control)", std::nullopt, 0 },
        { "beside 4,200 silent connections", Crowd::Kind::Silent, 4200 },
        { "beside 4,096 kept-alive idle connections", Crowd::Kind::KeptAlive, 4096 },
        { "beside 1,000 HEAD pipeliners", Crowd::Kind::HeadPipeliner, 1000 },
    };
    for (int round = 0; round < rounds; ++round) {
        double control = 0;
        for (auto const& scenario : scenarios) {
            std::unique_ptr<Crowd> crowd;
            if (scenario.kind) {
                crowd = std::make_unique<Crowd>(server->port, *scenario.kind, scenario.count, server->script);
                settle(*crowd, scenario.count);
            }
            auto const memory = resident_kib(server->pid);
            auto const settled = crowd ? crowd->settled() : 0;
            auto const answers_before = crowd ? crowd->answers() : 0;
            auto const cpu_before = process_cpu_ns(server->pid);
            auto const answering_before = answering_cpu_ns(server->pid).value_or(0);
            auto const page = run_page(self, server->port);
            auto const answers = (crowd ? crowd->answers() : 0) - answers_before;
            auto const cpu = process_cpu_ns(server->pid) - cpu_before;
            auto const answering = answering_cpu_ns(server->pid).value_or(0) - answering_before;
            if (!scenario.kind)
                control = page.seconds;
            std::printf("round %d, first load %s: %zu files, %zu lost, %.3f s (%.2fx the control); crowd settled %zu, "
                        "reopened %zu, %.0f answers/s meanwhile; server resident %ld KiB, its CPU %.2f s (answering "
                        "thread %.2f s) during the load; load %s\n",
                round + 1, scenario.name, page.files, page.lost, page.seconds, control > 0 ? page.seconds / control : 0,
                settled, crowd ? crowd->reopened() : 0, page.seconds > 0 ? answers / page.seconds : 0, memory,
                cpu / 1e9, answering / 1e9, load().c_str());
            std::fflush(stdout);
        }
    }

    qv::AssetCatalogue catalogue(qv::generated::web_catalogue());
    auto const* entry = catalogue.find(server->script);
    for (int round = 0; round < rounds; ++round) {
        auto const get = cpu_per_request(server->pid, server->port, server->script, false, 300);
        auto const head = cpu_per_request(server->pid, server->port, server->script, true, 300);
        auto const decode = entry ? first_piece_decode_ms(*entry) : -1;
        std::printf("round %d, answering thread's CPU per request for %s: GET %.3f ms, HEAD %.3f ms; its first "
                    "32 KiB decoded in this process %.3f ms; load %s\n",
            round + 1, server->script.c_str(), get, head, decode, load().c_str());
        std::fflush(stdout);
    }
    ::kill(server->pid, SIGTERM);
    ::waitpid(server->pid, nullptr, 0);
    return 0;
}
