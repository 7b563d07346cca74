/*
 * Feeds a streamed answer to libmicrohttpd from a provider that runs on a worker. The library's
 * first read() starts pump(), which calls the provider until it finishes, while read() hands out
 * the buffered pieces. When the buffer is empty read() suspends the connection, and wake() resumes
 * it. m_mutex guards the state both sides share.
 */
#include "provider_stream.h"

#include <microhttpd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <utility>

namespace qv::standin {

// `start_pump` is called with m_mutex held, and pump() takes that mutex too, so the pump has to
// run on another thread. A failed start is remembered and not tried again.
ssize_t ProviderStream::read(char* into, size_t max, std::function<bool()> const& start_pump)
{
    std::lock_guard lock(m_mutex);
    if (!m_pumping && !m_failed) {
        m_pumping = start_pump();
        m_failed = !m_pumping;
    }
    // Buffered bytes go out before any end or error is reported. With `max` 16000, a piece of
    // 40000 bytes takes three reads: 16000, 16000 and 8000.
    if (!m_pieces.empty()) {
        auto& piece = m_pieces.front();
        size_t n = std::min(max, piece.size());
        std::memcpy(into, piece.data(), n);
        piece.erase(0, n);
        if (piece.empty())
            m_pieces.pop_front();
        m_buffered -= n;
        m_drained.notify_all();
        return static_cast<ssize_t>(n);
    }
    if (m_failed)
        return MHD_CONTENT_READER_END_WITH_ERROR;
    if (m_done)
        return MHD_CONTENT_READER_END_OF_STREAM;
    // Set under the same lock that wake() needs, so a wake-up cannot slip in between the empty
    // check and the suspension.
    m_suspended = true;
    MHD_suspend_connection(m_connection);
    return 0;
}

// Call with m_mutex held. The exchange allows one resume per suspension.
void ProviderStream::wake()
{
    if (std::exchange(m_suspended, false))
        MHD_resume_connection(m_connection);
}

void ProviderStream::pump()
{
    for (;;) {
        size_t offset = 0;
        {
            std::lock_guard lock(m_mutex);
            if (m_done || m_ended)
                break;
            offset = m_written;
        }
        // A provider that throws (its database busy, say) ends the
        // stream as one that failed.
        bool more = false;
        try {
            // Runs without the lock, so read() can drain pieces meanwhile.
            more = m_provider(offset, *this);
        } catch (std::exception const& e) {
            std::fprintf(stderr, "qv-standin: a streamed answer failed: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "qv-standin: a streamed answer failed\n");
        }
        if (!more)
            break;
    }
    bool done = false;
    {
        // However it ended, the library learns it.
        std::lock_guard lock(m_mutex);
        // Only m_done decides: a provider that called done() and then threw still counts as
        // finished.
        done = m_done;
        m_failed = !done;
        wake();
    }
    release(done);
}

// Exceptions stop here, so a failing releaser cannot bring down the thread that runs it.
void ProviderStream::release(bool done)
{
    if (!m_releaser)
        return;
    try {
        m_releaser(done);
    } catch (std::exception const& e) {
        std::fprintf(stderr, "qv-standin: a streamed answer's release failed: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "qv-standin: a streamed answer's release failed\n");
    }
}

namespace {

struct StreamHandle {
    std::shared_ptr<ProviderStream> stream;
    RunOnWorker run;
};

ssize_t read_stream(void* cls, uint64_t, char* into, size_t max)
{
    auto& handle = *static_cast<StreamHandle*>(cls);
    return handle.stream->read(into, max, [&handle] {
        // The pump holds its own reference, so the stream survives if the library frees the handle
        // first.
        auto stream = handle.stream;
        return handle.run([stream] { stream->pump(); });
    });
}

void free_stream(void* cls)
{
    auto* handle = static_cast<StreamHandle*>(cls);
    if (!handle->stream->end())
        handle->stream->release_unstarted();
    delete handle;
}

} // namespace

MHD_Response* stream_answer(std::shared_ptr<ProviderStream> stream, RunOnWorker run)
{
    auto* handle = new StreamHandle { std::move(stream), std::move(run) };
    MHD_Response* answer
        = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 16 * 1024, read_stream, handle, free_stream);
    // Without a response the library never calls free_stream, so the handle is freed here and the
    // caller gets null.
    if (!answer)
        free_stream(handle);
    return answer;
}

} // namespace qv::standin
