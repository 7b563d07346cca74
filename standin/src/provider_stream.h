#pragma once

#include "http.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <sys/types.h>

struct MHD_Connection;
struct MHD_Response;

namespace qv::standin {

// A streamed answer: its provider runs on a worker and writes into a small
// buffer, which the library's polling thread sends as the client reads it.
// While the buffer is empty the connection is suspended, so a stream that
// waits for its next message costs no polling; while it is full the
// provider waits, so a slow reader holds no more than the buffer.
class ProviderStream final : public DataSink {
public:
    ProviderStream(MHD_Connection* connection, ContentProvider provider, ContentReleaser releaser)
        : m_connection(connection)
        , m_provider(std::move(provider))
        , m_releaser(std::move(releaser))
    {
    }

    bool write(char const* data, size_t length) override
    {
        std::unique_lock lock(m_mutex);
        m_drained.wait(lock, [&] { return m_ended || m_buffered < kBufferBytes; });
        if (m_ended)
            return false;
        // Each write goes out as a chunk of its own.
        m_pieces.emplace_back(data, length);
        m_buffered += length;
        m_written += length;
        wake();
        return true;
    }

    void done() override
    {
        std::lock_guard lock(m_mutex);
        m_done = true;
        wake();
    }

    // The provider's turns until it is done, fails or the answer ends.
    void pump();

    // The library asks for what to send next (on its polling thread).
    ssize_t read(char* into, size_t max, std::function<bool()> const& start_pump);

    // The answer is over (sent, or its connection ended).
    bool end()
    {
        std::lock_guard lock(m_mutex);
        m_ended = true;
        m_drained.notify_all();
        return m_pumping;
    }

    void release_unstarted() { release(false); }

private:
    static constexpr size_t kBufferBytes = 64 * 1024;

    void release(bool done);

    // With the mutex held.
    void wake();

    MHD_Connection* m_connection;
    ContentProvider m_provider;
    ContentReleaser m_releaser;
    std::mutex m_mutex;
    std::condition_variable m_drained;
    std::deque<std::string> m_pieces;
    size_t m_buffered { 0 };
    size_t m_written { 0 };
    bool m_done { false };
    bool m_failed { false };
    bool m_ended { false };
    bool m_suspended { false };
    bool m_pumping { false };
};

// Runs a task on a worker; false when none will run it.
using RunOnWorker = std::function<bool(std::function<void()>)>;

// The library's answer that sends `stream` as its client reads it, its
// provider started on a worker by `run` at the first read; null when it
// cannot be made (the stream is then released unstarted).
MHD_Response* stream_answer(std::shared_ptr<ProviderStream> stream, RunOnWorker run);

} // namespace qv::standin
