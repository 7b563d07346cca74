/*
 * Answers a page's requests to open a URL or the folders of files, and supplies the script that
 * turns link clicks into such requests. command() hands out a handler that checks the JSON
 * arguments and then calls open_url() or reveal_items(), which both end at the launcher.
 * open_url() goes there only after the call's global scope has admitted the URL. Without a
 * launcher of its own the service has none until setup() has run, so setup() must come before the
 * first command.
 */
#include "opener_service.h"

#include "app_builder.h"
#include "context/glob.h"
#include "platform/system_error.h"

#include "generated/app_constants.h"

#include <filesystem>

namespace qv {

namespace {

bool has_control_or_space(std::string_view text)
{
    for (char c : text) {
        // Plain char may be signed, which would make the bytes of non-ASCII UTF-8 text negative
        // and so count them as control characters. As unsigned values 0xc3 passes, while tab
        // (0x09), space (0x20) and delete (0x7f) are caught.
        auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f)
            return true;
    }
    return false;
}

bool entry_matches(nlohmann::json const& entry, std::string_view url, std::optional<std::string> const& with)
{
    // An entry that is no object, or has no string under "url", matches nothing instead of raising
    // an error.
    if (!entry.is_object())
        return false;
    auto pattern = entry.find("url");
    if (pattern == entry.end() || !pattern->is_string() || !glob_match(pattern->get<std::string>(), url))
        return false;
    if (!with)
        return true;
    auto app = entry.find("app");
    if (app == entry.end())
        return false;
    // "app": true goes with whatever program the call names, and a string only with that exact
    // name. With "app" false or absent, the entry matches only when no program is asked about.
    return (app->is_boolean() && app->get<bool>()) || (app->is_string() && app->get<std::string>() == *with);
}

// The script is fixed text; only the bridge's property name is put in.
constexpr std::string_view kClickScriptTemplate = R"JS((function () {
  "use strict";
  var openable = ["http:", "https:", "mailto:", "tel:"];
  window.addEventListener("click", function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) {
      return;
    }
    var path = event.composedPath();
    var anchor = null;
    for (var i = 0; i < path.length; i++) {
      if (path[i] && path[i].tagName === "A") {
        anchor = path[i];
        break;
      }
    }
    if (!anchor || !anchor.href) {
      return;
    }
    if (!(anchor.target === "_blank" || event.ctrlKey || event.shiftKey)) {
      return;
    }
    var url;
    try {
      url = new URL(anchor.href);
    } catch (e) {
      return;
    }
    if (openable.indexOf(url.protocol) === -1) {
      return;
    }
    event.preventDefault();
    var bridge = window["@BRIDGE@"];
    if (bridge && typeof bridge.invoke === "function") {
      var href = anchor.href;
      bridge.invoke("plugin:opener|open_url", { url: href }).catch(function (error) {
        // The page says why and offers the address to open by hand.
        window.dispatchEvent(new CustomEvent("@BRIDGE@:open-failed", {
          detail: { url: href, error: typeof error === "string" ? error : String((error && error.message) || "") }
        }));
      });
    }
  });
})();
)JS";

}

bool scope_admits(ScopeLists const& scope, std::string_view url, std::optional<std::string> const& with)
{
    for (auto const& entry : scope.deny) {
        // Passing no program makes entry_matches() stop after the URL pattern, so a deny entry
        // refuses the URL whatever its "app" says and whatever program the call names.
        if (entry_matches(entry, url, std::nullopt))
            return false;
    }
    for (auto const& entry : scope.allow) {
        if (entry_matches(entry, url, with))
            return true;
    }
    // A URL that no entry mentions is refused, so an empty allow list admits nothing.
    return false;
}

std::string opener_click_script(std::string_view bridge_property)
{
    std::string script(kClickScriptTemplate);
    constexpr std::string_view marker = "@BRIDGE@";
    // The search resumes behind the inserted text, so a property name that itself contained the
    // marker could not keep the loop going. Both uses, the window property and the event name's
    // prefix, stand inside double-quoted script strings and get the name unescaped; it must
    // therefore be free of quotes, backslashes and line breaks.
    for (auto at = script.find(marker); at != std::string::npos; at = script.find(marker, at + bridge_property.size()))
        script.replace(at, marker.size(), bridge_property);
    return script;
}

OpenerService::OpenerService(ClickScript click_script, std::unique_ptr<platform::Launcher> launcher)
    : m_click_script(click_script)
    , m_own_launcher(std::move(launcher))
    , m_launcher(m_own_launcher.get())
{
    // The handlers capture this, so the service must stay at the address where it was constructed.
    m_commands.emplace("open_url",
        PluginCommand { Execution::TaskRuntime, [this](Json const& args, AdmittedCall const& call) -> Result<Json> {
                           auto url = string_argument(args, "open_url", "url");
                           if (!url.ok())
                               return make_error(url.error());
                           auto with = optional_string_argument(args, "open_url", "with");
                           if (!with.ok())
                               return make_error(with.error());
                           return open_url(*url, *with, call.global_scope);
                       } });
    m_commands.emplace("reveal_item_in_dir",
        PluginCommand { Execution::TaskRuntime, [this](Json const& args, AdmittedCall const&) -> Result<Json> {
                           auto paths = args.find("paths");
                           if (paths == args.end() || !paths->is_array())
                               return make_error(
                                   invalid_argument_text("reveal_item_in_dir", "paths", "expected a list of paths"));
                           // The whole list is checked before the first folder is opened: one
                           // entry of another type fails the call with nothing shown.
                           std::vector<std::string> list;
                           for (auto const& path : *paths) {
                               if (!path.is_string())
                                   return make_error(invalid_argument_text(
                                       "reveal_item_in_dir", "paths", "expected a list of paths"));
                               list.push_back(path.get<std::string>());
                           }
                           return reveal_items(list);
                       } });
}

Result<Done> OpenerService::setup(App& app)
{
    // A launcher passed to the constructor takes precedence over the platform's.
    if (!m_launcher)
        m_launcher = &app.platform().launcher();
    return Done {};
}

std::optional<std::string> OpenerService::page_script() const
{
    if (m_click_script == ClickScript::Off)
        return std::nullopt;
    return opener_click_script(generated::kBridgeProperty);
}

PluginCommand const* OpenerService::command(std::string_view command) const
{
    // The map is filled in the constructor and not changed afterwards, so the returned pointer
    // holds for as long as the service lives.
    auto found = m_commands.find(command);
    return found == m_commands.end() ? nullptr : &found->second;
}

// A null scope refuses just as a scope without a match does, and the launcher is not reached.
// Success answers with JSON null.
Result<Json> OpenerService::open_url(
    std::string const& url, std::optional<std::string> const& with, ScopeLists const* scope) const
{
    // A URL with spaces or control characters is no single well-formed
    // address, whatever a pattern's "*" would let through; the handler
    // might read it as more than one.
    bool admitted = scope && !has_control_or_space(url) && scope_admits(*scope, url, with);
    if (!admitted) {
        std::string text = "Not allowed to open url " + url;
        if (with)
            text += " with " + *with;
        return make_error(std::move(text));
    }
    if (auto opened = m_launcher->open(url); !opened.ok())
        return make_error(opened.error());
    return Json(nullptr);
}

// Works through the paths in order and stops at the first failure; folders opened before it stay
// open. An empty list succeeds without opening anything.
Result<Json> OpenerService::reveal_items(std::vector<std::string> const& paths) const
{
    // The file manager is opened on each item's folder; the standard
    // opener cannot select the item itself.
    for (auto const& text : paths) {
        std::filesystem::path path(text);
        if (!path.is_absolute())
            return make_error("the path " + text + " is not absolute");
        std::error_code error;
        // The overload with an error code does not throw. It leaves the code at zero when the item
        // is simply absent, so ENOENT stands in; other failures, such as a denied lookup, keep
        // their own code.
        if (!std::filesystem::exists(path, error))
            return make_error(platform::system_error_text(error ? error.value() : ENOENT));
        // For "/docs/a.txt" this opens "/docs".
        if (auto opened = m_launcher->open(path.parent_path().string()); !opened.ok())
            return make_error(opened.error());
    }
    return Json(nullptr);
}

}
