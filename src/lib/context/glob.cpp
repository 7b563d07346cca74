#include "glob.h"

namespace qv {

Glob::Glob(std::string_view pattern)
    : m_pattern(pattern)
{
    m_starts_with_star = pattern.starts_with('*');
    m_ends_with_star = pattern.ends_with('*');
    size_t start = 0;
    while (start <= pattern.size()) {
        auto star = pattern.find('*', start);
        auto end = star == std::string_view::npos ? pattern.size() : star;
        if (end > start)
            m_pieces.emplace_back(pattern.substr(start, end - start));
        if (star == std::string_view::npos)
            break;
        start = star + 1;
    }
}

bool Glob::matches(std::string_view text) const
{
    bool has_star = m_pattern.find('*') != std::string::npos;
    if (!has_star)
        return text == m_pattern;

    // With at least one star, the first piece is anchored to the start unless
    // the pattern opens with a star, the last to the end unless it closes with
    // one, and the pieces in between are found greedily from the left: taking
    // the earliest occurrence of each never rules out a match that a later
    // occurrence would allow.
    size_t first = 0;
    size_t last = m_pieces.size();
    size_t position = 0;
    size_t limit = text.size();

    if (!m_starts_with_star) {
        auto const& piece = m_pieces.front();
        if (!text.starts_with(piece))
            return false;
        position = piece.size();
        ++first;
    }
    if (!m_ends_with_star && last > first) {
        auto const& piece = m_pieces.back();
        if (piece.size() > text.size() - position || !text.ends_with(piece))
            return false;
        limit = text.size() - piece.size();
        --last;
    }
    for (size_t i = first; i < last; ++i) {
        auto const& piece = m_pieces[i];
        auto found = text.substr(0, limit).find(piece, position);
        if (found == std::string_view::npos)
            return false;
        position = found + piece.size();
    }
    return position <= limit;
}

bool glob_match(std::string_view pattern, std::string_view text)
{
    return Glob(pattern).matches(text);
}

}
