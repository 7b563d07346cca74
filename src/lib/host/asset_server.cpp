#include "asset_server.h"

#include "context/url.h"

#include "http_request_head.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace qv {

namespace {

bool is_uri_char(char c)
{
    auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u))
        return true;
    return std::strchr("-._~:/?#[]@!$&'()*+,;=%", c) != nullptr && c != '\0';
}

bool is_hex(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// A target parses when it holds only URI characters and every "%" starts
// a complete escape.
bool parses_as_uri_reference(std::string_view target)
{
    for (size_t i = 0; i < target.size(); ++i) {
        char c = target[i];
        if (!is_uri_char(c))
            return false;
        if (c == '%' && (i + 2 >= target.size() || !is_hex(target[i + 1]) || !is_hex(target[i + 2])))
            return false;
    }
    return true;
}

}

std::string request_path_for_target(std::string_view target)
{
    if (target.empty() || !parses_as_uri_reference(target))
        return std::string(target);

    if (target.front() == '/') {
        auto end = target.find_first_of("?#");
        return std::string(target.substr(0, end));
    }

    auto url = Url::parse(target);
    if (!url.ok() || !url->has_authority)
        return std::string(target);
    return url->path.empty() ? std::string("/") : url->path;
}

std::optional<size_t> connection_to_close(std::span<RoomCandidate const> connections, Newcomer newcomer)
{
    // Lower goes first.
    auto rank = [newcomer](ConnectionStanding standing) -> std::optional<int> {
        if (newcomer == Newcomer::Silent && standing != ConnectionStanding::Closing)
            return std::nullopt;
        switch (standing) {
        case ConnectionStanding::Closing:
            return 0;
        // Both hold a place for a client that does nothing with it; the one
        // idle longest goes first, whichever it is.
        case ConnectionStanding::AnswerStalled:
        case ConnectionStanding::AwaitingFirstRequest:
            return 1;
        case ConnectionStanding::BetweenRequests:
            return 3;
        case ConnectionStanding::AnswerBeingRead:
        case ConnectionStanding::Queued:
            return std::nullopt;
        }
        return std::nullopt;
    };
    std::optional<size_t> best;
    std::optional<int> best_rank;
    for (size_t i = 0; i < connections.size(); ++i) {
        auto r = rank(connections[i].standing);
        if (!r)
            continue;
        if (!best || *r < *best_rank || (*r == *best_rank && connections[i].quiet > connections[*best].quiet)) {
            best = i;
            best_rank = r;
        }
    }
    return best;
}

namespace {

using platform::Clock;
using platform::IoStatus;
using platform::StreamSocket;

// Each write carries one piece of the decompressed file this large (the
// last may be smaller), with its chunk framing around it.
constexpr size_t kAnswerChunk = 128 * 1024;
constexpr size_t kReadPiece = 16 * 1024;
// How far a client's window may reach on its own, without its reading, once
// it has been offered (it grows while its buffers fill, up to their size).
constexpr uint64_t kWindowGrowth = 128 * 1024;
// Connections let in beyond the limit to wait for their first request.
constexpr size_t kWaitingHeadroom = 64;
// How long a connection that we close may still send before it is cut.
constexpr auto kLingerTime = std::chrono::seconds(2);

constexpr std::string_view kBadRequest = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// Decompresses one brotli stream piece by piece into buffers its caller
// owns.
class StreamDecoder {
public:
    enum class Status {
        More,
        Finished,
        Damaged,
    };

    explicit StreamDecoder(std::span<uint8_t const> compressed)
        : m_state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance)
        , m_next_in(compressed.data())
        , m_available_in(compressed.size())
    {
    }

    // Fills the buffer as far as the stream goes; answers the bytes written.
    Status fill(std::span<char> out, size_t& written)
    {
        written = 0;
        if (!m_state)
            return Status::Damaged;
        auto* next_out = reinterpret_cast<uint8_t*>(out.data());
        size_t available_out = out.size();
        for (;;) {
            auto result = BrotliDecoderDecompressStream(
                m_state.get(), &m_available_in, &m_next_in, &available_out, &next_out, nullptr);
            written = out.size() - available_out;
            switch (result) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                // Bytes after the end of the stream mean the entry is damaged.
                return m_available_in == 0 ? Status::Finished : Status::Damaged;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                if (available_out == 0)
                    return Status::More;
                break;
            default:
                // The whole stream was given at once: needing more input
                // means it ends too early.
                return Status::Damaged;
            }
        }
    }

private:
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> m_state;
    uint8_t const* m_next_in;
    size_t m_available_in;
};

bool representable_header_value(std::string_view value)
{
    return std::none_of(value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// The policy's header line for pages, empty when there is none to send.
std::string policy_line(std::optional<std::string> const& policy)
{
    if (!policy || !representable_header_value(*policy))
        return {};
    return "Content-Security-Policy: " + *policy + "\r\n";
}

std::string hex_size_line(size_t size)
{
    char line[24];
    int length = std::snprintf(line, sizeof line, "%zx\r\n", size);
    return std::string(line, static_cast<size_t>(length));
}

enum class Phase {
    Head,
    Body,
    // Waiting for its turn with the answering thread.
    Queued,
    // Part of its answer is out; waiting for the client to take enough for
    // the rest to fit.
    Sending,
    Closing,
};

// An answer under way: the piece being written (framing, a stretch of the
// decompressed file, framing) and how to make the next one.
struct AnswerInProgress {
    std::unique_ptr<StreamDecoder> decoder;
    std::vector<char> chunk;
    StreamDecoder::Status status { StreamDecoder::Status::Finished };
    bool chunked { false };
    std::string framing;
    size_t filled { 0 };
    std::string_view tail;
    // Bytes of the piece already written.
    size_t sent { 0 };
    // The client's window was seen closed: what came filled its buffers.
    bool seen_closed { false };
    // How far the client had room for when the answer started: what it had
    // received and its window together.
    std::optional<uint64_t> edge_at_start;
    // Our side was full, and the system cannot tell us the client's window.
    bool blocked_unseen { false };
    // The client's window has opened again since it was seen closed, so
    // it has read: it reads, however slowly.
    bool read_since_full { false };
    bool last { true };
    // Nothing can be sent: the connection ends without an answer.
    bool abandoned { false };
    Clock::time_point deadline;

    std::array<std::string_view, 3> parts() const
    {
        return { std::string_view(framing), std::string_view(chunk.data(), filled), tail };
    }
    size_t size() const { return framing.size() + filled + tail.size(); }
};

struct Connection {
    StreamSocket socket;
    // Received and not yet taken: the rest of a head, or the start of a
    // request sent behind the one being answered.
    std::string buffer;
    Phase phase { Phase::Head };
    Clock::time_point deadline;
    // Sending: when the client last took bytes of its answer. Otherwise:
    // since when the connection waits for its next request.
    Clock::time_point since;
    // At least one of its answers went out whole.
    bool answered { false };
    // Let in beyond the limit to wait for its first request.
    bool beyond_limit { false };
    RequestHead head;
    uint64_t body_left { 0 };
    ChunkedBodySkipper chunked;
    // The client has shut its sending half: the requests it sent are
    // answered, then the connection is closed.
    bool peer_done { false };
    bool close_after_answer { false };
    std::unique_ptr<AnswerInProgress> answer;
};

}

class AssetServer::Engine {
public:
    Engine(
        AssetCatalogue const& catalogue, AssetServerOptions const& options, std::vector<StreamSocket> const& listeners)
        : m_catalogue(catalogue)
        , m_options(options)
        , m_listeners(listeners)
        , m_policy_line(policy_line(options.content_security_policy))
    {
        m_io_thread = std::thread([this] { watch(); });
        m_answer_thread = std::thread([this] { answer_in_turn(); });
    }

    ~Engine() { stop(); }

    void stop()
    {
        {
            std::lock_guard lock(m_lock);
            if (m_stopping)
                return;
            m_stopping = true;
        }
        m_wakeup.signal();
        m_work_arrived.signal();
        m_queue_changed.notify_all();
        m_io_thread.join();
        m_answer_thread.join();
        std::lock_guard lock(m_lock);
        m_stopped = true;
        m_queue_changed.notify_all();
    }

    void wait()
    {
        std::unique_lock lock(m_lock);
        m_queue_changed.wait(lock, [this] { return m_stopped; });
    }

private:
    using ConnectionPtr = std::unique_ptr<Connection>;

    // The reading side: accepts, reads request heads and throws bodies
    // away on every connection at once, so that a slow client only ever
    // holds its own connection.
    void watch()
    {
        std::vector<ConnectionPtr> open;
        std::vector<platform::Readiness> handles;
        for (;;) {
            take_back_answered(open);
            size_t in_flight = 0;
            {
                std::lock_guard lock(m_lock);
                if (m_stopping)
                    return;
                in_flight = m_in_flight;
            }
            // Full up with requests waiting for their answers, or with
            // connections between two requests: new connections wait in the
            // system's queue until one can make room.
            auto const now = Clock::now();
            bool const accepting
                = open.size() + in_flight < m_options.max_connections || make_room_from(open, now) != open.end();

            handles.clear();
            handles.push_back({ m_wakeup.handle(), platform::Awaited::Reading });
            for (auto const& listener : m_listeners)
                handles.push_back({ accepting ? listener.handle() : -1, platform::Awaited::Reading });
            auto next_deadline = now + std::chrono::seconds(1);
            // A client whose buffers were not yet full may have stalled
            // meanwhile without a sign to us.
            if (!accepting)
                next_deadline = std::min(next_deadline, now + std::chrono::milliseconds(50));
            for (auto const& connection : open) {
                handles.push_back({ connection->socket.handle(),
                    connection->phase == Phase::Sending ? platform::Awaited::Writing : platform::Awaited::Reading });
                next_deadline = std::min(next_deadline, connection->deadline);
            }
            auto timeout = std::chrono::ceil<std::chrono::milliseconds>(next_deadline - Clock::now());
            auto ready = platform::wait_ready(handles, std::max(timeout, std::chrono::milliseconds(0)));

            if (ready[0])
                m_wakeup.drain();
            // Connections first: a new connection must not push out one
            // whose request is already here.
            size_t const first_connection = 1 + m_listeners.size();
            for (size_t i = 0; i < open.size(); ++i) {
                if (!ready[first_connection + i])
                    continue;
                // Room for more of its answer: back in line for the rest.
                if (open[i]->phase == Phase::Sending) {
                    if (open[i]->answer)
                        watch_client(*open[i], false);
                    open[i]->phase = Phase::Queued;
                } else
                    read_from(*open[i]);
            }
            hand_over_and_prune(open);
            for (size_t i = 0; i < m_listeners.size(); ++i) {
                if (ready[1 + i])
                    accept_from(m_listeners[i], open, in_flight);
            }
            hand_over_and_prune(open);
        }
    }

    void take_back_answered(std::vector<ConnectionPtr>& open)
    {
        std::vector<ConnectionPtr> back;
        {
            std::lock_guard lock(m_lock);
            back.swap(m_answered);
        }
        for (auto& connection : back) {
            if (connection->answer) {
                // Waits for room until the answer's own deadline.
                connection->phase = Phase::Sending;
                connection->deadline = connection->answer->deadline;
            } else if (connection->close_after_answer) {
                linger(*connection);
            } else {
                connection->phase = Phase::Head;
                connection->answered = true;
                connection->since = Clock::now();
                connection->deadline = connection->since + m_options.request_deadline;
                // A request sent behind the last one may be complete already.
                advance(*connection);
                if (connection->peer_done && connection->phase != Phase::Queued)
                    linger(*connection);
            }
            open.push_back(std::move(connection));
        }
        hand_over_and_prune(open);
    }

    void accept_from(StreamSocket const& listener, std::vector<ConnectionPtr>& open, size_t in_flight)
    {
        for (int i = 0; i < 64; ++i) {
            bool const full = open.size() + in_flight >= m_options.max_connections;
            if (full && make_room_from(open, Clock::now(), Newcomer::Asking) == open.end())
                return;
            auto socket = platform::accept_connection(listener);
            if (!socket.valid())
                return;
            auto connection = std::make_unique<Connection>();
            connection->socket = std::move(socket);
            connection->since = Clock::now();
            connection->deadline = connection->since + m_options.request_deadline;
            // A request that came with the connection is taken at once, so
            // the next newcomer cannot push it out unread.
            read_from(*connection);
            if (full) {
                auto const newcomer = connection->phase == Phase::Head ? Newcomer::Silent : Newcomer::Asking;
                auto room = make_room_from(open, Clock::now(), newcomer);
                if (room != open.end()) {
                    open.erase(room);
                } else {
                    // One that has asked nothing yet takes no open one's
                    // place: it waits beyond the limit for its request, in
                    // room of its own, where the longest waiting goes first
                    // when that room is full.
                    connection->beyond_limit = true;
                    make_headroom(open);
                }
            }
            open.push_back(std::move(connection));
        }
    }

    // Keeps the connections waiting beyond the limit for their first
    // request fewer than the headroom, closing the longest waiting.
    void make_headroom(std::vector<ConnectionPtr>& open)
    {
        size_t waiting = 0;
        auto longest = open.end();
        for (auto it = open.begin(); it != open.end(); ++it) {
            auto const& connection = **it;
            if (!connection.beyond_limit || connection.phase != Phase::Head || connection.answered)
                continue;
            ++waiting;
            if (longest == open.end() || connection.since < (*longest)->since)
                longest = it;
        }
        if (waiting >= kWaitingHeadroom)
            open.erase(longest);
    }

    // The connection that is closed to make room for a new one, as
    // connection_to_close picks it; end() when the newcomer must wait.
    std::vector<ConnectionPtr>::iterator make_room_from(
        std::vector<ConnectionPtr>& open, Clock::time_point now, Newcomer newcomer = Newcomer::Asking)
    {
        for (;;) {
            m_candidates.clear();
            for (auto& connection : open)
                m_candidates.push_back({ standing(*connection), now - connection->since });
            auto chosen = connection_to_close(m_candidates, newcomer);
            if (!chosen)
                return open.end();
            auto& connection = *open[*chosen];
            if (connection.phase != Phase::Head || !connection.socket.valid())
                return open.begin() + static_cast<std::ptrdiff_t>(*chosen);
            // A request may have come since the connection was last looked
            // at: it is taken rather than lost with the connection.
            auto const before = connection.buffer.size();
            read_from(connection);
            if (connection.socket.valid() && connection.phase == Phase::Head && connection.buffer.size() == before)
                return open.begin() + static_cast<std::ptrdiff_t>(*chosen);
        }
    }

    // Looks at how far the client has taken its answer: whether it has
    // read since its window was seen closed, and whether its window holds
    // our bytes back now (as opposed to their being on their way). Answers
    // whether the answer is stalled on the client.
    static bool watch_client(Connection& connection, bool blocked)
    {
        auto& answer = *connection.answer;
        auto progress = platform::peer_progress(connection.socket);
        if (!progress) {
            answer.blocked_unseen = answer.blocked_unseen || blocked;
            return !answer.read_since_full;
        }
        // Its window opens again, and the edge of what it has room for
        // moves on, only as it reads what came (beyond a little growth of a
        // window of its own accord).
        bool const reopened = answer.seen_closed && progress->window > 0;
        bool const took_more
            = answer.edge_at_start && progress->received + progress->window > *answer.edge_at_start + kWindowGrowth;
        if ((reopened || took_more) && !answer.read_since_full) {
            answer.read_since_full = true;
            connection.since = Clock::now();
        }
        if (progress->window == 0)
            answer.seen_closed = true;
        return progress->window == 0 || progress->unsent > 0;
    }

    // An answer waiting for room is stalled only while the client's window
    // holds it back and the client has not read since that window was seen
    // closed: progress of the client's own, which no busy machine turns
    // into an age.
    static ConnectionStanding standing(Connection& connection)
    {
        switch (connection.phase) {
        case Phase::Closing:
            return ConnectionStanding::Closing;
        case Phase::Sending: {
            if (!connection.answer)
                return ConnectionStanding::AnswerBeingRead;
            bool const held_back = watch_client(connection, false);
            return connection.answer->read_since_full || !held_back ? ConnectionStanding::AnswerBeingRead
                                                                    : ConnectionStanding::AnswerStalled;
        }
        case Phase::Queued:
            return ConnectionStanding::Queued;
        default:
            return connection.answered ? ConnectionStanding::BetweenRequests : ConnectionStanding::AwaitingFirstRequest;
        }
    }

    void read_from(Connection& connection)
    {
        char piece[kReadPiece];
        auto got = platform::read_available(connection.socket, piece);
        switch (got.status) {
        case IoStatus::Complete:
            if (connection.phase == Phase::Closing)
                return;
            connection.buffer.append(piece, got.count);
            advance(connection);
            return;
        case IoStatus::WouldBlock:
            return;
        case IoStatus::PeerClosed:
            connection.peer_done = true;
            if (connection.phase == Phase::Closing) {
                connection.socket.close();
                return;
            }
            advance(connection);
            // Nothing complete came before the end: nothing to answer.
            if (connection.phase != Phase::Queued)
                connection.socket.close();
            return;
        default:
            connection.socket.close();
            return;
        }
    }

    // Takes what the buffer holds as far as it goes: the head, then the body.
    void advance(Connection& connection)
    {
        if (connection.phase == Phase::Head) {
            auto parsed = parse_request_head(connection.buffer);
            if (parsed.state == HeadState::Incomplete)
                return;
            if (parsed.state == HeadState::Malformed) {
                refuse(connection);
                return;
            }
            connection.head = std::move(parsed.head);
            connection.buffer.erase(0, connection.head.size);
            connection.body_left = connection.head.content_length;
            connection.chunked = ChunkedBodySkipper();
            connection.phase = Phase::Body;
        }
        if (connection.phase != Phase::Body)
            return;

        bool done = false;
        switch (connection.head.framing) {
        case BodyFraming::None:
            done = true;
            break;
        case BodyFraming::Length: {
            auto skip = static_cast<size_t>(std::min<uint64_t>(connection.body_left, connection.buffer.size()));
            connection.buffer.erase(0, skip);
            connection.body_left -= skip;
            done = connection.body_left == 0;
            break;
        }
        case BodyFraming::Chunked: {
            auto taken = connection.chunked.feed(connection.buffer);
            connection.buffer.erase(0, taken);
            if (connection.chunked.state() == ChunkedBodySkipper::State::Malformed) {
                refuse(connection);
                return;
            }
            done = connection.chunked.state() == ChunkedBodySkipper::State::Finished;
            break;
        }
        }
        if (done)
            connection.phase = Phase::Queued;
    }

    void refuse(Connection& connection)
    {
        platform::write_all(connection.socket, std::array { kBadRequest }, Clock::now());
        linger(connection);
    }

    // Closes our side and reads what the client still sends for a moment,
    // so that our last answer is not lost to a reset.
    void linger(Connection& connection)
    {
        connection.phase = Phase::Closing;
        connection.buffer.clear();
        platform::shutdown_write(connection.socket);
        connection.deadline = Clock::now() + kLingerTime;
    }

    void hand_over_and_prune(std::vector<ConnectionPtr>& open)
    {
        auto now = Clock::now();
        std::vector<ConnectionPtr> complete;
        std::erase_if(open, [&](ConnectionPtr& connection) {
            if (!connection->socket.valid())
                return true;
            if (connection->phase == Phase::Queued) {
                complete.push_back(std::move(connection));
                return true;
            }
            return connection->deadline <= now;
        });
        if (complete.empty())
            return;
        {
            std::lock_guard lock(m_lock);
            m_in_flight += complete.size();
            for (auto& connection : complete)
                m_queue.push_back(std::move(connection));
        }
        m_queue_changed.notify_all();
        m_work_arrived.signal();
    }

    // The answering side: one request at a time, in the order they came.
    // Answers are written only as far as the client takes them: one that
    // reads slowly, or not at all, waits for room among the reading
    // connections while the next request is answered.
    void answer_in_turn()
    {
        for (;;) {
            ConnectionPtr connection;
            {
                std::unique_lock lock(m_lock);
                m_queue_changed.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
                if (m_stopping)
                    return;
                connection = std::move(m_queue.front());
                m_queue.pop_front();
            }
            if (!connection->answer)
                start_answer(*connection);
            auto sent = send_what_fits(*connection);
            while (sent == IoStatus::WouldBlock && room_while_nobody_waits(*connection))
                sent = send_what_fits(*connection);
            if (sent == IoStatus::Yielded) {
                // Its next piece waits behind the requests that came meanwhile.
                {
                    std::lock_guard lock(m_lock);
                    m_queue.push_back(std::move(connection));
                }
                continue;
            }
            if (sent == IoStatus::Failed) {
                std::fprintf(
                    stderr, "%.*s\n", static_cast<int>(kUnableToSetupResponse.size()), kUnableToSetupResponse.data());
                return;
            }
            if (sent == IoStatus::Complete) {
                recycle(std::move(connection->answer->chunk));
                connection->answer.reset();
            }
            // A client that went away, or did not take its answer in time,
            // gets nothing more.
            {
                std::lock_guard lock(m_lock);
                --m_in_flight;
                if (sent == IoStatus::Complete || sent == IoStatus::WouldBlock)
                    m_answered.push_back(std::move(connection));
            }
            m_wakeup.signal();
        }
    }

    // With no other request waiting, the answering thread itself waits for
    // room on the connection, which saves the round through the watching
    // thread; a request that comes in meanwhile ends the wait. Answers
    // whether there is room.
    bool room_while_nobody_waits(Connection& connection)
    {
        m_work_arrived.drain();
        {
            std::lock_guard lock(m_lock);
            if (m_stopping || !m_queue.empty())
                return false;
        }
        auto left = std::chrono::ceil<std::chrono::milliseconds>(connection.answer->deadline - Clock::now());
        if (left <= std::chrono::milliseconds(0))
            return false;
        std::array<platform::Readiness, 2> handles { platform::Readiness {
                                                         connection.socket.handle(), platform::Awaited::Writing },
            platform::Readiness { m_work_arrived.handle(), platform::Awaited::Reading } };
        auto ready = platform::wait_ready(handles, left);
        return ready[0];
    }

    static std::string_view connection_line(Connection const& connection)
    {
        if (connection.close_after_answer)
            return "Connection: close\r\n";
        return connection.head.minor_version == 0 ? "Connection: keep-alive\r\n" : "";
    }

    std::vector<char> take_chunk()
    {
        if (m_spare_chunks.empty())
            return std::vector<char>(kAnswerChunk);
        auto chunk = std::move(m_spare_chunks.back());
        m_spare_chunks.pop_back();
        return chunk;
    }

    void recycle(std::vector<char> chunk)
    {
        if (chunk.size() == kAnswerChunk && m_spare_chunks.size() < 4)
            m_spare_chunks.push_back(std::move(chunk));
    }

    // Looks the file up and makes the answer's first piece.
    void start_answer(Connection& connection)
    {
        auto const& head = connection.head;
        connection.close_after_answer = head.keep_alive == KeepAlive::No;
        auto answer = std::make_unique<AnswerInProgress>();
        answer->deadline = Clock::now() + m_options.answer_deadline;
        if (auto progress = platform::peer_progress(connection.socket))
            answer->edge_at_start = progress->received + progress->window;
        answer->chunk = take_chunk();

        auto candidates = asset_candidates(request_path_for_target(head.target));
        for (auto const& key : candidates.keys) {
            auto const* entry = m_catalogue.find(key);
            if (!entry)
                continue;

            auto decoder = std::make_unique<StreamDecoder>(entry->bytes());
            size_t filled = 0;
            auto status = decoder->fill(answer->chunk, filled);
            // A damaged entry found before anything went out is passed over
            // as if it were missing.
            if (status == StreamDecoder::Status::Damaged)
                continue;

            std::string headers = "HTTP/1.1 200 OK\r\nContent-Type: ";
            headers += content_type_for(
                { reinterpret_cast<uint8_t const*>(answer->chunk.data()), filled }, candidates.path);
            headers += "\r\nCache-Control: no-cache\r\n";
            if (key.ends_with(".html"))
                headers += m_policy_line;

            if (head.method == "HEAD") {
                head_answer(connection, *answer, *decoder, status, filled, std::move(headers));
            } else if (status == StreamDecoder::Status::Finished) {
                headers += connection_line(connection);
                headers += "Content-Length: " + std::to_string(filled) + "\r\n\r\n";
                answer->framing = std::move(headers);
                answer->filled = filled;
            } else {
                // A file larger than one chunk: HTTP/1.1 clients get it
                // chunked; HTTP/1.0 clients get it up to the connection's end.
                answer->chunked = head.minor_version >= 1;
                if (!answer->chunked)
                    connection.close_after_answer = true;
                headers += connection_line(connection);
                headers += answer->chunked ? "Transfer-Encoding: chunked\r\n\r\n" : "\r\n";
                answer->framing = std::move(headers);
                answer->decoder = std::move(decoder);
                answer->status = status;
                frame_piece(*answer, filled);
            }
            connection.answer = std::move(answer);
            return;
        }

        std::string empty = "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n";
        empty += connection_line(connection);
        empty += "\r\n";
        answer->framing = std::move(empty);
        connection.answer = std::move(answer);
    }

    // Adds the chunk framing around a piece of `filled` bytes already in the
    // chunk buffer; the piece's framing may already hold the headers.
    static void frame_piece(AnswerInProgress& answer, size_t filled)
    {
        bool const finished = answer.status == StreamDecoder::Status::Finished;
        answer.filled = filled;
        answer.last = finished;
        answer.sent = 0;
        if (!answer.chunked) {
            answer.tail = {};
            return;
        }
        // An empty piece (a file that ends on a chunk's edge) gets no chunk
        // of its own, only the last chunk's mark.
        if (filled)
            answer.framing += hex_size_line(filled);
        answer.tail = finished ? (filled ? "\r\n0\r\n\r\n" : "0\r\n\r\n") : "\r\n";
    }

    void head_answer(Connection& connection, AnswerInProgress& answer, StreamDecoder& decoder,
        StreamDecoder::Status status, size_t filled, std::string headers)
    {
        size_t total = filled;
        while (status == StreamDecoder::Status::More) {
            status = decoder.fill(answer.chunk, filled);
            total += filled;
        }
        if (status == StreamDecoder::Status::Damaged) {
            // Nothing can be said about the length: the client sees the
            // connection end.
            answer.abandoned = true;
            return;
        }
        headers += connection_line(connection);
        headers += "Content-Length: " + std::to_string(total) + "\r\n\r\n";
        answer.framing = std::move(headers);
        answer.filled = 0;
    }

    // Writes the answer as far as the socket takes it now, making each next
    // piece as the last one has gone out. Yielded: a piece is ready, but
    // another request is waiting.
    IoStatus send_what_fits(Connection& connection)
    {
        auto& answer = *connection.answer;
        if (answer.abandoned)
            return IoStatus::PeerGone;
        for (;;) {
            auto parts = answer.parts();
            auto written = platform::write_available(connection.socket, parts, answer.sent);
            if (written.status == IoStatus::WouldBlock)
                watch_client(connection, true);
            if (written.status != IoStatus::Complete)
                return written.status;
            answer.sent += written.count;
            if (written.count > 0) {
                connection.since = Clock::now();
                // The client took some: it has as long again for the next.
                answer.deadline = connection.since + m_options.answer_deadline;
                // Room after our side was full, where the client's window
                // cannot be seen: taken for reading.
                if (answer.blocked_unseen)
                    answer.read_since_full = true;
            }
            if (answer.sent < answer.size())
                continue;
            if (answer.last)
                return IoStatus::Complete;
            size_t filled = 0;
            answer.status = answer.decoder->fill(answer.chunk, filled);
            // Cut short: the client sees the answer end without its last
            // chunk, never a shorter file taken for whole.
            if (answer.status == StreamDecoder::Status::Damaged)
                return IoStatus::PeerGone;
            answer.framing.clear();
            frame_piece(answer, filled);
            // One piece at a time while other requests wait for their turn.
            if (others_waiting())
                return IoStatus::Yielded;
        }
    }

    bool others_waiting()
    {
        std::lock_guard lock(m_lock);
        return !m_queue.empty();
    }

    AssetCatalogue const& m_catalogue;
    AssetServerOptions const& m_options;
    std::vector<StreamSocket> const& m_listeners;
    std::string const m_policy_line;
    // Buffers of finished answers, for the next ones; the answering
    // thread's alone.
    std::vector<std::vector<char>> m_spare_chunks;
    platform::Wakeup m_wakeup;
    // Signalled whenever a request joins the answering queue.
    platform::Wakeup m_work_arrived;

    std::mutex m_lock;
    std::condition_variable m_queue_changed;
    std::deque<ConnectionPtr> m_queue;
    std::vector<ConnectionPtr> m_answered;
    bool m_stopping { false };
    bool m_stopped { false };
    // Connections queued or being answered.
    size_t m_in_flight { 0 };

    // The watching thread's own, reused for every look for room.
    std::vector<RoomCandidate> m_candidates;

    std::thread m_io_thread;
    std::thread m_answer_thread;
};

AssetServer::AssetServer(AssetCatalogue const& catalogue, AssetServerOptions options)
    : m_catalogue(catalogue)
    , m_options(std::move(options))
    , m_port(m_options.port)
{
}

AssetServer::~AssetServer()
{
    stop();
}

Result<Done> AssetServer::bind()
{
    if (m_options.addresses.empty())
        return make_error("no address to listen on");

    std::vector<StreamSocket> listeners;
    uint16_t port = m_options.port;
    for (auto const& address : m_options.addresses) {
        auto listener = platform::listen_on(address, port);
        if (!listener.ok())
            return make_error(listener.error());
        if (port == 0)
            port = platform::local_port(*listener);
        listeners.push_back(std::move(listener.value()));
    }
    m_port = port;
    m_listeners = std::move(listeners);
    return Done {};
}

void AssetServer::start()
{
    if (!m_engine && !m_listeners.empty())
        m_engine = std::make_unique<Engine>(m_catalogue, m_options, m_listeners);
}

void AssetServer::wait()
{
    if (m_engine)
        m_engine->wait();
}

void AssetServer::stop()
{
    if (m_engine)
        m_engine->stop();
}

std::vector<ListenAddress> with_machine_loopbacks(std::vector<ListenAddress> addresses)
{
    for (auto const& loopback : machine_loopback_addresses()) {
        if (std::find(addresses.begin(), addresses.end(), loopback) == addresses.end())
            addresses.push_back(loopback);
    }
    return addresses;
}

}
