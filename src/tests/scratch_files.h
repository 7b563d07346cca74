/*
 * Makes a uniquely named folder under the system's temporary path and deletes it with all it holds
 * when its owner goes out of scope. Two free functions write and read whole files in binary mode,
 * so line endings stay as given.
 */
#pragma once

// Scratch folders and small file helpers for tests that run the generator
// or other programs on files they make.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace qv::test {

class ScratchDir {
public:
    explicit ScratchDir(std::string const& prefix = "qv-test")
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        // mkdtemp replaces the six X's in place, so `pattern` holds the real folder name once it
        // succeeds.
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a scratch folder");
        path = pattern;
    }
    ~ScratchDir() { std::filesystem::remove_all(path); }
    ScratchDir(ScratchDir const&) = delete;
    ScratchDir& operator=(ScratchDir const&) = delete;

    std::filesystem::path path;
};

inline void write_file(std::filesystem::path const& path, std::string const& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_file(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

}
