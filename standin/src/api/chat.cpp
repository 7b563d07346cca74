// Chat: the link-organizer assistant's free chat, streamed token by token, and
// the classification of a sentence into one of the assistant's commands.
//
// The stand-in has no language model and makes no outside call: the reply is
// built from the last message alone and the classification goes by keywords,
// so the same input always gets the same answer.

#include "api/chat.h"
#include "api/content.h"
#include "api/records.h"
#include "app.h"
#include "text.h"
#include "text/ascii.h"

#include <array>
#include <memory>

namespace qv::standin {

namespace {

// Bounds of a chat request; text lengths are in characters.
constexpr size_t kMaxMessages = 50;
constexpr size_t kMaxContentChars = 8000;
constexpr size_t kMaxRoleChars = 20;
constexpr size_t kMaxAgentChars = 100;

// How much of the message the reply quotes: words, and characters in all.
constexpr size_t kQuotedWords = 12;
constexpr size_t kQuotedChars = 200;

// What may follow an address at the end of a sentence without being part of it.
constexpr std::string_view kClosingPunctuation = ".,;:!?)'\"";

constexpr std::string_view kDoneLine = "data: [DONE]\n";

constexpr std::string_view kPlaylistReply
    = "I found a YouTube playlist in your message. I'll pull out its videos so that you can save them to a space.";
constexpr std::string_view kGuideReply
    = "I keep your links in spaces: paste links to save them, say \"create new space\" to start one, \"search "
      "space\" to find one, or \"merge spaces\" to combine two.";

// The assistant's command words.
constexpr std::string_view kCreateNewSpace = "create new space";
constexpr std::string_view kSearchSpace = "search space";
constexpr std::string_view kAddToSpace = "add to space";
constexpr std::string_view kRenameSpace = "rename space";
constexpr std::string_view kDeleteSpace = "delete space";
constexpr std::string_view kMergeSpaces = "merge spaces";
constexpr std::string_view kSelectSpace = "select space";
constexpr std::string_view kConfirmMerge = "confirm merge";
constexpr std::string_view kCancelMerge = "cancel merge";
constexpr std::string_view kCancel = "cancel";
constexpr std::string_view kHelp = "help";
constexpr std::string_view kExit = "exit";
constexpr std::string_view kReset = "reset";

struct Keyword {
    std::string_view phrase; // whole lower-case words, one blank apart
    std::string_view command;
};

// The first phrase found in the sentence decides, so the more particular
// phrases come before the words they contain ("cancel merge" before
// "merge" and "cancel").
constexpr std::array kKeywords {
    Keyword { "confirm merge", kConfirmMerge },
    Keyword { "cancel merge", kCancelMerge },
    Keyword { "cancel the merge", kCancelMerge },
    Keyword { "stop the merge", kCancelMerge },
    Keyword { "merge", kMergeSpaces },
    Keyword { "merging", kMergeSpaces },
    Keyword { "combine", kMergeSpaces },
    Keyword { "rename", kRenameSpace },
    Keyword { "call it", kRenameSpace },
    Keyword { "name it", kRenameSpace },
    Keyword { "new name", kRenameSpace },
    Keyword { "different name", kRenameSpace },
    Keyword { "change the name", kRenameSpace },
    Keyword { "delete", kDeleteSpace },
    Keyword { "new space", kCreateNewSpace },
    Keyword { "create", kCreateNewSpace },
    Keyword { "make a space", kCreateNewSpace },
    Keyword { "start a space", kCreateNewSpace },
    Keyword { "search", kSearchSpace },
    Keyword { "find", kSearchSpace },
    Keyword { "look for", kSearchSpace },
    Keyword { "look up", kSearchSpace },
    Keyword { "add to", kAddToSpace },
    Keyword { "add these", kAddToSpace },
    Keyword { "add this", kAddToSpace },
    Keyword { "add links", kAddToSpace },
    Keyword { "select", kSelectSpace },
    Keyword { "choose", kSelectSpace },
    Keyword { "pick", kSelectSpace },
    Keyword { "start over", kReset },
    Keyword { "start again", kReset },
    Keyword { "reset", kReset },
    Keyword { "cancel", kCancel },
    Keyword { "never mind", kCancel },
    Keyword { "nevermind", kCancel },
    Keyword { "help", kHelp },
    Keyword { "what can you do", kHelp },
    Keyword { "how does this work", kHelp },
    Keyword { "exit", kExit },
    Keyword { "quit", kExit },
    Keyword { "goodbye", kExit },
    Keyword { "bye", kExit },
};

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The runs of the text between blanks.
std::vector<std::string_view> runs_of(std::string_view text)
{
    std::vector<std::string_view> out;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && is_blank(text[at]))
            ++at;
        size_t end = at;
        while (end < text.size() && !is_blank(text[end]))
            ++end;
        if (end > at)
            out.push_back(text.substr(at, end - at));
        at = end;
    }
    return out;
}

bool has_list_query(std::string_view url)
{
    size_t query = url.find('?');
    if (query == std::string_view::npos)
        return false;
    std::string_view rest = url.substr(query + 1);
    rest = rest.substr(0, rest.find('#'));
    while (!rest.empty()) {
        size_t amp = rest.find('&');
        std::string_view part = rest.substr(0, amp);
        if (part.size() > 5 && part.substr(0, 5) == "list=")
            return true;
        if (amp == std::string_view::npos)
            break;
        rest.remove_prefix(amp + 1);
    }
    return false;
}

bool is_playlist_link(std::string_view url)
{
    return url.find_first_of("[]") == std::string_view::npos && is_web_address(url)
        && resource_type_for(std::string(url)) == "youtube" && has_list_query(url);
}

// Lower-case words of letters (by their Unicode category, with the marks
// that belong to them), digits and apostrophes. Web addresses hold no
// words: a path's "search" is no request to search.
std::vector<std::string> words_of(std::string_view text)
{
    std::vector<std::string> out;
    for (auto run : runs_of(text)) {
        if (run.find("://") != std::string_view::npos)
            continue;
        for (auto& word : lowercase_words(run, "'"))
            out.push_back(std::move(word));
    }
    return out;
}

bool contains_phrase(std::vector<std::string> const& words, std::string_view phrase)
{
    std::vector<std::string_view> wanted = runs_of(phrase);
    if (wanted.empty() || wanted.size() > words.size())
        return false;
    for (size_t start = 0; start + wanted.size() <= words.size(); ++start) {
        size_t i = 0;
        while (i < wanted.size() && words[start + i] == wanted[i])
            ++i;
        if (i == wanted.size())
            return true;
    }
    return false;
}

// The first words of the message, without control and bidi characters
// (is_control) and square brackets (a quoted bracket must not read as a
// marker), one blank apart.
std::string quote_of(std::string_view message)
{
    std::string out;
    size_t count = 0;
    for (auto run : runs_of(message)) {
        std::string word = strip_controls(run);
        std::erase_if(word, [](char c) { return c == '[' || c == ']'; });
        if (word.empty())
            continue;
        if (count == kQuotedWords)
            break;
        if (!out.empty())
            out.push_back(' ');
        out += word;
        ++count;
    }
    return trimmed(std::string(utf8_prefix_chars(out, kQuotedChars)));
}

std::vector<std::string> tokens_of(std::string const& reply)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at < reply.size()) {
        size_t blank = reply.find(' ', at);
        size_t end = blank == std::string::npos ? reply.size() : blank + 1;
        out.push_back(reply.substr(at, end - at));
        at = end;
    }
    return out;
}

enum class Role { User, Assistant, System };

std::optional<Role> role_of(std::string const& text)
{
    if (text == "user")
        return Role::User;
    if (text == "assistant")
        return Role::Assistant;
    if (text == "system")
        return Role::System;
    return std::nullopt;
}

// Answers the reply as an event stream sent in chunks as it is made: one
// "data: " line per token, then the end line.
Reply stream_chat(App&, RequestContext& ctx)
{
    QV_TRY_LET(f, read_fields(ctx));
    Json const* messages = f.array("messages", Required::Yes, kMaxMessages);
    QV_TRY(fields_status(f));
    if (messages->empty())
        return Reply::error(400, "messages must not be empty");
    std::string last;
    for (auto const& item : *messages) {
        if (!item.is_object())
            return Reply::error(400, "messages must be a list of objects with a role and content");
        Fields m(item);
        auto role = m.string("role", Required::Yes, kMaxRoleChars);
        auto content = m.string("content", Required::Yes, kMaxContentChars);
        if (m.error())
            return Reply::error(400, "messages: " + m.error()->message);
        if (!role_of(*role))
            return Reply::error(400, "messages: role must be user, assistant or system");
        last = *content;
    }
    auto lines = std::make_shared<std::vector<std::string>>();
    for (auto const& token : chat_reply_tokens(last))
        lines->push_back(
            "data: " + Json { { "token", token } }.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n");
    lines->emplace_back(kDoneLine);
    auto next = std::make_shared<size_t>(0);
    auto& res = ctx.response();
    res.status = 200;
    res.set_header("Cache-Control", "no-cache");
    res.set_header("X-Accel-Buffering", "no");
    // Each call of the provider sends one line as a chunk of its own.
    res.set_chunked_content_provider("text/event-stream", [lines, next](size_t, DataSink& sink) {
        auto const& line = (*lines)[*next];
        if (!sink.write(line.data(), line.size()))
            return false;
        if (++*next == lines->size())
            sink.done();
        return true;
    });
    return Reply::streaming();
}

Reply classify_message(App&, RequestContext& ctx)
{
    QV_TRY_LET(f, read_fields(ctx));
    f.string("agent", Required::No, kMaxAgentChars);
    auto message = f.string("message", Required::Yes, kMaxContentChars);
    QV_TRY(fields_status(f));
    Json data = Json::object();
    if (auto command = classify_command(*message))
        data["intent"] = *command;
    return Reply::envelope(data);
}

} // namespace

std::optional<std::string> find_playlist_link(std::string_view text)
{
    for (auto run : runs_of(text)) {
        // An address runs to the next blank, so one that another address
        // carries inside it (in its query, say) is no address of its own.
        size_t at = 0;
        while (at + 7 <= run.size() && !equals_ci(run.substr(at, 7), "http://")
            && !(at + 8 <= run.size() && equals_ci(run.substr(at, 8), "https://")))
            ++at;
        if (at + 7 > run.size())
            continue;
        // An address also ends at a control or bidi character, which no
        // address holds.
        std::string_view candidate = run.substr(at);
        for (size_t end = 0; end < candidate.size();) {
            size_t const start = end;
            if (is_control(next_code_point(candidate, end))) {
                candidate = candidate.substr(0, start);
                break;
            }
        }
        while (!candidate.empty() && kClosingPunctuation.find(candidate.back()) != std::string_view::npos)
            candidate.remove_suffix(1);
        if (is_playlist_link(candidate))
            return std::string(candidate);
    }
    return std::nullopt;
}

std::vector<std::string> chat_reply_tokens(std::string_view message)
{
    std::string reply;
    if (auto playlist = find_playlist_link(message)) {
        reply = std::string(kPlaylistReply) + " " + std::string(kExtractPlaylistMarker) + *playlist + "]";
    } else {
        std::string quote = quote_of(message);
        reply = quote.empty() ? std::string(kGuideReply) : "You said \"" + quote + "\". " + std::string(kGuideReply);
    }
    return tokens_of(reply);
}

std::optional<std::string> classify_command(std::string_view sentence)
{
    auto words = words_of(sentence);
    for (auto const& keyword : kKeywords) {
        if (contains_phrase(words, keyword.phrase))
            return std::string(keyword.command);
    }
    return std::nullopt;
}

std::vector<RouteSpec> chat_routes(App& app)
{
    return {
        { "POST", "/api/v1/chat/stream", Access::SignedIn, to_handler(app, stream_chat) },
        { "POST", "/api/v1/chat/classify", Access::SignedIn, to_handler(app, classify_message) },
    };
}

} // namespace qv::standin
