/*
 * Scans a device folder and reports hardware rendering as soon as one render node opens for
 * reading and writing.
 */
#include "renderer.h"

#include <fcntl.h>
#include <unistd.h>

#include <string_view>
#include <system_error>

namespace qv::platform {

Renderer machine_renderer(std::filesystem::path const& devices)
{
    std::error_code error;
    auto entries = std::filesystem::directory_iterator(devices, error);
    // A folder that is missing or unreadable sets the error code instead of throwing, and counts
    // as software rendering.
    if (error)
        return Renderer::Software;
    for (auto const& entry : entries) {
        auto const name = entry.path().filename().string();
        if (!std::string_view(name).starts_with("renderD"))
            continue;
        int const descriptor = ::open(entry.path().c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
        if (descriptor < 0)
            continue;
        ::close(descriptor);
        return Renderer::Hardware;
    }
    return Renderer::Software;
}

}
