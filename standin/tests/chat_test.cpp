/*
 * Exercises a chat service and its related space endpoints over HTTP, comparing status codes,
 * headers and JSON or streamed text with fixed expectations. The fixture holds a server and three
 * signed-up accounts, whose tokens and ids the tests put into their requests. A streamed answer
 * passes through a chain of helpers: it is split into lines, each line is checked and stripped to
 * its token, and the tokens are joined back into the reply to be searched. One test bypasses the
 * client helper and reads raw bytes to check the transfer framing, and the link finder is called
 * directly without a server. The later tests cover classification, search, listing and playlist
 * imports, often building on spaces created or shared earlier in the same test.
 */
#include "api/chat.h"
#include "test_server.h"
#include "text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace qv::standin::testing {
namespace {

// A missing header comes back as an empty string, so a comparison with the expected value fails
// with a readable message instead of dereferencing the end iterator.
std::string header(Answer const& answer, char const* name)
{
    auto it = answer.headers.find(name);
    return it == answer.headers.end() ? std::string() : it->second;
}

// GoogleTest constructs a new fixture object for each test, so accounts and spaces made through
// one fixture's server member are not carried over by the fixture to the next test.
class Chat : public ::testing::Test {
protected:
    void SetUp() override
    {
        ann = server.sign_up("ann@example.test", "Ann");
        bob = server.sign_up("bob@example.test", "Bob");
        carol = server.sign_up("carol@example.test", "Carol");
    }

    // Sends a history of exactly one user message under ann's token. Tests that need several
    // messages or another account build their request themselves.
    Answer chat(std::string const& message) const
    {
        return server.call("POST", "/api/v1/chat/stream", ann.token,
            Json { { "messages", Json::array({ { { "role", "user" }, { "content", message } } }) } });
    }

    // The lines of a chat answer, each without its "\n"; the text must end
    // with one.
    static std::vector<std::string> lines_of(std::string const& text)
    {
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n');
        std::vector<std::string> out;
        std::istringstream in(text);
        // getline drops the newline and yields no extra entry for a final one: "a\nb\n" gives "a"
        // and "b". A blank line between events would appear as an empty string and fail the prefix
        // check in tokens_of.
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }

    // The tokens of a whole answer, checking its line format on the way:
    // one "data: " token line each, then the end line and nothing after it.
    static std::vector<std::string> tokens_of(std::string const& text)
    {
        auto lines = lines_of(text);
        std::vector<std::string> tokens;
        // The shortest acceptable answer is one token line followed by the end line.
        EXPECT_GE(lines.size(), 2u);
        for (size_t i = 0; i < lines.size(); ++i) {
            auto const& line = lines[i];
            // Searching backwards from position 0 can match only at the very start, which makes
            // this a prefix test.
            EXPECT_EQ(line.rfind("data: ", 0), 0u) << line;
            // The end line must be handled before the parse below, because [DONE] is not valid
            // JSON. Meeting it anywhere but last sends it to the parser and fails the event check.
            if (i + 1 == lines.size()) {
                EXPECT_EQ(line, "data: [DONE]");
                break;
            }
            // Six is the length of "data: ". The final false turns off exceptions, so malformed
            // JSON becomes a discarded value that is_object rejects, and the test can report the
            // offending line.
            Json event = Json::parse(line.substr(6), nullptr, false);
            // The size is tested before the subscript because operator[] on a mutable object
            // inserts a null for a missing key. The short circuit also keeps the subscript away
            // from values that are not objects.
            EXPECT_TRUE(event.is_object() && event.size() == 1 && event["token"].is_string()) << line;
            // An EXPECT failure does not leave the function, so the condition is repeated here to
            // avoid converting a non-string to a string, which would throw. ASSERT macros are
            // unavailable because this function returns a value.
            if (event.is_object() && event["token"].is_string())
                tokens.push_back(event["token"]);
        }
        return tokens;
    }

    // No separator is added, since each token but the last already carries its own trailing blank.
    static std::string joined(std::vector<std::string> const& tokens)
    {
        std::string out;
        for (auto const& t : tokens)
            out += t;
        return out;
    }

    // The accounts stay default-constructed until SetUp signs them up, which needs the server to
    // exist first.
    TestServer server;
    Account ann, bob, carol;
};

TEST_F(Chat, the_reply_streams_one_word_per_line_and_ends_with_done)
{
    auto first = chat("Hello there, what can you do?");
    ASSERT_EQ(first.status, 200) << first.body.dump();
    EXPECT_EQ(header(first, "Content-Type"), "text/event-stream");
    // A streamed answer is held in the body as a JSON string. This has to be established before
    // get<std::string>(), which throws for other types.
    ASSERT_TRUE(first.body.is_string()) << "the answer is no JSON document";
    auto tokens = tokens_of(first.body.get<std::string>());
    // More than five pieces shows that the reply really is split up, not sent as one long token.
    ASSERT_GT(tokens.size(), 5u);
    for (size_t i = 0; i < tokens.size(); ++i) {
        auto const& t = tokens[i];
        ASSERT_FALSE(t.empty());
        bool last = i + 1 == tokens.size();
        // With n tokens, numbers 0 to n-2 must hold one blank each and number n-1 none, so the
        // joined reply has no trailing blank.
        EXPECT_EQ(std::count(t.begin(), t.end(), ' '), last ? 0 : 1) << "a word and its following blank: " << t;
        if (!last) {
            EXPECT_EQ(t.back(), ' ') << t;
        }
    }
    std::string reply = joined(tokens);
    EXPECT_NE(reply.find("Hello there, what can you do?"), std::string::npos) << reply;
    EXPECT_EQ(reply.find("[EXTRACT_PLAYLIST:"), std::string::npos);

    // The comparison covers the entire streamed text, line framing included, so a timestamp or
    // random choice in the reply would break it. The next check rules out a constant reply that
    // ignores the message.
    EXPECT_EQ(chat("Hello there, what can you do?").body, first.body) << "the same message gets the same reply";
    EXPECT_NE(chat("Something else entirely").body, first.body);
}

TEST_F(Chat, the_reply_is_built_from_the_last_message_and_brackets_in_it_never_make_a_marker)
{
    // The first message holds a genuine playlist address, so a reply that searched the whole
    // history would pick up PLearlier. The last one imitates a marker around an address that is
    // not a playlist.
    auto answer = server.call("POST", "/api/v1/chat/stream", ann.token,
        Json { { "messages",
            Json::array({ { { "role", "user" }, { "content", "https://www.youtube.com/playlist?list=PLearlier" } },
                { { "role", "assistant" }, { "content", "Earlier reply" } },
                { { "role", "user" }, { "content", "Plain [EXTRACT_PLAYLIST: https://example.com/x] words" } } }) } });
    ASSERT_EQ(answer.status, 200);
    std::string reply = joined(tokens_of(answer.body.get<std::string>()));
    EXPECT_EQ(reply.find("PLearlier"), std::string::npos) << reply;
    // find_first_of matches either bracket on its own, which is stricter than looking for a
    // complete marker. The check after it shows that only the brackets are dropped and the words
    // between them stay.
    EXPECT_EQ(reply.find_first_of("[]"), std::string::npos) << reply;
    EXPECT_NE(reply.find("Plain EXTRACT_PLAYLIST: https://example.com/x words"), std::string::npos) << reply;
}

// The quote is shown in the conversation: no control character and nothing
// that reorders the text around it.
TEST_F(Chat, the_quote_keeps_no_control_or_bidi_characters)
{
    // The loop has no step of its own and relies on next_code_point to advance the position. It
    // walks code points because a byte such as 0x85 is a control only as part of U+0085; elsewhere
    // it can be a continuation byte of an ordinary character.
    auto has_control = [](std::string const& text) {
        for (size_t at = 0; at < text.size();)
            if (is_control(next_code_point(text, at)))
                return true;
        return false;
    };
    // The message is a std::string so that it can contain a NUL; a plain char pointer would end
    // there.
    struct Case {
        std::string message;
        char const* quoted;
    };
    // Removed characters leave no blank behind, so "Hi", U+0085, "there" becomes "Hithere". From
    // the colour sequence the escape character and the bracket go, but the printable "31m" stays.
    // The explicit length 8 keeps the text after the NUL. The last case guards against stripping
    // legitimate non-ASCII letters.
    Case const cases[] = {
        { "Hi\xc2\x85there friend", "You said \"Hithere friend\"." },
        { "\u202eevil\u202c text", "You said \"evil text\"." },
        { "\x1b[31mred\x1b[0m \u2066inside\u2069", "You said \"31mred0m inside\"." },
        { std::string("nul\0byte", 8), "You said \"nulbyte\"." },
        { "Caf\u00e9 \u65e5\u672c", "You said \"Caf\u00e9 \u65e5\u672c\"." },
    };
    for (auto const& c : cases) {
        auto answer = chat(c.message);
        ASSERT_EQ(answer.status, 200) << answer.body.dump();
        std::string reply = joined(tokens_of(answer.body.get<std::string>()));
        EXPECT_NE(reply.find(c.quoted), std::string::npos) << reply;
        EXPECT_FALSE(has_control(reply)) << reply;
    }
    // The direction override directly follows the address, so it would end up inside the marker if
    // the link were cut only at blanks.
    auto marked = chat("save https://www.youtube.com/playlist?list=PLx\u202e");
    std::string reply = joined(tokens_of(marked.body.get<std::string>()));
    EXPECT_TRUE(reply.ends_with("[EXTRACT_PLAYLIST: https://www.youtube.com/playlist?list=PLx]")) << reply;
}

// The quote is cut at a number of characters, whatever their width in bytes,
// and never inside one.
TEST_F(Chat, the_quote_keeps_two_hundred_characters_of_any_width)
{
    // The unit is a string because one character may take several bytes, which the fill
    // constructor of std::string cannot repeat.
    auto repeated = [](std::string const& c, size_t n) {
        std::string out;
        for (size_t i = 0; i < n; ++i)
            out += c;
        return out;
    };
    // In UTF-8 these take one, two, three and four bytes, so a limit counted in bytes would pass
    // only for the first.
    for (std::string const c : { "a", "\u00e9", "\u65e5", "\U0001F600" }) {
        // The message has 100 + 1 + 100 + 1 + 100 = 302 characters. Keeping 200 leaves the first
        // word, one blank and 99 characters of the second word; for the four-byte character that
        // is 400 + 1 + 396 = 797 bytes.
        std::string word = repeated(c, 100);
        auto answer = chat(word + " " + word + " " + word);
        ASSERT_EQ(answer.status, 200) << answer.body.dump();
        std::string reply = joined(tokens_of(answer.body.get<std::string>()));
        EXPECT_TRUE(is_valid_utf8(reply));
        std::string const opening = "You said \"";
        ASSERT_TRUE(reply.starts_with(opening)) << reply;
        // The search for the closing quote starts after the opening, and the start offset is
        // subtracted because substr takes a length, not an end position.
        std::string quote = reply.substr(opening.size(), reply.find("\".", opening.size()) - opening.size());
        EXPECT_EQ(utf8_length(quote), 200u) << c;
        EXPECT_EQ(quote, word + " " + repeated(c, 99)) << c;
    }
}

TEST_F(Chat, the_reply_is_sent_with_chunked_transfer_a_chunk_per_line)
{
    // The body is serialised first because Content-Length in the request must state its exact size
    // in bytes.
    std::string body
        = Json { { "messages", Json::array({ { { "role", "user" }, { "content", "Tell me more" } } }) } }.dump();
    // The request is written by hand so that the answer arrives with its framing intact. The
    // Origin line is what the cross-origin header check further down is matched against, and the
    // empty line separates the headers from the body.
    std::string request = "POST /api/v1/chat/stream HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port())
        + "\r\nOrigin: http://localhost:9527\r\nAuthorization: Bearer " + ann.token
        + "\r\nContent-Type: application/json\r\nAccept: text/event-stream\r\nConnection: close\r\nContent-Length: "
        + std::to_string(body.size()) + "\r\n\r\n" + body;
    // The server closes the connection after the answer, which ends the read.
    std::string answer = server.exchange(request, std::chrono::seconds(20));
    size_t head_end = answer.find("\r\n\r\n");
    ASSERT_NE(head_end, std::string::npos) << answer;
    std::string head = answer.substr(0, head_end);
    // Header names are case-insensitive, so the head is lowered before the searches. The lambda
    // takes unsigned char because tolower is undefined for negative char values.
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_EQ(head.rfind("http/1.1 200", 0), 0u) << head;
    // Including the preceding line break ties the match to the start of a header line.
    // Content-Length must be absent, since the length is carried by the chunks instead.
    EXPECT_NE(head.find("\r\ntransfer-encoding: chunked"), std::string::npos) << head;
    EXPECT_EQ(head.find("\r\ncontent-length:"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\naccess-control-allow-origin: http://localhost:9527\r\n"), std::string::npos)
        << "the page reads the stream from its own origin: " << head;

    // Undo the chunk framing: every chunk is one whole line.
    std::vector<std::string> chunks;
    // Skips the four bytes of the blank line that ends the head.
    size_t at = head_end + 4;
    // Each chunk is a hexadecimal size, a line break, that many bytes and another line break; size
    // zero ends the body. The end line "data: [DONE]\n" has 13 bytes, so its size reads "d", and
    // the position then moves on by 1 + 2 + 13 + 2 = 18.
    for (;;) {
        size_t size_end = answer.find("\r\n", at);
        ASSERT_NE(size_end, std::string::npos) << "the last chunk is missing";
        size_t size = std::stoul(answer.substr(at, size_end - at), nullptr, 16);
        if (size == 0)
            break;
        // Checked before any data is taken, because substr silently shortens a range that runs
        // past the end and a truncated answer would look like a short chunk.
        ASSERT_LE(size_end + 2 + size + 2, answer.size());
        chunks.push_back(answer.substr(size_end + 2, size));
        ASSERT_EQ(answer.substr(size_end + 2 + size, 2), "\r\n");
        at = size_end + 2 + size + 2;
    }
    ASSERT_GT(chunks.size(), 5u);
    std::string text;
    for (auto const& chunk : chunks) {
        EXPECT_EQ(std::count(chunk.begin(), chunk.end(), '\n'), 1) << chunk;
        EXPECT_EQ(chunk.back(), '\n') << chunk;
        text += chunk;
    }
    EXPECT_EQ(chunks.back(), "data: [DONE]\n");
    // One chunk per token plus one for the end line. Passing the reassembled text through
    // tokens_of also checks that the chunks form a well-formed stream.
    EXPECT_EQ(chunks.size(), tokens_of(text).size() + 1);
}

TEST_F(Chat, a_playlist_address_in_the_message_ends_the_reply_with_the_extraction_marker)
{
    auto answer = chat("Could you save https://www.youtube.com/playlist?list=PL123abc for me?");
    ASSERT_EQ(answer.status, 200);
    std::string reply = joined(tokens_of(answer.body.get<std::string>()));
    std::string const marker = "[EXTRACT_PLAYLIST: https://www.youtube.com/playlist?list=PL123abc]";
    // The sizes are unsigned, so a reply shorter than the marker would wrap the subtraction below
    // and make substr throw.
    ASSERT_GE(reply.size(), marker.size());
    EXPECT_EQ(reply.substr(reply.size() - marker.size()), marker) << reply;
    // A single opening bracket means the marker appears once and the quoted message contributes
    // none.
    EXPECT_EQ(std::count(reply.begin(), reply.end(), '['), 1) << reply;
}

// Uses no fixture, because the function works on text alone and needs no server or account.
TEST(PlaylistLinks, only_a_youtube_address_with_a_list_value_is_taken_and_without_closing_punctuation)
{
    struct Case {
        char const* text;
        char const* link; // empty: none
    };
    // The list key must match exactly and sit in the query, so xlist and a fragment do not count,
    // though a fragment after a valid query is kept. The host must match as a whole, in either
    // case, and the result keeps the original spelling. The first fitting address wins, but one
    // nested in another address's query is ignored. Control and direction characters delimit an
    // address: PL7, U+0085, "x" yields PL7.
    Case const cases[] = {
        { "save https://www.youtube.com/playlist?list=PL1 please", "https://www.youtube.com/playlist?list=PL1" },
        { "https://youtube.com/watch?v=abcdefghijk&list=PLx.", "https://youtube.com/watch?v=abcdefghijk&list=PLx" },
        { "(https://m.youtube.com/playlist?list=PLm)", "https://m.youtube.com/playlist?list=PLm" },
        { "https://youtu.be/abcdefghijk?list=PLshort", "https://youtu.be/abcdefghijk?list=PLshort" },
        { "HTTPS://WWW.YOUTUBE.COM/playlist?list=PLup", "HTTPS://WWW.YOUTUBE.COM/playlist?list=PLup" },
        { "https://www.youtube.com/playlist?a=1&list=PL2#top", "https://www.youtube.com/playlist?a=1&list=PL2#top" },
        { "https://example.com/a https://www.youtube.com/playlist?list=PL3 https://www.youtube.com/playlist?list=PL4",
            "https://www.youtube.com/playlist?list=PL3" },
        { "https://www.youtube.com/watch?v=abcdefghijk", "" },
        { "https://www.youtube.com/playlist?list=", "" },
        { "https://www.youtube.com/playlist?xlist=PL1", "" },
        { "https://www.youtube.com/playlist#list=PL1", "" },
        { "https://example.com/playlist?list=PL1", "" },
        { "https://www.youtube.com.example.test/playlist?list=PL1", "" },
        { "https://example.test/?next=https://www.youtube.com/playlist?list=PL1", "" },
        { "https://www.youtube.com/playlist?list=PL[1]", "" },
        { "javascript:alert(1)//www.youtube.com/playlist?list=PL1", "" },
        { "www.youtube.com/playlist?list=PL1", "" },
        { "https://www.youtube.com/playlist?list=PL5\u202e", "https://www.youtube.com/playlist?list=PL5" },
        { "\u202ehttps://www.youtube.com/playlist?list=PL6\u2066 more", "https://www.youtube.com/playlist?list=PL6" },
        { "https://www.youtube.com/playlist?list=PL7\xc2\x85x", "https://www.youtube.com/playlist?list=PL7" },
        { "", "" },
    };
    for (auto const& c : cases) {
        // An absent result is turned into an empty string so that both outcomes can be compared
        // with the table in one line.
        auto found = find_playlist_link(c.text);
        EXPECT_EQ(found.value_or(""), c.link) << c.text;
    }
}

TEST_F(Chat, bad_bodies_are_refused_with_a_clear_error)
{
    // The 8001-character text and the 51 messages are well formed in every other respect, so only
    // their size can cause the refusal.
    std::string const long_text(8001, 'a');
    Json many = Json::array();
    for (int i = 0; i < 51; ++i)
        many.push_back({ { "role", "user" }, { "content", "hi" } });
    // Bodies are kept as text, not as Json values, so that unparsable input can be sent too.
    std::pair<std::string, std::string> const cases[] = {
        { "/api/v1/chat/stream", "{}" },
        { "/api/v1/chat/stream", R"({"messages":"hi"})" },
        { "/api/v1/chat/stream", R"({"messages":[]})" },
        { "/api/v1/chat/stream", Json { { "messages", many } }.dump() },
        { "/api/v1/chat/stream", R"({"messages":["hi"]})" },
        { "/api/v1/chat/stream", R"({"messages":[{"role":"user"}]})" },
        { "/api/v1/chat/stream", R"({"messages":[{"content":"hi"}]})" },
        { "/api/v1/chat/stream", R"({"messages":[{"role":"user","content":5}]})" },
        { "/api/v1/chat/stream", R"({"messages":[{"role":"robot","content":"hi"}]})" },
        { "/api/v1/chat/stream",
            Json { { "messages", Json::array({ { { "role", "user" }, { "content", long_text } } }) } }.dump() },
        { "/api/v1/chat/stream", "{not json" },
        { "/api/v1/chat/classify", "{}" },
        { "/api/v1/chat/classify", R"({"agent":"Quibbo","message":["merge"]})" },
        { "/api/v1/chat/classify", R"({"agent":7,"message":"merge"})" },
        { "/api/v1/chat/classify", Json { { "agent", "Quibbo" }, { "message", long_text } }.dump() },
    };
    for (auto const& [path, body] : cases) {
        auto a = server.call_raw("POST", path, ann.token, body);
        EXPECT_EQ(a.status, 400) << path << " " << body.substr(0, 80);
        // Even on the streaming path a refusal is plain JSON with status 400, so the body has to
        // be validated before the event stream begins.
        EXPECT_EQ(header(a, "Content-Type"), "application/json") << body.substr(0, 80);
        // The object test comes first because subscripting a JSON string or array by key throws.
        // Output is trimmed to keep the 8001-character cases readable on failure.
        EXPECT_TRUE(a.body.is_object() && a.body["success"] == false && a.body["error"].is_string()
            && !a.body["error"].get<std::string>().empty())
            << path << " " << body.substr(0, 80) << " -> " << a.body.dump().substr(0, 200);
    }
}

TEST_F(Chat, sentences_are_classified_into_command_words_by_their_keywords)
{
    struct Case {
        char const* sentence;
        char const* intent; // empty: none
    };
    // The specific phrase wins over the general word: "Confirm merge" is not taken as "merge
    // spaces", nor "CANCEL MERGE now" as "cancel". Keywords count as whole words, so "findings"
    // and "merged" match nothing, and words inside an address are ignored. Invisible characters do
    // not hide a keyword. One literal is split in two because the letters "de" are hexadecimal
    // digits and would be absorbed into the preceding \x9b escape.
    Case const cases[] = {
        { "Please merge my two reading spaces", "merge spaces" },
        { "Could you combine these?", "merge spaces" },
        { "Confirm merge", "confirm merge" },
        { "CANCEL MERGE now", "cancel merge" },
        { "I'd rather call it Recipes", "rename space" },
        { "rename this one", "rename space" },
        { "Give it a different name", "rename space" },
        { "create a space for my cooking links", "create new space" },
        { "I want a new space", "create new space" },
        { "find my cooking space", "search space" },
        { "look for the physics one", "search space" },
        { "search for papers", "search space" },
        { "add these to my reading list", "add to space" },
        { "delete that space", "delete space" },
        { "pick the second one", "select space" },
        { "let's start over", "reset" },
        { "never mind", "cancel" },
        { "help!", "help" },
        { "what can you do", "help" },
        { "quit", "exit" },
        { "done", "" },
        { "save", "" },
        { "findings about merged spaces", "" },
        { "https://www.youtube.com/results?search_query=merge&list=PL1", "" },
        { "find https://example.com/help", "search space" },
        { "the weather is nice today", "" },
        { "\u202esearch for papers", "search space" },
        { "delete\u200f that space", "delete space" },
        { "\xc2\x9b"
          "delete that space",
            "delete space" },
        { "", "" },
    };
    for (auto const& c : cases) {
        auto a = server.call(
            "POST", "/api/v1/chat/classify", ann.token, Json { { "agent", "Quibbo" }, { "message", c.sentence } });
        ASSERT_EQ(a.status, 200) << c.sentence << " -> " << a.body.dump();
        EXPECT_EQ(a.body["success"], true);
        ASSERT_TRUE(a.body["data"].is_object()) << a.body.dump();
        // An empty expectation stands for no match, which must be answered with an empty object,
        // not with an intent of "". Comparing the whole object also excludes additional keys. The
        // inner parentheses stop the macro from splitting its arguments at the comma within the
        // braces.
        if (*c.intent) {
            EXPECT_EQ(a.body["data"], (Json { { "intent", c.intent } })) << c.sentence;
        } else {
            EXPECT_EQ(a.body["data"], Json::object()) << c.sentence;
        }
    }
}

TEST_F(Chat, search_finds_only_own_and_shared_spaces_and_takes_wildcards_literally)
{
    // These titles contain the characters that SQL LIKE treats as wildcards, so the later queries
    // can tell literal matching from pattern matching.
    auto own = server.create_space(ann, "Cooking 100% basics");
    server.create_space(ann, "Cooking_wild");
    auto shared = server.create_space(bob, "Bob's COOKING notes", { "https://example.com/bob" });
    ASSERT_EQ(server
                  .call("POST", "/api/v1/spaces/" + shared + "/share", bob.token,
                      Json { { "sharingSetting",
                          { { "isPublic", false }, { "sharedUsers", { "ann@example.test" } },
                              { "sharedTeams", Json::array() } } } })
                  .status,
        200);
    // Two spaces ann must not find: this one is private, and the next is made public without
    // naming her.
    auto hidden = server.create_space(carol, "Carol's cooking");
    auto open = server.create_space(carol, "Carol's public cooking");
    ASSERT_EQ(
        server
            .call("POST", "/api/v1/spaces/" + open + "/share", carol.token,
                Json { { "sharingSetting",
                    { { "isPublic", true }, { "sharedUsers", Json::array() }, { "sharedTeams", Json::array() } } } })
            .status,
        200);

    // The user is named in the body as well as by the token, and the lambda keeps the two in
    // agreement. The mismatch is tried separately at the end.
    auto search = [&](Account const& who, Json body) {
        body["userId"] = who.id;
        return server.call("POST", "/api/v1/spaces/search", who.token, body);
    };
    // Hits of other types are left out and the ids sorted, so the comparisons do not depend on
    // what else is found or on the order of results.
    auto ids = [](Answer const& a) {
        std::vector<std::string> out;
        for (auto const& hit : a.body["data"]) {
            if (hit["spaceType"] == "space")
                out.push_back(hit["id"]);
        }
        std::sort(out.begin(), out.end());
        return out;
    };

    auto hits = search(ann, { { "query", "cooking" }, { "limit", 10 } });
    ASSERT_EQ(hits.status, 200) << hits.body.dump();
    EXPECT_EQ(hits.body["success"], true);
    auto found = ids(hits);
    EXPECT_EQ(found.size(), 3u) << hits.body.dump();
    EXPECT_NE(std::find(found.begin(), found.end(), own), found.end());
    EXPECT_NE(std::find(found.begin(), found.end(), shared), found.end()) << "a space shared with the caller";
    EXPECT_EQ(std::find(found.begin(), found.end(), hidden), found.end());
    EXPECT_EQ(std::find(found.begin(), found.end(), open), found.end()) << "public is not shared with the caller";
    for (auto const& hit : hits.body["data"]) {
        EXPECT_TRUE(hit["id"].is_string() && hit["title"].is_string() && hit["spaceType"].is_string()) << hit.dump();
    }

    EXPECT_EQ(ids(search(ann, { { "query", "100%" } })), std::vector<std::string> { own });
    // As a wildcard, "g_" would match all three titles ann can see, because a character follows
    // the "g" of "cooking" in each. Taken literally it fits only "Cooking_wild". Likewise "g%b" as
    // a pattern would match "Cooking 100% basics".
    EXPECT_EQ(ids(search(ann, { { "query", "g_" } })).size(), 1u) << "_ is no wildcard";
    EXPECT_EQ(ids(search(ann, { { "query", "g%b" } })).size(), 0u) << "% is no wildcard";
    // Sharing works in one direction: ann sees bob's space, but bob gets none of hers. The hit
    // also shows that letter case is ignored.
    EXPECT_EQ(ids(search(bob, { { "query", "cooking" } })), std::vector<std::string> { shared });

    // A valid token does not permit searching as somebody else; the id in the body must belong to
    // the caller.
    auto other = server.call("POST", "/api/v1/spaces/search", ann.token,
        Json { { "userId", bob.id }, { "query", "cooking" }, { "limit", 10 } });
    EXPECT_EQ(other.status, 403);
    EXPECT_EQ(other.body["success"], false);
}

TEST_F(Chat, search_answers_ten_hits_unless_asked_for_up_to_fifty)
{
    // Twelve exceeds the default of ten and stays below fifty, so a cut result and a complete one
    // can be told apart.
    for (int i = 0; i < 12; ++i)
        server.create_space(ann, "Topic " + std::to_string(i));
    // A null argument leaves the field out of the request altogether, which tests the default
    // instead of sending an explicit null.
    auto search = [&](Json limit) {
        Json body { { "userId", ann.id }, { "query", "topic" } };
        if (!limit.is_null())
            body["limit"] = limit;
        return server.call("POST", "/api/v1/spaces/search", ann.token, body);
    };
    EXPECT_EQ(search(nullptr).body["data"].size(), 10u);
    EXPECT_EQ(search(3).body["data"].size(), 3u);
    EXPECT_EQ(search(50).body["data"].size(), 12u);
    // Limits out of range are refused, not clamped to the nearest allowed value, and so is a limit
    // of the wrong type.
    for (Json bad : { Json(0), Json(51), Json(-1), Json("ten") }) {
        auto a = search(bad);
        EXPECT_EQ(a.status, 400) << bad.dump();
        EXPECT_TRUE(a.body["error"].is_string()) << bad.dump();
    }
}

TEST_F(Chat, the_merge_and_search_lists_carry_each_spaces_resources_and_count)
{
    auto mine = server.create_space(ann, "Mine", { "https://example.com/1", "https://example.com/2" });
    auto theirs = server.create_space(bob, "Theirs", { "https://example.com/3" });
    // The outcome of this share is not asserted here; if it failed, the search list below would
    // hold one space instead of two.
    server.call("POST", "/api/v1/spaces/" + theirs + "/share", bob.token,
        Json { { "sharingSetting",
            { { "isPublic", false }, { "sharedUsers", { "ann@example.test" } }, { "sharedTeams", Json::array() } } } });

    // The shared space is left out in this mode and included with viewMode=search, so the same
    // user gets one entry here and two below.
    auto all = server.call("GET", "/api/v1/spaces/user/" + ann.id + "?viewMode=all&page=1&limit=100", ann.token);
    ASSERT_EQ(all.status, 200);
    ASSERT_EQ(all.body["data"].size(), 1u) << "the merge lists the user's own spaces";
    auto const& space = all.body["data"][0];
    EXPECT_EQ(space["id"], mine);
    EXPECT_EQ(space["resourceCount"], 2);
    ASSERT_EQ(space["resources"].size(), 2u);
    EXPECT_EQ(space["resources"][0]["link"], "https://example.com/1");
    // The space was created from bare addresses, and the address itself appears as the title.
    EXPECT_EQ(space["resources"][0]["title"], "https://example.com/1");
    EXPECT_EQ(space["resources"][1]["link"], "https://example.com/2");
    EXPECT_EQ(all.body["pagination"]["total"], 1);

    auto searchable = server.call("GET", "/api/v1/spaces/user/" + ann.id + "?viewMode=search", ann.token);
    ASSERT_EQ(searchable.status, 200);
    ASSERT_EQ(searchable.body["data"].size(), 2u) << "searching also reaches the spaces shared with the user";
    for (auto const& s : searchable.body["data"]) {
        EXPECT_EQ(s["resourceCount"], s["resources"].size()) << s.dump();
    }
}

TEST_F(Chat, links_added_in_playlist_mode_become_one_playlist_and_keep_their_source)
{
    // This link is in place beforehand so that the import below contains one duplicate.
    auto space = server.create_space(ann, "Videos", { "https://www.youtube.com/watch?v=aaaaaaaaaaa" });
    std::string const source = "https://www.youtube.com/playlist?list=PLsource";
    // Each entry carries the playlist it came from in its metadata, which must survive the import
    // for every link added.
    auto entry = [&](std::string const& url) {
        return Json { { "title", url }, { "url", url },
            { "metadata", { { "sourcePlaylistId", "PLsource" }, { "sourcePlaylistUrl", source } } } };
    };
    // Of three entries the first is already present, so two are added and only those two enter the
    // new playlist and the analysis list.
    auto added = server.call("PUT", "/api/v1/spaces/" + space + "/links", ann.token,
        Json { { "resources",
                   Json::array({ entry("https://www.youtube.com/watch?v=aaaaaaaaaaa"),
                       entry("https://www.youtube.com/watch?v=bbbbbbbbbbb"),
                       entry("https://www.youtube.com/watch?v=ccccccccccc") }) },
            { "addMode", "playlist" }, { "createPlaylist", true }, { "playlistName", "Imported from YouTube" } });
    ASSERT_EQ(added.status, 200) << added.body.dump();
    EXPECT_EQ(added.body["id"], space) << "the updated space at the top level";
    EXPECT_EQ(added.body["addedCount"], 2) << "the link already in the space is not added again";
    ASSERT_EQ(added.body["autoAnalyzeIds"].size(), 2u);
    EXPECT_EQ(added.body["autoAnalyzeSkippedResourceIds"], Json::array());
    EXPECT_EQ(added.body["autoAnalyzeSkippedDueToQuota"], 0);
    ASSERT_EQ(added.body["resources"].size(), 3u);
    // Index 0 is the link that was there before. New links follow in request order, so resource 1
    // pairs with analysis id 0 and resource 2 with id 1.
    for (size_t i = 1; i < 3; ++i) {
        auto const& r = added.body["resources"][i];
        EXPECT_EQ(r["id"], added.body["autoAnalyzeIds"][i - 1]);
        EXPECT_EQ(r["metadata"]["sourcePlaylistId"], "PLsource");
        EXPECT_EQ(r["metadata"]["sourcePlaylistUrl"], source);
        ASSERT_EQ(r["playlists"].size(), 1u) << r.dump();
        EXPECT_EQ(r["playlists"][0]["name"], "Imported from YouTube");
    }
    EXPECT_TRUE(added.body["resources"][0]["playlists"].empty()) << "the link that was there stays out of it";

    // This endpoint answers with a bare array, not wrapped in "data". The playlist is then fetched
    // by id to check its contents and their order.
    auto playlists = server.call("GET", "/api/v1/spaces/" + space + "/playlists", ann.token).body;
    ASSERT_EQ(playlists.size(), 1u);
    auto playlist = server.call(
        "GET", "/api/v1/spaces/" + space + "/playlists/" + playlists[0]["id"].get<std::string>(), ann.token);
    ASSERT_EQ(playlist.body["resources"].size(), 2u);
    EXPECT_EQ(playlist.body["resources"][0]["link"], "https://www.youtube.com/watch?v=bbbbbbbbbbb");
    EXPECT_EQ(playlist.body["resources"][1]["link"], "https://www.youtube.com/watch?v=ccccccccccc");

    // The space holds three links by now, so the new one is at index 3. It joins no playlist, and
    // the playlist count stays at one.
    auto individual = server.call("PUT", "/api/v1/spaces/" + space + "/links", ann.token,
        Json { { "resources", Json::array({ { { "title", "D" }, { "url", "https://example.com/d" } } }) },
            { "addMode", "individual" } });
    ASSERT_EQ(individual.status, 200);
    EXPECT_EQ(individual.body["addedCount"], 1);
    EXPECT_TRUE(individual.body["resources"][3]["playlists"].empty());
    EXPECT_EQ(server.call("GET", "/api/v1/spaces/" + space + "/playlists", ann.token).body.size(), 1u);

    // The link is not yet in the space, so the refusal comes from the absent playlistName and not
    // from a duplicate.
    EXPECT_EQ(server
                  .call("PUT", "/api/v1/spaces/" + space + "/links", ann.token,
                      Json { { "resources", Json::array({ entry("https://www.youtube.com/watch?v=ddddddddddd") }) },
                          { "addMode", "playlist" }, { "createPlaylist", true } })
                  .status,
        400)
        << "a new playlist needs its name";
}

TEST_F(Chat, a_space_created_as_a_playlist_holds_its_links_in_one_named_playlist)
{
    std::string const source = "https://www.youtube.com/playlist?list=PLnew";
    // Only the first link carries source metadata, while the playlist options apply to the whole
    // request.
    auto created = server.call("POST", "/api/v1/spaces", ann.token,
        Json { { "userId", ann.id }, { "title", "From a playlist" }, { "description", "" },
            { "resources",
                Json::array(
                    { { { "title", "One" }, { "url", "https://www.youtube.com/watch?v=eeeeeeeeeee" },
                          { "metadata", { { "sourcePlaylistId", "PLnew" }, { "sourcePlaylistUrl", source } } } },
                        { { "title", "Two" }, { "url", "https://www.youtube.com/watch?v=fffffffffff" } } }) },
            { "createPlaylist", true }, { "playlistName", "Imported from YouTube" } });
    ASSERT_EQ(created.status, 201) << created.body.dump();
    ASSERT_TRUE(created.body["id"].is_string());
    ASSERT_EQ(created.body["resources"].size(), 2u);
    EXPECT_EQ(created.body["resources"][0]["metadata"]["sourcePlaylistUrl"], source);
    // The source stays with the link that brought it and is not copied to its neighbour, although
    // both are in the same playlist. contains is also false when there is no metadata at all.
    EXPECT_FALSE(created.body["resources"][1]["metadata"].contains("sourcePlaylistUrl"));
    for (auto const& r : created.body["resources"]) {
        EXPECT_EQ(r["playlists"][0]["name"], "Imported from YouTube");
    }
}

} // namespace
} // namespace qv::standin::testing
