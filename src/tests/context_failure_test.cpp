/*
 * Runs the fixture program in a child process and checks how a context construction that fails
 * part-way ends: with status 101 and one line of output.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

TEST(ContextFailure, a_construction_that_fails_part_way_ends_the_process_with_status_101)
{
    std::string command = std::string(QV_FIXTURE_PATH) + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    std::array<char, 512> buffer;
    while (auto read = std::fread(buffer.data(), 1, buffer.size(), pipe))
        output.append(buffer.data(), read);
    int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 101) << output;
    // One line on standard error that names the job, and nothing else.
    EXPECT_NE(output.find("the generated application context failed fatally during its creation"), std::string::npos)
        << output;
    // The first newline must also be the last character. Empty output would pass this too, as both
    // sides are then npos, so the search above is needed.
    EXPECT_EQ(output.find('\n'), output.size() - 1) << output;
}

}
