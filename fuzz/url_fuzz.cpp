// Url::parse: whatever it accepts is normalised, and the text it writes back
// parses to the same URL.

#include "check.h"

#include "context/url.h"

#include <algorithm>
#include <cctype>

namespace {

// Goes through unsigned char because isupper is undefined for negative values, which bytes above
// 0x7F can be.
bool has_upper(std::string const& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return std::isupper(static_cast<unsigned char>(c)); });
}

// Compares the optional parts as they are, so an absent query and an empty one count as different.
bool same(qv::Url const& a, qv::Url const& b)
{
    return a.scheme == b.scheme && a.host == b.host && a.port == b.port && a.path == b.path && a.query == b.query
        && a.fragment == b.fragment && a.has_authority == b.has_authority;
}

}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    auto url = qv::Url::parse(qv::fuzz::text_of(data, size));
    if (!url.ok())
        return 0;

    QV_FUZZ_CHECK(!url->scheme.empty());
    QV_FUZZ_CHECK(!has_upper(url->scheme) && !has_upper(url->host));
    // A port equal to the scheme's default has to be dropped in parsing, or two spellings of one
    // URL would compare unequal.
    QV_FUZZ_CHECK(!url->port || url->port != qv::default_port_for(url->scheme));
    QV_FUZZ_CHECK(!url->has_authority || url->path.starts_with('/'));
    QV_FUZZ_CHECK(url->has_authority || url->host.empty());

    auto text = url->to_string();
    QV_FUZZ_CHECK(!url->has_authority || text.starts_with(url->origin()));
    auto again = qv::Url::parse(text);
    QV_FUZZ_CHECK(again.ok());
    QV_FUZZ_CHECK(same(*url, *again));
    // The first text may differ from the input, but writing must then have settled.
    QV_FUZZ_CHECK(again->to_string() == text);
    return 0;
}
