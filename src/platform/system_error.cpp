#include "system_error.h"

#include <cstring>
#include <type_traits>

namespace qv::platform {

std::string system_error_text(int error_number)
{
    char buffer[256] = {};
    // The GNU strerror_r returns the text, which may or may not live in
    // the buffer; the XSI one fills the buffer. Either way the result is a
    // thread-safe copy, unlike strerror's.
    auto const* text = [&]() -> char const* {
        auto result = strerror_r(error_number, buffer, sizeof buffer);
        if constexpr (std::is_same_v<decltype(result), int>)
            return buffer;
        else
            return result;
    }();
    return std::string(text) + " (os error " + std::to_string(error_number) + ")";
}

}
