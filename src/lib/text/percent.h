#pragma once

#include <string>
#include <string_view>

namespace qv {

// Replaces each "%" followed by two hex digits with the byte they spell.
// Any other "%" stays as it is, and nothing else is touched ("+" is not a
// space), so the answer is never longer than the text. The bytes are not
// checked for UTF-8: callers that need text decide what to do with them.
std::string percent_decode(std::string_view text);

}
