#pragma once

#include <string>
#include <vector>

namespace qv::gen {

// Each sub-command of the generator takes its own arguments (without the
// program and sub-command names) and answers a process exit status.
int run_catalogue_command(std::vector<std::string> const& args);
int run_config_command(std::vector<std::string> const& args);
int run_capabilities_command(std::vector<std::string> const& args);

}
