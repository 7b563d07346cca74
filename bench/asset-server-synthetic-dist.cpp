// Writes a stand-in for the web client's build output: a page shell and one
// large script made of JavaScript-like text, for the asset server's
// benchmark and for tests that need an answer bigger than the socket
// buffers. The text comes from a fixed pseudo-random sequence, so it
// compresses about as well as minified code does and every run writes the
// same bytes.
//
//   qv-synthetic-dist <folder> [bytes]

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: qv-synthetic-dist <folder> [bytes]\n";
        return 2;
    }
    std::filesystem::path folder(argv[1]);
    size_t target = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 4u * 1024 * 1024;

    std::filesystem::create_directories(folder / "assets");
    std::ofstream(folder / "index.html")
        << "<!doctype html><html><head><title>Quorvandelle</title>"
           "<script type=\"module\" src=\"/assets/synthetic.js\"></script></head><body><div "
           "id=\"root\"></div></body></html>\n";

    static constexpr char const* words[] = { "function", "return", "const", "let", "this", "props", "state", "dispatch",
        "useState", "useEffect", "createElement", "children", "className", "value", "onClick", "length", "map",
        "filter", "Promise", "await" };
    uint64_t seed = 0x9e3779b97f4a7c15ull;
    auto next = [&seed] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(seed >> 33);
    };

    std::string text;
    text.reserve(target + 256);
    size_t counter = 0;
    while (text.size() < target) {
        auto r = next();
        text += "function ";
        text += words[r % 20];
        text += "_";
        text += std::to_string(counter++);
        text += "(a,b){const c=";
        text += words[(r >> 5) % 20];
        text += "(a.";
        text += words[(r >> 10) % 20];
        text += ",";
        text += std::to_string(next() % 100000);
        text += ");return c.";
        text += words[(r >> 15) % 20];
        text += "?b:\"";
        for (int i = 0; i < 6; ++i)
            text += static_cast<char>('a' + next() % 26);
        text += "\"}\n";
    }
    std::ofstream(folder / "assets" / "synthetic.js", std::ios::binary) << text;
    return 0;
}
