#pragma once

#include <string>

namespace qv::platform {

// The system's description of an error number together with the number,
// "No such file or directory (os error 2)", the form in which failures
// reach the page.
std::string system_error_text(int error_number);

}
