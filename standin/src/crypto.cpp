/*
 * Makes random identifiers and tokens, computes SHA-256 digests, HMACs and PBKDF2 keys through
 * OpenSSL, and converts bytes to hex or unpadded base64url. Binary values travel as std::string
 * and may hold zero bytes, so they must be encoded before use as text. new_id and new_token pass
 * random_bytes through the encoders, and only base64url has a decoder here.
 */
#include "crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>
#include <cstdio>
#include <cstdlib>

namespace qv::standin {

std::string random_bytes(size_t count)
{
    std::string out(count, '\0');
    // RAND_bytes reports success as 1; on anything else the zero-filled buffer must not go out as
    // if it were random.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1) {
        std::fputs("qv-standin: the random generator failed\n", stderr);
        std::abort();
    }
    return out;
}

std::string new_id()
{
    return to_hex(random_bytes(16));
}

std::string new_token()
{
    // Thirty bytes make 40 characters and the last two make 3, so a token is 43 characters long.
    return base64url_encode(random_bytes(32));
}

std::string to_hex(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // The bytes are read as unsigned, since a negative char from 0x80 up would index outside the
    // digits.
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 0x0f]);
    }
    return out;
}

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int decode_char(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '-')
        return 62;
    if (c == '_')
        return 63;
    return -1;
}
} // namespace

std::string base64url_encode(std::string_view bytes)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // Written as an addition because size() - 2 would wrap round for inputs shorter than two
    // bytes.
    while (i + 2 < bytes.size()) {
        uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
        out.push_back(kAlphabet[v & 63]);
        i += 3;
    }
    size_t rest = bytes.size() - i;
    // A last single byte gives two characters and no padding: 0x4d becomes 19 and 16, "TQ".
    if (rest == 1) {
        uint32_t v = uint8_t(bytes[i]) << 16;
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
    } else if (rest == 2) {
        uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8);
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
    }
    return out;
}

std::optional<std::string> base64url_decode(std::string_view text)
{
    // One character left over carries 6 bits, too few for a byte.
    if (text.size() % 4 == 1)
        return std::nullopt;
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        int v = decode_char(c);
        if (v < 0)
            return std::nullopt;
        acc = (acc << 6) | uint32_t(v);
        bits += 6;
        // At most 6 bits wait between characters, so those shifted off the top of acc are already
        // written. "TQ" gives 12 bits: the upper 8 are 0x4d and the last 4 are dropped.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(char((acc >> bits) & 0xff));
        }
    }
    return out;
}

std::string sha256(std::string_view data)
{
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest {};
    SHA256(reinterpret_cast<unsigned char const*>(data.data()), data.size(), digest.data());
    return std::string(reinterpret_cast<char const*>(digest.data()), digest.size());
}

std::string hmac_sha256(std::string_view key, std::string_view data)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest {};
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<unsigned char const*>(data.data()),
        data.size(), digest.data(), &length);
    return std::string(reinterpret_cast<char const*>(digest.data()), length);
}

std::string pbkdf2_sha256(std::string_view password, std::string_view salt, int iterations, size_t length)
{
    std::string out(length, '\0');
    PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
        reinterpret_cast<unsigned char const*>(salt.data()), static_cast<int>(salt.size()), iterations, EVP_sha256(),
        static_cast<int>(length), reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

bool constant_time_equals(std::string_view a, std::string_view b)
{
    // CRYPTO_memcmp takes one length for both sides, so unequal lengths are answered first.
    if (a.size() != b.size())
        return false;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace qv::standin
