// The capability table and the manifests that the build generates from
// capabilities/, and the table that the first two declarations give alone.

#include "context/capability_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace qv::fixture::two {
// Declared here by hand so that the tests can reach the source built from the first two
// declarations alone, beside the real one in qv::generated.
CapabilitySource const& capability_source();
}

namespace {

using qv::CapabilityGrant;
using qv::CommandAuthority;

// Builds the authority on the first call and hands the same object to every later caller. The
// tests share it, so it is const and no test can change what another one sees.
CommandAuthority const& real_authority()
{
    static CommandAuthority const authority = qv::build_command_authority(qv::generated::capability_source());
    return authority;
}

// The same arrangement for the two-declaration source, kept as a separate object so that both
// tables can be compared with the same expected lists.
CommandAuthority const& two_declaration_authority()
{
    static CommandAuthority const authority = qv::build_command_authority(qv::fixture::two::capability_source());
    return authority;
}

// The order matters, because the list is compared element by element with the keys as the map
// yields them. It is byte order, in which the underscore comes before the lowercase letters:
// set_as_window_menu stands before set_as_windows_menu_for_nsapp. A new key must go into its
// sorted place, not at the end.
std::vector<std::string> const plugin_keys = {
    "plugin:app|bundle_type",
    "plugin:app|identifier",
    "plugin:app|name",
    "plugin:app|register_listener",
    "plugin:app|remove_listener",
    "plugin:app|runtime_version",
    "plugin:app|version",
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:image|from_bytes",
    "plugin:image|from_path",
    "plugin:image|new",
    "plugin:image|rgba",
    "plugin:image|size",
    "plugin:menu|append",
    "plugin:menu|create_default",
    "plugin:menu|get",
    "plugin:menu|insert",
    "plugin:menu|is_checked",
    "plugin:menu|is_enabled",
    "plugin:menu|items",
    "plugin:menu|new",
    "plugin:menu|popup",
    "plugin:menu|prepend",
    "plugin:menu|remove",
    "plugin:menu|remove_at",
    "plugin:menu|set_accelerator",
    "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_help_menu_for_nsapp",
    "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp",
    "plugin:menu|set_checked",
    "plugin:menu|set_enabled",
    "plugin:menu|set_icon",
    "plugin:menu|set_text",
    "plugin:menu|text",
    "plugin:opener|open_url",
    "plugin:opener|reveal_item_in_dir",
    "plugin:path|basename",
    "plugin:path|dirname",
    "plugin:path|extname",
    "plugin:path|is_absolute",
    "plugin:path|join",
    "plugin:path|normalize",
    "plugin:path|resolve",
    "plugin:path|resolve_directory",
    "plugin:resources|close",
    "plugin:screenshots|clear_screenshots",
    "plugin:screenshots|get_monitor_screenshot",
    "plugin:screenshots|get_screenshotable_monitors",
    "plugin:screenshots|get_screenshotable_windows",
    "plugin:screenshots|get_window_screenshot",
    "plugin:screenshots|remove_monitor_screenshot",
    "plugin:screenshots|remove_window_screenshot",
    "plugin:tray|get_by_id",
    "plugin:tray|new",
    "plugin:tray|remove_by_id",
    "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template",
    "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click",
    "plugin:tray|set_temp_dir_path",
    "plugin:tray|set_title",
    "plugin:tray|set_tooltip",
    "plugin:tray|set_visible",
    "plugin:webview|get_all_webviews",
    "plugin:webview|internal_toggle_devtools",
    "plugin:webview|webview_position",
    "plugin:webview|webview_size",
    "plugin:window|available_monitors",
    "plugin:window|current_monitor",
    "plugin:window|cursor_position",
    "plugin:window|get_all_windows",
    "plugin:window|inner_position",
    "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize",
    "plugin:window|is_always_on_top",
    "plugin:window|is_closable",
    "plugin:window|is_decorated",
    "plugin:window|is_enabled",
    "plugin:window|is_focused",
    "plugin:window|is_fullscreen",
    "plugin:window|is_maximizable",
    "plugin:window|is_maximized",
    "plugin:window|is_minimizable",
    "plugin:window|is_minimized",
    "plugin:window|is_resizable",
    "plugin:window|is_visible",
    "plugin:window|monitor_from_point",
    "plugin:window|outer_position",
    "plugin:window|outer_size",
    "plugin:window|primary_monitor",
    "plugin:window|scale_factor",
    "plugin:window|theme",
    "plugin:window|title",
};

// Copies the keys in the map's own iteration order, so comparing the result with a list checks the
// order as well as the content.
std::vector<std::string> keys_of(qv::GrantMap const& map)
{
    std::vector<std::string> keys;
    for (auto const& [key, grants] : map)
        keys.emplace_back(key);
    return keys;
}

// One grant as a line of text, so that a whole list compares at once and a
// mismatch prints readably.
std::string describe(CapabilityGrant const& grant)
{
    // The labels are written even when a pattern list is empty, so a grant for the window main
    // without web views reads "local windows: main webviews:". A scope number is added only when
    // the grant has one, which makes an unexpected scope show up as a mismatch.
    std::string out;
    // get_if gives null when the context holds another alternative than RemoteContext, and that
    // case is written as local.
    if (auto const* remote = std::get_if<qv::RemoteContext>(&grant.context))
        out = "remote " + remote->url.text();
    else
        out = "local";
    out += " windows:";
    for (auto const& glob : grant.window_patterns)
        out += " " + glob.pattern();
    out += " webviews:";
    for (auto const& glob : grant.webview_patterns)
        out += " " + glob.pattern();
    if (grant.scope_number)
        out += " scope " + std::to_string(*grant.scope_number);
    return out;
}

// Keeps the order and any duplicates, so a list comparison also notices a repeated or a moved
// grant.
std::vector<std::string> describe(std::vector<CapabilityGrant> const& grants)
{
    std::vector<std::string> out;
    for (auto const& grant : grants)
        out.push_back(describe(grant));
    return out;
}

// The two equal local lines are intended: grants that read alike are not merged. Each remote
// origin has a grant of its own, and the local grants come before the four remote ones.
std::vector<std::string> const six_plugin_grants = {
    "local windows: main webviews:",
    "local windows: main webviews:",
    "remote http://localhost:5173 windows: main webviews:",
    "remote http://localhost:9527 windows: main webviews:",
    "remote http://127.0.0.1:5173 windows: main webviews:",
    "remote http://127.0.0.1:9527 windows: main webviews:",
};

// Reads only the allow list; callers check deny themselves. An entry without "url", or with a
// value that is not a text, makes the JSON library throw, which fails the test.
std::vector<std::string> urls_of(qv::ScopeLists const& lists)
{
    std::vector<std::string> urls;
    for (auto const& entry : lists.allow)
        urls.push_back(entry.at("url").get<std::string>());
    return urls;
}

// Four patterns, written twice in the same order, because each declaration that reaches the scope
// adds its entries again and nothing removes the repeats.
std::vector<std::string> const opener_urls_twice
    = { "mailto:*", "tel:*", "http://*", "https://*", "mailto:*", "tel:*", "http://*", "https://*" };

TEST(CapabilityTable, lists_the_plugin_keys_and_read_file_as_base64_in_byte_order)
{
    // Works on a copy, as the shared list also serves the two-declaration tests. Appending at the
    // end keeps the byte order, since "read_file_as_base64" begins with r and all the other keys
    // begin with p.
    auto expected = plugin_keys;
    expected.push_back("read_file_as_base64");
    // Checks the expected list itself, 97 plugin keys and one application key, so that an entry
    // lost from it by mistake is noticed before the comparison.
    ASSERT_EQ(expected.size(), 98u);
    EXPECT_EQ(keys_of(real_authority().table().allowed), expected);
}

TEST(CapabilityTable, gives_every_plugin_key_the_same_six_grants_in_declaration_order)
{
    auto const& allowed = real_authority().table().allowed;
    for (auto const& key : plugin_keys) {
        auto found = allowed.find(key);
        // Stops the test at the first missing key, because the next line dereferences the
        // iterator.
        ASSERT_NE(found, allowed.end()) << key;
        EXPECT_EQ(describe(found->second), six_plugin_grants) << key;
    }
}

TEST(CapabilityTable, admits_read_file_as_base64_only_for_the_asset_servers_two_origins)
{
    // There is no local line and no origin with port 5173 here, unlike in the plugin grants: the
    // bundled page and the other port get no grant for this command.
    auto const& grants = real_authority().table().allowed.at("read_file_as_base64");
    EXPECT_EQ(describe(grants),
        (std::vector<std::string> {
            "remote http://localhost:9527 windows: main webviews:",
            "remote http://127.0.0.1:9527 windows: main webviews:",
        }));
}

TEST(CapabilityTable, keeps_the_opener_urls_once_per_declaration_as_its_only_global_scope)
{
    auto const& table = real_authority().table();
    // The size check and the lookup belong together: one scope in all, and it is the opener's. A
    // plugin without a scope gives a null pointer, as screenshots shows at the end.
    ASSERT_EQ(table.global_scopes.size(), 1u);
    auto const* opener = real_authority().global_scope_for("opener");
    ASSERT_NE(opener, nullptr);
    EXPECT_EQ(urls_of(*opener), opener_urls_twice);
    EXPECT_TRUE(opener->deny.empty());
    // One field per entry means that "url", which urls_of has just read, is the only one.
    for (auto const& entry : opener->allow)
        EXPECT_EQ(entry.size(), 1u) << entry.dump();
    EXPECT_EQ(real_authority().global_scope_for("screenshots"), nullptr);
}

TEST(CapabilityTable, denies_nothing_names_no_command_scope_and_checks_application_commands)
{
    auto const& table = real_authority().table();
    EXPECT_TRUE(table.denied.empty());
    EXPECT_TRUE(table.command_scopes.empty());
    EXPECT_TRUE(table.checks_app_commands);
}

// Distinct command names that a manifest's permissions allow or deny.
size_t command_count(qv::PluginManifest const& manifest)
{
    // A set counts a command once even though both its allow and its deny record name it:
    // core:event has 8 permissions but 4 commands.
    std::set<std::string_view> commands;
    for (auto const& [identifier, record] : manifest.permissions) {
        commands.insert(record.allow_commands.begin(), record.allow_commands.end());
        commands.insert(record.deny_commands.begin(), record.deny_commands.end());
    }
    return commands.size();
}

TEST(PermissionManifests, hold_the_fourteen_manifests_with_their_counts)
{
    // An empty default_members means that the manifest must have no default set at all, which
    // differs from a set with no members.
    struct Row {
        std::string key;
        size_t commands;
        size_t permissions;
        std::optional<size_t> default_members;
    };
    // The rows follow the key order of the manifest map. Permissions are twice the commands, one
    // allow and one deny record each; opener has 3 commands and 7 permissions, as
    // allow-default-urls comes on top. The manifest core has no commands, only a default set of 9
    // members.
    std::vector<Row> const expected = {
        { "__app-acl__", 1, 2, std::nullopt },
        { "core", 0, 0, 9 },
        { "core:app", 14, 28, 7 },
        { "core:event", 4, 8, 4 },
        { "core:image", 5, 10, 5 },
        { "core:menu", 22, 44, 22 },
        { "core:path", 8, 16, 8 },
        { "core:resources", 1, 2, 1 },
        { "core:tray", 11, 22, 11 },
        { "core:webview", 18, 36, 4 },
        { "core:window", 76, 152, 26 },
        { "log", 1, 2, 1 },
        { "opener", 3, 7, 3 },
        { "screenshots", 7, 14, 7 },
    };
    auto const& manifests = real_authority().manifests();
    // Equal sizes are required before the loop, which advances row in step with the map and would
    // otherwise run past the end of the list.
    ASSERT_EQ(manifests.size(), expected.size());
    auto row = expected.begin();
    for (auto const& [key, manifest] : manifests) {
        EXPECT_EQ(key, row->key);
        EXPECT_EQ(command_count(manifest), row->commands) << key;
        EXPECT_EQ(manifest.permissions.size(), row->permissions) << key;
        if (row->default_members) {
            ASSERT_TRUE(manifest.default_set) << key;
            EXPECT_EQ(manifest.default_set->identifier, "default");
            EXPECT_EQ(manifest.default_set->description, "");
            EXPECT_EQ(manifest.default_set->permissions.size(), *row->default_members) << key;
        } else {
            EXPECT_FALSE(manifest.default_set) << key;
        }
        ++row;
    }
}

// The key must name a manifest that has a default set: an unknown key makes at() throw, and the
// set is dereferenced without a check, so __app-acl__ is no valid argument.
std::vector<std::string> members_of(std::string_view key)
{
    auto const& set = real_authority().manifests().at(key).default_set;
    std::vector<std::string> out;
    for (auto member : set->permissions)
        out.emplace_back(member);
    return out;
}

TEST(PermissionManifests, keep_default_set_members_in_their_written_order)
{
    // The written order is not alphabetical, so a generator that sorted the members would fail
    // here. Members of core carry their manifest, as in core:path:default, while those of core:app
    // are bare identifiers.
    EXPECT_EQ(members_of("core"),
        (std::vector<std::string> { "core:path:default", "core:event:default", "core:window:default",
            "core:webview:default", "core:app:default", "core:image:default", "core:resources:default",
            "core:menu:default", "core:tray:default" }));
    EXPECT_EQ(members_of("core:app"),
        (std::vector<std::string> { "allow-version", "allow-name", "allow-runtime-version", "allow-identifier",
            "allow-bundle-type", "allow-register-listener", "allow-remove-listener" }));
    EXPECT_EQ(members_of("opener"),
        (std::vector<std::string> { "allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls" }));
}

TEST(PermissionManifests, name_every_record_after_its_one_command_except_the_openers_default_urls)
{
    for (auto const& [key, manifest] : real_authority().manifests()) {
        for (auto const& [identifier, record] : manifest.permissions) {
            // The one record that carries a scope and no command. It is checked on its own and
            // skipped, since the naming rule below needs a command to compare with.
            if (key == "opener" && identifier == "allow-default-urls") {
                EXPECT_TRUE(record.allow_commands.empty());
                EXPECT_TRUE(record.deny_commands.empty());
                ASSERT_TRUE(record.scope);
                EXPECT_EQ(urls_of(*record.scope),
                    (std::vector<std::string> { "mailto:*", "tel:*", "http://*", "https://*" }));
                EXPECT_TRUE(record.scope->deny.empty());
                continue;
            }
            EXPECT_FALSE(record.scope) << key << " " << identifier;
            // Whatever does not start with allow- is treated as a deny record, and the comparison
            // at the end then requires the deny- prefix. The named list must hold the one command
            // and the other list nothing.
            bool allows = identifier.starts_with("allow-");
            auto const& named = allows ? record.allow_commands : record.deny_commands;
            auto const& other = allows ? record.deny_commands : record.allow_commands;
            ASSERT_EQ(named.size(), 1u) << key << " " << identifier;
            EXPECT_TRUE(other.empty()) << key << " " << identifier;
            std::string expected = allows ? "allow-" : "deny-";
            // Rebuilds the identifier from the command: bundle_type in an allow record gives
            // allow-bundle-type. The size check above has already ended the test if there is no
            // first command.
            for (char c : named[0])
                expected.push_back(c == '_' ? '-' : c);
            EXPECT_EQ(identifier, expected) << key;
        }
    }
}

TEST(PermissionManifests, identify_a_permission_by_its_manifest_and_its_identifier_together)
{
    auto const& manifests = real_authority().manifests();
    auto const& allowed = real_authority().table().allowed;
    // Both manifests define allow-close, but only the one of core:resources is granted. A lookup
    // by identifier alone would grant the window's close command too. The table's keys drop the
    // "core:" part of the manifest key.
    EXPECT_TRUE(manifests.at("core:resources").permissions.contains("allow-close"));
    EXPECT_TRUE(manifests.at("core:window").permissions.contains("allow-close"));
    EXPECT_TRUE(allowed.contains("plugin:resources|close"));
    EXPECT_FALSE(allowed.contains("plugin:window|close"));
}

TEST(PermissionManifests, hold_permissions_that_no_declaration_grants)
{
    struct Row {
        std::string manifest;
        std::string permission;
        std::string key;
    };
    // Each row pairs a permission with the key it would produce if granted. The permission must
    // exist in its manifest while the key is missing from the table, so being defined does not
    // mean being allowed.
    std::vector<Row> const rows = {
        { "opener", "allow-open-path", "plugin:opener|open_path" },
        { "core:webview", "allow-print", "plugin:webview|print" },
        { "log", "allow-log", "plugin:log|log" },
        { "core:window", "allow-set-title", "plugin:window|set_title" },
        { "core:app", "allow-app-hide", "plugin:app|app_hide" },
    };
    auto const& manifests = real_authority().manifests();
    auto const& allowed = real_authority().table().allowed;
    for (auto const& row : rows) {
        EXPECT_TRUE(manifests.at(row.manifest).permissions.contains(row.permission)) << row.permission;
        EXPECT_FALSE(allowed.contains(row.key)) << row.key;
    }
}

TEST(TwoDeclarationTable, gives_every_plugin_key_the_same_six_grants_and_no_application_key)
{
    auto const& table = two_declaration_authority().table();
    // Compares with the shared list unextended, so any application key would make this fail.
    EXPECT_EQ(keys_of(table.allowed), plugin_keys);
    for (auto const& [key, grants] : table.allowed)
        EXPECT_EQ(describe(grants), six_plugin_grants) << key;
    EXPECT_FALSE(table.allowed.contains("read_file_as_base64"));
}

TEST(TwoDeclarationTable, gains_the_opener_urls_once_for_each_declaration_that_reaches_them)
{
    auto const* opener = two_declaration_authority().global_scope_for("opener");
    ASSERT_NE(opener, nullptr);
    // The result equals that of the full table, so what is declared beyond the first two adds no
    // opener URLs.
    EXPECT_EQ(urls_of(*opener), opener_urls_twice);
}

}
