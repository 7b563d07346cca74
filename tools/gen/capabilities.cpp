// Turns the permission manifests and the capability declarations under
// capabilities/ into the compiled-in capability source: the manifests as the
// host carries them, and the resolved table of which command keys are granted
// to which windows and pages, with the plugins' global scopes.
//
// A manifest lists the commands that its plugin knows; every command gets the
// two permissions "allow-<command>" and "deny-<command>" (underscores turned
// into hyphens), and further records (scope-only permissions) may be listed
// explicitly. A declaration grants permission references to windows, web
// views and pages; the declarations contribute in the byte order of their
// file names.

#include "capabilities.h"
#include "commands.h"
#include "common.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace qv::gen {

namespace {

using Json = nlohmann::json;

constexpr std::string_view kAppManifestKey = "__app-acl__";
constexpr std::string_view kCorePrefix = "core:";
constexpr std::string_view kDefaultSetName = "default";

struct Permission {
    std::string identifier;
    std::vector<std::string> allow_commands;
    std::vector<std::string> deny_commands;
    std::optional<Json> scope_allow;
    std::optional<Json> scope_deny;
};

struct Manifest {
    std::string key;
    fs::path file;
    std::set<std::string> commands;
    std::optional<std::vector<std::string>> default_set;
    std::map<std::string, Permission> permissions;
};

struct Declaration {
    std::string identifier;
    fs::path file;
    std::vector<std::string> windows;
    std::vector<std::string> webviews;
    bool local { false };
    std::vector<std::string> remote_urls;
    std::vector<std::string> permissions;
};

enum class Context {
    Local,
    Remote,
};

struct Grant {
    Context context { Context::Local };
    std::string url_pattern;
    std::vector<std::string> const* windows { nullptr };
    std::vector<std::string> const* webviews { nullptr };
};

struct Table {
    std::map<std::string, std::vector<Grant>> allowed;
    std::map<std::string, std::vector<Grant>> denied;
    std::map<std::string, std::pair<std::vector<Json>, std::vector<Json>>> global_scopes;
    bool checks_app_commands { false };
};

[[noreturn]] void fail(fs::path const& file, std::string const& message)
{
    throw GenError(file.string() + ": " + message);
}

bool consists_of(std::string_view text, std::string_view extra)
{
    return !text.empty() && std::ranges::all_of(text, [&](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || extra.find(c) != std::string_view::npos;
    });
}

void check_keys(Json const& object, fs::path const& file, std::string_view what, std::set<std::string> const& known)
{
    if (!object.is_object())
        fail(file, std::string(what) + " must be a JSON object");
    for (auto const& [key, value] : object.items()) {
        if (!known.contains(key))
            fail(file, std::string(what) + " has the unknown field \"" + key + "\"");
    }
}

std::string text_field(Json const& object, char const* key, fs::path const& file)
{
    if (!object.contains(key) || !object[key].is_string() || object[key].get<std::string>().empty())
        fail(file, std::string("\"") + key + "\" must be a non-empty text");
    return object[key].get<std::string>();
}

std::vector<std::string> text_list(Json const& object, char const* key, fs::path const& file, bool required)
{
    if (!object.contains(key)) {
        if (required)
            fail(file, std::string("\"") + key + "\" is missing");
        return {};
    }
    auto const& list = object[key];
    if (!list.is_array())
        fail(file, std::string("\"") + key + "\" must be a list of texts");
    std::vector<std::string> out;
    for (auto const& item : list) {
        if (!item.is_string() || item.get<std::string>().empty())
            fail(file, std::string("\"") + key + "\" must hold only non-empty texts");
        out.push_back(item.get<std::string>());
    }
    return out;
}

Json parse_json(CapabilityFile const& file)
{
    auto parsed = Json::parse(file.text, nullptr, false);
    if (parsed.is_discarded())
        fail(file.path, "is not valid JSON");
    return parsed;
}

std::vector<fs::path> json_files_in(fs::path const& folder)
{
    if (!fs::is_directory(folder))
        throw GenError(folder.string() + " is not a folder");
    std::vector<fs::path> files;
    for (auto const& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() == ".json")
            files.push_back(entry.path());
    }
    std::ranges::sort(
        files, [](fs::path const& a, fs::path const& b) { return a.filename().string() < b.filename().string(); });
    return files;
}

std::string permission_suffix(std::string_view command)
{
    std::string out(command);
    std::ranges::replace(out, '_', '-');
    return out;
}

void add_permission(Manifest& manifest, Permission permission)
{
    if (permission.identifier == kDefaultSetName)
        fail(manifest.file, "a permission may not be called \"default\", the name of the default set");
    auto identifier = permission.identifier;
    if (!manifest.permissions.emplace(identifier, std::move(permission)).second)
        fail(manifest.file, "the permission \"" + identifier + "\" is defined twice");
}

Manifest read_manifest(CapabilityFile const& source)
{
    auto const& file = source.path;
    auto json = parse_json(source);
    check_keys(json, file, "a manifest", { "key", "description", "commands", "permissions", "default" });

    Manifest manifest;
    manifest.file = file;
    manifest.key = text_field(json, "key", file);
    if (!consists_of(manifest.key, "_-:") || manifest.key.ends_with(':') || manifest.key.find('|') != std::string::npos)
        fail(file, "the key \"" + manifest.key + "\" is not a valid manifest key");
    if (json.contains("description") && !json["description"].is_string())
        fail(file, "\"description\" must be a text");

    for (auto const& command : text_list(json, "commands", file, false)) {
        if (!consists_of(command, "_"))
            fail(file, "the command name \"" + command + "\" may hold only letters, digits and \"_\"");
        if (!manifest.commands.insert(command).second)
            fail(file, "the command \"" + command + "\" is listed twice");
        auto suffix = permission_suffix(command);
        add_permission(manifest, Permission { "allow-" + suffix, { command }, {}, {}, {} });
        add_permission(manifest, Permission { "deny-" + suffix, {}, { command }, {}, {} });
    }

    if (json.contains("permissions")) {
        if (!json["permissions"].is_array())
            fail(file, "\"permissions\" must be a list of permission records");
        for (auto const& record : json["permissions"]) {
            check_keys(record, file, "a permission record", { "identifier", "description", "commands", "scope" });
            Permission permission;
            permission.identifier = text_field(record, "identifier", file);
            if (!consists_of(permission.identifier, "_-"))
                fail(file, "the permission identifier \"" + permission.identifier + "\" is not valid");
            if (record.contains("commands")) {
                auto const& commands = record["commands"];
                check_keys(commands, file, "a permission's \"commands\"", { "allow", "deny" });
                permission.allow_commands = text_list(commands, "allow", file, false);
                permission.deny_commands = text_list(commands, "deny", file, false);
                for (auto const* list : { &permission.allow_commands, &permission.deny_commands }) {
                    for (auto const& command : *list) {
                        if (!manifest.commands.contains(command))
                            fail(file,
                                "the permission \"" + permission.identifier + "\" names the command \"" + command
                                    + "\", which the manifest does not list");
                    }
                }
            }
            if (record.contains("scope")) {
                auto const& scope = record["scope"];
                check_keys(scope, file, "a permission's \"scope\"", { "allow", "deny" });
                for (auto const* name : { "allow", "deny" }) {
                    if (scope.contains(name) && !scope[name].is_array())
                        fail(file, std::string("a scope's \"") + name + "\" must be a list");
                }
                if (scope.contains("allow"))
                    permission.scope_allow = scope["allow"];
                if (scope.contains("deny"))
                    permission.scope_deny = scope["deny"];
            }
            bool names_commands = !permission.allow_commands.empty() || !permission.deny_commands.empty();
            bool has_scope = permission.scope_allow || permission.scope_deny;
            // A scope attached to commands would need per-grant scope numbers,
            // which nothing in this host reads; refusing it keeps such a record
            // from silently granting its commands without their limits.
            if (names_commands && has_scope)
                fail(file,
                    "the permission \"" + permission.identifier
                        + "\" combines commands with a scope, which is not supported");
            add_permission(manifest, std::move(permission));
        }
    }

    if (json.contains("default"))
        manifest.default_set = text_list(json, "default", file, true);
    return manifest;
}

Declaration read_declaration(CapabilityFile const& source)
{
    auto const& file = source.path;
    auto json = parse_json(source);
    check_keys(json, file, "a capability declaration",
        { "identifier", "description", "windows", "webviews", "local", "remoteUrls", "permissions" });

    Declaration declaration;
    declaration.file = file;
    declaration.identifier = text_field(json, "identifier", file);
    if (json.contains("description") && !json["description"].is_string())
        fail(file, "\"description\" must be a text");
    declaration.windows = text_list(json, "windows", file, false);
    declaration.webviews = text_list(json, "webviews", file, false);
    if (!json.contains("local") || !json["local"].is_boolean())
        fail(file, "\"local\" must be true or false");
    declaration.local = json["local"].get<bool>();
    declaration.remote_urls = text_list(json, "remoteUrls", file, false);
    declaration.permissions = text_list(json, "permissions", file, true);

    // Each of these would make the declaration grant nothing at all, which is
    // never what its author meant.
    if (declaration.windows.empty() && declaration.webviews.empty())
        fail(file, "the declaration names no window and no web view");
    if (!declaration.local && declaration.remote_urls.empty())
        fail(file, "the declaration admits neither local nor remote pages");
    if (declaration.permissions.empty())
        fail(file, "the declaration grants no permission");
    for (auto const& url : declaration.remote_urls) {
        if (url.find("://") == std::string::npos)
            fail(file, "the remote URL pattern \"" + url + "\" needs a scheme and a host");
    }
    return declaration;
}

class Resolver {
public:
    explicit Resolver(std::map<std::string, Manifest> const& manifests)
        : m_manifests(manifests)
    {
    }

    // The leaf permissions that a reference stands for, in order. `home` is
    // the manifest in which a bare identifier is looked up.
    void resolve(std::string const& reference, std::string const& home, fs::path const& file,
        std::vector<std::pair<Manifest const*, Permission const*>>& leaves)
    {
        auto [key, identifier] = split(reference, home);
        auto manifest = m_manifests.find(key);
        if (manifest == m_manifests.end())
            fail(file, "the reference \"" + reference + "\" names the manifest \"" + key + "\", which does not exist");

        if (identifier == kDefaultSetName && manifest->second.default_set) {
            auto name = key + ":" + identifier;
            if (!m_expanding.insert(name).second)
                fail(file, "the set \"" + name + "\" includes itself");
            for (auto const& member : *manifest->second.default_set)
                resolve(member, key, manifest->second.file, leaves);
            m_expanding.erase(name);
            return;
        }
        auto permission = manifest->second.permissions.find(identifier);
        if (permission == manifest->second.permissions.end())
            fail(file, "the reference \"" + reference + "\" names no permission of \"" + key + "\"");
        leaves.emplace_back(&manifest->second, &permission->second);
    }

private:
    static std::pair<std::string, std::string> split(std::string const& reference, std::string const& home)
    {
        auto colon = reference.rfind(':');
        if (colon == std::string::npos)
            return { home, reference };
        return { reference.substr(0, colon), reference.substr(colon + 1) };
    }

    std::map<std::string, Manifest> const& m_manifests;
    std::set<std::string> m_expanding;
};

std::string command_key(Manifest const& manifest, std::string const& command)
{
    if (manifest.key == kAppManifestKey)
        return command;
    std::string_view plugin = manifest.key;
    if (plugin.starts_with(kCorePrefix))
        plugin.remove_prefix(kCorePrefix.size());
    return "plugin:" + std::string(plugin) + "|" + command;
}

std::string plugin_name(Manifest const& manifest)
{
    std::string_view plugin = manifest.key;
    if (plugin.starts_with(kCorePrefix))
        plugin.remove_prefix(kCorePrefix.size());
    return std::string(plugin);
}

Table build_table(std::map<std::string, Manifest> const& manifests, std::vector<Declaration> const& declarations)
{
    Table table;
    table.checks_app_commands = manifests.contains(std::string(kAppManifestKey));
    Resolver resolver(manifests);

    for (auto const& declaration : declarations) {
        std::vector<Grant> grants;
        if (declaration.local)
            grants.push_back(Grant { Context::Local, {}, &declaration.windows, &declaration.webviews });
        for (auto const& url : declaration.remote_urls)
            grants.push_back(Grant { Context::Remote, url, &declaration.windows, &declaration.webviews });

        std::vector<std::pair<Manifest const*, Permission const*>> leaves;
        for (auto const& reference : declaration.permissions)
            resolver.resolve(reference, std::string(kAppManifestKey), declaration.file, leaves);

        for (auto const& [manifest, permission] : leaves) {
            for (auto const& command : permission->allow_commands) {
                auto& list = table.allowed[command_key(*manifest, command)];
                list.insert(list.end(), grants.begin(), grants.end());
            }
            for (auto const& command : permission->deny_commands) {
                auto& list = table.denied[command_key(*manifest, command)];
                list.insert(list.end(), grants.begin(), grants.end());
            }
            if (!permission->allow_commands.empty() || !permission->deny_commands.empty())
                continue;
            if (!permission->scope_allow && !permission->scope_deny)
                continue;
            auto& [allow, deny] = table.global_scopes[plugin_name(*manifest)];
            if (permission->scope_allow)
                allow.insert(allow.end(), permission->scope_allow->begin(), permission->scope_allow->end());
            if (permission->scope_deny)
                deny.insert(deny.end(), permission->scope_deny->begin(), permission->scope_deny->end());
        }
    }
    return table;
}

// Writes the constant data. Identical arrays are emitted once and shared, so
// the 97 keys that hold the same six grants point at one array.
class Emitter {
public:
    explicit Emitter(std::string ns)
        : m_namespace(std::move(ns))
    {
    }

    std::string texts(std::vector<std::string> const& items)
    {
        if (items.empty())
            return "{}";
        std::ostringstream body;
        for (auto const& item : items)
            body << "    " << cpp_string_literal(item) << ",\n";
        return array("std::string_view", body.str());
    }

    std::string json_texts(std::vector<Json> const& items)
    {
        std::vector<std::string> texts_of;
        for (auto const& item : items)
            texts_of.push_back(item.dump());
        return texts(texts_of);
    }

    std::string scope(std::vector<Json> const& allow, std::vector<Json> const& deny)
    {
        return "{ .allow = " + json_texts(allow) + ", .deny = " + json_texts(deny) + " }";
    }

    std::string object(std::string const& type, std::string const& value)
    {
        auto definition = "constexpr " + type + " @ = " + value + ";\n";
        return intern(definition);
    }

    std::string array(std::string const& type, std::string const& body)
    {
        auto definition = "constexpr " + type + " @[] = {\n" + body + "};\n";
        return intern(definition);
    }

    std::string grants(std::vector<Grant> const& list)
    {
        std::ostringstream body;
        for (auto const& grant : list) {
            body << "    { .context = "
                 << (grant.context == Context::Local ? "::qv::GrantContext::Local" : "::qv::GrantContext::Remote");
            if (grant.context == Context::Remote)
                body << ", .url_pattern = " << cpp_string_literal(grant.url_pattern);
            body << ", .windows = " << texts(*grant.windows) << ", .webviews = " << texts(*grant.webviews) << " },\n";
        }
        return array("::qv::SourceGrant", body.str());
    }

    std::string entries(std::map<std::string, std::vector<Grant>> const& map)
    {
        if (map.empty())
            return "{}";
        std::ostringstream body;
        for (auto const& [key, list] : map)
            body << "    { " << cpp_string_literal(key) << ", " << grants(list) << " },\n";
        return array("::qv::SourceCommandEntry", body.str());
    }

    std::string finish(std::string const& source_value)
    {
        std::ostringstream out;
        out << "// Generated by qv-gen capabilities from the permission manifests and the\n"
            << "// capability declarations. Do not edit.\n"
            << "#include \"context/capability_table.h\"\n\n"
            << "namespace " << m_namespace << " {\n\n"
            << "namespace {\n\n"
            << m_definitions.str() << "\n"
            << "constexpr ::qv::CapabilitySource source " << source_value << ";\n\n"
            << "}\n\n"
            << "::qv::CapabilitySource const& capability_source()\n{\n    return source;\n}\n\n"
            << "}\n";
        return out.str();
    }

private:
    // The definition is keyed with "@" standing for its name, so that equal
    // contents of equal type share one definition.
    std::string intern(std::string const& definition)
    {
        if (auto found = m_names.find(definition); found != m_names.end())
            return found->second;
        auto name = "d" + std::to_string(m_names.size());
        auto at = definition.find('@');
        m_definitions << definition.substr(0, at) << name << definition.substr(at + 1);
        m_names.emplace(definition, name);
        return name;
    }

    std::string m_namespace;
    std::map<std::string, std::string> m_names;
    std::ostringstream m_definitions;
};

std::string emit(std::map<std::string, Manifest> const& manifests, Table const& table, std::string const& ns)
{
    Emitter emitter(ns);

    std::ostringstream manifest_rows;
    for (auto const& [key, manifest] : manifests) {
        std::ostringstream permission_rows;
        for (auto const& [identifier, permission] : manifest.permissions) {
            permission_rows << "    { " << cpp_string_literal(identifier) << ", "
                            << emitter.texts(permission.allow_commands) << ", "
                            << emitter.texts(permission.deny_commands) << ", ";
            if (permission.scope_allow || permission.scope_deny) {
                std::vector<Json> allow;
                std::vector<Json> deny;
                if (permission.scope_allow)
                    allow.assign(permission.scope_allow->begin(), permission.scope_allow->end());
                if (permission.scope_deny)
                    deny.assign(permission.scope_deny->begin(), permission.scope_deny->end());
                permission_rows << "&" << emitter.object("::qv::SourceScope", emitter.scope(allow, deny));
            } else {
                permission_rows << "nullptr";
            }
            permission_rows << " },\n";
        }
        auto permissions = manifest.permissions.empty()
            ? std::string("{}")
            : emitter.array("::qv::SourcePermission", permission_rows.str());
        std::string default_set = "nullptr";
        if (manifest.default_set) {
            default_set = "&"
                + emitter.object("::qv::SourcePermissionSet",
                    "{ " + cpp_string_literal(kDefaultSetName) + ", \"\", " + emitter.texts(*manifest.default_set)
                        + " }");
        }
        manifest_rows << "    { " << cpp_string_literal(key) << ", " << default_set << ", " << permissions << " },\n";
    }
    auto manifest_array
        = manifests.empty() ? std::string("{}") : emitter.array("::qv::SourceManifest", manifest_rows.str());

    auto allowed = emitter.entries(table.allowed);
    auto denied = emitter.entries(table.denied);

    std::string global_scopes = "{}";
    if (!table.global_scopes.empty()) {
        std::ostringstream rows;
        for (auto const& [plugin, lists] : table.global_scopes)
            rows << "    { " << cpp_string_literal(plugin) << ", " << emitter.scope(lists.first, lists.second)
                 << " },\n";
        global_scopes = emitter.array("::qv::SourceGlobalScope", rows.str());
    }

    std::ostringstream source;
    source << "{\n    .manifests = " << manifest_array << ",\n    .allowed = " << allowed
           << ",\n    .denied = " << denied << ",\n    .command_scopes = {},\n    .global_scopes = " << global_scopes
           << ",\n    .checks_app_commands = " << (table.checks_app_commands ? "true" : "false") << ",\n}";
    return emitter.finish(source.str());
}

}

std::string capability_source(std::vector<CapabilityFile> const& manifest_files,
    std::vector<CapabilityFile> const& declaration_files, std::string const& ns)
{
    std::map<std::string, Manifest> manifests;
    for (auto const& file : manifest_files) {
        auto manifest = read_manifest(file);
        auto key = manifest.key;
        if (auto [at, inserted] = manifests.emplace(key, std::move(manifest)); !inserted)
            fail(file.path, "the manifest key \"" + key + "\" is already used by " + at->second.file.string());
    }

    std::vector<Declaration> declarations;
    std::set<std::string> identifiers;
    for (auto const& file : declaration_files) {
        auto declaration = read_declaration(file);
        if (!identifiers.insert(declaration.identifier).second)
            fail(file.path, "the declaration identifier \"" + declaration.identifier + "\" is used twice");
        declarations.push_back(std::move(declaration));
    }

    auto table = build_table(manifests, declarations);
    return emit(manifests, table, ns);
}

int run_capabilities_command(std::vector<std::string> const& args)
{
    auto options = parse_options(args, { "capabilities", "manifests", "out" });
    std::string ns = options.contains("namespace") ? options["namespace"] : "qv::generated";

    auto read_all = [](fs::path const& folder) {
        std::vector<CapabilityFile> files;
        for (auto const& path : json_files_in(folder))
            files.push_back(CapabilityFile { path, read_file(path) });
        return files;
    };
    auto manifests = read_all(options["manifests"]);
    auto declarations = read_all(options["capabilities"]);
    if (declarations.empty())
        throw GenError("no capability declaration in " + options["capabilities"]);
    write_file(options["out"], capability_source(manifests, declarations, ns));
    return 0;
}

}
