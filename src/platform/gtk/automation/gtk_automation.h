#pragma once

// The web view of a test build under a WebDriver (WebKitWebDriver): the
// driver starts the program with --automation, and the automation session
// it opens is handed the program's own window instead of a new one. Every
// request to anything but loopback goes to an outside proxy that the test
// run provides; it refuses them and keeps a list, so a test can show that
// the page reached nothing outside the machine.

#include "context/result.h"
#include "platform/gtk/gtk_platform.h"

#include <memory>
#include <string>
#include <vector>

namespace qv::platform {

struct AutomationOptions {
    // "http://127.0.0.1:PORT": the proxy that receives every request for an
    // address outside loopback.
    std::string outside_proxy;
    // The window whose web view the driver gets.
    std::string window_label;
};

// Reads the arguments the driver passes ("--automation", and the run's own
// "--outside-proxy=URL"); anything else is an error.
Result<AutomationOptions> parse_automation_arguments(std::vector<std::string> const& arguments);

// The desktop platform with automation allowed, views marked as controlled
// by it, and the outside proxy set on the web view's network session.
std::unique_ptr<Platform> create_automation_platform(AutomationOptions options);

}
