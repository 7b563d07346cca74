/*
 * Decodes percent escapes in one left-to-right pass, so a decoded byte is never read again as part
 * of another escape.
 */
#include "percent.h"

#include "ascii.h"

namespace qv {

std::string percent_decode(std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = hex_value(text[i + 1]);
            int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                // For "%4A", 4 * 16 + 10 gives 74, the byte "J".
                bytes.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        bytes.push_back(text[i]);
    }
    return bytes;
}

}
