/*
 * Splits the text of an absolute URL into parts and writes them back out. Url::parse works on a
 * shrinking view: the scheme comes off the front, then fragment and query off the end, then the
 * authority, and what is left becomes the path. Input it cannot accept comes back as an error
 * text. origin and to_string rebuild text from the stored parts, so they give the normalised form,
 * without user info or a default port.
 */
#include "url.h"

#include <algorithm>
#include <cctype>

namespace qv {

namespace {

char lower(char c)
{
    // The cast matters: std::tolower is undefined for negative values other than EOF, which a
    // signed char above 0x7f would give.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool is_scheme_char(char c, bool first)
{
    if (std::isalpha(static_cast<unsigned char>(c)))
        return true;
    if (first)
        return false;
    return std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

bool has_control_or_space(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        // Compared as unsigned, so bytes from 0x80 up pass; as negative chars they would count as
        // below 0x20 and be refused.
        return u <= 0x20 || u == 0x7f;
    });
}

}

// The schemes whose addresses browsers read with "\\" as a separator.
bool is_special(std::string_view scheme)
{
    // The comparison is case-sensitive, so the scheme must already be lower-cased, as parse does
    // before it asks.
    for (std::string_view special : { "http", "https", "ws", "wss", "ftp", "file" }) {
        if (scheme == special)
            return true;
    }
    return false;
}

std::optional<uint16_t> default_port_for(std::string_view scheme)
{
    if (scheme == "http" || scheme == "ws")
        return 80;
    if (scheme == "https" || scheme == "wss")
        return 443;
    return std::nullopt;
}

Result<Url> Url::parse(std::string_view text)
{
    if (text.empty())
        return make_error("empty URL");
    if (has_control_or_space(text))
        return make_error("URL contains spaces or control characters");

    auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return make_error("URL has no scheme");
    for (size_t i = 0; i < colon; ++i) {
        if (!is_scheme_char(text[i], i == 0))
            return make_error("URL has an invalid scheme");
    }

    Url url;
    url.scheme.reserve(colon);
    for (char c : text.substr(0, colon))
        url.scheme.push_back(lower(c));

    std::string_view rest = text.substr(colon + 1);

    // Fragment and query come off first so that "#" or "?" inside them is
    // never mistaken for part of the authority.
    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
        // The fragment is cut before the query because it may hold a question mark: "/a#b?c" has
        // the fragment "b?c" and no query.
        url.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (auto question = rest.find('?'); question != std::string_view::npos) {
        url.query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }

    // Browsers take "\\" for "/" before the query in these addresses, so
    // "http://evil.test\\@localhost/" names the host evil.test; the host
    // and path here must be the ones a browser would reach.
    std::string separated;
    // From here on rest may view separated, so that string is declared outside the block and has
    // to live until the path is copied.
    if (is_special(url.scheme)) {
        separated = std::string(rest);
        std::replace(separated.begin(), separated.end(), '\\', '/');
        rest = separated;
    }

    if (rest.starts_with("//")) {
        url.has_authority = true;
        rest.remove_prefix(2);
        auto slash = rest.find('/');
        std::string_view authority = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view {} : rest.substr(slash);

        // The last "@" ends the user info, so "a@b@host" yields "host"; the user info itself is
        // not stored.
        if (auto at = authority.rfind('@'); at != std::string_view::npos)
            authority = authority.substr(at + 1);

        std::string_view host = authority;
        std::string_view port_text;
        if (authority.starts_with('[')) {
            auto close = authority.find(']');
            if (close == std::string_view::npos)
                return make_error("URL has an unterminated IPv6 host");
            host = authority.substr(0, close + 1);
            auto after = authority.substr(close + 1);
            if (!after.empty()) {
                if (after.front() != ':')
                    return make_error("URL has garbage after its IPv6 host");
                port_text = after.substr(1);
            }
        } else if (auto port_colon = authority.find(':'); port_colon != std::string_view::npos) {
            // Only a bracketed IPv6 host holds ":"; anywhere else everything
            // after the first one is the port.
            host = authority.substr(0, port_colon);
            port_text = authority.substr(port_colon + 1);
        }

        // Only http and https insist on a host; a file URL, for example, may leave it empty.
        if (host.empty() && (url.scheme == "http" || url.scheme == "https"))
            return make_error("URL has an empty host");
        for (char c : host)
            url.host.push_back(lower(c));

        // A colon with no digits after it, as in "host:", counts as no port.
        if (!port_text.empty()) {
            uint32_t port = 0;
            for (char c : port_text) {
                if (!std::isdigit(static_cast<unsigned char>(c)))
                    return make_error("URL has an invalid port");
                port = port * 10 + static_cast<uint32_t>(c - '0');
                // Checking after each digit keeps the value at 65535 or less before the next
                // multiplication, so a long run of digits cannot overflow.
                if (port > 65535)
                    return make_error("URL port is out of range");
            }
            url.port = static_cast<uint16_t>(port);
        }
        // With https, port 443 is cleared and 8443 stays, so an explicit default port compares
        // equal to an omitted one.
        if (url.port && url.port == default_port_for(url.scheme))
            url.port.reset();
        url.path = rest.empty() ? "/" : std::string(rest);
    } else {
        // Without "//" there is no host to find: "mailto:a@b" gives the path "a@b", which may also
        // be empty.
        url.path = std::string(rest);
    }
    return url;
}

std::string Url::origin() const
{
    if (!has_authority)
        return "null";
    std::string out = scheme + "://" + host;
    if (port)
        out += ":" + std::to_string(*port);
    return out;
}

std::string Url::to_string() const
{
    std::string out = scheme + ":";
    if (has_authority) {
        out += "//" + host;
        if (port)
            out += ":" + std::to_string(*port);
    }
    out += path;
    // Tests presence, not content: an empty query still writes its "?", so it stays distinct from
    // no query.
    if (query)
        out += "?" + *query;
    if (fragment)
        out += "#" + *fragment;
    return out;
}

}
