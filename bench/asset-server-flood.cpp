// Page loads beside clients that only open connections, or that ask and
// never read, for bench/asset-server-flood.sh.
//
//   qv-asset-flood-bench [web|synthetic] [rounds] [all|openers|stalled|tricklers]
//
// "stalled": a page load of 44 files (the page shell and the 43 largest
// other files, over 6 kept-alive connections as a web view opens them, at
// full speed) beside 1,000 clients that each ask for the largest script and
// never read a byte (each one the server closes asks again on a new
// connection), beside the same load alone in the same run: files lost (cut
// partway, or not answered in 5 tries on fresh connections), the time to the
// page shell's first byte and to the last file. Then the first request
// after 1,000 clients that only opened connections, beside the same request
// alone, and 1,000 fetches of the largest script at once, each read to its
// end by one poll loop: how many came whole and how many were cut.
//
// "tricklers": 4,200 clients (more than the server's 4,096 connections)
// that each send a request line and then one header line every 2 s, never
// the end of the head, and do not come back once closed; beside them the
// time until the page shell is answered, asked again whenever its
// connection is closed unanswered, for 60 s at most, and how many of them
// the server had closed by then.
//
// "openers":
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
#include "loopback_client.h"
#include "qv_bench_catalogue.h"
#include "qv_web_catalogue.h"

#include <arpa/inet.h>
#include <fcntl.h>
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
#include <mutex>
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

using qv::bench::loopback;
using qv::bench::open_connection;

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

// Clients that ask for `target` and never read their answers; each one the
// server closes asks again on a new connection (once the server's end of the
// stream reaches it, which unsent bytes ahead of it may hold back for good).
class NonReaders {
public:
    NonReaders(uint16_t port, std::string target, size_t count)
        : m_port(port)
        , m_request("GET " + target + " HTTP/1.1\r\nHost: localhost\r\n\r\n")
    {
        for (size_t i = 0; i < count; ++i)
            m_fds.push_back(open_asking());
        m_thread = std::thread([this] { watch(); });
    }

    ~NonReaders()
    {
        m_done = true;
        m_thread.join();
        for (int fd : m_fds)
            if (fd >= 0)
                ::close(fd);
    }

    size_t reopened() const { return m_reopened; }

private:
    int open_asking()
    {
        int fd = open_connection(m_port, true);
        if (fd >= 0)
            ::send(fd, m_request.data(), m_request.size(), MSG_NOSIGNAL);
        return fd;
    }

    void watch()
    {
        std::vector<pollfd> handles;
        while (!m_done) {
            handles.clear();
            for (int fd : m_fds)
                handles.push_back({ fd, POLLRDHUP, 0 });
            ::poll(handles.data(), handles.size(), 20);
            for (size_t i = 0; i < handles.size() && !m_done; ++i) {
                if (m_fds[i] >= 0 && !(handles[i].revents & (POLLRDHUP | POLLHUP | POLLERR)))
                    continue;
                if (m_fds[i] >= 0) {
                    ::close(m_fds[i]);
                    ++m_reopened;
                }
                m_fds[i] = open_asking();
            }
        }
    }

    uint16_t m_port;
    std::string m_request;
    std::vector<int> m_fds;
    std::atomic<bool> m_done { false };
    std::atomic<size_t> m_reopened { 0 };
    std::thread m_thread;
};

// The shell and the 43 largest other files.
std::vector<std::string> page_files(qv::AssetCatalogue const& catalogue)
{
    std::vector<qv::CatalogueEntry const*> entries;
    for (auto const& entry : catalogue.entries())
        if (entry.key != "/index.html")
            entries.push_back(&entry);
    std::sort(entries.begin(), entries.end(), [](auto* a, auto* b) { return a->size > b->size; });
    std::vector<std::string> files { "/" };
    for (size_t i = 0; i < entries.size() && files.size() < 44; ++i)
        files.emplace_back(entries[i]->key);
    return files;
}

struct PageLoad {
    size_t lost { 0 };
    size_t files { 0 };
    double first_byte_ms { 0 };
    double seconds { 0 };
};

// A page load as a web view makes it: the shell first, then the other files
// over 6 kept-alive connections, each taking the next file when it is done
// with one. A connection closed before any byte of an answer is opened again
// and asked again; an answer cut partway is lost.
PageLoad load_page(uint16_t port, std::vector<std::string> const& files)
{
    PageLoad result;
    result.files = files.size();
    Pace const full_speed { "full speed", 256 * 1024, std::chrono::microseconds(0) };
    std::atomic<size_t> lost { 0 };
    auto fetch_with_retries = [&](int& fd, std::string const& target, std::vector<char>& buffer) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (fd < 0)
                fd = open_connection(port, true);
            auto fetched = fd < 0 ? Fetched::Unanswered : fetch(fd, target, full_speed, buffer);
            if (fetched == Fetched::Whole)
                return;
            if (fd >= 0)
                ::close(fd);
            fd = -1;
            if (fetched == Fetched::Cut)
                break;
        }
        ++lost;
    };
    auto started = Clock::now();
    {
        // The shell, timed to its first byte.
        int fd = open_connection(port, true);
        std::string request = "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n";
        char byte = 0;
        if (fd >= 0 && ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) > 0
            && ::recv(fd, &byte, 1, MSG_PEEK) == 1)
            result.first_byte_ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        if (fd >= 0)
            ::close(fd);
        int again = -1;
        std::vector<char> buffer;
        fetch_with_retries(again, "/", buffer);
        if (again >= 0)
            ::close(again);
    }
    std::atomic<size_t> next { 1 };
    std::vector<std::thread> connections;
    for (int c = 0; c < 6; ++c)
        connections.emplace_back([&] {
            int fd = -1;
            std::vector<char> buffer;
            for (size_t i = next++; i < files.size(); i = next++)
                fetch_with_retries(fd, files[i], buffer);
            if (fd >= 0)
                ::close(fd);
        });
    for (auto& thread : connections)
        thread.join();
    result.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    result.lost = lost;
    return result;
}

// Time to the whole answer of one request for the shell on a new connection.
double one_request_ms(uint16_t port)
{
    auto started = Clock::now();
    int fd = open_connection(port, true);
    std::vector<char> buffer;
    Pace const full_speed { "full speed", 256 * 1024, std::chrono::microseconds(0) };
    auto fetched = fd < 0 ? Fetched::Unanswered : fetch(fd, "/", full_speed, buffer);
    if (fd >= 0)
        ::close(fd);
    return fetched == Fetched::Whole ? std::chrono::duration<double, std::milli>(Clock::now() - started).count() : -1;
}

struct Parallel {
    size_t whole { 0 };
    size_t cut { 0 };
    size_t unanswered { 0 };
    double seconds { 0 };
};

// `count` fetches of `target` at once, each on a connection of its own, all
// read by one poll loop as fast as it goes.
Parallel parallel_fetches(uint16_t port, std::string const& target, size_t count)
{
    struct Fetch {
        int fd;
        std::string text;
        bool done { false };
    };
    Parallel result;
    std::string request = "GET " + target + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
    auto started = Clock::now();
    // Each connects and asks at once, as a client of its own would.
    std::vector<Fetch> fetches;
    std::vector<bool> sent(count, false);
    for (size_t i = 0; i < count; ++i) {
        int fd = open_connection(port, true);
        if (fd >= 0) {
            sent[i] = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) > 0;
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        }
        fetches.push_back({ fd, {} });
    }
    std::vector<pollfd> handles;
    std::vector<size_t> which;
    std::vector<char> buffer(256 * 1024);
    size_t left = count;
    while (left > 0 && Clock::now() - started < std::chrono::minutes(3)) {
        handles.clear();
        which.clear();
        for (size_t i = 0; i < count; ++i) {
            if (fetches[i].done)
                continue;
            if (fetches[i].fd < 0) {
                fetches[i].done = true;
                ++result.unanswered;
                --left;
                continue;
            }
            handles.push_back({ fetches[i].fd, static_cast<short>(sent[i] ? POLLIN : POLLOUT), 0 });
            which.push_back(i);
        }
        ::poll(handles.data(), handles.size(), 100);
        for (size_t h = 0; h < handles.size(); ++h) {
            auto& f = fetches[which[h]];
            if (!handles[h].revents)
                continue;
            if (!sent[which[h]]) {
                sent[which[h]] = ::send(f.fd, request.data(), request.size(), MSG_NOSIGNAL) > 0;
                if (!sent[which[h]]) {
                    f.done = true;
                    ++result.unanswered;
                    --left;
                    ::close(f.fd);
                }
                continue;
            }
            auto got = ::recv(f.fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                continue;
            if (got > 0) {
                f.text.append(buffer.data(), static_cast<size_t>(got));
                if (!answer_end(f.text))
                    continue;
                ++result.whole;
            } else if (f.text.empty()) {
                ++result.unanswered;
            } else {
                ++result.cut;
            }
            f.done = true;
            f.text.clear();
            f.text.shrink_to_fit();
            ::close(f.fd);
            --left;
        }
    }
    for (auto& f : fetches)
        if (!f.done && f.fd >= 0)
            ::close(f.fd);
    result.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    return result;
}

// Clients that send a request head a line at a time, every 2 s, and never
// its end.
class Tricklers {
public:
    Tricklers(uint16_t port, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            m_fds.push_back(open_connection(port, false));
        m_thread = std::thread([this] { trickle(); });
    }

    ~Tricklers()
    {
        m_done = true;
        m_thread.join();
        for (int fd : m_fds)
            if (fd >= 0)
                ::close(fd);
    }

    size_t closed() const { return m_closed; }

private:
    void trickle()
    {
        std::vector<pollfd> handles;
        auto next_line = Clock::now();
        bool first = true;
        while (!m_done) {
            if (Clock::now() >= next_line) {
                std::string const line = first ? "GET / HTTP/1.1\r\n" : "X-Slow: 1\r\n";
                for (int fd : m_fds)
                    if (fd >= 0)
                        ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
                first = false;
                next_line += std::chrono::seconds(2);
            }
            handles.clear();
            for (int fd : m_fds)
                handles.push_back({ fd, POLLIN, 0 });
            ::poll(handles.data(), handles.size(), 50);
            for (size_t i = 0; i < handles.size(); ++i) {
                if (m_fds[i] < 0 || !(handles[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                char byte = 0;
                auto got = ::recv(m_fds[i], &byte, 1, MSG_DONTWAIT);
                if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                    continue;
                ::close(m_fds[i]);
                m_fds[i] = -1;
                ++m_closed;
            }
        }
    }

    std::vector<int> m_fds;
    std::atomic<bool> m_done { false };
    std::atomic<size_t> m_closed { 0 };
    std::thread m_thread;
};

void trickler_figures(qv::AssetCatalogue const& catalogue)
{
    qv::AssetServer server(catalogue, { { { AF_INET, "127.0.0.1" } }, 0 });
    if (!server.bind().ok()) {
        std::fprintf(stderr, "Unable to spawn server\n");
        return;
    }
    server.start();
    double alone = one_request_ms(server.port());
    constexpr size_t kTricklers = 4200;
    Tricklers tricklers(server.port(), kTricklers);
    // They have sent their request lines before the page comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    auto started = Clock::now();
    double answered_after = -1;
    size_t attempts = 0;
    while (Clock::now() - started < std::chrono::seconds(60)) {
        ++attempts;
        if (one_request_ms(server.port()) >= 0) {
            answered_after = std::chrono::duration<double>(Clock::now() - started).count();
            break;
        }
    }
    std::printf("asset server beside %zu clients that send a request head a line every 2 s: the page shell %s "
                "after %.2f s (%zu tries); %zu of them closed by then (alone in the same run: %.1f ms)\n",
        kTricklers, answered_after >= 0 ? "answered" : "not answered",
        answered_after >= 0 ? answered_after : std::chrono::duration<double>(Clock::now() - started).count(), attempts,
        tricklers.closed(), alone);
    std::fflush(stdout);
}

void stalled_figures(qv::AssetCatalogue const& catalogue, std::string const& script)
{
    auto files = page_files(catalogue);
    std::printf("asset server beside clients that ask and never read: a page load of %zu files over 6 connections "
                "at full speed; the crowd asks for %s\n",
        files.size(), script.c_str());
    std::optional<PageLoad> control;
    for (size_t crowd : { size_t(0), size_t(200), size_t(1000) }) {
        qv::AssetServer server(catalogue, { { { AF_INET, "127.0.0.1" } }, 0 });
        if (!server.bind().ok()) {
            std::fprintf(stderr, "Unable to spawn server\n");
            return;
        }
        server.start();
        std::unique_ptr<NonReaders> non_readers;
        if (crowd) {
            non_readers = std::make_unique<NonReaders>(server.port(), script, crowd);
            // The crowd has asked before the page comes.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        auto load = load_page(server.port(), files);
        non_readers.reset();
        server.stop();
        if (!control)
            control = load;
        std::printf("  beside %4zu non-readers: %zu of %zu files lost; shell's first byte %.1f ms, last file %.2f s "
                    "(control alone: %zu lost, %.1f ms, %.2f s)\n",
            crowd, load.lost, load.files, load.first_byte_ms, load.seconds, control->lost, control->first_byte_ms,
            control->seconds);
        std::fflush(stdout);
    }

    {
        qv::AssetServer server(catalogue, { { { AF_INET, "127.0.0.1" } }, 0 });
        if (!server.bind().ok())
            return;
        server.start();
        double alone = one_request_ms(server.port());
        std::vector<int> idle;
        for (int i = 0; i < 1000; ++i)
            idle.push_back(open_connection(server.port(), false));
        double beside = one_request_ms(server.port());
        for (int fd : idle)
            if (fd >= 0)
                ::close(fd);
        server.stop();
        std::printf("  first request after 1,000 clients that only opened connections: %.1f ms (alone in the same "
                    "run: %.1f ms)\n",
            beside, alone);
        std::fflush(stdout);
    }

    for (size_t count : { size_t(8), size_t(1000) }) {
        qv::AssetServer server(catalogue, { { { AF_INET, "127.0.0.1" } }, 0 });
        if (!server.bind().ok())
            return;
        server.start();
        auto parallel = parallel_fetches(server.port(), script, count);
        server.stop();
        std::printf("  %4zu fetches of %s at once: %zu whole, %zu cut partway, %zu unanswered, %.2f s\n", count,
            script.c_str(), parallel.whole, parallel.cut, parallel.unanswered, parallel.seconds);
        std::fflush(stdout);
    }
}

}

int main(int argc, char** argv)
{
    std::string name = argc > 1 ? argv[1] : "web";
    size_t rounds = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 44;
    std::string what = argc > 3 ? argv[3] : "all";
    constexpr size_t kLoads = 6;

    // 1,000 openers, the server's side of its connections and the loads.
    rlimit files {};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);

    qv::AssetCatalogue catalogue(pick(name));
    auto script = largest_script(catalogue);
    auto script_size = catalogue.get(script);
    if (what == "all" || what == "stalled")
        stalled_figures(catalogue, script);
    if (what == "all" || what == "tricklers")
        trickler_figures(catalogue);
    if (what == "stalled" || what == "tricklers")
        return 0;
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
            // The openers are open before the page comes.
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
                        "openers closed by the server %zu\n",
                pace.name, openers, all.whole, kLoads * rounds * 2, all.cut, all.unanswered, p50, p99, *floor_p50,
                *floor_p99, seconds, reopened);
            std::fflush(stdout);
        }
    }
    return 0;
}
