#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace qv::standin {

using Json = nlohmann::json;

// The longest web address the stand-in keeps.
inline constexpr size_t kWebAddressMax = 2048;

// True when the whole text is one absolute http or https address that a
// browser reads the same way the stand-in does: the scheme, a valid host
// (a name of letters, digits and hyphens in dot-separated labels, or a
// bracketed IPv6 address), an optional port up to 65535, and no blank,
// control character or backslash anywhere, at most kWebAddressMax bytes.
// Every route that stores a link checks it with this.
bool is_web_address(std::string_view url);

// The link kind the back end stores for a URL; the same ordered rules the web
// client applies, so both sides agree on the kind of a saved link.
std::string resource_type_for(std::string const& url);

// What an analysis of one resource produces. Everything is derived from a
// hash of the link and title, so the same resource always yields the same
// content and later views find real data.
struct GeneratedAnalysis {
    Json hierarchy; // {branches: [...]}
    Json questions; // the five question lists
    std::vector<Json> branch_posts; // posts of "branch_<i>", one entry per branch
    std::string extraction_markdown;
};

GeneratedAnalysis generate_analysis(std::string const& link, std::string const& title, std::string const& type);

// Metadata "extracted" from a link. The title is only offered when the saved
// title is the bare URL, so a title the user chose is never replaced.
Json generate_metadata(std::string const& link, std::string const& title, std::string const& type);

Json generate_learning_path(std::string const& space_title, std::string const& mastery_topic, Json const& resources);

} // namespace qv::standin
