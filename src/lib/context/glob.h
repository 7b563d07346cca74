#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv {

// A glob pattern in which "*" matches any run of characters, "/" included,
// and every other character matches only itself, case-sensitively. There is
// no escape and no other wildcard: the patterns this host uses are window
// labels and URL prefixes such as "https://*", and a URL legitimately holds
// "?" and "[" that must keep their literal meaning.
class Glob {
public:
    Glob() = default;
    explicit Glob(std::string_view pattern);

    bool matches(std::string_view text) const;
    std::string const& pattern() const { return m_pattern; }

private:
    std::string m_pattern;
    // The literal runs between the stars, split once so that matching does
    // not rescan the pattern on every call.
    std::vector<std::string> m_pieces;
    bool m_starts_with_star { false };
    bool m_ends_with_star { false };
};

bool glob_match(std::string_view pattern, std::string_view text);

}
