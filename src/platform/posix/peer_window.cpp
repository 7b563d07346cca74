// Apart from stream_socket.cpp: the kernel's own description of a TCP
// connection names the peer's window, which the C library's does not, and
// the two cannot be included together.

#include "stream_socket.h"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>

namespace qv::platform {

std::optional<PeerProgress> peer_progress(StreamSocket const& socket)
{
    tcp_info info {};
    socklen_t length = sizeof info;
    if (::getsockopt(socket.handle(), IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return std::nullopt;
    // Kernels older than the fields answer a shorter description.
    if (length < offsetof(tcp_info, tcpi_snd_wnd) + sizeof info.tcpi_snd_wnd)
        return std::nullopt;
    return PeerProgress { info.tcpi_snd_wnd, info.tcpi_notsent_bytes, info.tcpi_bytes_acked };
}

}
