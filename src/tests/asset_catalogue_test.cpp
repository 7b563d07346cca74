#include "context/asset_catalogue.h"
#include "qv_fixture_catalogue.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <ostream>
#include <span>
#include <string>

namespace {

std::string text_of(std::vector<uint8_t> const& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

qv::AssetCatalogue fixture()
{
    return qv::AssetCatalogue(qv::fixture::catalogue_description());
}

std::string shell_text()
{
    auto shell = fixture().get("/index.html");
    return shell ? text_of(*shell) : std::string();
}

TEST(AssetCatalogue, each_entry_tells_its_length_and_type_without_being_decompressed)
{
    auto const catalogue = fixture();
    ASSERT_FALSE(catalogue.entries().empty());
    for (auto const& entry : catalogue.entries()) {
        SCOPED_TRACE(std::string(entry.key));
        auto const bytes = catalogue.get(entry.key);
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(entry.length, bytes->size());
        ASSERT_LE(entry.head.size(), bytes->size());
        EXPECT_EQ(entry.head, text_of(*bytes).substr(0, entry.head.size()));
        std::span<uint8_t const> const head(reinterpret_cast<uint8_t const*>(entry.head.data()), entry.head.size());
        // Under its own name and under a route's, as the page shell is served.
        for (auto const path : { std::string(entry.key), std::string("/spaces/abc"), std::string("/notes.txt") })
            EXPECT_EQ(qv::content_type_for(head, path), qv::content_type_for(*bytes, path)) << path;
    }
}

struct LookupCase {
    char const* path;
    char const* expected_file; // key whose bytes must be served
    char const* content_type;
};

void PrintTo(LookupCase const& c, std::ostream* out)
{
    *out << "path \"" << c.path << "\"";
}

class LookupTable : public testing::TestWithParam<LookupCase> { };

TEST_P(LookupTable, serves_the_expected_entry_with_its_type)
{
    auto const& c = GetParam();
    auto catalogue = fixture();
    auto served = qv::lookup_asset(catalogue, c.path);
    ASSERT_TRUE(served.ok()) << served.error();
    auto expected = catalogue.get(c.expected_file);
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(text_of(served->bytes), text_of(*expected)) << "path " << c.path;
    EXPECT_EQ(served->content_type, c.content_type) << "path " << c.path;
    EXPECT_FALSE(served->policy.has_value());
}

INSTANTIATE_TEST_SUITE_P(RequestPaths, LookupTable,
    testing::Values(
        // The page shell answers the root, the empty path and its own name.
        LookupCase { "/", "/index.html", "text/html" }, LookupCase { "", "/index.html", "text/html" },
        LookupCase { "/index.html", "/index.html", "text/html" },
        // Client-side routes fall back to the shell, trailing slash or not.
        LookupCase { "/spaces/abc/", "/index.html", "text/html" },
        LookupCase { "/open-space/1/2", "/index.html", "text/html" },
        // ".html" and "/index.html" candidates.
        LookupCase { "/index", "/index.html", "text/html" }, LookupCase { "/about", "/about.html", "text/html" },
        LookupCase { "/docs", "/docs/index.html", "text/html" },
        LookupCase { "/docs/", "/docs/index.html", "text/html" },
        // Types by suffix where the bytes say nothing.
        LookupCase { "/assets/entry.js", "/assets/entry.js", "text/javascript" },
        LookupCase { "/assets/worker.mjs", "/assets/worker.mjs", "text/javascript" },
        LookupCase { "/assets/main.css", "/assets/main.css", "text/css" },
        LookupCase { "/data.json", "/data.json", "application/json" },
        LookupCase { "/notes.txt", "/notes.txt", "text/plain" }, LookupCase { "/LICENSE", "/LICENSE", "text/html" },
        // Types by sniffing: a PNG whatever its name, SVG always by name.
        LookupCase { "/assets/logo.png", "/assets/logo.png", "image/png" },
        LookupCase { "/vite.svg", "/vite.svg", "image/svg+xml" },
        // Percent-encoding is undone before the look-up, %2F included.
        LookupCase { "/with%20space.html", "/with space.html", "text/html" },
        LookupCase { "/assets%2Fmain.css", "/assets/main.css", "text/css" },
        // Both slashes separate segments; empty and "." segments vanish.
        LookupCase { "/assets\\main.css", "/assets/main.css", "text/css" },
        LookupCase { "//assets/./main.css", "/assets/main.css", "text/css" },
        // Keys are case-sensitive; a missing script gets the shell as HTML.
        LookupCase { "/ASSETS/main.css", "/index.html", "text/html" },
        LookupCase { "/assets/missing.js", "/index.html", "text/html" },
        // ".." never climbs out: it stays a segment that matches nothing.
        LookupCase { "/assets/../index.html", "/index.html", "text/html" },
        LookupCase { "/../../etc/passwd", "/index.html", "text/html" },
        LookupCase { "/%2e%2e/%2e%2e/etc/passwd", "/index.html", "text/html" },
        // Invalid UTF-8 after decoding becomes U+FFFD and matches nothing.
        LookupCase { "/%ff%fe", "/index.html", "text/html" }));

TEST(AssetCatalogue, twin_files_share_one_stream_and_answer_identical_bytes)
{
    auto catalogue = fixture();
    auto const* a = catalogue.find("/assets/twin-a.js");
    auto const* b = catalogue.find("/assets/twin-b.js");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->data, b->data);
    EXPECT_EQ(a->size, b->size);
    EXPECT_EQ(text_of(*catalogue.get("/assets/twin-a.js")), text_of(*catalogue.get("/assets/twin-b.js")));
}

TEST(AssetCatalogue, keeps_every_file_of_the_folder_once_in_key_order)
{
    auto entries = fixture().entries();
    ASSERT_EQ(entries.size(), 15u);
    for (size_t i = 1; i < entries.size(); ++i)
        EXPECT_LT(entries[i - 1].key, entries[i].key);
    EXPECT_EQ(shell_text().substr(0, 15), "<!doctype html>");
}

TEST(AssetCatalogue, hashes_each_script_in_content_security_policy_form)
{
    auto hashes = fixture().script_hashes();
    ASSERT_EQ(hashes.size(), 5u); // empty, entry, twin-a, twin-b, worker.mjs
    // SHA-256 of the empty file, the standard test vector.
    EXPECT_EQ(hashes[0], "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
    for (auto hash : hashes)
        EXPECT_EQ(hash.size(), 53u) << hash;
    EXPECT_EQ(hashes[2], hashes[3]) << "identical scripts give identical hashes";
    EXPECT_NE(hashes[1], hashes[2]);
}

std::string compress(std::string_view text)
{
    std::string out(BrotliEncoderMaxCompressedSize(text.size()) + 16, '\0');
    size_t size = out.size();
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
        reinterpret_cast<uint8_t const*>(text.data()), &size, reinterpret_cast<uint8_t*>(out.data()));
    out.resize(size);
    return out;
}

// An entry of a stream alone: what lookups read. Its length and head are
// for the asset server's answers, which these tests do not make.
qv::CatalogueEntry entry(std::string_view key, std::string const& data)
{
    return { key, reinterpret_cast<uint8_t const*>(data.data()), data.size(), 0, {} };
}

TEST(AssetCatalogue, a_damaged_stream_is_answered_like_a_missing_key)
{
    std::string shell = compress("<html><body>shell</body></html>");
    std::string garbage = "this is not a brotli stream at all";
    std::string good = compress("console.log('a long enough script to be worth cutting in half');");
    std::string truncated = good.substr(0, good.size() / 2);
    std::string trailing = good + "extra";
    qv::CatalogueEntry const entries[] = {
        entry("/garbage.js", garbage),
        entry("/index.html", shell),
        entry("/trailing.js", trailing),
        entry("/truncated.js", truncated),
    };
    qv::AssetCatalogue catalogue({ entries, {}, {} });

    for (auto path : { "/garbage.js", "/truncated.js", "/trailing.js" }) {
        EXPECT_FALSE(catalogue.get(path).has_value()) << path;
        auto served = qv::lookup_asset(catalogue, path);
        ASSERT_TRUE(served.ok()) << path;
        EXPECT_EQ(text_of(served->bytes), "<html><body>shell</body></html>") << path;
        EXPECT_EQ(served->content_type, "text/html") << path;
    }
}

TEST(AssetCatalogue, fails_with_asset_not_found_when_even_the_shell_is_unusable)
{
    std::string garbage = "broken";
    qv::CatalogueEntry const entries[] = { entry("/index.html", garbage) };
    qv::AssetCatalogue catalogue({ entries, {}, {} });
    auto served = qv::lookup_asset(catalogue, "/spaces/abc");
    ASSERT_FALSE(served.ok());
    EXPECT_EQ(served.error(), "asset not found: spaces/abc");

    qv::AssetCatalogue empty({ {}, {}, {} });
    EXPECT_FALSE(qv::lookup_asset(empty, "/").ok());
}

TEST(AssetCatalogue, decompresses_entries_larger_than_one_chunk)
{
    std::string big;
    for (int i = 0; big.size() < 300'000; ++i)
        big += "line " + std::to_string(i * 7919 % 10007) + " of a large generated module\n";
    std::string data = compress(big);
    qv::CatalogueEntry const entries[] = { entry("/index.html", data) };
    qv::AssetCatalogue catalogue({ entries, {}, {} });
    auto bytes = catalogue.get("/index.html");
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(text_of(*bytes), big);
}

struct SniffCase {
    std::string bytes;
    char const* path;
    char const* type;
};

TEST(ContentType, sniffs_signatures_and_html_openings_before_the_suffix)
{
    SniffCase const cases[] = {
        { std::string("\x89PNG\r\n\x1a\n....", 12), "picture.js", "image/png" },
        { "\xFF\xD8\xFF\xE0rest", "photo.bin", "image/jpeg" },
        { "GIF89a....", "x", "image/gif" },
        { std::string("RIFF\x10\x00\x00\x00WEBPVP8 ", 16), "x.css", "image/webp" },
        { "   <!DOCTYPE html><html>", "x.js", "text/html" },
        { "\n\t<HTML>", "x.css", "text/html" },
        { "<pre>code", "x.js", "text/javascript" }, // "<P" must be followed by a space or ">"
        { "<p class=x>", "x.js", "text/html" },
        { "<p>hello", "x.js", "text/html" },
        { "<!-- note -->", "x.json", "text/html" },
        { "<br>", "x.txt", "text/html" },
        { "<bogus>", "x.css", "text/css" },
        { "<svg></svg>", "x.svg", "image/svg+xml" },
        { "<html></html>", "x.svg", "image/svg+xml" }, // SVG goes by its name only
        { "<html></html>", "LOGO.SVG", "image/svg+xml" }, // suffixes in any letter case
        { "<svg></svg>", "x.Svg", "image/svg+xml" },
        { "....", "APP.JS", "text/javascript" },
        { "{}", "x.jsonld", "application/ld+json" },
        { "a,b", "x.csv", "text/csv" },
        { "....", "favicon.ico", "image/vnd.microsoft.icon" },
        { "....", "clip.mp4", "video/mp4" },
        { "{\\rtf1}", "doc.rtf", "application/rtf" },
        { "....", "style.less", "text/css" },
        { "....", "archive.tar", "text/html" },
    };
    for (auto const& c : cases) {
        std::span<uint8_t const> bytes(reinterpret_cast<uint8_t const*>(c.bytes.data()), c.bytes.size());
        EXPECT_EQ(qv::content_type_for(bytes, c.path), c.type) << c.path << " / " << c.bytes;
    }
}

TEST(CatalogueKey, joins_segments_and_keeps_dot_dot)
{
    EXPECT_EQ(qv::catalogue_key_for("index.html"), "/index.html");
    EXPECT_EQ(qv::catalogue_key_for("a//b/./c"), "/a/b/c");
    EXPECT_EQ(qv::catalogue_key_for("a\\b"), "/a/b");
    EXPECT_EQ(qv::catalogue_key_for("a/../b"), "/a/../b");
    EXPECT_EQ(qv::percent_decode_path("%41%2f%zz%"), "A/%zz%");
    EXPECT_EQ(qv::percent_decode_path("caf%C3%A9"), "caf\xC3\xA9");
    EXPECT_EQ(qv::percent_decode_path("%E2%82"), "\xEF\xBF\xBD");
    EXPECT_EQ(qv::percent_decode_path("%C0%AF"), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

}
