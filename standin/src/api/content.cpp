/*
 * Decides what kind of link an address is and whether it may be stored, and makes up the analysis,
 * metadata and learning path that would otherwise need a real model. The two link checks parse
 * separately: is_web_address is strict and rejects, while resource_type_for goes through the
 * lenient link_parts and falls back to "webpage". The generators each seed a Prng of their own
 * from their text arguments and keep no state between calls, so the same arguments repeat the same
 * draws. Output depends on the order of draws: one more or one fewer shifts everything drawn after
 * it.
 */
#include "api/content.h"

#include "crypto.h"
#include "text.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <optional>

namespace qv::standin {

namespace {

// SplitMix64: small, fast and good enough to pick words deterministically.
class Prng {
public:
    // Packs the first eight characters of the digest into the state, the first one ending up in
    // the highest byte. The cast to unsigned char matters: a byte from 0x80 up would otherwise be
    // sign-extended and overwrite the bits already shifted in.
    explicit Prng(std::string const& seed_text)
    {
        std::string digest = sha256(seed_text);
        for (int i = 0; i < 8; ++i)
            m_state = (m_state << 8) | static_cast<unsigned char>(digest[i]);
    }
    // The state is a plain counter that steps by an odd constant, so it passes through every
    // 64-bit value before it repeats. The shifts and multiplications scramble a copy and leave the
    // counter alone.
    uint64_t next()
    {
        uint64_t z = (m_state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Both ends are included and one draw is used: range(3, 5) takes the remainder by 3, which is
    // 0 to 2, and adds 3. hi must not be below lo; hi == lo - 1 would divide by zero.
    int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<uint64_t>(hi - lo + 1)); }
    template <typename T, size_t N> const T& pick(std::array<T, N> const& items) { return items[next() % N]; }

private:
    uint64_t m_state { 0 };
};

// A pick is a remainder by the table's size, so adding, removing or reordering entries here or in
// the tables below changes what an already saved link yields.
constexpr std::array<char const*, 16> kTopics {
    "Spaced repetition",
    "Feedback loops",
    "Mental models",
    "Deliberate practice",
    "Systems thinking",
    "Cognitive load",
    "First principles",
    "Compounding effects",
    "Trade-offs",
    "Incentive design",
    "Signal and noise",
    "Habit formation",
    "Second-order effects",
    "Working constraints",
    "Useful abstractions",
    "Iteration speed",
};
constexpr std::array<char const*, 12> kDetails {
    "why it matters",
    "a worked example",
    "common pitfalls",
    "how to measure it",
    "when it fails",
    "the key assumption",
    "a practical routine",
    "what experts do differently",
    "the underlying cause",
    "how to start small",
    "evidence behind it",
    "a counter-argument",
};
constexpr std::array<char const*, 6> kInterestTypes { "Concept", "Insight", "Framework", "Example", "Action",
    "Question" };
constexpr std::array<char const*, 8> kPhrases {
    "the speaker summarises the idea",
    "a short definition is given",
    "an example from practice",
    "the author contrasts two approaches",
    "a figure illustrates the point",
    "a caveat is raised",
    "the main claim is restated",
    "a step-by-step method is outlined",
};

// Looks at the last four characters of the whole link, query included: "a.PDF" matches,
// "a.pdf?x=1" does not.
bool ends_with_pdf(std::string const& url)
{
    if (url.size() < 4)
        return false;
    std::string tail = url.substr(url.size() - 4);
    for (auto& c : tail)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".pdf";
}

std::string lower(std::string text)
{
    for (auto& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The host name and path of an http(s) link as a browser reads them: tabs
// and line breaks dropped, any run of slashes or backslashes after the
// scheme, user info before the last "@", a port, a trailing dot and letter
// case ignored, percent escapes in the host decoded. A link without a
// scheme is read as https. Other schemes have no host.
struct LinkParts {
    std::string host;
    std::string path;
};

std::optional<LinkParts> link_parts(std::string const& url)
{
    std::string text;
    for (char c : url) {
        if (c != '\t' && c != '\n' && c != '\r')
            text += c;
    }
    auto first = text.find_first_not_of(" \x0b\x0c");
    text = first == std::string::npos ? std::string() : text.substr(first);
    // The first character outside the scheme alphabet must be the colon itself, which proves that
    // everything before it is a scheme character. "example.com:8080" therefore reads as having the
    // scheme "example.com" and ends in nullopt. The colon > 0 test also keeps text[0] from being
    // read in an empty text.
    auto colon = text.find(':');
    bool has_scheme = colon != std::string::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(text[0]))
        && text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+.-") == colon;
    std::string rest = text;
    if (has_scheme) {
        std::string scheme = lower(text.substr(0, colon));
        if (scheme != "http" && scheme != "https")
            return std::nullopt;
        rest = text.substr(colon + 1);
    }
    auto start = rest.find_first_not_of("/\\");
    if (start == std::string::npos)
        return std::nullopt;
    rest = rest.substr(start);
    auto end = rest.find_first_of("/\\?#");
    std::string authority = rest.substr(0, end);
    // A host with nothing behind it, or directly followed by a query, keeps this "/".
    // resource_type_for relies on that when it takes a path longer than one character to mean that
    // something is named.
    std::string path = "/";
    if (end != std::string::npos && (rest[end] == '/' || rest[end] == '\\')) {
        auto stop = rest.find_first_of("?#", end);
        path = rest.substr(end, stop == std::string::npos ? std::string::npos : stop - end);
        for (auto& c : path) {
            if (c == '\\')
                c = '/';
        }
    }
    if (auto at = authority.rfind('@'); at != std::string::npos)
        authority = authority.substr(at + 1);
    // A bracketed IPv6 address is no name that could match a service, and the cut at the first
    // colon below would split it.
    if (authority.empty() || authority[0] == '[')
        return std::nullopt;
    authority = authority.substr(0, authority.find(':'));
    std::string host;
    for (size_t i = 0; i < authority.size(); ++i) {
        // An escape needs two hex digits after the "%"; otherwise the "%" is kept as it stands.
        // Checking the digits here also means that std::stoi below has a valid number to read and
        // cannot throw.
        if (authority[i] == '%' && i + 2 < authority.size()
            && std::isxdigit(static_cast<unsigned char>(authority[i + 1]))
            && std::isxdigit(static_cast<unsigned char>(authority[i + 2]))) {
            host += static_cast<char>(std::stoi(authority.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            host += authority[i];
        }
    }
    // Lowering comes after decoding because an escape can produce a capital: "%59" becomes "Y".
    host = lower(host);
    if (!host.empty() && host.back() == '.')
        host.pop_back();
    if (host.empty())
        return std::nullopt;
    return LinkParts { host, path };
}

// The character before the matching tail must be a dot. "m.youtube.com" passes for "youtube.com",
// while "notyoutube.com" has a "t" there and fails. The size test comes first so that the
// subtractions cannot wrap around.
bool is_host_or_subdomain(std::string const& name, std::string const& host)
{
    return name == host
        || (name.size() > host.size() && name.compare(name.size() - host.size(), host.size(), host) == 0
            && name[name.size() - host.size() - 1] == '.');
}

std::string host_of(std::string const& link)
{
    auto start = link.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    auto end = link.find_first_of("/?#", start);
    std::string host = link.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (host.rfind("www.", 0) == 0)
        host = host.substr(4);
    return host;
}

std::string title_from_link(std::string const& link)
{
    std::string path = link;
    if (auto q = path.find_first_of("?#"); q != std::string::npos)
        path = path.substr(0, q);
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    auto slash = path.rfind('/');
    std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    if (last.empty() || last.find("://") != std::string::npos || last == host_of(link))
        return host_of(link);
    for (auto& c : last) {
        if (c == '-' || c == '_' || c == '+')
            c = ' ';
    }
    // The count includes the dot, so an ending of up to four characters is dropped: ".html" is 5
    // and goes, while a longer one stays as part of the title.
    if (auto dot = last.rfind('.'); dot != std::string::npos && last.size() - dot <= 5)
        last = last.substr(0, dot);
    if (!last.empty())
        last[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(last[0])));
    return last;
}

std::string reference(Prng& rng, std::string const& type)
{
    // The phrase is drawn before the type is looked at. The position put in front then costs two
    // draws for a video or repository, one for a PDF and none otherwise, so the type also
    // influences what is drawn later.
    std::string phrase = rng.pick(kPhrases);
    char buf[64];
    if (type == "youtube") {
        std::snprintf(buf, sizeof buf, "(%d:%02d) ", rng.range(0, 25), rng.range(0, 59));
        return buf + phrase;
    }
    if (type == "pdf") {
        std::snprintf(buf, sizeof buf, "(P%d) ", rng.range(1, 30));
        return buf + phrase;
    }
    if (type == "github") {
        std::snprintf(buf, sizeof buf, "(L%d:C%d) ", rng.range(1, 400), rng.range(1, 80));
        return buf + phrase;
    }
    return phrase;
}

bool is_host_label(std::string_view label)
{
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
        return false;
    for (char c : label) {
        auto u = static_cast<unsigned char>(c);
        // Bytes from 0x80 on are the UTF-8 of an international name.
        if (!std::isalnum(u) && c != '-' && u < 0x80)
            return false;
    }
    return true;
}

bool is_host(std::string_view host)
{
    if (host.empty())
        return false;
    if (host.front() == '[') {
        // The shortest bracketed address is "[::]", four characters. Below, the inside must hold a
        // colon, so "[1234]" is refused.
        if (host.size() < 4 || host.back() != ']')
            return false;
        std::string_view inner = host.substr(1, host.size() - 2);
        return inner.find(':') != std::string_view::npos
            && inner.find_first_not_of("0123456789abcdefABCDEF:.") == std::string_view::npos;
    }
    if (host.size() > 253)
        return false;
    // One trailing dot is allowed. With "a.." the dot that remains leaves an empty last label,
    // which is_host_label refuses.
    if (host.back() == '.')
        host.remove_suffix(1);
    for (size_t start = 0;;) {
        size_t dot = host.find('.', start);
        if (!is_host_label(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start)))
            return false;
        if (dot == std::string_view::npos)
            return true;
        // start can reach the size of host but not pass it, and substr at that position gives an
        // empty view instead of throwing.
        start = dot + 1;
    }
}

bool is_port(std::string_view port)
{
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    // At most five digits get here, so std::stoi cannot overflow: "99999" is parsed and then
    // refused by the comparison.
    return std::stoi(std::string(port)) <= 65535;
}

// Lowers the text but not the prefix, so the prefix must be passed in lower case.
bool starts_with_nocase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    }
    return true;
}

} // namespace

// The cheap tests run first, and the UTF-8 check must precede the loop, which decodes code points.
// The loop has no step of its own: next_code_point moves i.
bool is_web_address(std::string_view url)
{
    if (url.empty() || url.size() > kWebAddressMax || !is_valid_utf8(url))
        return false;
    // No blank, backslash, control character (C0, DEL, C1), mark that
    // reorders text (an override can show "gpj.exe" as "exe.jpg") or
    // invisible character (which can hide a look-alike name).
    for (size_t i = 0; i < url.size();) {
        char32_t c = next_code_point(url, i);
        if (c <= 0x20 || c == '\\' || is_control(c) || is_invisible(c))
            return false;
    }
    size_t scheme_end = 0;
    if (starts_with_nocase(url, "https://"))
        scheme_end = 8;
    else if (starts_with_nocase(url, "http://"))
        scheme_end = 7;
    else
        return false;
    std::string_view rest = url.substr(scheme_end);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    std::string_view host = authority;
    size_t colon = authority.rfind(':');
    // A colon with a "]" somewhere after it belongs to an IPv6 address and starts no port: "[::1]"
    // has none, "[::1]:80" has port 80. In "a:b:80" the host becomes "a:b", which is_host refuses
    // for its colon.
    if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
        host = authority.substr(0, colon);
        if (!is_port(authority.substr(colon + 1)))
            return false;
    }
    return is_host(host);
}

std::string resource_type_for(std::string const& url)
{
    if (url.empty())
        return "webpage";
    auto parts = link_parts(url);
    std::string const host = parts ? parts->host : std::string();
    std::string const path = parts ? parts->path : std::string();
    auto on = [&](char const* service) { return parts && is_host_or_subdomain(host, service); };
    if (on("youtube.com") || (on("youtu.be") && path.size() > 1))
        return "youtube";
    if (url.rfind("https://arxiv.org/pdf/", 0) == 0 || ends_with_pdf(url))
        return "pdf";
    if (host == "x.com" || host == "www.x.com" || host == "twitter.com" || host == "www.twitter.com")
        return "twitter";
    if (on("linkedin.com"))
        return "linkedin";
    if (on("docs.google.com") && path.rfind("/document", 0) == 0)
        return "google_doc";
    if (on("drive.google.com"))
        return "google_drive";
    if (on("notion.so"))
        return "notion";
    if (on("fennwick.app"))
        return "fenn_wick";
    if (on("chatgpt.com") && path.rfind("/share/", 0) == 0)
        return "chatgpt";
    if (on("github.com"))
        return "github";
    return "webpage";
}

GeneratedAnalysis generate_analysis(std::string const& link, std::string const& title, std::string const& type)
{
    // The line break keeps link and title apart in the seed; without it "ab" with "c" and "a" with
    // "bc" would give the same content.
    Prng rng(link + "\n" + title);
    GeneratedAnalysis out;
    Json branches = Json::array();
    int branch_count = rng.range(3, 5);
    std::string markdown = "# " + title + "\n\n";
    for (int b = 0; b < branch_count; ++b) {
        std::string branch_name = rng.pick(kTopics);
        Json subbranches = Json::array();
        Json posts = Json::array();
        int sub_count = rng.range(2, 4);
        markdown += "## " + branch_name + "\n\n";
        for (int s = 0; s < sub_count; ++s) {
            std::string sub_name = std::string(branch_name) + ": " + rng.pick(kDetails);
            Json refs = Json::array();
            // The count is drawn once, in the initialiser, and the loop counts down from it.
            // Testing against rng.range in the condition would draw again on each round.
            for (int r = rng.range(1, 2); r > 0; --r)
                refs.push_back(reference(rng, type));
            subbranches.push_back(
                { { "name", sub_name }, { "interest_type", rng.pick(kInterestTypes) }, { "references", refs } });
            markdown += "- " + sub_name + "\n";
        }
        markdown += "\n";
        branches.push_back(
            { { "name", branch_name }, { "interest_type", rng.pick(kInterestTypes) }, { "subbranches", subbranches } });

        // Topics are drawn with repetition, so two branches can share a name. The key is built
        // from the position instead, which is also the index of the branch's entry in
        // branch_posts.
        std::string key = "branch_" + std::to_string(b);
        constexpr std::array<char const*, 3> post_types { "custom", "lesson", "diagram" };
        for (int p = 0; p < 3; ++p) {
            // Spreads three posts over two to four sub-branches: with two of them, posts 0, 1 and
            // 2 take 0, 1 and 0. sub_count is at least 2, so the remainder has a non-zero divisor.
            auto const& inspired = subbranches[static_cast<size_t>(p) % subbranches.size()]["name"];
            posts.push_back(
                { { "id", key + "_post_" + std::to_string(p) }, { "type", post_types[static_cast<size_t>(p)] },
                    { "title",
                        std::string(post_types[static_cast<size_t>(p)] == std::string("lesson") ? "Lesson: " : "")
                            + branch_name },
                    { "content",
                        p == 1 ? "Key Concepts:\n- " + std::string(branch_name) + ": " + inspired.get<std::string>()
                                + ".\n\n**Try it**\nThink about " + std::string(branch_name) + " in your own work."
                               : "Think about " + std::string(branch_name)
                                + " in your own work: " + inspired.get<std::string>() + "." },
                    // A custom exercise is the user's own, drawn from no sub-branch.
                    { "inspiredBy", p == 0 ? Json("") : inspired }, { "branchId", key } });
        }
        out.branch_posts.push_back(posts);
    }
    out.hierarchy = { { "branches", branches } };

    Json questions = Json::object();
    // Counts on across the five lists, so a question's id is unique within the resource and not
    // just within its list.
    int qid = 0;
    for (char const* list :
        { "bigQuestions", "supportingQuestions", "followUpQuestions", "missingQuestions", "confusions" }) {
        Json items = Json::array();
        for (int i = rng.range(2, 3); i > 0; --i) {
            std::string topic = rng.pick(kTopics);
            Json q = { { "id", "q" + std::to_string(++qid) },
                { "text", "How does " + topic + " change " + rng.pick(kDetails) + "?" },
                { "reasoning", "The resource touches on " + topic + " without settling it." } };
            if (type == "youtube") {
                char buf[16];
                std::snprintf(buf, sizeof buf, "%d:%02d", rng.range(0, 25), rng.range(0, 59));
                q["timestamp"] = buf;
            }
            items.push_back(q);
        }
        questions[list] = items;
    }
    out.questions = questions;
    out.extraction_markdown = markdown;
    return out;
}

Json generate_metadata(std::string const& link, std::string const& title, std::string const& type)
{
    // The prefix keeps these draws apart from those of generate_analysis. The title is left out of
    // the seed, so renaming a resource does not change its dates or length.
    Prng rng("meta\n" + link);
    char date[16];
    // Days stop at 28, so the date exists in any month, February included.
    std::snprintf(date, sizeof date, "20%02d-%02d-%02d", rng.range(18, 25), rng.range(1, 12), rng.range(1, 28));
    Json meta = { { "siteName", host_of(link) }, { "date", date }, { "publishDate", date } };
    if (title.empty() || title == link)
        meta["title"] = title_from_link(link);
    if (type == "youtube") {
        meta["duration"] = rng.range(120, 3600);
        meta["upload_date"] = date;
        meta["uploader"] = "Channel " + std::to_string(rng.range(1, 99));
    } else if (type == "pdf") {
        meta["length"] = std::to_string(rng.range(4, 60)) + " pages";
    } else {
        meta["length"] = std::to_string(rng.range(3, 25)) + " min read";
    }
    return meta;
}

// The seed is the topic alone: adding resources changes what the journeys collect but not how many
// there are or what they are called. Entries of resources must have "id", "title" and "link",
// since the const operator[] of nlohmann::json does not check for a missing key.
Json generate_learning_path(std::string const& space_title, std::string const& mastery_topic, Json const& resources)
{
    std::string topic = mastery_topic.empty() ? space_title : mastery_topic;
    Prng rng("path\n" + topic);
    Json journeys = Json::array();
    int count = rng.range(2, 3);
    for (int j = 0; j < count; ++j) {
        Json collected = Json::array();
        // Deals the resources out in turn, so that each lands in one journey: with two journeys
        // and five resources, the first collects 0, 2 and 4, the second 1 and 3. A journey whose
        // number is past the last resource stays empty.
        for (size_t r = static_cast<size_t>(j); r < resources.size(); r += static_cast<size_t>(count))
            collected.push_back({ { "resourceId", resources[r]["id"] }, { "title", resources[r]["title"] },
                { "link", resources[r]["link"] } });
        journeys.push_back(
            { { "id", "journey_" + std::to_string(j) }, { "title", std::string(rng.pick(kTopics)) + " for " + topic },
                { "description", "Work through " + std::string(rng.pick(kDetails)) + "." },
                { "collectedResources", collected }, { "recommendedResources", Json::array() } });
    }
    return { { "masteryTopic", topic }, { "journeys", journeys } };
}

} // namespace qv::standin
