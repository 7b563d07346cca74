/*
 * Turns the compiled-in source tables into the one AppContext the program runs on. The
 * configuration is copied into owned strings, the development URL and the package version are
 * parsed, and the capability tables are built into a CommandAuthority. Parsers report failure as a
 * Result, which generate_context turns into a ContextError, so a caller gets either a complete
 * context or an exception.
 */
#include "app_context.h"

#include "context_error.h"

#include <charconv>

namespace qv {

namespace {

Result<uint64_t> parse_number(std::string_view text)
{
    // A leading zero is refused unless it is the whole number: "0" passes, "01" does not.
    if (text.empty() || (text.size() > 1 && text.front() == '0'))
        return make_error("invalid version number \"" + std::string(text) + "\"");
    uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is no digit, so "1x" is caught by the end
    // check; a number too large for 64 bits sets the error.
    if (error != std::errc {} || end != text.data() + text.size())
        return make_error("invalid version number \"" + std::string(text) + "\"");
    return value;
}

}

Result<SemanticVersion> SemanticVersion::parse(std::string_view text)
{
    SemanticVersion version;
    auto core = text;
    // The build part goes first because it may hold a dash: "1.0.0+a-b" has no pre-release. It is
    // not kept.
    if (auto plus = core.find('+'); plus != std::string_view::npos)
        core = core.substr(0, plus);
    // Cutting at the first dash before dots are counted lets a pre-release hold both:
    // "1.2.3-rc.1-x" leaves "1.2.3" and "rc.1-x".
    if (auto dash = core.find('-'); dash != std::string_view::npos) {
        version.pre_release = std::string(core.substr(dash + 1));
        if (version.pre_release.empty())
            return make_error("empty pre-release in version \"" + std::string(text) + "\"");
        core = core.substr(0, dash);
    }
    auto first = core.find('.');
    // A missing first dot is passed on, since npos + 1 would wrap to 0 and search from the start.
    auto second = first == std::string_view::npos ? first : core.find('.', first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos
        || core.find('.', second + 1) != std::string_view::npos)
        return make_error("version \"" + std::string(text) + "\" is not major.minor.patch");
    auto major = parse_number(core.substr(0, first));
    auto minor = parse_number(core.substr(first + 1, second - first - 1));
    auto patch = parse_number(core.substr(second + 1));
    // The first bad part, in the order major, minor, patch, gives the error.
    for (auto const* part : { &major, &minor, &patch }) {
        if (!part->ok())
            return make_error(part->error());
    }
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

AppContext generate_context(CatalogueDescription catalogue, ContextSource const& source)
{
    // The order matters only for what a failure leaves behind: everything
    // built so far is owned by locals and released as the exception unwinds.
    AppConfig config;
    config.product_name = std::string(source.product_name);
    config.version = std::string(source.version);
    config.identifier = std::string(source.identifier);

    for (auto const& window : source.windows) {
        // The source has no resizable field, so the record keeps its default of true.
        WindowConfig record;
        record.label = std::string(window.label);
        record.url = std::string(window.url);
        record.title = std::string(window.title);
        record.width = window.width;
        record.height = window.height;
        record.create = window.create;
        config.windows.push_back(std::move(record));
    }
    if (source.content_security_policy)
        config.content_security_policy = std::string(*source.content_security_policy);

    auto dev_url = Url::parse(source.dev_url);
    if (!dev_url)
        throw ContextError("invalid development URL \"" + std::string(source.dev_url) + "\": " + dev_url.error());
    config.dev_url = std::move(*dev_url);

    config.dist_folder = std::filesystem::path(source.dist_folder);
    for (auto icon : source.bundle_icons)
        config.bundle_icons.emplace_back(icon);

    PackageRecord package;
    package.name = std::string(source.product_name);
    auto version = SemanticVersion::parse(source.version);
    if (!version)
        throw ContextError("invalid package version: " + version.error());
    package.version = std::move(*version);
    package.authors = std::string(source.authors);
    package.description = std::string(source.description);
    package.internal_name = std::string(source.internal_name);

    AssetCatalogue assets(catalogue);

    if (!source.capabilities)
        throw ContextError("the capability tables are missing");
    CommandAuthority authority = build_command_authority(*source.capabilities);

    // The values follow the member order of AppContext. The icon is a span and the catalogue a set
    // of views, so the data behind both must outlive the context.
    return AppContext {
        std::move(config),
        std::move(package),
        source.default_window_icon,
        assets,
        std::move(authority),
    };
}

}
