#pragma once

#include "asset_catalogue.h"
#include "capability_table.h"
#include "url.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct WindowConfig {
    std::string label;
    std::string url;
    std::string title;
    uint32_t width { 800 };
    uint32_t height { 600 };
    bool create { true };
    bool resizable { true };
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<WindowConfig> windows;
    Url dev_url;
    std::filesystem::path dist_folder;
    std::vector<std::string> bundle_icons;
    std::optional<std::string> content_security_policy;
};

struct SemanticVersion {
    uint64_t major { 0 };
    uint64_t minor { 0 };
    uint64_t patch { 0 };
    std::string pre_release;

    static Result<SemanticVersion> parse(std::string_view text);
};

struct PackageRecord {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string internal_name;
};

struct WindowIcon {
    std::span<uint8_t const> rgba;
    uint32_t width { 0 };
    uint32_t height { 0 };
};

struct AppContext {
    AppConfig config;
    PackageRecord package;
    WindowIcon default_window_icon;
    AssetCatalogue assets;
    CommandAuthority authority;
};

// The compiled-in inputs of the context, as the build generated them from
// config/ and capabilities/. Kept apart from the context itself so that a
// test can hand in a damaged source and watch the construction fail.
struct WindowSource {
    std::string_view label;
    std::string_view url;
    std::string_view title;
    uint32_t width;
    uint32_t height;
    bool create;
};

struct ContextSource {
    std::string_view product_name;
    std::string_view version;
    std::string_view identifier;
    std::span<WindowSource const> windows;
    std::string_view dev_url;
    std::string_view dist_folder;
    std::span<std::string_view const> bundle_icons;
    std::optional<std::string_view> content_security_policy;
    std::string_view authors;
    std::string_view description;
    std::string_view internal_name;
    WindowIcon default_window_icon;
    CapabilitySource const* capabilities;
};

// Builds the whole context in its fixed order. Every failure inside is
// fatal and thrown as ContextError; partial work is released on the way out.
AppContext generate_context(CatalogueDescription catalogue, ContextSource const& source);
AppContext generate_context(CatalogueDescription catalogue);

// The body of the context thread: builds the context from the description
// it was handed and returns it unchanged through the join.
AppContext context_thread_body(CatalogueDescription catalogue);

}
