// What the stand-in's benches share: a stand-in of their own on a free
// loopback port with a fresh database, raw loopback sockets, and the figures
// they print (latencies, percentiles, this process's resident memory).
#pragma once

#include "crypto.h"
#include "server.h"
#include "settings.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qv::bench {

using Clock = std::chrono::steady_clock;

// A stand-in serving on its own thread until it goes out of scope, its
// database in a temporary folder named after `name`, removed after it.
struct Running {
    Running(qv::standin::Settings settings, std::string const& name)
        : dir(std::filesystem::temp_directory_path() / (name + "-" + qv::standin::new_id()))
    {
        std::filesystem::create_directories(dir);
        settings.db_path = (dir / "bench.db").string();
        server = std::make_unique<qv::standin::Server>(settings);
        port = server->bind();
        thread = std::thread([this] { server->run(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ~Running()
    {
        server->stop();
        thread.join();
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
    std::unique_ptr<qv::standin::Server> server;
    std::thread thread;
    int port { 0 };
};

inline double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())))];
}

// A connection to `port` on the loopback address, or -1.
inline int connect_loopback(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The status of the answer that arrives on `fd` within `wait`, or 0.
inline int answer_status(int fd, std::chrono::milliseconds wait)
{
    pollfd p { fd, POLLIN, 0 };
    if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0)
        return 0;
    char head[64] {};
    ssize_t n = ::recv(fd, head, sizeof head - 1, MSG_DONTWAIT);
    return n >= 12 && std::string_view(head, 9) == "HTTP/1.1 " ? std::atoi(head + 9) : 0;
}

inline bool send_all(int fd, char const* data, size_t size)
{
    for (size_t at = 0; at < size;) {
        ssize_t n = ::send(fd, data + at, size - at, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

inline bool send_all(int fd, std::string const& bytes)
{
    return send_all(fd, bytes.data(), bytes.size());
}

// Latencies of calls, and how many failed.
struct Calls {
    std::vector<double> ms;
    int failed { 0 };
    std::string text() const
    {
        char out[160];
        std::snprintf(out, sizeof out, "p50 %.1f ms, p99 %.1f ms, max %.1f ms, %d of %zu failed", percentile(ms, 0.5),
            percentile(ms, 0.99), percentile(ms, 1.0), failed, ms.size());
        return out;
    }
};

// `count` signed-in GETs of `path` from 127.0.0.1, each on a new connection
// with a time-out of `wait`.
inline Calls fresh_calls(int port, std::string const& path, httplib::Headers const& auth, int count,
    std::chrono::seconds wait = std::chrono::seconds(5))
{
    Calls out;
    for (int i = 0; i < count; ++i) {
        httplib::Client c("127.0.0.1", port);
        c.set_connection_timeout(static_cast<time_t>(wait.count()), 0);
        c.set_read_timeout(static_cast<time_t>(wait.count()), 0);
        auto sent = Clock::now();
        auto r = c.Get(path.c_str(), auth);
        out.ms.push_back(ms_since(sent));
        out.failed += !r || r->status != 200;
    }
    return out;
}

// The peak of a figure sampled every 20 ms while it lives (or until stop()).
class SampledPeak {
public:
    explicit SampledPeak(std::function<double()> sample)
        : m_sample(std::move(sample))
        , m_before(m_sample())
        , m_peak(m_before)
    {
        m_thread = std::thread([this] {
            while (!m_done) {
                m_peak = std::max(m_peak.load(), m_sample());
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    ~SampledPeak() { stop(); }
    SampledPeak(SampledPeak const&) = delete;
    SampledPeak& operator=(SampledPeak const&) = delete;
    void stop()
    {
        m_done = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    double before() const { return m_before; }
    double peak() const { return m_peak; }

private:
    std::function<double()> m_sample;
    double m_before;
    std::atomic<double> m_peak;
    std::atomic<bool> m_done { false };
    std::thread m_thread;
};

// The resident memory of this process, in MiB.
inline double resident_mib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    }
    return 0.0;
}

} // namespace qv::bench
