#pragma once

// Whether this machine draws the web view with a graphics processor.
//
// Without one, the engine's accelerated compositing runs every layer
// through a software rasteriser: a page with anything moving on it then
// has the whole window composited again each frame, several cores' worth
// of work. Painting without compositing only redraws what changed, so a
// machine without a graphics processor is better served that way.

#include <filesystem>

namespace qv::platform {

enum class Renderer { Hardware, Software };

// Hardware when the kernel offers a render node ("renderD*") in `devices`
// that this process may open for reading and writing, else Software.
Renderer machine_renderer(std::filesystem::path const& devices = "/dev/dri");

}
