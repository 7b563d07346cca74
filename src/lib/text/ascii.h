#pragma once

#include <string_view>

namespace qv {

// Whether the two texts are the same but for the case of ASCII letters, as
// protocol names and file suffixes are compared.
bool equals_ci(std::string_view a, std::string_view b);

// The value of one hex digit, either case; -1 for any other character.
int hex_value(char c);

}
