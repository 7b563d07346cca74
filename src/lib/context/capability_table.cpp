/*
 * Decides which commands a page may call. At start-up build_command_authority turns the generated
 * tables into manifests, grants and scopes, and throws ContextError on an entry it cannot use. For
 * each call admit_call splits the identifier, classifies the calling page and asks find_grants for
 * the grants that fit; denials are looked at before grants. The result points into the authority's
 * tables, so the authority must stay in place while an admitted call is in use.
 */
#include "capability_table.h"

#include "context_error.h"

#include <algorithm>
#include <type_traits>

namespace qv {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// The authority of a URL pattern as written, so that user information can be
// refused before the parser, which would silently drop it, ever sees it.
std::string_view authority_of(std::string_view text)
{
    auto start = text.find("://");
    if (start == std::string_view::npos)
        return {};
    auto rest = text.substr(start + 3);
    // The authority ends at the first "/", "?" or "#", so an "@" further on in the path or query
    // is not mistaken for user information.
    return rest.substr(0, rest.find_first_of("/?#"));
}

// An absent component and an empty one both give no glob, which matches() reads as no restriction.
std::optional<Glob> component_glob(std::optional<std::string> const& component)
{
    if (!component || component->empty())
        return std::nullopt;
    return Glob(*component);
}

ScopeLists parse_scope(SourceScope const& source, std::string_view owner)
{
    auto parse_all = [&](std::span<std::string_view const> entries) {
        std::vector<nlohmann::json> values;
        values.reserve(entries.size());
        for (auto entry : entries) {
            // With exceptions turned off a bad entry comes back as a discarded value, so the error
            // can name the scope's owner and quote the entry.
            auto value = nlohmann::json::parse(entry, nullptr, false);
            if (value.is_discarded())
                throw ContextError(
                    "the scope of " + std::string(owner) + " holds an entry that is not JSON: " + std::string(entry));
            values.push_back(std::move(value));
        }
        return values;
    };
    return ScopeLists { parse_all(source.allow), parse_all(source.deny) };
}

std::vector<Glob> compile_globs(std::span<std::string_view const> patterns)
{
    std::vector<Glob> globs;
    globs.reserve(patterns.size());
    for (auto pattern : patterns)
        globs.emplace_back(pattern);
    return globs;
}

// A remote grant carries its compiled URL pattern, a local one just its kind. The key serves the
// error message alone.
CapabilityGrant build_grant(SourceGrant const& source, std::string_view key)
{
    CapabilityGrant grant;
    if (source.context == GrantContext::Remote) {
        auto pattern = UrlPattern::compile(source.url_pattern);
        if (!pattern)
            throw ContextError("the URL pattern \"" + std::string(source.url_pattern) + "\" of " + std::string(key)
                + " does not compile: " + pattern.error());
        grant.context = RemoteContext { std::move(pattern).value() };
    } else {
        grant.context = LocalContext {};
    }
    grant.window_patterns = compile_globs(source.windows);
    grant.webview_patterns = compile_globs(source.webviews);
    grant.scope_number = source.scope_number;
    return grant;
}

GrantMap build_grants(std::span<SourceCommandEntry const> entries)
{
    GrantMap map;
    for (auto const& entry : entries) {
        // A command with no grants would later look the same as one not listed, so an empty entry
        // is refused at start-up.
        if (entry.grants.empty())
            throw ContextError("the table lists " + std::string(entry.key) + " without a grant");
        std::vector<CapabilityGrant> grants;
        grants.reserve(entry.grants.size());
        for (auto const& source : entry.grants)
            grants.push_back(build_grant(source, entry.key));
        // emplace leaves an existing entry alone and reports it, so a repeated key stops the start
        // instead of being lost unseen.
        if (!map.emplace(entry.key, std::move(grants)).second)
            throw ContextError("the table lists " + std::string(entry.key) + " twice");
    }
    return map;
}

PluginManifest build_manifest(SourceManifest const& source)
{
    PluginManifest manifest;
    // The default set may be null, and the manifest then goes without one.
    if (source.default_set) {
        auto const& set = *source.default_set;
        manifest.default_set = PermissionSet { set.identifier, set.description, set.permissions };
    }
    for (auto const& permission : source.permissions) {
        // The scope starts empty and is filled below when the permission brings one.
        PermissionRecord record { permission.identifier, permission.allow_commands, permission.deny_commands, {} };
        if (permission.scope)
            record.scope
                = parse_scope(*permission.scope, std::string(source.key) + " " + std::string(permission.identifier));
        if (!manifest.permissions.emplace(permission.identifier, std::move(record)).second)
            throw ContextError("the manifest " + std::string(source.key) + " lists the permission "
                + std::string(permission.identifier) + " twice");
    }
    return manifest;
}

}

Result<UrlPattern> UrlPattern::compile(std::string_view text)
{
    auto parsed = Url::parse(text);
    if (!parsed)
        return make_error(parsed.error());
    auto& url = parsed.value();
    // matches() compares scheme and host exactly, so a pattern needs both.
    if (!url.has_authority || url.host.empty())
        return make_error("a page pattern needs a scheme and a host");
    // Looks at the text as written because the parsed URL no longer shows user information.
    if (authority_of(text).find('@') != std::string_view::npos)
        return make_error("a page pattern must not carry user information");
    // Scheme and host are compared literally in matches(), so a "*" there would not work as a
    // wildcard; refusing it makes the mistake visible at start-up.
    if (url.scheme.find('*') != std::string::npos || url.host.find('*') != std::string::npos)
        return make_error("wildcards are allowed only in the path, query and fragment");

    UrlPattern pattern;
    pattern.m_text = std::string(text);
    pattern.m_scheme = url.scheme;
    pattern.m_host = url.host;
    pattern.m_port = url.port;
    // A bare "/" sets no path glob, so a pattern naming just a host covers every path on it, while
    // one ending in "/app" is held to that path.
    if (url.path != "/")
        pattern.m_path = Glob(url.path);
    pattern.m_query = component_glob(url.query);
    pattern.m_fragment = component_glob(url.fragment);
    return pattern;
}

// Scheme, host and port must be equal; path, query and fragment count when the pattern set a glob
// for them.
bool UrlPattern::matches(Url const& url) const
{
    // Parsing drops a scheme's default port on both sides, so a pattern that spells it out still
    // equals a page address that does not.
    if (!url.has_authority || url.scheme != m_scheme || url.host != m_host || url.port != m_port)
        return false;
    if (m_path && !m_path->matches(url.path))
        return false;
    // A page without a query is tested as if its query were empty, so a glob that accepts the
    // empty string admits it.
    if (m_query && !m_query->matches(url.query.value_or("")))
        return false;
    if (m_fragment && !m_fragment->matches(url.fragment.value_or("")))
        return false;
    return true;
}

CallingPage classify_page(Url url)
{
    // Worked out before the URL is moved into the result.
    bool own = url.scheme == kAppPageScheme && url.host == kAppPageHost;
    return CallingPage { own ? PageKind::Local : PageKind::Remote, std::move(url) };
}

bool CapabilityGrant::admits(
    CallingPage const& page, std::string_view window_label, std::string_view webview_label) const
{
    // The kind of page has to fit the kind of grant: a local page is not admitted by a remote
    // grant, even if its address would match the pattern.
    bool context_matches = std::visit(
        [&](auto const& granted) {
            using Context = std::decay_t<decltype(granted)>;
            if constexpr (std::is_same_v<Context, LocalContext>)
                return page.kind == PageKind::Local;
            else
                return page.kind == PageKind::Remote && granted.url.matches(page.url);
        },
        context);
    if (!context_matches)
        return false;
    // Makes a test for one label, so the same code serves both pattern lists.
    auto matches = [](std::string_view label) { return [label](Glob const& glob) { return glob.matches(label); }; };
    // One match in either list is enough. A grant with both lists empty admits nobody.
    return std::ranges::any_of(window_patterns, matches(window_label))
        || std::ranges::any_of(webview_patterns, matches(webview_label));
}

CommandAuthority::CommandAuthority(ManifestMap manifests, CapabilityTable table)
    : m_manifests(std::move(manifests))
    , m_table(std::move(table))
{
}

// The key is the full identifier as called, "plugin:" prefix included. The list holds references
// into the table, so it must not outlive this authority.
GrantList CommandAuthority::find_grants(
    std::string_view key, std::string_view window_label, std::string_view webview_label, CallingPage const& page) const
{
    // A denial is meant to win over any grant of the same command, whichever
    // declaration made the grant.
    if (auto denied = m_table.denied.find(key); denied != m_table.denied.end()) {
        for (auto const& grant : denied->second) {
            // A denial counts when its own page and label conditions fit the caller; one written
            // for another window leaves the grants below in force.
            if (grant.admits(page, window_label, webview_label))
                return {};
        }
    }

    GrantList kept;
    auto allowed = m_table.allowed.find(key);
    if (allowed == m_table.allowed.end())
        return kept;
    // Every fitting grant is kept, not just the first, because each may bring a scope of its own.
    for (auto const& grant : allowed->second) {
        if (grant.admits(page, window_label, webview_label))
            kept.push_back(std::cref(grant));
    }
    return kept;
}

ScopeLists const* CommandAuthority::global_scope_for(std::string_view plugin) const
{
    // Null tells the caller that the plugin has no global scope, which differs from a scope with
    // empty lists.
    auto found = m_table.global_scopes.find(plugin);
    return found == m_table.global_scopes.end() ? nullptr : &found->second;
}

ScopeLists const* CommandAuthority::command_scope(uint64_t number) const
{
    auto found = m_table.command_scopes.find(number);
    return found == m_table.command_scopes.end() ? nullptr : &found->second;
}

CommandAuthority build_command_authority(CapabilitySource const& source)
{
    // The manifests come first and each is complete before it joins the map,
    // so a failure part-way leaves nothing half-built behind.
    ManifestMap manifests;
    for (auto const& manifest : source.manifests) {
        auto built = build_manifest(manifest);
        if (!manifests.emplace(manifest.key, std::move(built)).second)
            throw ContextError("the manifest " + std::string(manifest.key) + " is listed twice");
    }

    CapabilityTable table;
    table.allowed = build_grants(source.allowed);
    table.denied = build_grants(source.denied);
    for (auto const& scope : source.command_scopes) {
        // The owner's name goes into both messages: the one for a bad JSON entry and the one for a
        // number listed twice.
        auto owner = "command scope " + std::to_string(scope.number);
        if (!table.command_scopes.emplace(scope.number, parse_scope(scope.scope, owner)).second)
            throw ContextError("the " + owner + " is listed twice");
    }
    for (auto const& scope : source.global_scopes) {
        auto owner = "global scope " + std::string(scope.plugin);
        if (!table.global_scopes.emplace(scope.plugin, parse_scope(scope.scope, owner)).second)
            throw ContextError("the " + owner + " is listed twice");
    }
    table.checks_app_commands = source.checks_app_commands;
    return CommandAuthority(std::move(manifests), std::move(table));
}

CommandIdentifier split_identifier(std::string_view identifier)
{
    // "plugin:fs|read" splits into plugin "fs" and command "read". Without the prefix the whole
    // text is an application command.
    if (!identifier.starts_with(kPluginPrefix))
        return CommandIdentifier { CallKind::Application, {}, identifier };
    auto rest = identifier.substr(kPluginPrefix.size());
    // The first bar separates, so later ones stay in the command. With no bar the command is
    // empty.
    auto bar = rest.find('|');
    if (bar == std::string_view::npos)
        return CommandIdentifier { CallKind::Plugin, rest, {} };
    return CommandIdentifier { CallKind::Plugin, rest.substr(0, bar), rest.substr(bar + 1) };
}

std::string command_not_allowed_text(std::string_view identifier)
{
    return "Command " + std::string(identifier) + " not allowed by ACL";
}

std::string command_not_found_text(std::string_view identifier)
{
    // Names the bare command: "plugin:fs|read" gives "Command read not found", whereas the refusal
    // text above quotes the whole identifier.
    return "Command " + std::string(split_identifier(identifier).command) + " not found";
}

Result<AdmittedCall> admit_call(CommandAuthority const& authority, std::string_view identifier,
    std::string_view window_label, std::string_view webview_label, std::string_view page_url)
{
    auto name = split_identifier(identifier);
    // Plugin commands need a grant in every case, application commands when the table says so. If
    // it does not, they go through even with an empty grant list.
    bool checked = name.kind == CallKind::Plugin || authority.table().checks_app_commands;

    // A page whose address cannot be read matches no grant; it is judged
    // like any other page that no grant admits.
    GrantList grants;
    if (auto url = Url::parse(page_url))
        grants = authority.find_grants(identifier, window_label, webview_label, classify_page(std::move(url).value()));
    // An empty list may mean a denial, no fitting grant or an unreadable address; the caller gets
    // the same text for each.
    if (checked && grants.empty())
        return make_error(command_not_allowed_text(identifier));

    AdmittedCall call;
    if (name.kind == CallKind::Plugin)
        call.plugin = std::string(name.plugin);
    call.command = std::string(name.command);
    for (auto const& grant : grants) {
        // A grant without a number brings no scope of its own, and a number not in the table adds
        // nothing either. Two grants sharing a number list that scope twice.
        if (!grant.get().scope_number)
            continue;
        if (auto const* scope = authority.command_scope(*grant.get().scope_number))
            call.command_scopes.push_back(scope);
    }
    // Global scopes are kept by plugin, so an application command gets none.
    if (call.plugin)
        call.global_scope = authority.global_scope_for(*call.plugin);
    // Moved last, since the loop above still reads the grants.
    call.grants = std::move(grants);
    return call;
}

}
