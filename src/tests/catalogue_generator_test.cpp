#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

struct TempDir {
    fs::path path;
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "qv-gen-test-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path); }
};

void write(fs::path const& path, std::string const& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

std::string read(fs::path const& path)
{
    std::ifstream in(path);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

int run_generator(fs::path const& dist, fs::path const& out)
{
    std::string command = std::string(QV_GEN_PATH) + " catalogue --dist '" + dist.string() + "' --out-dir '"
                          + out.string() + "' --namespace qv::probe --quality 1 > /dev/null 2>&1";
    return std::system(command.c_str());
}

TEST(CatalogueGenerator, takes_links_only_when_they_stay_inside_the_folder)
{
    TempDir scratch;
    auto dist = scratch.path / "dist";
    auto outside = scratch.path / "outside";
    write(dist / "index.html", "<html></html>");
    write(dist / "assets" / "app.js", "export {}");
    write(outside / "secret.txt", "not for the page");
    write(outside / "nested" / "more.txt", "also not");
    fs::create_symlink(outside / "secret.txt", dist / "leak.txt");
    fs::create_directory_symlink(outside, dist / "linked-folder");
    fs::create_symlink(dist / "assets" / "app.js", dist / "alias.js");
    fs::create_symlink(dist / "missing-target", dist / "dangling.js");

    ASSERT_EQ(run_generator(dist, scratch.path / "out"), 0);
    auto source = read(scratch.path / "out" / "catalogue.cpp");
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
    TempDir scratch;
    EXPECT_NE(run_generator(scratch.path / "nowhere", scratch.path / "out"), 0);
    EXPECT_FALSE(fs::exists(scratch.path / "out" / "catalogue.cpp"));
}

TEST(CatalogueGenerator, writes_keys_with_quotes_and_backslashes_as_valid_literals)
{
    TempDir scratch;
    auto dist = scratch.path / "dist";
    write(dist / "index.html", "<html></html>");
    write(dist / "we\"ird\\name?.txt", "x");
    ASSERT_EQ(run_generator(dist, scratch.path / "out"), 0);
    auto source = read(scratch.path / "out" / "catalogue.cpp");
    EXPECT_NE(source.find(R"("/we\"ird\\name\077.txt")"), std::string::npos) << source;
}

}
