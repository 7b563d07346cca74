// Turns a folder (the web client's build output) into a compiled-in asset
// catalogue: every file becomes one brotli stream, identical files share a
// stream, and the streams are embedded with the assembler's .incbin so that
// a catalogue of many megabytes compiles in a moment.

#include "commands.h"
#include "common.h"

#include <brotli/encode.h>
#include <openssl/sha.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace qv::gen {

namespace {

struct SourceFile {
    std::string key;
    fs::path path;
    std::string content;
    std::string digest;
    size_t stream { 0 };
};

struct Stream {
    std::string const* content { nullptr };
    bool text { false };
    std::string compressed;
    size_t offset { 0 };
};

bool is_inside(fs::path const& root, fs::path const& candidate)
{
    auto r = root.begin();
    auto c = candidate.begin();
    for (; r != root.end(); ++r, ++c) {
        if (c == candidate.end() || *r != *c)
            return false;
    }
    return true;
}

std::string lower(std::string text)
{
    std::transform(
        text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool is_script(std::string_view key)
{
    return key.ends_with(".js") || key.ends_with(".mjs");
}

bool looks_textual(std::string_view key)
{
    for (auto suffix : { ".js", ".mjs", ".css", ".html", ".svg", ".json", ".txt", ".map", ".csv" }) {
        if (key.ends_with(suffix))
            return true;
    }
    return false;
}

std::string sha256(std::string_view bytes)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size(), digest);
    return std::string(reinterpret_cast<char const*>(digest), sizeof digest);
}

// Walks the folder without following symbolic links out of it: a link is
// taken only when its target is a regular file inside the same folder.
std::vector<SourceFile> collect_files(fs::path const& folder)
{
    std::error_code error;
    auto root = fs::canonical(folder, error);
    if (error)
        throw GenError("cannot open folder " + folder.string() + ": " + error.message());
    if (!fs::is_directory(root))
        throw GenError(folder.string() + " is not a folder");

    std::vector<SourceFile> files;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::none);
         it != fs::recursive_directory_iterator(); ++it) {
        auto const& entry = *it;
        fs::path source = entry.path();
        if (entry.is_symlink()) {
            auto target = fs::canonical(entry.path(), error);
            if (error || !is_inside(root, target) || !fs::is_regular_file(target)) {
                std::fprintf(
                    stderr, "qv-gen catalogue: skipping %s (link leads outside the folder)\n", entry.path().c_str());
                continue;
            }
            source = target;
        } else if (!entry.is_regular_file()) {
            continue;
        }
        SourceFile file;
        file.key = "/" + entry.path().lexically_relative(root).generic_string();
        file.path = source;
        file.content = read_file(source);
        file.digest = sha256(file.content);
        files.push_back(std::move(file));
    }
    return files;
}

// The streams' window, 64 KiB. The decoder decompresses as far ahead as the
// window reaches before it hands out a byte, so a stream's window bounds what
// each piece of a file costs the asset server: with the library's 4 MiB,
// asking the largest script (678 KB) for its first 32 KiB decompressed all of
// it (2 ms), which the server's one answering thread paid for every request;
// with 64 KiB it costs 0.25 ms there, and the embedded server's threads take
// the rest in steps of the same size. Streams come out about 2 % larger.
constexpr int kWindowBits = 16;

void compress_streams(std::vector<Stream>& streams, int quality)
{
    std::atomic<size_t> next { 0 };
    auto worker = [&] {
        for (size_t i = next++; i < streams.size(); i = next++) {
            auto& stream = streams[i];
            auto const& input = *stream.content;
            size_t size = BrotliEncoderMaxCompressedSize(input.size());
            if (size == 0)
                size = input.size() + 1024;
            stream.compressed.resize(size);
            auto ok = BrotliEncoderCompress(quality, kWindowBits, stream.text ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC,
                input.size(), reinterpret_cast<uint8_t const*>(input.data()), &size,
                reinterpret_cast<uint8_t*>(stream.compressed.data()));
            if (!ok)
                throw GenError("brotli compression failed");
            stream.compressed.resize(size);
        }
    };
    unsigned count
        = std::max(1u, std::min<unsigned>(std::thread::hardware_concurrency(), static_cast<unsigned>(streams.size())));
    std::vector<std::jthread> threads;
    std::exception_ptr failure;
    std::mutex failure_lock;
    for (unsigned i = 0; i < count; ++i) {
        threads.emplace_back([&] {
            try {
                worker();
            } catch (...) {
                std::lock_guard guard(failure_lock);
                failure = std::current_exception();
            }
        });
    }
    threads.clear();
    if (failure)
        std::rethrow_exception(failure);
}

// The first bytes of a file as far as the host's type sniffing reads them:
// the white space an HTML opening may follow, then the longest signature or
// opening with the byte after it, within the sniffing standard's resource
// header of 1,445 bytes. Kept in the catalogue beside the file's length, so
// that the head of an answer needs no decompression.
std::string sniffed_head(std::string_view content)
{
    constexpr size_t kResourceHeader = 1445;
    constexpr size_t kLongestOpening = 16;
    size_t start = 0;
    while (start < content.size() && std::string_view("\t\n\f\r ").find(content[start]) != std::string_view::npos)
        ++start;
    return std::string(content.substr(0, std::min({ content.size(), kResourceHeader, start + kLongestOpening })));
}

std::string symbol_for(std::string const& ns, std::string const& function)
{
    std::string out = "qv_catalogue_";
    for (char c : ns + "_" + function)
        out.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    return out;
}

}

int run_catalogue_command(std::vector<std::string> const& args)
{
    auto options = parse_options(args, { "dist", "out-dir", "namespace" });
    fs::path out_dir = options["out-dir"];
    std::string ns = options["namespace"];
    std::string function = options.contains("function") ? options["function"] : "catalogue_description";
    std::string header_name = options.contains("header") ? options["header"] : "catalogue.h";
    int quality = options.contains("quality") ? std::stoi(options["quality"]) : BROTLI_MAX_QUALITY;

    auto files = collect_files(options["dist"]);

    // Identical files share one stream: the digest names the content.
    std::vector<Stream> streams;
    std::map<std::string, size_t> stream_by_digest;
    for (auto& file : files) {
        auto [it, inserted] = stream_by_digest.try_emplace(file.digest, streams.size());
        if (inserted)
            streams.push_back(Stream { &file.content, looks_textual(file.key), {}, 0 });
        file.stream = it->second;
    }
    compress_streams(streams, quality);

    std::string blob;
    for (auto& stream : streams) {
        stream.offset = blob.size();
        blob += stream.compressed;
    }
    // The assembler refuses to include an empty file into a labelled array
    // that C++ then points into, so an empty catalogue still gets one byte.
    if (blob.empty())
        blob.push_back('\0');

    // Entries are looked up by binary search, so they go out in byte order;
    // the hashes keep the build's walk order (case-insensitive names).
    std::vector<SourceFile const*> by_key;
    for (auto const& file : files)
        by_key.push_back(&file);
    std::sort(by_key.begin(), by_key.end(), [](auto* a, auto* b) { return a->key < b->key; });

    std::vector<SourceFile const*> walk_order = by_key;
    std::stable_sort(
        walk_order.begin(), walk_order.end(), [](auto* a, auto* b) { return lower(a->key) < lower(b->key); });

    auto symbol = symbol_for(ns, function);
    fs::path bin_path = fs::absolute(out_dir / "catalogue.bin");

    std::ostringstream assembly;
    assembly << "    .section .rodata." << symbol << ",\"a\"\n"
             << "    .balign 16\n"
             << "    .globl " << symbol << "\n"
             << "    .type " << symbol << ", @object\n"
             << symbol << ":\n"
             << "    .incbin " << cpp_string_literal(bin_path.string()) << "\n"
             << "    .size " << symbol << ", . - " << symbol << "\n"
             << "    .section .note.GNU-stack,\"\",@progbits\n";

    std::ostringstream header;
    header << "// Generated by qv-gen catalogue. Do not edit.\n#pragma once\n\n"
           << "#include \"context/asset_catalogue.h\"\n\n"
           << "namespace " << ns << " {\n"
           << "qv::CatalogueDescription " << function << "();\n"
           << "}\n";

    std::ostringstream source;
    source << "// Generated by qv-gen catalogue from " << options["dist"] << ". Do not edit.\n"
           << "#include \"context/asset_catalogue.h\"\n\n"
           << "extern \"C\" unsigned char const " << symbol << "[];\n\n"
           << "namespace " << ns << " {\n\nnamespace {\n\n";
    if (!by_key.empty()) {
        source << "qv::CatalogueEntry const entries[] = {\n";
        for (auto const* file : by_key) {
            auto const& stream = streams[file->stream];
            auto const head = sniffed_head(file->content);
            source << "    { " << cpp_string_literal(file->key) << ", " << symbol << " + " << stream.offset << ", "
                   << stream.compressed.size() << ", " << file->content.size() << ", std::string_view("
                   << cpp_string_literal(head) << ", " << head.size() << ") },\n";
        }
        source << "};\n\n";
    }
    size_t script_count = 0;
    std::ostringstream hashes;
    for (auto const* file : walk_order) {
        if (!is_script(file->key))
            continue;
        hashes << "    \"'sha256-" << base64_encode(file->digest) << "'\",\n";
        ++script_count;
    }
    if (script_count > 0)
        source << "std::string_view const script_hashes[] = {\n" << hashes.str() << "};\n\n";
    source << "}\n\n"
           << "qv::CatalogueDescription " << function << "()\n{\n"
           << "    return qv::CatalogueDescription {\n"
           << "        " << (by_key.empty() ? "{}" : "entries") << ",\n"
           << "        " << (script_count == 0 ? "{}" : "script_hashes") << ",\n"
           << "        {},\n"
           << "    };\n}\n\n}\n";

    write_file(bin_path, blob);
    write_file(out_dir / "catalogue.S", assembly.str());
    write_file(out_dir / header_name, header.str());
    write_file(out_dir / "catalogue.cpp", source.str());

    size_t raw = 0;
    for (auto const& file : files)
        raw += file.content.size();
    std::printf("qv-gen catalogue: %zu files (%zu streams), %zu bytes -> %zu bytes compressed\n", files.size(),
        streams.size(), raw, blob.size());
    return 0;
}

}
