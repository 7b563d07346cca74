/*
 * Packs a StreamTicket into text that fits in an address, and reads it back. issue() writes the
 * fields as JSON, encodes them as base64url and appends a dot and an HMAC-SHA256 of the purpose
 * prefix plus that encoded body. verify() checks the signature before it decodes or parses the
 * body. No list of issued tickets is kept, so both calls need the same key.
 */
#include "stream_tickets.h"

#include "crypto.h"

#include <nlohmann/json.hpp>

namespace qv::standin {

namespace {

using Json = nlohmann::json;

// Keeps these signatures apart from anything else the key might sign.
constexpr std::string_view kPurpose = "progress-stream.";

char const* holder_name(StreamTicket::Holder holder)
{
    return holder == StreamTicket::Holder::User ? "user" : "visitor";
}

} // namespace

StreamTickets::StreamTickets(std::string key)
    : m_key(std::move(key))
{
}

std::string StreamTickets::share_digest(std::string_view share_token)
{
    return to_hex(sha256(share_token));
}

std::string StreamTickets::issue(StreamTicket const& ticket) const
{
    Json payload = { { "r", ticket.resource_id }, { "k", holder_name(ticket.holder) }, { "h", ticket.holder_id },
        { "s", ticket.share_digest }, { "e", ticket.expires } };
    // The replace handler swaps invalid UTF-8 for a substitute character, where dump() would
    // otherwise throw.
    std::string body = base64url_encode(payload.dump(-1, ' ', false, Json::error_handler_t::replace));
    return body + "." + base64url_encode(hmac_sha256(m_key, std::string(kPurpose) + body));
}

std::optional<StreamTicket> StreamTickets::verify(
    std::string_view text, std::string_view resource_id, int64_t now) const
{
    auto dot = text.find('.');
    // Exactly one dot is accepted; the base64url alphabet has none, so the split is unambiguous.
    if (dot == std::string_view::npos || text.find('.', dot + 1) != std::string_view::npos)
        return std::nullopt;
    auto body = text.substr(0, dot);
    auto signature = base64url_decode(text.substr(dot + 1));
    if (!signature || !constant_time_equals(*signature, hmac_sha256(m_key, std::string(kPurpose) + std::string(body))))
        return std::nullopt;
    auto payload_text = base64url_decode(body);
    if (!payload_text)
        return std::nullopt;
    // With exceptions off, bad JSON gives a discarded value, which is_object() then refuses.
    Json payload = Json::parse(*payload_text, nullptr, false);
    if (!payload.is_object())
        return std::nullopt;
    for (char const* key : { "r", "k", "h", "s" }) {
        if (!payload.contains(key) || !payload[key].is_string())
            return std::nullopt;
    }
    if (!payload.contains("e") || !payload["e"].is_number_integer())
        return std::nullopt;
    StreamTicket ticket;
    ticket.resource_id = payload["r"].get<std::string>();
    std::string kind = payload["k"].get<std::string>();
    if (kind == "user")
        ticket.holder = StreamTicket::Holder::User;
    else if (kind == "visitor")
        ticket.holder = StreamTicket::Holder::Visitor;
    else
        return std::nullopt;
    ticket.holder_id = payload["h"].get<std::string>();
    ticket.share_digest = payload["s"].get<std::string>();
    ticket.expires = payload["e"].get<int64_t>();
    // A ticket with expires 1060 still passes at now 1060 and fails at 1061. The share digest is
    // returned without being compared here.
    if (ticket.resource_id != resource_id || ticket.expires < now || ticket.holder_id.empty())
        return std::nullopt;
    return ticket;
}

} // namespace qv::standin
