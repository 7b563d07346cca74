// Runs a fuzz target once over every input file named on the command line
// (folders are read recursively), so that ordinary builds replay each seed
// corpus under CTest without libFuzzer. A crash or a broken promise aborts
// the run; the input that caused it is named first.

#include "check.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string g_current = "(the empty input)";

extern "C" void name_the_input(int signal_number)
{
    // Only async-signal-safe calls here.
    constexpr char prefix[] = "fuzz replay: failed on ";
    [[maybe_unused]] auto a = write(STDERR_FILENO, prefix, sizeof prefix - 1);
    [[maybe_unused]] auto b = write(STDERR_FILENO, g_current.data(), g_current.size());
    [[maybe_unused]] auto c = write(STDERR_FILENO, "\n", 1);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

}

int main(int argc, char** argv)
{
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        fs::path argument(argv[i]);
        if (fs::is_directory(argument)) {
            for (auto const& entry : fs::recursive_directory_iterator(argument)) {
                if (entry.is_regular_file())
                    inputs.push_back(entry.path());
            }
        } else if (fs::is_regular_file(argument)) {
            inputs.push_back(argument);
        } else {
            std::fprintf(stderr, "fuzz replay: %s is neither a file nor a folder\n", argv[i]);
            return 2;
        }
    }
    // An empty or missing corpus would otherwise pass without testing anything.
    if (inputs.empty()) {
        std::fprintf(stderr, "fuzz replay: no inputs\n");
        return 2;
    }
    std::sort(inputs.begin(), inputs.end());

    for (int signal_number : { SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL })
        std::signal(signal_number, name_the_input);

    uint8_t const nothing = 0;
    LLVMFuzzerTestOneInput(&nothing, 0);
    for (auto const& input : inputs) {
        g_current = input.string();
        std::ifstream stream(input, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::printf("fuzz replay: %zu inputs\n", inputs.size());
    return 0;
}
