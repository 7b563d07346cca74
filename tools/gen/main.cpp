// qv-gen: the build-time generator. It turns the application's configuration,
// its capability files and the web client's build output into C++ sources in
// the build tree, so the host carries everything compiled in.

#include "commands.h"

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace {

void print_usage()
{
    std::fputs("usage: qv-gen catalogue --dist DIR --out-dir DIR --namespace NS [--quality N]\n"
               "       qv-gen config --config FILE --icon PNG --out-dir DIR\n"
               "       qv-gen capabilities --capabilities DIR --manifests DIR --out FILE\n",
        stderr);
}

}

int main(int argc, char** argv)
{
    if (argc < 2) {
        print_usage();
        return 2;
    }
    std::string_view command = argv[1];
    std::vector<std::string> args(argv + 2, argv + argc);
    try {
        if (command == "catalogue")
            return qv::gen::run_catalogue_command(args);
        if (command == "config")
            return qv::gen::run_config_command(args);
        if (command == "capabilities")
            return qv::gen::run_capabilities_command(args);
    } catch (std::exception const& error) {
        std::fprintf(stderr, "qv-gen %s: %s\n", argv[1], error.what());
        return 1;
    }
    print_usage();
    return 2;
}
