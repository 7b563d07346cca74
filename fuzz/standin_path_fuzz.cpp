// The stand-in's path splitter: segments never come from the query or the
// fragment, there are never more of them than "/"s, and encoding them again
// gives a target that splits the same way.

#include "check.h"

#include "http.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace {

bool is_kept(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("-._~@").find(c) != std::string_view::npos;
}

}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string target(qv::fuzz::text_of(data, size));
    auto segments = qv::standin::split_path(target);

    auto path = std::string_view(target).substr(0, target.find_first_of("?#"));
    QV_FUZZ_CHECK(segments.empty() || path.starts_with('/'));
    QV_FUZZ_CHECK(segments.size() <= static_cast<size_t>(std::count(path.begin(), path.end(), '/')));
    QV_FUZZ_CHECK(qv::standin::split_path(std::string(path) + "?x=/a/b#/c") == segments);

    std::string rebuilt = "/";
    for (size_t i = 0; i < segments.size(); ++i)
        rebuilt += (i ? "/" : "") + qv::fuzz::percent_encode(segments[i], is_kept);
    // A last empty segment needs the slash that splitting drops.
    if (!segments.empty() && segments.back().empty())
        rebuilt += '/';
    QV_FUZZ_CHECK(qv::standin::split_path(rebuilt) == segments);
    return 0;
}
