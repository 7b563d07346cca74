#pragma once

// The page's side of the command bridge, for back ends to install: the
// bridge object's script, the message format it posts, and the script that
// settles a call. The transport itself (how a text gets from the page to
// the host) is the back end's, handed in as a JavaScript function.

#include "context/result.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::platform {

// How the window draws its page, as the page reads it from the bridge
// object's `graphics`: "hardware" with a graphics processor, "software"
// without one (the page then keeps its motion to a few steps a second).
enum class PageGraphics {
    Hardware,
    Software,
};

// Defines window[<bridge_property>] with `invoke(command, args)` (a promise
// of the command's answer), `convertFileSrc(path)` and the read-only
// `graphics`. `post_function` is a JavaScript function expression that
// sends one text to the host, for example
// "(text) => window.webkit.messageHandlers.host.postMessage(text)".
std::string bridge_page_script(std::string_view bridge_property, std::string_view post_function, PageGraphics graphics);

struct PostedCall {
    uint64_t call_id { 0 };
    std::string command;
    // JSON text of the arguments object.
    std::string args_json;
};

// Reads one text that the bridge object posted: {"id", "cmd", "args"}.
Result<PostedCall> parse_posted_call(std::string_view text);

enum class Settlement {
    Resolve,
    Reject,
};

// The script that settles a pending call in the page: resolve with a JSON
// text, or reject with a plain error text.
std::string settle_call_script(
    std::string_view bridge_property, uint64_t call_id, Settlement settlement, std::string_view payload);

}
