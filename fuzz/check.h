#pragma once

// What every fuzz target includes: the entry point that libFuzzer (or the
// replay driver) calls, and a check that stops the run when a parser breaks
// one of its promises, so that the input is reported.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size);

#define QV_FUZZ_CHECK(condition)                                                                                       \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "%s:%d: broken promise: %s\n", __FILE__, __LINE__, #condition);                       \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)

namespace qv::fuzz {

inline std::string_view text_of(uint8_t const* data, size_t size)
{
    return { reinterpret_cast<char const*>(data), size };
}

// Percent-encodes every byte that `keep` does not keep, with hex digits of
// both cases so that decoders are held to reading either.
template <typename Keep> std::string percent_encode(std::string_view bytes, Keep keep)
{
    static constexpr char digits[] = "0123456789AbCdEf";
    std::string out;
    for (char c : bytes) {
        auto u = static_cast<unsigned char>(c);
        if (keep(c)) {
            out += c;
        } else {
            out += '%';
            out += digits[u >> 4];
            out += digits[u & 15];
        }
    }
    return out;
}

}
