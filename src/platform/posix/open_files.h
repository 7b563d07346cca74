#pragma once

// The connections a server may hold within the process's open-file limit.
// Both the host's asset server and the stand-in back end size their
// connection limits by it, so that a flood of connections is refused by the
// HTTP library (at its limit) rather than failing every open() of the
// program, such as the database's.

#include <cstddef>

namespace qv::platform {

// Raises the soft open-file limit towards `wanted_connections` plus
// `other_files` (as far as the hard limit lets it; 0 wanted asks for the
// hard limit itself), and answers how many connections fit beside the other
// files: all those wanted when there is room, else what is left once the
// other files are set aside (half the limit when it is small), at least 1.
size_t connections_within_open_files(size_t wanted_connections, size_t other_files);

}
