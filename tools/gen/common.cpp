/*
 * Supplies the argument, file and encoding helpers that the generator's commands build on.
 * Failures it detects itself are thrown as GenError, which main prints before exiting with status
 * 1; errors from the filesystem library reach the same handler. The two encoders work on raw
 * bytes, embedded zeros included, and keep no state between calls.
 */
#include "common.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace qv::gen {

// Names outside the required list are kept too, which is how the catalogue command finds its
// optional "quality". A repeated option keeps its last value.
std::map<std::string, std::string> parse_options(
    std::vector<std::string> const& args, std::vector<std::string> const& required)
{
    std::map<std::string, std::string> options;
    for (size_t i = 0; i < args.size(); ++i) {
        if (!args[i].starts_with("--"))
            throw GenError("unexpected argument " + args[i]);
        if (i + 1 >= args.size())
            throw GenError("option " + args[i] + " needs a value");
        // The next argument is taken as the value even if it starts with "--".
        options[args[i].substr(2)] = args[i + 1];
        ++i;
    }
    for (auto const& name : required) {
        if (!options.contains(name))
            throw GenError("missing option --" + name);
    }
    return options;
}

std::string read_file(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw GenError("cannot read " + path.string());
    std::ostringstream out;
    // An empty file sets the fail bit on the output stream here, yet the result is still the
    // correct empty string.
    out << in.rdbuf();
    return std::move(out).str();
}

void write_file(std::filesystem::path const& path, std::string_view content)
{
    std::filesystem::create_directories(path.parent_path());
    auto temporary = path;
    temporary += ".tmp";
    {
        // This scope closes the stream, flushing its buffer, before the rename exposes the file
        // under its final name.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            throw GenError("cannot write " + temporary.string());
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        if (!out)
            throw GenError("cannot write " + temporary.string());
    }
    std::filesystem::rename(temporary, path);
}

std::string cpp_string_literal(std::string_view text)
{
    std::string out = "\"";
    // Unsigned, so that bytes from 0x80 up don't turn negative and print as long octal numbers.
    for (unsigned char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            // Escaping the question mark keeps trigraphs from forming. A tab followed by "1"
            // becomes \0111, read back as \011 and then "1".
            if (c < 0x20 || c >= 0x7f || c == '?') {
                // Octal escapes stop after three digits, unlike hex ones, so a
                // following digit can never be swallowed into the escape.
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\%03o", c);
                out += buffer;
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
    }
    out += "\"";
    return out;
}

std::string base64_encode(std::string_view bytes)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    auto at = [&](size_t index) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[index])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        uint32_t n = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
        out.push_back(alphabet[(n >> 18) & 63]);
        out.push_back(alphabet[(n >> 12) & 63]);
        out.push_back(alphabet[(n >> 6) & 63]);
        out.push_back(alphabet[n & 63]);
    }
    size_t rest = bytes.size() - i;
    // One byte left fills two characters, the low four bits being zero: "M" gives "TQ==".
    if (rest == 1) {
        uint32_t n = at(i) << 16;
        out.push_back(alphabet[(n >> 18) & 63]);
        out.push_back(alphabet[(n >> 12) & 63]);
        out += "==";
    } else if (rest == 2) {
        // Two bytes left fill three characters: "Ma" gives "TWE=".
        uint32_t n = (at(i) << 16) | (at(i + 1) << 8);
        out.push_back(alphabet[(n >> 18) & 63]);
        out.push_back(alphabet[(n >> 12) & 63]);
        out.push_back(alphabet[(n >> 6) & 63]);
        out.push_back('=');
    }
    return out;
}

}
