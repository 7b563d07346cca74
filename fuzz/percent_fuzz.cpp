// Percent-decoding: never longer than its input, the identity on text
// without "%", the inverse of encoding every byte, and (for paths) always
// valid UTF-8.

#include "check.h"

#include "context/asset_catalogue.h"
#include "text/percent.h"

#include <string>

namespace {

// Written apart from the decoder's own check, so that one cannot hide the
// other's mistake.
bool is_utf8(std::string_view text)
{
    auto byte = [&](size_t index) { return static_cast<unsigned char>(text[index]); };
    for (size_t i = 0; i < text.size();) {
        unsigned char lead = byte(i);
        size_t length = 0;
        unsigned int code = 0;
        unsigned int smallest = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if ((lead & 0xE0) == 0xC0) {
            length = 2, code = lead & 0x1F, smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, code = lead & 0x0F, smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, code = lead & 0x07, smallest = 0x10000;
        } else {
            return false;
        }
        if (text.size() - i < length)
            return false;
        for (size_t k = 1; k < length; ++k) {
            if ((byte(i + k) & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (byte(i + k) & 0x3F);
        }
        if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    auto text = qv::fuzz::text_of(data, size);
    auto decoded = qv::percent_decode(text);
    QV_FUZZ_CHECK(decoded.size() <= text.size());
    if (text.find('%') == std::string_view::npos)
        QV_FUZZ_CHECK(decoded == text);
    QV_FUZZ_CHECK(qv::percent_decode(qv::fuzz::percent_encode(text, [](char) { return false; })) == text);

    auto path = qv::percent_decode_path(text);
    QV_FUZZ_CHECK(is_utf8(path));
    if (is_utf8(decoded))
        QV_FUZZ_CHECK(path == decoded);
    return 0;
}
