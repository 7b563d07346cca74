// The asset server under measurement, for bench/asset-server.sh.
//
//   qv-asset-bench-server serve <web|synthetic> <port>
//       serves the catalogue on 127.0.0.1:<port> until killed; prints
//       "listening <port> <largest script key>" once bound.
//   qv-asset-bench-server decode <web|synthetic> [runs]
//       prints the largest script's key, its compressed and decompressed
//       sizes and the median time to brotli-decode it alone, the way the
//       server does: streamed piece by piece into one reused buffer of the
//       server's piece size, never the whole file at once.

#include "host/asset_server.h"
#include "qv_bench_catalogue.h"
#include "qv_web_catalogue.h"

#include <brotli/decode.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

qv::CatalogueDescription pick(std::string const& name)
{
    if (name == "web")
        return qv::generated::web_catalogue();
    return qv::bench::catalogue_description();
}

qv::CatalogueEntry const* largest_script(qv::AssetCatalogue const& catalogue)
{
    qv::CatalogueEntry const* largest = nullptr;
    for (auto const& entry : catalogue.entries()) {
        if (!entry.key.ends_with(".js"))
            continue;
        if (!largest || entry.size > largest->size)
            largest = &entry;
    }
    return largest;
}

// The server's piece of an answer.
constexpr size_t kPiece = 128 * 1024;

// Decodes the whole stream into `piece` over and over, as the server
// fills each piece it writes; answers the decoded size, 0 when damaged.
size_t stream_decode(std::span<uint8_t const> compressed, std::vector<uint8_t>& piece)
{
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    uint8_t const* next_in = compressed.data();
    size_t available_in = compressed.size();
    size_t total = 0;
    for (;;) {
        uint8_t* next_out = piece.data();
        size_t available_out = piece.size();
        auto result
            = BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        total += piece.size() - available_out;
        if (result == BROTLI_DECODER_RESULT_SUCCESS)
            return total;
        if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT)
            return 0;
    }
}

}

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(
            stderr, "usage: qv-asset-bench-server serve <web|synthetic> <port> | decode <web|synthetic> [runs]\n");
        return 2;
    }
    std::string mode = argv[1];
    qv::AssetCatalogue catalogue(pick(argv[2]));
    auto const* script = largest_script(catalogue);

    if (mode == "decode") {
        if (!script) {
            std::printf("no script\n");
            return 1;
        }
        int runs = argc > 3 ? std::atoi(argv[3]) : 50;
        std::vector<double> times;
        std::vector<uint8_t> piece(kPiece);
        size_t decoded = 0;
        for (int i = 0; i < runs; ++i) {
            auto start = std::chrono::steady_clock::now();
            decoded = stream_decode(script->bytes(), piece);
            auto end = std::chrono::steady_clock::now();
            times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        }
        std::sort(times.begin(), times.end());
        std::printf("%.*s compressed=%zu decoded=%zu decode_median_ms=%.3f decode_min_ms=%.3f\n",
            static_cast<int>(script->key.size()), script->key.data(), script->size, decoded, times[times.size() / 2],
            times.front());
        return 0;
    }

    if (mode != "serve" || argc < 4)
        return 2;
    auto port = static_cast<uint16_t>(std::atoi(argv[3]));
    qv::AssetServer server(catalogue, { { { AF_INET, "127.0.0.1" } }, port });
    if (!server.bind().ok()) {
        std::fprintf(stderr, "Unable to spawn server\n");
        return 1;
    }
    std::printf("listening %u %.*s\n", server.port(), script ? static_cast<int>(script->key.size()) : 1,
        script ? script->key.data() : "/");
    std::fflush(stdout);
    server.start();
    server.wait();
    return 0;
}
