// Page loads beside clients that only open connections, for
// bench/asset-server-flood.sh.
//
//   qv-asset-flood-bench [web|synthetic] [rounds]
//
// Serves the catalogue on 127.0.0.1 with the server's own connection limit,
// then, for 0, 300 and 1,000 idle openers (each connection the server closes
// is opened again at once), runs 6 page loads side by side, each on one
// kept-alive connection asking `rounds` times for the page shell and the
// largest script: once reading 64 KiB every 2 ms, as a page that parses as
// it reads, and once at full speed. Prints for each run how many answers
// came whole, how many were cut partway (a browser does not ask again for
// those), how many connections were closed before any byte of an answer (a
// browser asks again on a new one, and so does the bench), and the script
// fetch's times beside the same loads without openers.

#include "host/asset_server.h"
#include "qv_bench_catalogue.h"
#include "qv_web_catalogue.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

qv::CatalogueDescription pick(std::string const& name)
{
    if (name == "web")
        return qv::generated::web_catalogue();
    return qv::bench::catalogue_description();
}

std::string largest_script(qv::AssetCatalogue const& catalogue)
{
    qv::CatalogueEntry const* largest = nullptr;
    for (auto const& entry : catalogue.entries()) {
        if (entry.key.ends_with(".js") && (!largest || entry.size > largest->size))
            largest = &entry;
    }
    return largest ? std::string(largest->key) : std::string("/");
}

sockaddr_in loopback(uint16_t port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

int open_connection(uint16_t port, bool blocking)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0);
    if (fd < 0)
        return -1;
    if (blocking) {
        timeval safety_net { 60, 0 };
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &safety_net, sizeof safety_net);
    }
    auto address = loopback(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Clients that open connections and never send: each one the server closes
// is opened again.
class Openers {
public:
    Openers(uint16_t port, size_t count)
        : m_port(port)
    {
        for (size_t i = 0; i < count; ++i)
            m_fds.push_back(open_connection(port, false));
        m_thread = std::thread([this] { watch(); });
    }

    ~Openers()
    {
        m_done = true;
        m_thread.join();
        for (int fd : m_fds)
            if (fd >= 0)
                ::close(fd);
    }

    size_t reopened() const { return m_reopened; }

private:
    void watch()
    {
        std::vector<pollfd> handles;
        while (!m_done) {
            handles.clear();
            for (int fd : m_fds)
                handles.push_back({ fd, POLLIN, 0 });
            ::poll(handles.data(), handles.size(), 20);
            for (size_t i = 0; i < handles.size(); ++i) {
                if (m_fds[i] >= 0 && !(handles[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                if (m_fds[i] >= 0) {
                    char byte = 0;
                    auto got = ::recv(m_fds[i], &byte, 1, MSG_DONTWAIT);
                    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                        continue;
                    ::close(m_fds[i]);
                    ++m_reopened;
                }
                m_fds[i] = open_connection(m_port, false);
            }
        }
    }

    uint16_t m_port;
    std::vector<int> m_fds;
    std::atomic<bool> m_done { false };
    std::atomic<size_t> m_reopened { 0 };
    std::thread m_thread;
};

enum class Fetched {
    Whole,
    // The answer ended partway.
    Cut,
    // The connection ended before any byte of the answer.
    Unanswered,
};

// Where the answer in `text` ends, when it is all there.
std::optional<size_t> answer_end(std::string const& text)
{
    auto head_end = text.find("\r\n\r\n");
    if (head_end == std::string::npos)
        return std::nullopt;
    size_t body = head_end + 4;
    auto head = text.substr(0, body);
    if (auto length = head.find("Content-Length: "); length != std::string::npos) {
        size_t end = body + std::strtoull(head.c_str() + length + 16, nullptr, 10);
        return text.size() >= end ? std::optional(end) : std::nullopt;
    }
    size_t at = body;
    for (;;) {
        auto line_end = text.find("\r\n", at);
        if (line_end == std::string::npos)
            return std::nullopt;
        size_t size = std::strtoull(text.c_str() + at, nullptr, 16);
        size_t next = line_end + 2 + size + 2;
        if (size == 0)
            return text.size() >= line_end + 4 ? std::optional(line_end + 4) : std::nullopt;
        if (text.size() < next)
            return std::nullopt;
        at = next;
    }
}

struct Pace {
    char const* name;
    size_t piece;
    std::chrono::microseconds pause;
};

Fetched fetch(int fd, std::string const& target, Pace const& pace, std::vector<char>& buffer)
{
    std::string request = "GET " + target + " HTTP/1.1\r\nHost: localhost\r\n\r\n";
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
        return Fetched::Unanswered;
    std::string text;
    buffer.resize(pace.piece);
    for (;;) {
        auto got = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (got <= 0)
            return text.empty() ? Fetched::Unanswered : Fetched::Cut;
        text.append(buffer.data(), static_cast<size_t>(got));
        if (answer_end(text))
            return Fetched::Whole;
        if (pace.pause.count() > 0)
            std::this_thread::sleep_for(pace.pause);
    }
}

struct Tally {
    size_t whole { 0 };
    size_t cut { 0 };
    size_t unanswered { 0 };
    std::vector<double> script_ms;
};

// One page load's connection: the shell and the script, `rounds` times;
// a connection closed before an answer is opened again and asked again.
Tally load(uint16_t port, std::string const& script, size_t rounds, Pace const& pace)
{
    Tally tally;
    std::vector<char> buffer;
    int fd = open_connection(port, true);
    for (size_t round = 0; round < rounds; ++round) {
        for (auto const* target : { "/", script.c_str() }) {
            auto started = Clock::now();
            for (int attempt = 0; attempt < 5; ++attempt) {
                auto result = fd < 0 ? Fetched::Unanswered : fetch(fd, target, pace, buffer);
                if (result == Fetched::Whole) {
                    ++tally.whole;
                    if (target == script.c_str())
                        tally.script_ms.push_back(
                            std::chrono::duration<double, std::milli>(Clock::now() - started).count());
                    break;
                }
                if (fd >= 0)
                    ::close(fd);
                fd = open_connection(port, true);
                if (result == Fetched::Cut) {
                    ++tally.cut;
                    break;
                }
                ++tally.unanswered;
            }
        }
    }
    if (fd >= 0)
        ::close(fd);
    return tally;
}

double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(share * static_cast<double>(values.size())))];
}

}

int main(int argc, char** argv)
{
    std::string name = argc > 1 ? argv[1] : "web";
    size_t rounds = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 44;
    constexpr size_t kLoads = 6;

    // 1,000 openers, the server's side of its connections and the loads.
    rlimit files {};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);

    qv::AssetCatalogue catalogue(pick(name));
    auto script = largest_script(catalogue);
    auto script_size = catalogue.get(script);
    std::printf("asset server beside idle openers: catalogue %s, %zu page loads, each %zu times the shell and %s "
                "(%zu bytes), %zu fetches a run\n",
        name.c_str(), kLoads, rounds, script.c_str(), script_size ? script_size->size() : 0, kLoads * rounds * 2);

    Pace const paces[] = {
        { "64 KiB every 2 ms", 64 * 1024, std::chrono::milliseconds(2) },
        { "full speed", 256 * 1024, std::chrono::microseconds(0) },
    };
    for (auto const& pace : paces) {
        std::optional<double> floor_p50;
        std::optional<double> floor_p99;
        for (size_t openers : { size_t(0), size_t(300), size_t(1000) }) {
            qv::AssetServer server(catalogue, { { { AF_INET, "127.0.0.1" } }, 0 });
            if (!server.bind().ok()) {
                std::fprintf(stderr, "Unable to spawn server\n");
                return 1;
            }
            server.start();
            auto flood = std::make_unique<Openers>(server.port(), openers);
            // The openers fill the table before the page comes.
            std::this_thread::sleep_for(std::chrono::milliseconds(openers ? 300 : 0));

            std::vector<std::thread> threads;
            std::vector<Tally> tallies(kLoads);
            auto started = Clock::now();
            for (size_t i = 0; i < kLoads; ++i)
                threads.emplace_back([&, i] { tallies[i] = load(server.port(), script, rounds, pace); });
            for (auto& thread : threads)
                thread.join();
            double seconds = std::chrono::duration<double>(Clock::now() - started).count();
            size_t reopened = flood->reopened();
            flood.reset();
            server.stop();

            Tally all;
            for (auto& tally : tallies) {
                all.whole += tally.whole;
                all.cut += tally.cut;
                all.unanswered += tally.unanswered;
                all.script_ms.insert(all.script_ms.end(), tally.script_ms.begin(), tally.script_ms.end());
            }
            double p50 = percentile(all.script_ms, 0.5);
            double p99 = percentile(all.script_ms, 0.99);
            if (!floor_p50) {
                floor_p50 = p50;
                floor_p99 = p99;
            }
            std::printf("  %-17s %4zu openers: %zu of %zu whole, %zu cut, %zu closed before an answer (asked "
                        "again); script p50 %.1f ms p99 %.1f ms (floor without openers %.1f / %.1f ms); %.1f s; "
                        "openers closed to make room %zu\n",
                pace.name, openers, all.whole, kLoads * rounds * 2, all.cut, all.unanswered, p50, p99, *floor_p50,
                *floor_p99, seconds, reopened);
            std::fflush(stdout);
        }
    }
    return 0;
}
