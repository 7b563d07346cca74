#pragma once

#include "result.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// One file of the web client as the build compiled it in: its request key
// ("/index.html", "/assets/…") and its bytes as one brotli stream. The data
// points into the executable's read-only data; nothing here owns memory.
// The build also records what an answer's head tells of the file without
// decompressing it: its length, and its first bytes as far as the type
// sniffing of content_type_for reads them.
struct CatalogueEntry {
    std::string_view key;
    uint8_t const* data;
    size_t size;
    // The decompressed file's length in bytes.
    uint64_t length { 0 };
    // The decompressed file's first bytes, as many as content_type_for
    // looks at (kSniffedBytes at most).
    std::string_view head {};

    std::span<uint8_t const> bytes() const { return { data, size }; }
};

struct PageHashes {
    std::string_view page_key;
    std::span<std::string_view const> hashes;
};

// The static description the build generates: entries sorted by key (byte
// order), the script hashes in the order the build walked the files, and
// the per-page hashes (empty unless a content-security policy is set).
struct CatalogueDescription {
    std::span<CatalogueEntry const> entries;
    std::span<std::string_view const> script_hashes;
    std::span<PageHashes const> page_hashes;
};

class AssetCatalogue {
public:
    explicit AssetCatalogue(CatalogueDescription description);

    // The entry's bytes, decompressed into a new buffer. A missing key and a
    // stream that fails to decompress both yield nothing.
    std::optional<std::vector<uint8_t>> get(std::string_view key) const;

    CatalogueEntry const* find(std::string_view key) const;
    std::span<CatalogueEntry const> entries() const { return m_description.entries; }
    std::span<std::string_view const> script_hashes() const { return m_description.script_hashes; }
    std::span<std::string_view const> page_hashes(std::string_view page_key) const;

    // Called once when the event loop is ready; the catalogue needs no set-up.
    void setup() const { }

private:
    CatalogueDescription m_description;
};

// Decompresses one brotli stream in 4 KiB steps; nothing when it is damaged.
std::optional<std::vector<uint8_t>> brotli_decompress(std::span<uint8_t const> compressed);

struct ServedAsset {
    std::vector<uint8_t> bytes;
    std::string content_type;
    std::optional<std::string> policy;
};

// Where lookup_asset looks for a request path: the decoded path that the
// content type goes by, and the catalogue keys to try in order, the page
// shell last.
struct AssetCandidates {
    std::string path;
    std::array<std::string, 4> keys;
};
AssetCandidates asset_candidates(std::string_view raw_path);

// Turns a request path into the asset to serve, falling back to the page
// shell for client-side routes. Fails with "asset not found" and the path.
Result<ServedAsset> lookup_asset(AssetCatalogue const& catalogue, std::string_view path,
    std::optional<std::string_view> content_security_policy = std::nullopt);

// The type of a file named `path` starting with `bytes`: a known file
// signature or an HTML opening among its first kSniffedBytes bytes (the
// resource header of the MIME-sniffing standard), else its suffix.
inline constexpr size_t kSniffedBytes = 1445;
std::string content_type_for(std::span<uint8_t const> bytes, std::string_view path);

// Percent-decodes a path; invalid UTF-8 becomes U+FFFD.
std::string percent_decode_path(std::string_view text);

// "/" followed by the path's segments joined with "/": "/" and "\" both
// separate, empty and "." segments are dropped, ".." stays a segment.
std::string catalogue_key_for(std::string_view path);

}
