#pragma once

#include "result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// An absolute URL split into the parts that admission rules and the opener
// look at. Parsing follows the shape scheme:[//[userinfo@]host[:port]]path[?query][#fragment];
// the scheme and host are lower-cased, a default port (80 for http, 443 for
// https) is dropped, and an empty path of a hierarchical URL becomes "/".
struct Url {
    std::string scheme;
    std::string host;
    std::optional<uint16_t> port;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
    bool has_authority { false };

    static Result<Url> parse(std::string_view text);

    // "scheme://host[:port]" for hierarchical URLs, "null" otherwise.
    std::string origin() const;
    std::string to_string() const;
};

std::optional<uint16_t> default_port_for(std::string_view scheme);

}
