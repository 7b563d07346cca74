// The stand-in's chat readers: a playlist address found in a message is a
// whole YouTube address with a list value that stands in the message; the
// reply's tokens make up the reply, carry no control character, and hold a
// bracket only in the one marker that names that address; a sentence is
// classified into one of the command words or none, whatever its letter case;
// the playlist id read from an address is a whole "list" value of its query.

#include "check.h"

#include "api/chat.h"
#include "api/content.h"
#include "api/playlists.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <string>

namespace {

constexpr std::array<std::string_view, 13> kCommandWords { "create new space", "search space", "add to space",
    "rename space", "delete space", "merge spaces", "select space", "confirm merge", "cancel merge", "cancel", "help",
    "exit", "reset" };

std::string upper(std::string_view text)
{
    std::string out(text);
    for (auto& c : out) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    auto text = qv::fuzz::text_of(data, size);

    auto link = qv::standin::find_playlist_link(text);
    if (link) {
        QV_FUZZ_CHECK(text.find(*link) != std::string_view::npos);
        QV_FUZZ_CHECK(qv::standin::is_web_address(*link));
        QV_FUZZ_CHECK(qv::standin::resource_type_for(*link) == "youtube");
        QV_FUZZ_CHECK(link->find("list=") != std::string::npos);
        QV_FUZZ_CHECK(link->find_first_of("[] \t\r\n") == std::string::npos);
    }

    auto id = qv::standin::playlist_id_of(text);
    if (!id.empty()) {
        QV_FUZZ_CHECK(id.data() - text.data() >= 6 && id.data() + id.size() <= text.data() + text.size());
        QV_FUZZ_CHECK(std::string_view(id.data() - 5, 5) == "list=");
        QV_FUZZ_CHECK(id.find_first_of("&#") == std::string_view::npos);
        QV_FUZZ_CHECK(text.substr(0, static_cast<size_t>(id.data() - text.data())).find('?') != std::string_view::npos);
    }

    auto tokens = qv::standin::chat_reply_tokens(text);
    QV_FUZZ_CHECK(!tokens.empty());
    std::string reply;
    for (size_t i = 0; i < tokens.size(); ++i) {
        auto const& token = tokens[i];
        QV_FUZZ_CHECK(!token.empty());
        auto blanks = std::count(token.begin(), token.end(), ' ');
        if (i + 1 < tokens.size())
            QV_FUZZ_CHECK(blanks == 1 && token.back() == ' ' && token.size() > 1);
        else
            QV_FUZZ_CHECK(blanks == 0);
        // Every token goes out as JSON text.
        (void)nlohmann::json { { "token", token } }.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        reply += token;
    }
    QV_FUZZ_CHECK(std::none_of(reply.begin(), reply.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    }));
    if (link) {
        std::string marker = std::string(qv::standin::kExtractPlaylistMarker) + *link + "]";
        QV_FUZZ_CHECK(reply.size() >= marker.size() && reply.ends_with(marker));
        QV_FUZZ_CHECK(std::count(reply.begin(), reply.end(), '[') == 1);
        QV_FUZZ_CHECK(std::count(reply.begin(), reply.end(), ']') == 1);
    } else {
        QV_FUZZ_CHECK(reply.find_first_of("[]") == std::string::npos);
    }
    QV_FUZZ_CHECK(qv::standin::chat_reply_tokens(text) == tokens);

    auto command = qv::standin::classify_command(text);
    if (command)
        QV_FUZZ_CHECK(std::find(kCommandWords.begin(), kCommandWords.end(), *command) != kCommandWords.end());
    QV_FUZZ_CHECK(qv::standin::classify_command(upper(text)) == command);
    return 0;
}
