/*
 * Exercises both directions of a bridge between a web page and its host: parsing posted calls and
 * building settlement scripts are compared with literal text, while the page scripts are run in
 * node. Each page test joins kFakeWindow, a generated script and its own driver code into one
 * program, in that order, because later pieces use globals set by earlier ones. run_in_node turns
 * the program into its standard output, which is compared whole, so the order and number of
 * printed lines matter. Where node cannot be run, the page tests skip instead of failing.
 */
#include "support.h"

#include "host/opener_service.h"
#include "platform/bridge_script.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves this declaration to the program; run_in_node passes it on so that node inherits the
// environment.
extern char** environ;

namespace qv {
namespace {

using namespace platform;

TEST(PostedCalls, ReadTheIdTheCommandAndTheArguments)
{
    auto call = parse_posted_call(R"({"id":7,"cmd":"plugin:opener|open_url","args":{"url":"https://x"}})");
    // The checks below dereference the result, so a failed parse has to end the test here.
    ASSERT_TRUE(call.ok()) << call.error();
    EXPECT_EQ(call->call_id, 7u);
    EXPECT_EQ(call->command, "plugin:opener|open_url");
    EXPECT_EQ(call->args_json, R"({"url":"https://x"})");

    // A call without args yields an empty object, so args_json still holds valid JSON.
    EXPECT_EQ(parse_posted_call(R"({"id":1,"cmd":"x"})")->args_json, "{}");
    // In order: empty text, a top level that is not an object, truncated JSON, a missing id, a
    // negative id, and a command that is not a string.
    for (auto const* bad : { "", "[]", "{", R"({"cmd":"x"})", R"({"id":-1,"cmd":"x"})", R"({"id":1,"cmd":2})" })
        EXPECT_FALSE(parse_posted_call(bad).ok()) << bad;
}

TEST(SettleScripts, CarryOnlyJsonValuesAndQuotedErrorTexts)
{
    // Valid JSON goes in as written: b stays ahead of a.
    EXPECT_EQ(settle_call_script("__quorvandelleHost", 3, Settlement::Resolve, R"({"b":1,"a":2})"),
        R"(window["__quorvandelleHost"].__settle(3, true, {"b":1,"a":2});)");
    // Pasted in verbatim, this text would close the __settle call early and run the rest as
    // script, so a value that does not parse is replaced by null.
    EXPECT_EQ(settle_call_script("__quorvandelleHost", 4, Settlement::Resolve, "not json); alert(1"),
        R"(window["__quorvandelleHost"].__settle(4, true, null);)");
    // The input holds a real newline and a real U+2028, while the raw string expects them as
    // backslash escapes. Older JavaScript engines treat both as line ends that break a string
    // literal.
    EXPECT_EQ(settle_call_script("__quorvandelleHost", 5, Settlement::Reject, "a \"quoted\"\n\u2028 text"),
        R"(window["__quorvandelleHost"].__settle(5, false, "a \"quoted\"\n\u2028 text");)");
}

// Runs the page scripts in node against a minimal window, when node is
// there to run them.
std::optional<std::string> run_in_node(std::string const& program)
{
    test::TempDir folder;
    auto script = folder.path() / "page.js";
    auto output = folder.path() / "out.txt";
    test::write_file(script, program);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Sending descriptor 1 to a file means the parent has no pipe to drain while node runs; stderr
    // stays inherited.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string node = QV_NODE_PROGRAM;
    std::string path = script.string();
    // argv takes mutable char pointers, hence the named strings, which must outlive the spawn
    // call.
    char* argv[] = { node.data(), path.data(), nullptr };
    pid_t child = 0;
    int error = posix_spawnp(&child, node.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return std::nullopt;
    // The output is complete only once the child has ended, so the wait comes before the read.
    int status = 0;
    ::waitpid(child, &status, 0);
    // Status 127 is how a spawn can report that the program could not be executed. Other exit
    // codes pass through, so a script that throws fails its comparison instead of being skipped.
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 127)
        return std::nullopt;
    return test::read_whole_file(output);
}

// Listeners are only recorded here; the click tests call them by hand with made-up events.
std::string const kFakeWindow = R"JS(
globalThis.window = globalThis;
var listeners = [];
window.addEventListener = function (type, listener) { listeners.push({ type: type, listener: listener }); };
var posted = [];
)JS";

TEST(PageScripts, TheBridgeObjectPostsCallsAndSettlesTheirPromises)
{
    // Calls are numbered from 1 in the order invoked, so ids 1 and 2 settle first and second, and
    // the settling scripts must follow both invokes. Promise.all delays printing until the
    // callbacks have filled results. Assigning null to the window property beforehand shows that
    // the bridge stays in place, since typeof still prints "function".
    std::string program = kFakeWindow
        + bridge_page_script("__quorvandelleHost", "function (text) { posted.push(text); }", PageGraphics::Software)
        + R"JS(
var bridge = window.__quorvandelleHost;
var results = [];
var first = bridge.invoke("plugin:screenshots|get_window_screenshot", { id: 1 }).then(function (v) { results.push("ok " + JSON.stringify(v)); });
var second = bridge.invoke("read_file_as_base64").catch(function (e) { results.push("error " + e); });
)JS" + settle_call_script("__quorvandelleHost", 1, Settlement::Resolve, "\"/tmp/window-1.png\"")
        + settle_call_script("__quorvandelleHost", 2, Settlement::Reject, "failed to read file: x") + R"JS(
window.__quorvandelleHost = null;
Promise.all([first, second]).then(function () {
  console.log(posted.join("\n"));
  console.log(results.join("\n"));
  console.log(typeof window.__quorvandelleHost.invoke);
  console.log(bridge.convertFileSrc("/a b/c.png"));
});
)JS";
    auto output = run_in_node(program);
    if (!output)
        GTEST_SKIP() << "node is not available";
    EXPECT_EQ(*output,
        "{\"id\":1,\"cmd\":\"plugin:screenshots|get_window_screenshot\",\"args\":{\"id\":1}}\n"
        "{\"id\":2,\"cmd\":\"read_file_as_base64\",\"args\":{}}\n"
        "ok \"/tmp/window-1.png\"\n"
        "error failed to read file: x\n"
        "function\n"
        "quorvandelle-file://localhost/%2Fa%20b%2Fc.png\n");
}

TEST(PageScripts, TheBridgeObjectTellsThePageHowItsWindowIsDrawnAndThePageCannotChangeIt)
{
    // Both modes are run, so a script that reported a fixed value would fail one of them.
    for (auto [graphics, told] :
        { std::pair { PageGraphics::Hardware, "hardware" }, std::pair { PageGraphics::Software, "software" } }) {
        // The driver tries to assign the opposite mode, then to redefine the property. Redefining
        // a property of a frozen object throws, and without the catch the program would end before
        // printing.
        std::string program = kFakeWindow + bridge_page_script("__quorvandelleHost", "function () {}", graphics) + R"JS(
var bridge = window.__quorvandelleHost;
var before = bridge.graphics;
try { bridge.graphics = before === "hardware" ? "software" : "hardware"; } catch (error) {}
try { Object.defineProperty(bridge, "graphics", { value: "other" }); } catch (error) {}
console.log(before + " " + bridge.graphics + " " + Object.isFrozen(bridge));
)JS";
        auto output = run_in_node(program);
        if (!output)
            GTEST_SKIP() << "node is not available";
        EXPECT_EQ(*output, std::string(told) + " " + told + " true\n");
    }
}

TEST(PageScripts, TheClickScriptSendsOnlyExternalLinkClicksToTheOpener)
{
    // The anchor sits behind a SPAN in composedPath, so the listener must search the path and not
    // just its first entry. The count of invoked is compared right after the listeners return, so
    // a link counts as opened only if invoke was called synchronously.
    std::string program = kFakeWindow + R"JS(
var invoked = [];
window.__quorvandelleHost = { invoke: function (command, args) { invoked.push(command + " " + args.url); return Promise.resolve(null); } };
)JS" + opener_click_script("__quorvandelleHost")
        + R"JS(
function click(name, anchor, keys) {
  keys = keys || {};
  var prevented = false;
  var event = {
    defaultPrevented: !!keys.prevented, button: keys.button || 0,
    metaKey: !!keys.meta, altKey: !!keys.alt, ctrlKey: !!keys.ctrl, shiftKey: !!keys.shift,
    composedPath: function () { return anchor ? [{ tagName: "SPAN" }, anchor, { tagName: "BODY" }] : [{ tagName: "DIV" }]; },
    preventDefault: function () { prevented = true; }
  };
  var before = invoked.length;
  listeners.forEach(function (l) { if (l.type === "click") l.listener(event); });
  console.log(name + ": " + (invoked.length > before ? "opened " + invoked[invoked.length - 1].split(" ")[1] : "left") + (prevented ? ", prevented" : ""));
}
function a(href, target) { return { tagName: "A", href: href, target: target || "" }; }
click("blank https", a("https://example.com/", "_blank"));
click("blank mailto", a("mailto:x@example.com", "_blank"));
click("blank tel", a("tel:+1555", "_blank"));
click("plain https", a("https://example.com/"));
click("ctrl https", a("https://example.com/"), { ctrl: true });
click("shift http", a("http://example.com/"), { shift: true });
click("blank custom scheme", a("ftp://example.com/", "_blank"));
click("blank javascript", a("javascript:alert(1)", "_blank"));
click("meta blank", a("https://example.com/", "_blank"), { meta: true });
click("alt blank", a("https://example.com/", "_blank"), { alt: true });
click("middle button", a("https://example.com/", "_blank"), { button: 1 });
click("already prevented", a("https://example.com/", "_blank"), { prevented: true });
click("no anchor", null);
click("anchor without address", a("", "_blank"));
)JS";
    auto output = run_in_node(program);
    if (!output)
        GTEST_SKIP() << "node is not available";
    // A link opens when it has target _blank or ctrl or shift is held, and its scheme is http,
    // https, mailto or tel. Meta, alt, another button or an earlier preventDefault leaves it
    // alone: "shift http" opens with an empty target, yet "meta blank" does not despite _blank.
    // Opened links are also prevented, which stops the page from following them itself.
    EXPECT_EQ(*output,
        "blank https: opened https://example.com/, prevented\n"
        "blank mailto: opened mailto:x@example.com, prevented\n"
        "blank tel: opened tel:+1555, prevented\n"
        "plain https: left\n"
        "ctrl https: opened https://example.com/, prevented\n"
        "shift http: opened http://example.com/, prevented\n"
        "blank custom scheme: left\n"
        "blank javascript: left\n"
        "meta blank: left\n"
        "alt blank: left\n"
        "middle button: left\n"
        "already prevented: left\n"
        "no anchor: left\n"
        "anchor without address: left\n");
}

TEST(PageScripts, TheClickScriptTellsThePageOfALinkTheSystemCouldNotOpen)
{
    // The stub host rejects addresses containing "fails" and resolves others. Rejection handlers
    // run as microtasks, ahead of the zero-delay timer, so told is filled before it is printed.
    std::string program = kFakeWindow + R"JS(
var told = [];
globalThis.CustomEvent = function (type, init) { this.type = type; this.detail = init.detail; };
window.dispatchEvent = function (event) { told.push(event.type + " " + JSON.stringify(event.detail)); };
window.__quorvandelleHost = { invoke: function (command, args) {
  return args.url.indexOf("fails") >= 0 ? Promise.reject("xdg-open exited with status 4") : Promise.resolve(null);
} };
)JS" + opener_click_script("__quorvandelleHost")
        + R"JS(
function click(href) {
  var anchor = { tagName: "A", href: href, target: "_blank" };
  var event = {
    defaultPrevented: false, button: 0, metaKey: false, altKey: false, ctrlKey: false, shiftKey: false,
    composedPath: function () { return [anchor]; }, preventDefault: function () {}
  };
  listeners.forEach(function (l) { if (l.type === "click") l.listener(event); });
}
click("https://example.com/opens");
click("https://example.com/fails");
setTimeout(function () { console.log(told.join("\n")); }, 0);
)JS";
    auto output = run_in_node(program);
    if (!output)
        GTEST_SKIP() << "node is not available";
    // Just one line is expected, because the link that opened raises no event. The event type
    // starts with the host object's name, and the detail carries the address and the rejection
    // text unchanged.
    EXPECT_EQ(*output,
        "__quorvandelleHost:open-failed "
        "{\"url\":\"https://example.com/fails\",\"error\":\"xdg-open exited with status 4\"}\n");
}

}
}
