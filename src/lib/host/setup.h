#pragma once

#include "app_builder.h"
#include "platform/platform.h"

namespace qv {

inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr uint32_t kMainWindowWidth = 1280;
inline constexpr uint32_t kMainWindowHeight = 800;

// The one window: "main", titled with the product name, 1280 x 800,
// resizable, with the context's default icon, on the local asset server's
// address as parsed (so with the root path "/").
platform::WindowSpec main_window_spec(AppContext const& context);

// The set-up step: opens the main window. Called once when the loop is ready.
Result<Done> setup(App& app);

}
