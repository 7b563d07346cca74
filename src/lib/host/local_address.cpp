/*
 * Puts the port into an address format, replacing the first "{}"; a format without that marker
 * comes back unchanged.
 */
#include "local_address.h"

#include "generated/app_constants.h"

namespace qv {

std::string format_local_address(std::string_view format, uint16_t port)
{
    std::string text(format);
    if (auto marker = text.find("{}"); marker != std::string::npos)
        text.replace(marker, 2, std::to_string(port));
    return text;
}

std::string local_server_address()
{
    return format_local_address(generated::kWindowUrlFormat, generated::kAssetServerPort);
}

}
