#include "asset_server.h"

#include "context/url.h"

#include <brotli/decode.h>
#include <pthread.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <span>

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

namespace {

using platform::BodySource;
using platform::HttpAnswer;

// The answering thread decompresses no more of a file than its first piece:
// when that is the whole file, it is the body; otherwise the rest is
// decompressed as the client takes it, on the embedded server's threads.
// The length and the type come from the catalogue, so a HEAD answer costs
// no decompression at all. The decoder decompresses as far ahead as a
// stream's window before it hands out a byte, so what the first piece costs
// is set by the window the catalogue's generator gives its streams (64 KiB:
// 0.25 ms for the largest script).
constexpr size_t kFirstPiece = 32 * 1024;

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

// A file larger than its first piece: that piece, then the rest decompressed
// straight into the embedded server's buffers. A stream found damaged on the
// way ends the answer unfinished, never as a shorter file taken for whole.
class DecodingBody final : public BodySource {
public:
    DecodingBody(std::unique_ptr<StreamDecoder> decoder, std::vector<char> first)
        : m_decoder(std::move(decoder))
        , m_first(std::move(first))
    {
    }

    Piece next(std::span<char> out) override
    {
        if (m_given < m_first.size()) {
            size_t const count = std::min(out.size(), m_first.size() - m_given);
            std::memcpy(out.data(), m_first.data() + m_given, count);
            m_given += count;
            if (m_given == m_first.size()) {
                m_first = {};
                m_given = 0;
            }
            return { Status::More, count };
        }
        if (m_finished)
            return { Status::Finished, 0 };
        size_t written = 0;
        switch (m_decoder->fill(out, written)) {
        case StreamDecoder::Status::More:
            return { Status::More, written };
        case StreamDecoder::Status::Finished:
            m_finished = true;
            return { Status::Finished, written };
        case StreamDecoder::Status::Damaged:
            break;
        }
        return { Status::Broken, 0 };
    }

private:
    std::unique_ptr<StreamDecoder> m_decoder;
    std::vector<char> m_first;
    size_t m_given { 0 };
    bool m_finished { false };
};

// The body of a HEAD answer: only its length is told, and the embedded
// server never asks for it.
class UntoldBody final : public BodySource {
public:
    Piece next(std::span<char>) override { return { Status::Broken, 0 }; }
};

// The answer to one request, or none when its connection is to be closed
// without one (a file found damaged after its length had to be told).
std::optional<HttpAnswer> answer_for(AssetCatalogue const& catalogue, std::string_view method, std::string_view target,
    std::optional<std::string> const& policy)
{
    auto candidates = asset_candidates(request_path_for_target(target));
    for (auto const& key : candidates.keys) {
        auto const* entry = catalogue.find(key);
        if (!entry)
            continue;

        auto const head = std::span(reinterpret_cast<uint8_t const*>(entry->head.data()), entry->head.size());
        HttpAnswer answer;
        answer.headers.emplace_back("Content-Type", content_type_for(head, candidates.path));
        answer.headers.emplace_back("Cache-Control", "no-cache");
        if (policy && key.ends_with(".html"))
            answer.headers.emplace_back("Content-Security-Policy", *policy);
        answer.stream_length = entry->length;

        if (method == "HEAD") {
            answer.stream = std::make_unique<UntoldBody>();
            return answer;
        }

        // One byte more than the file when it fits the first piece, so that
        // the stream shows its end.
        auto decoder = std::make_unique<StreamDecoder>(entry->bytes());
        std::vector<char> first(std::min<uint64_t>(kFirstPiece, entry->length + 1));
        size_t filled = 0;
        auto const status = decoder->fill(first, filled);
        first.resize(filled);
        bool const whole = status == StreamDecoder::Status::Finished;
        // A stream that does not hold the length the catalogue tells is
        // damaged; found before anything went out, it is passed over as if
        // it were missing.
        if (status == StreamDecoder::Status::Damaged || (whole && filled != entry->length)
            || (!whole && filled >= entry->length))
            continue;
        if (whole)
            answer.body.assign(first.begin(), first.end());
        else
            answer.stream = std::make_unique<DecodingBody>(std::move(decoder), std::move(first));
        return answer;
    }

    HttpAnswer empty;
    empty.status = 500;
    return empty;
}

}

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

    std::vector<platform::StreamSocket> listeners;
    uint16_t port = m_options.port;
    for (auto const& address : m_options.addresses) {
        auto listener = platform::listen_on(address, port);
        if (!listener.ok())
            return make_error(listener.error());
        if (port == 0)
            port = platform::local_port(*listener);
        listeners.push_back(std::move(listener.value()));
    }
    auto http = platform::HttpServer::start(std::move(listeners), m_options.limits);
    if (!http.ok())
        return make_error(http.error());
    m_port = port;
    m_http = std::move(http.value());
    return Done {};
}

void AssetServer::start()
{
    if (m_http && !m_answering.joinable()) {
        m_answering = std::thread([this] { answer_in_turn(); });
        // Named, so that its share of the process's time can be told apart.
        ::pthread_setname_np(m_answering.native_handle(), "qv-asset-answer");
    }
}

void AssetServer::answer_in_turn()
{
    for (;;) {
        auto request = m_http->next_request();
        if (!request)
            return;
        auto answer = answer_for(m_catalogue, request->method(), request->target(), m_options.content_security_policy);
        // None: the request is dropped with its connection.
        if (!answer)
            continue;
        if (!m_http->answer(std::move(*request), std::move(*answer)).ok()) {
            std::fprintf(
                stderr, "%.*s\n", static_cast<int>(kUnableToSetupResponse.size()), kUnableToSetupResponse.data());
            return;
        }
    }
}

void AssetServer::wait()
{
    std::unique_lock lock(m_lock);
    m_stopped_changed.wait(lock, [this] { return m_stopped; });
}

void AssetServer::stop()
{
    if (m_http) {
        m_http->stop();
        if (m_answering.joinable())
            m_answering.join();
        m_http.reset();
    }
    {
        std::lock_guard lock(m_lock);
        m_stopped = true;
    }
    m_stopped_changed.notify_all();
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
