/*
 * Serves the web client's files out of a table of brotli streams compiled into the program. A
 * request path becomes a short list of catalogue keys, the first key whose entry decompresses
 * wins, and the content type is worked out from the leading bytes and then from the name. The
 * catalogue holds nothing but views of the build's tables, and each request gets its own
 * decompressed buffer. Lookups rely on the entries being sorted by key.
 */
#include "asset_catalogue.h"

#include "text/ascii.h"
#include "text/percent.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>

namespace qv {

AssetCatalogue::AssetCatalogue(CatalogueDescription description)
    : m_description(description)
{
}

// Binary search, so an entry out of byte order could be missed. The pointer leads into the build's
// table and is null when the key is absent.
CatalogueEntry const* AssetCatalogue::find(std::string_view key) const
{
    auto entries = m_description.entries;
    auto it = std::lower_bound(entries.begin(), entries.end(), key,
        [](CatalogueEntry const& entry, std::string_view k) { return entry.key < k; });
    // lower_bound gives the first key not less than the wanted one, which may be a different key
    // or the end.
    if (it == entries.end() || it->key != key)
        return nullptr;
    return &*it;
}

std::optional<std::vector<uint8_t>> AssetCatalogue::get(std::string_view key) const
{
    auto const* entry = find(key);
    if (!entry)
        return std::nullopt;
    return brotli_decompress(entry->bytes());
}

// A linear scan, so this table needs no order; an unlisted page gets an empty span.
std::span<std::string_view const> AssetCatalogue::page_hashes(std::string_view page_key) const
{
    for (auto const& page : m_description.page_hashes) {
        if (page.page_key == page_key)
            return page.hashes;
    }
    return {};
}

std::optional<std::vector<uint8_t>> brotli_decompress(std::span<uint8_t const> compressed)
{
    constexpr size_t chunk = 4096;
    // The unique_ptr frees the decoder on every way out, the early returns for damaged input
    // included.
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!decoder)
        return std::nullopt;

    std::vector<uint8_t> out;
    // A first guess at the size; the vector still grows when the file decompresses to more.
    out.reserve(compressed.size());
    std::array<uint8_t, chunk> buffer;
    uint8_t const* next_in = compressed.data();
    // Starting at zero makes the first round of the loop load the first piece.
    size_t available_in = 0;
    size_t remaining = compressed.size();

    for (;;) {
        // The decoder moves next_in forward itself, and the pieces lie next to each other, so just
        // the count is renewed. 10000 bytes go in as 4096, 4096 and 1808.
        if (available_in == 0 && remaining > 0) {
            available_in = std::min(chunk, remaining);
            remaining -= available_in;
        }
        // Each round starts with an empty buffer; the decoder leaves next_out just past what it
        // wrote, and that much is appended below.
        uint8_t* next_out = buffer.data();
        size_t available_out = buffer.size();
        auto result
            = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        out.insert(out.end(), buffer.data(), next_out);
        switch (result) {
        case BROTLI_DECODER_RESULT_SUCCESS:
            // Bytes after the end of the stream mean the entry is damaged.
            if (available_in != 0 || remaining != 0)
                return std::nullopt;
            return out;
        // The buffer was full. The next round empties it and goes on with the input still unread.
        case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
            break;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
            // The decoder wants more but the input is used up, so the stream was cut short.
            // Without this check the loop would never end.
            if (available_in == 0 && remaining == 0)
                return std::nullopt;
            break;
        case BROTLI_DECODER_RESULT_ERROR:
        default:
            return std::nullopt;
        }
    }
}

namespace {

// Copies valid UTF-8 through and replaces each maximal invalid subpart with
// U+FFFD, the way lossy decoders usually do.
std::string utf8_lossy(std::string_view bytes)
{
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    auto at = [&](size_t index) { return static_cast<unsigned char>(bytes[index]); };
    size_t i = 0;
    while (i < bytes.size()) {
        unsigned char lead = at(i);
        size_t needed = 0;
        // The range allowed for the second byte, narrowed below for some lead bytes; later bytes
        // take the full 0x80 to 0xBF.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        // 0xC0 and 0xC1 could only begin overlong forms, so they fall through to the replacement
        // branch.
        if (lead >= 0xC2 && lead <= 0xDF) {
            needed = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            needed = 2;
            // After 0xE0 a second byte below 0xA0 would be overlong; after 0xED one above 0x9F
            // would encode a surrogate.
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            needed = 3;
            // After 0xF0 a second byte below 0x90 would be overlong; after 0xF4 one above 0x8F
            // would pass U+10FFFF.
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            out += replacement;
            ++i;
            continue;
        }
        size_t valid = 0;
        while (valid < needed && i + 1 + valid < bytes.size()) {
            unsigned char c = at(i + 1 + valid);
            unsigned char lo = valid == 0 ? low : 0x80;
            unsigned char hi = valid == 0 ? high : 0xBF;
            if (c < lo || c > hi)
                break;
            ++valid;
        }
        if (valid == needed)
            out.append(bytes.substr(i, needed + 1));
        else
            out += replacement;
        // Steps over the lead and the continuation bytes that fitted, but not the byte that broke
        // the sequence, which is read again as a lead. E2 82 41 gives one U+FFFD and then "A".
        i += valid + 1;
    }
    return out;
}

bool ends_with_ci(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && equals_ci(text.substr(text.size() - suffix.size()), suffix);
}

bool starts_with_bytes(std::span<uint8_t const> bytes, std::string_view signature, size_t offset = 0)
{
    // Input too short to hold the signature is no match, which also keeps the comparison below
    // within bounds.
    if (bytes.size() < offset + signature.size())
        return false;
    return std::equal(signature.begin(), signature.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset),
        [](char s, uint8_t b) { return static_cast<uint8_t>(s) == b; });
}

struct Signature {
    std::string_view bytes;
    size_t offset;
    std::string_view type;
};

// File signatures recognised before the name is looked at. The page relies
// on PNG and on the HTML rule; the rest keeps other media honest.
constexpr std::string_view kPngSignature { "\x89PNG\r\n\x1a\n", 8 };
// The lengths are given because these signatures contain zero bytes, at which a view made from a
// plain literal would end.
constexpr std::string_view kIcoSignature { "\x00\x00\x01\x00", 4 };
constexpr std::string_view kTtfSignature { "\x00\x01\x00\x00", 4 };
constexpr std::string_view kWasmSignature { "\0asm", 4 };
constexpr std::array kSignatures {
    Signature { kPngSignature, 0, "image/png" },
    Signature { "\xFF\xD8\xFF", 0, "image/jpeg" },
    Signature { "GIF87a", 0, "image/gif" },
    Signature { "GIF89a", 0, "image/gif" },
    Signature { "BM", 0, "image/bmp" },
    Signature { kIcoSignature, 0, "image/x-icon" },
    Signature { "%PDF-", 0, "application/pdf" },
    Signature { "PK\x03\x04", 0, "application/zip" },
    Signature { "\x1F\x8B\x08", 0, "application/gzip" },
    Signature { "wOFF", 0, "font/woff" },
    Signature { "wOF2", 0, "font/woff2" },
    Signature { kTtfSignature, 0, "font/ttf" },
    Signature { "OTTO", 0, "font/otf" },
    Signature { "OggS", 0, "audio/ogg" },
    Signature { "ID3", 0, "audio/mpeg" },
    Signature { "\x1A\x45\xDF\xA3", 0, "video/webm" },
    Signature { kWasmSignature, 0, "application/wasm" },
};

std::optional<std::string_view> sniff_binary(std::span<uint8_t const> bytes)
{
    // RIFF files carry their size in bytes 4 to 7, so the kind of content is read at offset 8.
    if (starts_with_bytes(bytes, "RIFF") && starts_with_bytes(bytes, "WEBP", 8))
        return "image/webp";
    if (starts_with_bytes(bytes, "RIFF") && starts_with_bytes(bytes, "WAVE", 8))
        return "audio/wav";
    // An MP4 file opens with a four-byte box size, which varies, so the mark is looked for behind
    // it.
    if (starts_with_bytes(bytes, "ftyp", 4))
        return "video/mp4";
    for (auto const& signature : kSignatures) {
        if (starts_with_bytes(bytes, signature.bytes, signature.offset))
            return signature.type;
    }
    return std::nullopt;
}

// Skips leading white space, then looks for an opening tag in either case. The tag must be
// followed by a space or ">", so "<p>" counts while "<pre>" does not match the pattern "<P".
bool sniffs_as_html(std::span<uint8_t const> bytes)
{
    static constexpr std::array<std::string_view, 17> patterns { "<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT",
        "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE", "<A", "<STYLE", "<TITLE", "<B", "<BODY", "<BR", "<P", "<!--" };
    size_t start = 0;
    while (start < bytes.size()
        && (bytes[start] == 0x09 || bytes[start] == 0x0A || bytes[start] == 0x0C || bytes[start] == 0x0D
            || bytes[start] == 0x20))
        ++start;
    for (auto pattern : patterns) {
        size_t end = start + pattern.size();
        // The byte after the tag has to exist too, as it is read below; input ending right after
        // "<html" does not match.
        if (end >= bytes.size())
            continue;
        bool match = true;
        // The patterns are stored in upper case, so raising the input's letters is enough to
        // ignore case.
        for (size_t i = 0; i < pattern.size() && match; ++i)
            match = std::toupper(bytes[start + i]) == static_cast<unsigned char>(pattern[i]);
        if (match && (bytes[end] == ' ' || bytes[end] == '>'))
            return true;
    }
    return false;
}

std::string type_for_suffix(std::string_view path)
{
    // The last dot of the whole path counts, even one in a folder name: "v1.2/about" has the
    // suffix "2/about", which is not in the table and so yields HTML.
    auto dot = path.rfind('.');
    if (dot == std::string_view::npos)
        return "text/html";
    auto suffix = path.substr(dot + 1);
    struct Mapping {
        std::string_view suffix;
        std::string_view type;
    };
    static constexpr std::array<Mapping, 17> table { {
        { "js", "text/javascript" },
        { "mjs", "text/javascript" },
        { "css", "text/css" },
        { "less", "text/css" },
        { "sass", "text/css" },
        { "styl", "text/css" },
        { "html", "text/html" },
        { "svg", "image/svg+xml" },
        { "json", "application/json" },
        { "jsonld", "application/ld+json" },
        { "csv", "text/csv" },
        { "txt", "text/plain" },
        { "ico", "image/vnd.microsoft.icon" },
        { "mp4", "video/mp4" },
        { "rtf", "application/rtf" },
        { "bin", "application/octet-stream" },
        { "htm", "text/html" },
    } };
    for (auto const& mapping : table) {
        if (equals_ci(mapping.suffix, suffix))
            return std::string(mapping.type);
    }
    return "text/html";
}

}

std::string percent_decode_path(std::string_view text)
{
    // Decoding the escapes comes first because one character may be spread over several of them,
    // as in "%C3%A9"; checking UTF-8 before that would see plain ASCII.
    return utf8_lossy(percent_decode(text));
}

std::string catalogue_key_for(std::string_view path)
{
    std::string key;
    size_t start = 0;
    // "<=" lets an empty path through one round. After the last segment start becomes size + 1 and
    // the loop ends. "a//./b\c" gives "/a/b/c".
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = path.size();
        auto segment = path.substr(start, end - start);
        if (!segment.empty() && segment != ".") {
            key += '/';
            key += segment;
        }
        start = end + 1;
    }
    return key.empty() ? "/" : key;
}

std::string content_type_for(std::span<uint8_t const> bytes, std::string_view path)
{
    // Cutting here gives a whole file and its first kSniffedBytes bytes the same answer.
    bytes = bytes.first(std::min(bytes.size(), kSniffedBytes));
    // An SVG is markup and may open with a comment, which the HTML rule would take for a page, so
    // its name decides.
    if (!ends_with_ci(path, ".svg")) {
        std::optional<std::string_view> sniffed = sniff_binary(bytes);
        if (!sniffed && sniffs_as_html(bytes))
            sniffed = "text/html";
        if (sniffed && *sniffed != "text/plain")
            return std::string(*sniffed);
    }
    return type_for_suffix(path);
}

AssetCandidates asset_candidates(std::string_view raw_path)
{
    std::string_view trimmed = raw_path;
    // One slash is cut before decoding, so an escaped "%2F" at the end is not taken for it.
    if (trimmed.ends_with('/'))
        trimmed.remove_suffix(1);

    AssetCandidates found;
    found.path = percent_decode_path(trimmed);
    // The request "/" is empty by now and stands for the start page.
    if (found.path.empty())
        found.path = "index.html";
    else if (found.path.front() == '/')
        found.path.erase(0, 1);

    auto const& path = found.path;
    // Exact file first, then page, then folder, then shell: "/about" tries "/about",
    // "/about.html", "/about/index.html" and "/index.html".
    found.keys = {
        catalogue_key_for(path),
        catalogue_key_for(path + ".html"),
        catalogue_key_for(path + "/index.html"),
        catalogue_key_for("index.html"),
    };
    return found;
}

Result<ServedAsset> lookup_asset(
    AssetCatalogue const& catalogue, std::string_view raw_path, std::optional<std::string_view> content_security_policy)
{
    auto candidates = asset_candidates(raw_path);
    for (auto const& key : candidates.keys) {
        // An entry that fails to decompress looks the same as a missing one, so the search moves
        // on to the next key.
        auto bytes = catalogue.get(key);
        if (!bytes)
            continue;
        ServedAsset asset;
        // The type goes by the requested path, not by the key that was found, and has to be worked
        // out before the bytes are moved away.
        asset.content_type = content_type_for(*bytes, candidates.path);
        asset.bytes = std::move(*bytes);
        // Pages would be rewritten with the script hashes under a policy; this
        // application configures none, so HTML is served as it was built.
        if (content_security_policy && key.ends_with(".html"))
            asset.policy = std::string(*content_security_policy);
        return asset;
    }
    return make_error("asset not found: " + candidates.path);
}

}
