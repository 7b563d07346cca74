#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::standin {

// Who a progress stream address was handed to: a signed-in user, or an
// anonymous visitor of a public space who holds its share link.
struct StreamTicket {
    enum class Holder { User, Visitor };
    std::string resource_id;
    Holder holder { Holder::User };
    // The user's id, or the visitor's network address.
    std::string holder_id;
    // For a visitor: the digest of the share token the address was given
    // for, so the address dies with the link.
    std::string share_digest;
    int64_t expires { 0 }; // unix seconds; the stream must connect before
};

// Signs and checks the tickets of progress stream addresses. The page's
// event-stream reader cannot send a bearer token, so the page asks for an
// address with its session and then opens that address within a minute.
class StreamTickets {
public:
    static constexpr int64_t kLifetimeSeconds = 60;

    explicit StreamTickets(std::string key);

    std::string issue(StreamTicket const& ticket) const;

    // The ticket, when its signature is ours, it names the resource and it
    // has not expired at `now`.
    std::optional<StreamTicket> verify(std::string_view text, std::string_view resource_id, int64_t now) const;

    // The digest a visitor's ticket keeps of a share token.
    static std::string share_digest(std::string_view share_token);

private:
    std::string m_key;
};

} // namespace qv::standin
