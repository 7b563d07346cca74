// Admission of page calls against the real table, the patterns it is built
// from, and the construction's failures on damaged sources.

#include "context/capability_table.h"
#include "context/context_error.h"
#include "context/glob.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qv::CommandAuthority;

CommandAuthority const& real_authority()
{
    static CommandAuthority const authority = qv::build_command_authority(qv::generated::capability_source());
    return authority;
}

struct AdmissionCase {
    std::string identifier;
    std::string window;
    std::string page;
    // Empty when the call is admitted.
    std::string refusal;
    // The URL patterns of the kept grants ("local" for a local grant).
    std::vector<std::string> kept;
};

std::vector<std::string> kept_patterns(qv::GrantList const& grants)
{
    std::vector<std::string> out;
    for (auto const& grant : grants) {
        auto const* remote = std::get_if<qv::RemoteContext>(&grant.get().context);
        out.push_back(remote ? remote->url.text() : "local");
    }
    return out;
}

std::string refused(std::string const& identifier)
{
    return "Command " + identifier + " not allowed by ACL";
}

TEST(Admission, judges_each_call_by_identifier_window_and_page)
{
    std::string const open_url = "plugin:opener|open_url";
    std::string const read_file = "read_file_as_base64";
    std::vector<AdmissionCase> const cases = {
        // The asset server's origin under both names, and the development origins.
        { open_url, "main", "http://localhost:9527/spaces", "", { "http://localhost:9527" } },
        { open_url, "main", "http://localhost:9527", "", { "http://localhost:9527" } },
        { open_url, "main", "http://127.0.0.1:9527/", "", { "http://127.0.0.1:9527" } },
        { open_url, "main", "http://localhost:5173/", "", { "http://localhost:5173" } },
        { open_url, "main", "http://127.0.0.1:5173/focus", "", { "http://127.0.0.1:5173" } },
        { "plugin:screenshots|get_window_screenshot", "main", "http://localhost:9527/", "",
            { "http://localhost:9527" } },
        { "plugin:resources|close", "main", "http://127.0.0.1:9527/", "", { "http://127.0.0.1:9527" } },
        // Query and fragment never matter.
        { open_url, "main", "http://localhost:9527/open-space/1/2?view=map#top", "", { "http://localhost:9527" } },
        // Another window, another scheme or port, a look-alike host.
        { open_url, "second", "http://localhost:9527/", refused(open_url), {} },
        { open_url, "Main", "http://localhost:9527/", refused(open_url), {} },
        { open_url, "main", "https://localhost:9527/", refused(open_url), {} },
        { open_url, "main", "http://localhost:9528/", refused(open_url), {} },
        { open_url, "main", "http://localhost/", refused(open_url), {} },
        { open_url, "main", "http://localhost:9527.example.com/", refused(open_url), {} },
        { open_url, "main", "http://localhost:9527@example.com/", refused(open_url), {} },
        { open_url, "main", "file:///home/user/page.html", refused(open_url), {} },
        { open_url, "main", "not a page address", refused(open_url), {} },
        // Permissions that exist but that no declaration grants.
        { "plugin:opener|open_path", "main", "http://localhost:9527/", refused("plugin:opener|open_path"), {} },
        { "plugin:window|close", "main", "http://localhost:9527/", refused("plugin:window|close"), {} },
        { "plugin:webview|print", "main", "http://localhost:9527/", refused("plugin:webview|print"), {} },
        { "plugin:log|log", "main", "http://localhost:9527/", refused("plugin:log|log"), {} },
        // Names that the table does not hold at all.
        { "plugin:opener|open_ulr", "main", "http://localhost:9527/", refused("plugin:opener|open_ulr"), {} },
        { "plugin:openr|open_url", "main", "http://localhost:9527/", refused("plugin:openr|open_url"), {} },
        { "plugin:opener", "main", "http://localhost:9527/", refused("plugin:opener"), {} },
        { "no_such_command", "main", "http://localhost:9527/", refused("no_such_command"), {} },
        { "READ_FILE_AS_BASE64", "main", "http://localhost:9527/", refused("READ_FILE_AS_BASE64"), {} },
        // The application's command: the asset server's page only.
        { read_file, "main", "http://localhost:9527/open-space/1", "", { "http://localhost:9527" } },
        { read_file, "main", "http://127.0.0.1:9527/", "", { "http://127.0.0.1:9527" } },
        { read_file, "main", "http://localhost:5173/", refused(read_file), {} },
        { read_file, "main", "http://127.0.0.1:5173/", refused(read_file), {} },
        { read_file, "second", "http://localhost:9527/", refused(read_file), {} },
        // A page of the host's own scheme is local: the plugin keys' two local
        // grants admit it, the application command has none.
        { open_url, "main", "quorvandelle://localhost/index.html", "", { "local", "local" } },
        { read_file, "main", "quorvandelle://localhost/index.html", refused(read_file), {} },
    };

    for (auto const& c : cases) {
        SCOPED_TRACE(c.identifier + " from " + c.window + " at " + c.page);
        auto call = qv::admit_call(real_authority(), c.identifier, c.window, c.window, c.page);
        if (!c.refusal.empty()) {
            ASSERT_FALSE(call);
            EXPECT_EQ(call.error(), c.refusal);
            continue;
        }
        ASSERT_TRUE(call) << call.error();
        EXPECT_EQ(kept_patterns(call->grants), c.kept);
    }
}

TEST(Admission, matches_the_web_view_label_only_against_web_view_patterns)
{
    // No grant names a web view, so a web view called "main" inside another
    // window gains nothing from its name.
    auto call = qv::admit_call(real_authority(), "plugin:opener|open_url", "second", "main", "http://localhost:9527/");
    ASSERT_FALSE(call);
    EXPECT_EQ(call.error(), "Command plugin:opener|open_url not allowed by ACL");
}

TEST(Admission, tells_the_handler_which_plugin_and_command_were_called_and_its_scopes)
{
    auto plugin_call
        = qv::admit_call(real_authority(), "plugin:opener|open_url", "main", "main", "http://localhost:9527/");
    ASSERT_TRUE(plugin_call);
    EXPECT_EQ(plugin_call->plugin, "opener");
    EXPECT_EQ(plugin_call->command, "open_url");
    EXPECT_TRUE(plugin_call->command_scopes.empty());
    EXPECT_EQ(plugin_call->global_scope, real_authority().global_scope_for("opener"));

    auto app_call = qv::admit_call(real_authority(), "read_file_as_base64", "main", "main", "http://localhost:9527/");
    ASSERT_TRUE(app_call);
    EXPECT_FALSE(app_call->plugin);
    EXPECT_EQ(app_call->command, "read_file_as_base64");
    EXPECT_EQ(app_call->global_scope, nullptr);
}

TEST(Admission, names_only_the_command_when_nothing_handles_an_admitted_call)
{
    struct Row {
        std::string identifier;
        std::string text;
    };
    std::vector<Row> const rows = {
        { "plugin:opener|open_url", "Command open_url not found" },
        { "plugin:screenshots|get_window_screenshot", "Command get_window_screenshot not found" },
        { "read_file_as_base64", "Command read_file_as_base64 not found" },
    };
    for (auto const& row : rows)
        EXPECT_EQ(qv::command_not_found_text(row.identifier), row.text);
}

TEST(Admission, splits_plugin_identifiers_at_the_first_bar)
{
    struct Row {
        std::string identifier;
        qv::CallKind kind;
        std::string plugin;
        std::string command;
    };
    std::vector<Row> const rows = {
        { "plugin:opener|open_url", qv::CallKind::Plugin, "opener", "open_url" },
        { "plugin:a|b|c", qv::CallKind::Plugin, "a", "b|c" },
        { "plugin:opener", qv::CallKind::Plugin, "opener", "" },
        { "read_file_as_base64", qv::CallKind::Application, "", "read_file_as_base64" },
        { "Plugin:opener|open_url", qv::CallKind::Application, "", "Plugin:opener|open_url" },
    };
    for (auto const& row : rows) {
        auto split = qv::split_identifier(row.identifier);
        EXPECT_EQ(split.kind, row.kind) << row.identifier;
        EXPECT_EQ(split.plugin, row.plugin) << row.identifier;
        EXPECT_EQ(split.command, row.command) << row.identifier;
    }
}

TEST(OpenerScope, matches_web_mail_and_telephone_urls_but_no_file_url)
{
    auto const* scope = real_authority().global_scope_for("opener");
    ASSERT_NE(scope, nullptr);
    auto admitted = [&](std::string const& url) {
        for (auto const& entry : scope->allow) {
            if (qv::glob_match(entry.at("url").get<std::string>(), url))
                return true;
        }
        return false;
    };
    struct Row {
        std::string url;
        bool admitted;
    };
    std::vector<Row> const rows = {
        { "mailto:someone@example.com", true },
        { "tel:+15551234", true },
        { "http://example.com/a/b?c=d#e", true },
        { "https://example.com/", true },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "HTTPS://example.com/", false },
        { "ftp://example.com/", false },
    };
    for (auto const& row : rows)
        EXPECT_EQ(admitted(row.url), row.admitted) << row.url;
}

TEST(Glob, matches_stars_across_slashes_and_everything_else_literally)
{
    struct Row {
        std::string pattern;
        std::string text;
        bool matches;
    };
    std::vector<Row> const rows = {
        { "main", "main", true },
        { "main", "main2", false },
        { "main", "Main", false },
        { "", "", true },
        { "", "x", false },
        { "*", "", true },
        { "*", "any/thing", true },
        { "https://*", "https://a/b/c", true },
        { "https://*", "https:/", false },
        { "*.png", "a/b.png", true },
        { "*.png", "a/b.png.txt", false },
        { "a*a", "a", false },
        { "a*a", "aa", true },
        { "a*b*c", "abc", true },
        { "a*b*c", "aXbYbZc", true },
        { "a*b*c", "acb", false },
        { "*x*", "abc", false },
        { "**", "abc", true },
        { "what?", "what?", true },
        { "what?", "whats", false },
        { "[ab]", "a", false },
        { "[ab]", "[ab]", true },
    };
    for (auto const& row : rows)
        EXPECT_EQ(qv::glob_match(row.pattern, row.text), row.matches) << row.pattern << " / " << row.text;
}

TEST(UrlPattern, matches_scheme_host_and_port_exactly_and_the_rest_only_when_given)
{
    struct Row {
        std::string pattern;
        std::string url;
        bool matches;
    };
    std::vector<Row> const rows = {
        { "http://localhost:9527", "http://localhost:9527/open-space/42?view=map#top", true },
        { "http://localhost:9527/", "http://localhost:9527/anything", true },
        { "http://localhost:9527", "http://LOCALHOST:9527/", true },
        { "http://localhost:9527", "https://localhost:9527/", false },
        { "http://localhost:9527", "http://localhost:9528/", false },
        { "http://localhost:9527", "http://localhost/", false },
        { "http://localhost", "http://localhost:80/", true },
        { "http://localhost:9527?", "http://localhost:9527/?a=1", true },
        { "http://localhost:9527/spaces", "http://localhost:9527/spaces", true },
        { "http://localhost:9527/spaces", "http://localhost:9527/spaces/1", false },
        { "http://localhost:9527/spaces/*", "http://localhost:9527/spaces/1/2", true },
        { "http://localhost:9527/?view=map", "http://localhost:9527/?view=map", true },
        { "http://localhost:9527/?view=map", "http://localhost:9527/?view=list", false },
        { "http://localhost:9527/?view=map", "http://localhost:9527/", false },
        { "http://localhost:9527/#top", "http://localhost:9527/#bottom", false },
        { "http://localhost:9527/#top", "http://localhost:9527/?a#top", true },
    };
    for (auto const& row : rows) {
        auto pattern = qv::UrlPattern::compile(row.pattern);
        ASSERT_TRUE(pattern) << row.pattern << ": " << pattern.error();
        auto url = qv::Url::parse(row.url);
        ASSERT_TRUE(url) << row.url;
        EXPECT_EQ(pattern->matches(*url), row.matches) << row.pattern << " / " << row.url;
    }
}

// A small hand-written source: one key with one grant whose URL pattern is
// given, plus whatever the case adds.
constexpr std::string_view kMainWindow[] = { "main" };

qv::CapabilitySource source_with_pattern(std::span<qv::SourceCommandEntry const> entries)
{
    return qv::CapabilitySource { .manifests = {},
        .allowed = entries,
        .denied = {},
        .command_scopes = {},
        .global_scopes = {},
        .checks_app_commands = true };
}

TEST(BuildCommandAuthority, throws_when_a_url_pattern_does_not_compile)
{
    std::vector<std::string_view> const bad_patterns = {
        "",
        "localhost:9527",
        "http://localhost:99999",
        "http://localhost:95x7",
        "http://user@localhost:9527",
        "http://*.example.com",
        "mailto:someone@example.com",
        "http:// localhost",
        "http://",
    };
    for (auto pattern : bad_patterns) {
        qv::SourceGrant const grants[] = {
            { .context = qv::GrantContext::Remote, .url_pattern = pattern, .windows = kMainWindow },
        };
        qv::SourceCommandEntry const entries[] = { { "plugin:opener|open_url", grants } };
        EXPECT_THROW(qv::build_command_authority(source_with_pattern(entries)), qv::ContextError) << pattern;
    }
}

TEST(BuildCommandAuthority, throws_on_a_key_listed_twice_or_a_scope_entry_that_is_not_json)
{
    qv::SourceGrant const grants[] = { { .context = qv::GrantContext::Local, .windows = kMainWindow } };
    qv::SourceCommandEntry const twice[] = { { "plugin:a|b", grants }, { "plugin:a|b", grants } };
    EXPECT_THROW(qv::build_command_authority(source_with_pattern(twice)), qv::ContextError);

    qv::SourceCommandEntry const empty[] = { { "plugin:a|b", {} } };
    EXPECT_THROW(qv::build_command_authority(source_with_pattern(empty)), qv::ContextError);

    constexpr std::string_view broken_entries[] = { "{\"url\": " };
    qv::SourceGlobalScope const scopes[] = { { "opener", { .allow = broken_entries, .deny = {} } } };
    auto source = source_with_pattern({});
    source.global_scopes = scopes;
    EXPECT_THROW(qv::build_command_authority(source), qv::ContextError);
}

TEST(BuildCommandAuthority, lets_a_matching_denial_win_over_every_grant)
{
    qv::SourceGrant const grants[] = {
        { .context = qv::GrantContext::Remote, .url_pattern = "http://localhost:9527", .windows = kMainWindow },
    };
    qv::SourceGrant const denials[] = {
        { .context = qv::GrantContext::Remote, .url_pattern = "http://localhost:9527/admin/*", .windows = kMainWindow },
    };
    qv::SourceCommandEntry const allowed[] = { { "plugin:a|b", grants } };
    qv::SourceCommandEntry const denied[] = { { "plugin:a|b", denials } };
    auto source = source_with_pattern(allowed);
    source.denied = denied;
    auto authority = qv::build_command_authority(source);

    EXPECT_TRUE(qv::admit_call(authority, "plugin:a|b", "main", "main", "http://localhost:9527/spaces"));
    auto call = qv::admit_call(authority, "plugin:a|b", "main", "main", "http://localhost:9527/admin/x");
    ASSERT_FALSE(call);
    EXPECT_EQ(call.error(), "Command plugin:a|b not allowed by ACL");
}

TEST(BuildCommandAuthority, leaves_unlisted_application_commands_to_the_command_table_when_not_checking_them)
{
    qv::SourceGrant const grants[] = { { .context = qv::GrantContext::Local, .windows = kMainWindow } };
    qv::SourceCommandEntry const allowed[] = { { "plugin:a|b", grants } };
    auto source = source_with_pattern(allowed);
    source.checks_app_commands = false;
    auto authority = qv::build_command_authority(source);

    auto app_call = qv::admit_call(authority, "anything", "main", "main", "http://localhost:9527/");
    ASSERT_TRUE(app_call);
    EXPECT_TRUE(app_call->grants.empty());
    EXPECT_FALSE(qv::admit_call(authority, "plugin:a|c", "main", "main", "http://localhost:9527/"));
}

TEST(BuildCommandAuthority, hands_the_kept_grants_command_scopes_to_the_handler)
{
    qv::SourceGrant const grants[] = {
        { .context = qv::GrantContext::Local, .windows = kMainWindow, .scope_number = 7 },
    };
    qv::SourceCommandEntry const allowed[] = { { "plugin:a|b", grants } };
    constexpr std::string_view entries[] = { "{\"path\":\"/tmp/*\"}" };
    qv::SourceCommandScope const scopes[] = { { 7, { .allow = entries, .deny = {} } } };
    auto source = source_with_pattern(allowed);
    source.command_scopes = scopes;
    auto authority = qv::build_command_authority(source);

    auto call = qv::admit_call(authority, "plugin:a|b", "main", "main", "quorvandelle://localhost/");
    ASSERT_TRUE(call) << call.error();
    ASSERT_EQ(call->command_scopes.size(), 1u);
    EXPECT_EQ(call->command_scopes[0]->allow.at(0).at("path"), "/tmp/*");
}

}
