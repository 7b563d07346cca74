#pragma once

// What every fuzz target includes: the entry point that libFuzzer (or the
// replay driver) calls, and a check that stops the run when a parser breaks
// one of its promises, so that the input is reported.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

}
