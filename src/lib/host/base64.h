#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace qv {

// Standard base64 (RFC 4648, section 4): "A"-"Z", "a"-"z", "0"-"9", "+",
// "/", padded with "=" to a multiple of four characters, no line breaks.
std::string base64_encode(std::span<uint8_t const> bytes);

}
