#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// Fills the one "{}" of an address format with the port: the window's
// address and the asset server's announcement both come from here, so the
// port can never differ between them.
std::string format_local_address(std::string_view format, uint16_t port);

// The window's address, "http://localhost:9527", from the compiled-in
// format and port.
std::string local_server_address();

}
