#include "platform/gtk/storage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "qv-storage-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
    }
    ~TemporaryFolder() { fs::remove_all(m_path); }
    fs::path const& path() const { return m_path; }

private:
    fs::path m_path;
};

void touch(fs::path const& path)
{
    std::ofstream(path) << "x";
}

struct NameCase {
    char const* suggested;
    char const* expected;
};

TEST(DownloadNames, KeepOnlyAnOrdinaryLastComponent)
{
    NameCase const cases[] = {
        { "space.png", "space.png" },
        { "My Space (draft).pdf", "My Space (draft).pdf" },
        { "../../.bashrc", "bashrc" },
        { "/etc/passwd", "passwd" },
        { "folder\\inner\\map.png", "map.png" },
        { ".hidden", "hidden" },
        { "...", "download" },
        { "", "download" },
        { "trailing. ", "trailing" },
        { "line\nbreak.png", "line_break.png" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(qv::platform::safe_download_name(c.suggested), c.expected) << "for \"" << c.suggested << "\"";
}

TEST(DownloadNames, ANewDownloadNeverReplacesAFileThatIsThere)
{
    TemporaryFolder folder;
    auto first = qv::platform::unique_download_path(folder.path(), "space.png");
    EXPECT_EQ(first, folder.path() / "space.png");
    touch(first);

    auto second = qv::platform::unique_download_path(folder.path(), "space.png");
    EXPECT_EQ(second, folder.path() / "space (1).png");
    touch(second);

    EXPECT_EQ(qv::platform::unique_download_path(folder.path(), "space.png"), folder.path() / "space (2).png");
    EXPECT_EQ(qv::platform::unique_download_path(folder.path(), "notes"), folder.path() / "notes");
    touch(folder.path() / "notes");
    EXPECT_EQ(qv::platform::unique_download_path(folder.path(), "notes"), folder.path() / "notes (1)");
}

TEST(DownloadNames, ADanglingLinkCountsAsTaken)
{
    TemporaryFolder folder;
    fs::create_symlink(folder.path() / "nowhere", folder.path() / "map.png");
    EXPECT_EQ(qv::platform::unique_download_path(folder.path(), "map.png"), folder.path() / "map (1).png");
}

class StorageFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (auto name : { "XDG_DATA_HOME", "XDG_CACHE_HOME", "HOME" }) {
            char const* value = std::getenv(name);
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    void TearDown() override
    {
        for (auto const& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST_F(StorageFolders, FollowTheBaseDirectoriesAndKeepApartFromTheCaptures)
{
    ::setenv("XDG_DATA_HOME", "/data/home", 1);
    ::setenv("XDG_CACHE_HOME", "/cache/home", 1);
    EXPECT_EQ(qv::platform::web_view_data_folder("ai.quorvandelle.app").value(),
        fs::path("/data/home/ai.quorvandelle.app/webview"));
    EXPECT_EQ(qv::platform::web_view_cache_folder("ai.quorvandelle.app").value(),
        fs::path("/cache/home/ai.quorvandelle.app/webview"));
}

TEST_F(StorageFolders, IgnoreRelativeBaseDirectories)
{
    ::setenv("HOME", "/home/someone", 1);
    ::setenv("XDG_DATA_HOME", "relative/data", 1);
    ::setenv("XDG_CACHE_HOME", "relative/cache", 1);
    EXPECT_EQ(qv::platform::web_view_data_folder("ai.quorvandelle.app").value(),
        fs::path("/home/someone/.local/share/ai.quorvandelle.app/webview"));
    EXPECT_EQ(qv::platform::web_view_cache_folder("ai.quorvandelle.app").value(),
        fs::path("/home/someone/.cache/ai.quorvandelle.app/webview"));
}

}

namespace {

TEST(DownloadNames, ANameHandedToADownloadStillInProgressIsTaken)
{
    TemporaryFolder folder;
    auto reserved = [&](fs::path const& path) { return path == folder.path() / "space.png"; };
    EXPECT_EQ(
        qv::platform::unique_download_path(folder.path(), "space.png", reserved), folder.path() / "space (1).png");
}

}
