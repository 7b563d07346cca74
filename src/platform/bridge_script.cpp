/*
 * Builds the JavaScript that carries command calls between a page and its host, and reads the
 * messages the page posts. In the page, invoke keeps a promise under a fresh number and posts that
 * number with the command. parse_posted_call takes such a message apart, and settle_call_script
 * writes the call that hands the answer back to the promise. Both scripts have to be built with
 * the same property name, or the answer finds no bridge object.
 */
#include "bridge_script.h"

#include <nlohmann/json.hpp>

namespace qv::platform {

namespace {

// The result includes its surrounding quotes. Invalid UTF-8 becomes the replacement character,
// where the default handler would throw.
std::string js_string(std::string_view text)
{
    // ASCII-only JSON is a valid JavaScript string literal in every engine,
    // line and paragraph separators included.
    return nlohmann::json(std::string(text)).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

// The check at the top makes a second run in the same page harmless: the first object stays, with
// its pending calls. A promise is stored before its message is posted, so even an immediate answer
// finds it. settle removes the entry first, so a repeated or unknown number does nothing.
constexpr std::string_view kBridgeTemplate = R"JS((function () {
  "use strict";
  var property = @PROPERTY@;
  if (Object.prototype.hasOwnProperty.call(window, property)) {
    return;
  }
  var post = @POST@;
  var graphics = @GRAPHICS@;
  var pending = new Map();
  var nextId = 1;
  function invoke(command, args) {
    return new Promise(function (resolve, reject) {
      var id = nextId++;
      pending.set(id, { resolve: resolve, reject: reject });
      try {
        post(JSON.stringify({ id: id, cmd: String(command), args: args === undefined ? {} : args }));
      } catch (error) {
        pending.delete(id);
        reject(String(error));
      }
    });
  }
  function settle(id, ok, payload) {
    var call = pending.get(id);
    if (!call) {
      return;
    }
    pending.delete(id);
    if (ok) {
      call.resolve(payload);
    } else {
      call.reject(payload);
    }
  }
  function convertFileSrc(path) {
    return "quorvandelle-file://localhost/" + encodeURIComponent(path);
  }
  Object.defineProperty(window, property, {
    value: Object.freeze({ invoke: invoke, convertFileSrc: convertFileSrc, graphics: graphics, __settle: settle }),
    writable: false,
    configurable: false,
    enumerable: false
  });
})();
)JS";

// Replaces the first occurrence only. The marker must be present: otherwise find gives npos and
// replace throws.
void replace_marker(std::string& text, std::string_view marker, std::string_view value)
{
    text.replace(text.find(marker), marker.size(), value);
}

}

std::string bridge_page_script(std::string_view bridge_property, std::string_view post_function, PageGraphics graphics)
{
    std::string script(kBridgeTemplate);
    replace_marker(script, "@PROPERTY@", js_string(bridge_property));
    // Goes in unquoted, since it is an expression for the page to evaluate, while the property
    // name becomes a string literal.
    replace_marker(script, "@POST@", post_function);
    replace_marker(script, "@GRAPHICS@", graphics == PageGraphics::Hardware ? "\"hardware\"" : "\"software\"");
    return script;
}

Result<PostedCall> parse_posted_call(std::string_view text)
{
    // With exceptions turned off, malformed text comes back as a discarded value.
    auto message = nlohmann::json::parse(text, nullptr, false);
    if (message.is_discarded() || !message.is_object())
        return make_error("the bridge message is not a JSON object");
    auto id = message.find("id");
    auto command = message.find("cmd");
    if (id == message.end() || !id->is_number_unsigned())
        return make_error("the bridge message has no call id");
    if (command == message.end() || !command->is_string())
        return make_error("the bridge message names no command");
    PostedCall call;
    call.call_id = id->get<uint64_t>();
    call.command = command->get<std::string>();
    auto args = message.find("args");
    // Arguments of whatever JSON type are passed on as text; only a missing "args" turns into an
    // empty object.
    call.args_json = args == message.end() ? "{}" : args->dump();
    return call;
}

std::string settle_call_script(
    std::string_view bridge_property, uint64_t call_id, Settlement settlement, std::string_view payload)
{
    std::string value;
    if (settlement == Settlement::Resolve) {
        // The payload is JSON text that the host wrote itself; it is read
        // once more (keeping its key order) so that nothing but a JSON
        // value can ever reach the page as code.
        auto parsed = nlohmann::ordered_json::parse(payload, nullptr, false);
        // Unreadable JSON resolves the call with null, so the page's promise does not stay
        // pending.
        value = parsed.is_discarded() ? "null"
                                      : parsed.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
    } else {
        value = js_string(payload);
    }
    // Rejecting call 7 with the text no, under the property p, gives window["p"].__settle(7,
    // false, "no");
    return "window[" + js_string(bridge_property) + "].__settle(" + std::to_string(call_id) + ", "
        + (settlement == Settlement::Resolve ? "true" : "false") + ", " + value + ");";
}

}
