/*
 * Describes the main window and has the platform create it, with the window's guard installed in
 * between.
 */
#include "setup.h"

#include "local_address.h"
#include "window_guard.h"

#include "context/url.h"

namespace qv {

platform::WindowSpec main_window_spec(AppContext const& context)
{
    auto url = Url::parse(local_server_address());
    if (!url.ok())
        fatal("valid localhost URL for asset server");

    platform::WindowSpec spec;
    spec.label = std::string(kMainWindowLabel);
    spec.url = url->to_string();
    spec.title = context.config.product_name;
    spec.inner_width = kMainWindowWidth;
    spec.inner_height = kMainWindowHeight;
    spec.resizable = platform::Resizable::Yes;
    spec.icon = context.default_window_icon;
    return spec;
}

Result<Done> setup(App& app)
{
    auto spec = main_window_spec(app.context());
    // Comes before create_window() so that the policy is in place for the window's first
    // navigation; it takes the application's port from spec.url.
    guard_main_window(app.platform(), spec.url);
    return app.platform().create_window(spec);
}

}
