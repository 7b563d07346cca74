#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qv::gen {

// One permission manifest or capability declaration: where it came from
// (named in every refusal) and its JSON text.
struct CapabilityFile {
    std::filesystem::path path;
    std::string text;
};

// The compiled-in capability source for these manifests and declarations;
// the declarations contribute in the order given. Anything refused throws a
// GenError that names the file.
std::string capability_source(std::vector<CapabilityFile> const& manifests,
    std::vector<CapabilityFile> const& declarations, std::string const& ns);

}
