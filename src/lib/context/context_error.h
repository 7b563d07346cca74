#pragma once

#include <stdexcept>

namespace qv {

// A failure while the application context is being assembled. The context
// is compiled in, so such a failure means the build produced something the
// host cannot use; the start-up treats it as fatal and ends the process.
struct ContextError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}
