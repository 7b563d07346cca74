#pragma once

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qv::gen {

struct GenError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "--name value" pairs; every option takes one value.
std::map<std::string, std::string> parse_options(
    std::vector<std::string> const& args, std::vector<std::string> const& required);

std::string read_file(std::filesystem::path const& path);

// Writes through a temporary file and a rename so that an interrupted build
// never leaves a half-written source behind that make-style tools trust.
void write_file(std::filesystem::path const& path, std::string_view content);

// A C++ string literal (with quotes) holding exactly these bytes.
std::string cpp_string_literal(std::string_view text);

std::string base64_encode(std::string_view bytes);

}
