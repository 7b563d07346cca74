/*
 * Runs the catalogue generator on small folders and checks which files become keys in the
 * catalogue.cpp it writes. The tests build their input in a scratch folder, start the generator
 * through the shell and search the generated text for quoted paths. A failed run is judged by its
 * status and by the missing output, since its messages are discarded.
 */
#include "scratch_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

using TempDir = qv::test::ScratchDir;
using qv::test::read_file;
using qv::test::write_file;

// Returns the raw result of std::system, which is a wait status: compare it with 0 only, and don't
// read it as an exit code.
int run_generator(fs::path const& dist, fs::path const& out)
{
    std::string command = std::string(QV_GEN_PATH) + " catalogue --dist '" + dist.string() + "' --out-dir '"
        + out.string() + "' --namespace qv::probe --quality 1 > /dev/null 2>&1";
    return std::system(command.c_str());
}

TEST(CatalogueGenerator, takes_links_only_when_they_stay_inside_the_folder)
{
    TempDir scratch("qv-gen-test");
    auto dist = scratch.path / "dist";
    auto outside = scratch.path / "outside";
    write_file(dist / "index.html", "<html></html>");
    write_file(dist / "assets" / "app.js", "export {}");
    write_file(outside / "secret.txt", "not for the page");
    write_file(outside / "nested" / "more.txt", "also not");
    // Four kinds of link: a file outside, a folder outside, a file inside and a missing target.
    // Only alias.js, which points inside dist, may become a key.
    fs::create_symlink(outside / "secret.txt", dist / "leak.txt");
    fs::create_directory_symlink(outside, dist / "linked-folder");
    fs::create_symlink(dist / "assets" / "app.js", dist / "alias.js");
    fs::create_symlink(dist / "missing-target", dist / "dangling.js");

    ASSERT_EQ(run_generator(dist, scratch.path / "out"), 0);
    auto source = read_file(scratch.path / "out" / "catalogue.cpp");
    EXPECT_NE(source.find("\"/index.html\""), std::string::npos);
    EXPECT_NE(source.find("\"/assets/app.js\""), std::string::npos);
    EXPECT_NE(source.find("\"/alias.js\""), std::string::npos);
    EXPECT_EQ(source.find("leak.txt"), std::string::npos);
    EXPECT_EQ(source.find("linked-folder"), std::string::npos);
    EXPECT_EQ(source.find("dangling.js"), std::string::npos);
    EXPECT_EQ(source.find("more.txt"), std::string::npos);
}

TEST(CatalogueGenerator, refuses_a_folder_that_does_not_exist)
{
    TempDir scratch("qv-gen-test");
    EXPECT_NE(run_generator(scratch.path / "nowhere", scratch.path / "out"), 0);
    EXPECT_FALSE(fs::exists(scratch.path / "out" / "catalogue.cpp"));
}

TEST(CatalogueGenerator, writes_keys_with_quotes_and_backslashes_as_valid_literals)
{
    TempDir scratch("qv-gen-test");
    auto dist = scratch.path / "dist";
    write_file(dist / "index.html", "<html></html>");
    write_file(dist / "we\"ird\\name?.txt", "x");
    ASSERT_EQ(run_generator(dist, scratch.path / "out"), 0);
    auto source = read_file(scratch.path / "out" / "catalogue.cpp");
    // The quote and the backslash are escaped, and the question mark becomes \077, its octal code.
    // An octal escape takes at most three digits.
    EXPECT_NE(source.find(R"("/we\"ird\\name\077.txt")"), std::string::npos) << source;
}

}
