#include "platform/gtk/renderer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using qv::platform::machine_renderer;
using qv::platform::Renderer;

TEST(MachineRenderer, OnlyAnOpenableRenderNodeMeansAGraphicsProcessor)
{
    std::string pattern = (fs::temp_directory_path() / "qv-dri-XXXXXX").string();
    fs::path const devices = ::mkdtemp(pattern.data());

    EXPECT_EQ(machine_renderer(devices / "missing"), Renderer::Software);
    EXPECT_EQ(machine_renderer(devices), Renderer::Software);

    // A display card alone (no render node) is not drawn on by the web view.
    std::ofstream(devices / "card0") << "";
    EXPECT_EQ(machine_renderer(devices), Renderer::Software);

    // A render node that is a dangling link cannot be opened.
    fs::create_symlink(devices / "gone", devices / "renderD129");
    EXPECT_EQ(machine_renderer(devices), Renderer::Software);

    std::ofstream(devices / "renderD128") << "";
    EXPECT_EQ(machine_renderer(devices), Renderer::Hardware);

    fs::remove_all(devices);
}

}
