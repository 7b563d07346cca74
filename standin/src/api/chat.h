#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::standin {

// The reply's marker that asks the assistant to expand a playlist.
inline constexpr std::string_view kExtractPlaylistMarker = "[EXTRACT_PLAYLIST: ";

// The first YouTube playlist address in the text: a whole web address
// (is_web_address) on a YouTube host (resource_type_for) whose query has a
// non-empty "list" value. Addresses are read from "http://" or "https://" up
// to the next blank, without the punctuation that ends a sentence; one that
// holds a square bracket is passed over, since the marker could not carry it.
std::optional<std::string> find_playlist_link(std::string_view text);

// The stand-in's chat reply to a message, in the tokens it is streamed in:
// each a word with the blank that follows it, so that together they are the
// reply. The reply is built from the message alone; when the message holds a
// playlist address it ends with the marker "[EXTRACT_PLAYLIST: <address>]".
std::vector<std::string> chat_reply_tokens(std::string_view message);

// The assistant's command word that a sentence means, by its keywords
// (whole words, any letter case); nullopt when none fits.
std::optional<std::string> classify_command(std::string_view sentence);

} // namespace qv::standin
