#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::standin {

// Random bytes from OpenSSL's generator; aborts only if the generator itself
// fails, because every identifier and secret below depends on it.
std::string random_bytes(size_t count);

// A fresh 128-bit identifier as 32 lower-case hex digits, not guessable, so
// an id alone never reveals whether a record exists.
std::string new_id();

// A fresh 256-bit token for share links and refresh tokens, base64url.
std::string new_token();

std::string to_hex(std::string_view bytes);
std::string base64url_encode(std::string_view bytes);
std::optional<std::string> base64url_decode(std::string_view text);

std::string sha256(std::string_view data);
std::string hmac_sha256(std::string_view key, std::string_view data);
std::string pbkdf2_sha256(std::string_view password, std::string_view salt, int iterations, size_t length = 32);

// Compares without an early exit so that the time taken does not reveal how
// many leading bytes matched.
bool constant_time_equals(std::string_view a, std::string_view b);

} // namespace qv::standin
