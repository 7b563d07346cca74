#pragma once

// The capability tables: which host commands a page may call, from which
// kind of page and in which windows, plus the scope lists that plugins read
// after a call was admitted. The build generates a CapabilitySource from the
// files under capabilities/; at start the context turns it into a
// CommandAuthority, which is only read from then on.

#include "glob.h"
#include "result.h"
#include "url.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qv {

// ---------------------------------------------------------------------------
// The generated data. Everything here is a constant-initialised aggregate of
// views into the executable's read-only data, so nothing is allocated before
// the authority is built from it, and the authority may keep referring to
// these texts instead of copying them.

struct SourceScope {
    // Each entry is one JSON value, as text.
    std::span<std::string_view const> allow {};
    std::span<std::string_view const> deny {};
};

struct SourcePermission {
    std::string_view identifier {};
    std::span<std::string_view const> allow_commands {};
    std::span<std::string_view const> deny_commands {};
    SourceScope const* scope { nullptr };
};

struct SourcePermissionSet {
    std::string_view identifier {};
    std::string_view description {};
    std::span<std::string_view const> permissions {};
};

struct SourceManifest {
    std::string_view key {};
    SourcePermissionSet const* default_set { nullptr };
    // In identifier byte order.
    std::span<SourcePermission const> permissions {};
};

enum class GrantContext {
    Local,
    Remote,
};

struct SourceGrant {
    GrantContext context { GrantContext::Local };
    // Only for remote grants.
    std::string_view url_pattern {};
    std::span<std::string_view const> windows {};
    std::span<std::string_view const> webviews {};
    std::optional<uint64_t> scope_number {};
};

struct SourceCommandEntry {
    std::string_view key {};
    std::span<SourceGrant const> grants {};
};

struct SourceCommandScope {
    uint64_t number { 0 };
    SourceScope scope {};
};

struct SourceGlobalScope {
    std::string_view plugin {};
    SourceScope scope {};
};

struct CapabilitySource {
    // In key byte order.
    std::span<SourceManifest const> manifests {};
    // In key byte order; each key's grants in the order they were granted.
    std::span<SourceCommandEntry const> allowed {};
    std::span<SourceCommandEntry const> denied {};
    std::span<SourceCommandScope const> command_scopes {};
    std::span<SourceGlobalScope const> global_scopes {};
    bool checks_app_commands { false };
};

// ---------------------------------------------------------------------------
// The run-time form.

// Scope entries in the form that the owning plugin reads; the opener reads
// objects with the one key "url".
struct ScopeLists {
    std::vector<nlohmann::json> allow;
    std::vector<nlohmann::json> deny;
};

struct PermissionRecord {
    std::string_view identifier;
    std::span<std::string_view const> allow_commands;
    std::span<std::string_view const> deny_commands;
    std::optional<ScopeLists> scope;
};

struct PermissionSet {
    std::string_view identifier;
    std::string_view description;
    std::span<std::string_view const> permissions;
};

struct PluginManifest {
    std::optional<PermissionSet> default_set;
    std::map<std::string_view, PermissionRecord, std::less<>> permissions;
};

using ManifestMap = std::map<std::string_view, PluginManifest, std::less<>>;

// A compiled remote-page pattern. Scheme, host and port must match exactly
// as written; a pattern without a path (or with "/") admits every path, one
// without a query or fragment (or with an empty one) admits every query or
// fragment. A path, query or fragment that is given is a glob on the page's.
class UrlPattern {
public:
    static Result<UrlPattern> compile(std::string_view text);

    bool matches(Url const& url) const;
    std::string const& text() const { return m_text; }

private:
    std::string m_text;
    std::string m_scheme;
    std::string m_host;
    std::optional<uint16_t> m_port;
    std::optional<Glob> m_path;
    std::optional<Glob> m_query;
    std::optional<Glob> m_fragment;
};

struct LocalContext { };

struct RemoteContext {
    UrlPattern url;
};

enum class PageKind {
    Local,
    Remote,
};

// The page that sent a call, as admission sees it.
struct CallingPage {
    PageKind kind { PageKind::Remote };
    Url url;
};

// Pages under this scheme and host are the host's own, served without a
// network origin. No page of this application is served that way; the window
// shows the local asset server's page, which is remote to the bridge.
inline constexpr std::string_view kAppPageScheme = "quorvandelle";
inline constexpr std::string_view kAppPageHost = "localhost";

CallingPage classify_page(Url url);

struct CapabilityGrant {
    std::variant<LocalContext, RemoteContext> context;
    std::vector<Glob> window_patterns;
    std::vector<Glob> webview_patterns;
    std::optional<uint64_t> scope_number;

    bool admits(CallingPage const& page, std::string_view window_label, std::string_view webview_label) const;
};

using GrantMap = std::map<std::string_view, std::vector<CapabilityGrant>, std::less<>>;

struct CapabilityTable {
    GrantMap allowed;
    GrantMap denied;
    std::map<uint64_t, ScopeLists> command_scopes;
    std::map<std::string_view, ScopeLists, std::less<>> global_scopes;
    bool checks_app_commands { false };
};

using GrantList = std::vector<std::reference_wrapper<CapabilityGrant const>>;

class CommandAuthority {
public:
    CommandAuthority() = default;
    CommandAuthority(ManifestMap manifests, CapabilityTable table);

    ManifestMap const& manifests() const { return m_manifests; }
    CapabilityTable const& table() const { return m_table; }

    // The key's grants, in order, that admit a call from this page, window
    // and web view; empty when the call is not admitted. A matching entry in
    // `denied` overrides every grant.
    GrantList find_grants(std::string_view key, std::string_view window_label, std::string_view webview_label,
        CallingPage const& page) const;

    ScopeLists const* global_scope_for(std::string_view plugin) const;
    ScopeLists const* command_scope(uint64_t number) const;

private:
    ManifestMap m_manifests;
    CapabilityTable m_table;
};

// Builds the authority from the generated data. The authority refers to the
// source's texts, so the source must outlive it (the generated one is static).
// Throws ContextError when a pattern or a scope entry does not compile, or
// when the source holds a key twice.
CommandAuthority build_command_authority(CapabilitySource const& source);

// A call that admission let through, with what the handler needs to know.
struct AdmittedCall {
    // The plugin's name for "plugin:<plugin>|<command>", none for a bare
    // application command.
    std::optional<std::string> plugin;
    std::string command;
    GrantList grants;
    // The scope lists of the kept grants' scope numbers, then the plugin's
    // global scope (null when it has none).
    std::vector<ScopeLists const*> command_scopes;
    ScopeLists const* global_scope { nullptr };
};

enum class CallKind {
    Plugin,
    Application,
};

struct CommandIdentifier {
    CallKind kind { CallKind::Application };
    std::string_view plugin;
    std::string_view command;
};

// "plugin:<plugin>|<command>" is a plugin call (the plugin name runs to the
// first "|"); anything else names an application command.
CommandIdentifier split_identifier(std::string_view identifier);

// Judges one page call before any command code runs. A refusal carries the
// text that the page receives.
Result<AdmittedCall> admit_call(CommandAuthority const& authority, std::string_view identifier,
    std::string_view window_label, std::string_view webview_label, std::string_view page_url);

std::string command_not_allowed_text(std::string_view identifier);

// The answer for an admitted call that no plugin or command handles; names
// the command alone, without its plugin.
std::string command_not_found_text(std::string_view identifier);

}

namespace qv::generated {

// Generated from capabilities/ at build time.
CapabilitySource const& capability_source();

}
