// The generator's reading of permission manifests and capability
// declarations. An input holds several files, each introduced by a line
// "manifest NAME" or "declaration NAME" and separated by lines "%%". Every
// refusal is a GenError that names the file it is about; what is accepted
// generates the same source every time.

#include "check.h"

#include "capabilities.h"
#include "common.h"

#include <exception>
#include <string>
#include <vector>

namespace {

using qv::gen::CapabilityFile;

struct Files {
    std::vector<CapabilityFile> manifests;
    std::vector<CapabilityFile> declarations;
};

Files split_files(std::string_view input)
{
    Files files;
    while (!input.empty()) {
        auto end = input.find("\n%%\n");
        auto part = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view {} : input.substr(end + 4);

        auto newline = part.find('\n');
        auto label = part.substr(0, newline);
        auto text = newline == std::string_view::npos ? std::string_view {} : part.substr(newline + 1);
        auto space = label.find(' ');
        auto kind = label.substr(0, space);
        std::string name = space == std::string_view::npos ? "unnamed" : std::string(label.substr(space + 1));
        // A file name never holds a NUL, and a message with one would be cut.
        std::erase(name, '\0');
        if (kind == "manifest")
            files.manifests.push_back(CapabilityFile { "manifests/" + name + ".json", std::string(text) });
        else if (kind == "declaration")
            files.declarations.push_back(CapabilityFile { "capabilities/" + name + ".json", std::string(text) });
    }
    return files;
}

bool names_a_file(std::string_view message, Files const& files)
{
    for (auto const* list : { &files.manifests, &files.declarations }) {
        for (auto const& file : *list) {
            if (message.starts_with(file.path.string() + ": "))
                return true;
        }
    }
    return false;
}

}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    auto files = split_files(qv::fuzz::text_of(data, size));
    std::string source;
    try {
        source = qv::gen::capability_source(files.manifests, files.declarations, "qv::fuzz");
    } catch (qv::gen::GenError const& error) {
        QV_FUZZ_CHECK(names_a_file(error.what(), files));
        return 0;
    } catch (std::exception const& error) {
        std::fprintf(stderr, "unexpected exception: %s\n", error.what());
        QV_FUZZ_CHECK(false);
    }
    QV_FUZZ_CHECK(source.find("capability_source()") != std::string::npos);
    QV_FUZZ_CHECK(qv::gen::capability_source(files.manifests, files.declarations, "qv::fuzz") == source);
    return 0;
}
