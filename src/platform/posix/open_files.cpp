/*
 * Sizes a server's connection limit from the process's open-file limit, raising the soft limit
 * first where it can.
 */
#include "open_files.h"

#include <sys/resource.h>

#include <algorithm>

namespace qv::platform {

size_t connections_within_open_files(size_t wanted_connections, size_t other_files)
{
    rlimit files {};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0)
        return std::max<size_t>(1, wanted_connections);
    rlim_t const wanted
        = wanted_connections == 0 ? files.rlim_max : static_cast<rlim_t>(wanted_connections + other_files);
    if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur < wanted) {
        rlimit raised = files;
        raised.rlim_cur = files.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, files.rlim_max);
        // If this fails, `files` keeps the old limit, so the sums below use the one in force.
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            files = raised;
    }
    if (wanted_connections != 0 && (files.rlim_cur == RLIM_INFINITY || files.rlim_cur >= wanted))
        return wanted_connections;
    if (files.rlim_cur == RLIM_INFINITY)
        return 1 << 20;
    // With 256 other files, a limit of 1024 leaves 768; one of 400 is not above 512, so half of
    // it, 200, is returned.
    auto const room = files.rlim_cur > 2 * other_files ? files.rlim_cur - other_files : files.rlim_cur / 2;
    return std::max<size_t>(1, static_cast<size_t>(room));
}

}
