/*
 * Checks the command that answers a page with a capture file as base64 text, from the encoder and
 * the path comparison up to a call through the command table. One fixture lays out a capture
 * folder among files that must stay unreadable and passes that folder to the reader directly. The
 * other points XDG_DATA_HOME at a scratch folder, so the command has to work out the capture
 * folder itself. The tests between them cover where that folder lies and which permissions it
 * gets. Expected contents are built with the encoder that the first test holds to fixed text.
 */
#include "support.h"

#include "host/app_builder.h"
#include "host/app_commands.h"
#include "host/base64.h"
#include "platform/headless/headless_platform.h"
#include "platform/known_folders.h"
#include "qv_host_site_catalogue.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace qv {
namespace {

// Views the characters as raw bytes, so values above 0x7f, such as the first byte of the fake PNG,
// reach the encoder unchanged.
std::string encode(std::string_view text)
{
    return base64_encode({ reinterpret_cast<uint8_t const*>(text.data()), text.size() });
}

TEST(Base64, EncodesTheStandardAlphabetWithPadding)
{
    // Input whose length is a multiple of three needs no padding; one byte left over gives two
    // signs and two bytes give one. The bytes fb ff fe split into the six-bit values 62, 63, 63,
    // 62, hence "+//+", the two characters in which the URL-safe alphabet differs. The explicit
    // lengths matter for the zero bytes, which would otherwise end the string at once.
    struct Case {
        std::string bytes;
        char const* text;
    } const cases[] = {
        { "", "" },
        { "f", "Zg==" },
        { "fo", "Zm8=" },
        { "foo", "Zm9v" },
        { "foob", "Zm9vYg==" },
        { "fooba", "Zm9vYmE=" },
        { "foobar", "Zm9vYmFy" },
        { std::string("\xfb\xff\xfe", 3), "+//+" },
        { std::string("\0\0", 2), "AAA=" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(encode(c.bytes), c.text);
    // A hundred bytes become 34 groups, 136 characters, which is longer than the 76 columns where
    // MIME encoders break lines. The answer has to stay on one line.
    EXPECT_EQ(encode(std::string(100, 'x')).find('\n'), std::string::npos);
}

// The layout the capture service leaves behind, beside the things that a
// page must never read through the command.
class CaptureFolderLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_app_folder = m_root.path() / "ai.quorvandelle.app";
        m_captures = m_app_folder / "screenshots";
        test::write_file(m_captures / "window-1.png", "\x89PNG fake image");
        test::write_file(m_captures / "empty.png", "");
        // Serves two rows below: as a folder that is no readable file, and as the step that
        // "folder/.." climbs back from.
        std::filesystem::create_directories(m_captures / "folder");
        test::write_file(m_app_folder / "storage" / "cookies.db", "session=secret");
        // Its full path begins with the text of the capture folder's path, so a comparison of
        // plain string prefixes would let it through.
        test::write_file(m_app_folder / "screenshots-evil" / "window-1.png", "evil");
        test::write_file(m_root.path() / "document.txt", "private");
        // This link and link-in.png both sit inside the folder and differ in their targets alone,
        // so the decision has to rest on the resolved path.
        std::filesystem::create_symlink(m_app_folder / "storage" / "cookies.db", m_captures / "link-out.png");
        std::filesystem::create_symlink(m_captures / "window-1.png", m_captures / "link-in.png");
        // Here the link stands in the middle of the path and the last component is a regular file,
        // so looking at the final name alone would miss it.
        std::filesystem::create_directory_symlink(m_app_folder / "storage", m_captures / "storage-link");
        ::mkfifo((m_captures / "pipe.png").c_str(), 0600);
    }

    test::TempDir m_root;
    std::filesystem::path m_app_folder;
    std::filesystem::path m_captures;
};

// Both tests that expect a refusal by location compare with this exact text, whatever the path led
// to.
constexpr char const* kOutside = "failed to read file: the path lies outside the capture folder";

TEST_F(CaptureFolderLayout, ReadsOnlyRegularFilesInsideTheCaptureFolder)
{
    // Paths that resolve outside the folder, and the folder itself, share one refusal, while a
    // folder, a pipe or a missing file inside it gets its own reason. The pipe has no writer, so
    // an ordinary blocking open for reading would hang on that row instead of failing.
    struct Case {
        char const* name;
        std::string path;
        std::string answer;
        bool ok;
    } const cases[] = {
        { "a capture", (m_captures / "window-1.png").string(), encode("\x89PNG fake image"), true },
        { "an empty file", (m_captures / "empty.png").string(), "", true },
        { "a link to a capture", (m_captures / "link-in.png").string(), encode("\x89PNG fake image"), true },
        { "a redundant path inside", (m_captures / "folder" / ".." / "window-1.png").string(),
            encode("\x89PNG fake image"), true },
        { "a file elsewhere", (m_root.path() / "document.txt").string(), kOutside, false },
        { "the web view's storage", (m_app_folder / "storage" / "cookies.db").string(), kOutside, false },
        { "a climb out with ..", (m_captures / ".." / "storage" / "cookies.db").string(), kOutside, false },
        { "a link that leads out", (m_captures / "link-out.png").string(), kOutside, false },
        { "a folder link that leads out", (m_captures / "storage-link" / "cookies.db").string(), kOutside, false },
        { "a sibling folder sharing the prefix", (m_app_folder / "screenshots-evil" / "window-1.png").string(),
            kOutside, false },
        { "the capture folder itself", m_captures.string(), kOutside, false },
        { "a folder inside", (m_captures / "folder").string(), "failed to read file: Is a directory (os error 21)",
            false },
        { "a pipe inside", (m_captures / "pipe.png").string(), "failed to read file: not a regular file", false },
        { "a missing file", (m_captures / "window-2.png").string(),
            "failed to read file: No such file or directory (os error 2)", false },
        { "an empty path", "", "failed to read file: Invalid argument (os error 22)", false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = read_file_as_base64(c.path, m_captures);
        // Stops at the first row with the wrong outcome and prints whichever side the result
        // holds; the next line then compares that same side.
        ASSERT_EQ(answer.ok(), c.ok) << (answer.ok() ? *answer : answer.error());
        EXPECT_EQ(answer.ok() ? *answer : answer.error(), c.answer);
    }
}

TEST_F(CaptureFolderLayout, RefusesEveryPathWhileThereIsNoCaptureFolder)
{
    // The folder passed below no longer exists, while document.txt does. A root that cannot be
    // found must lead to a refusal, not to a read without a limit.
    std::filesystem::remove_all(m_captures);
    auto answer = read_file_as_base64((m_root.path() / "document.txt").string(), m_captures);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), kOutside);
}

TEST(PathContainment, ComparesWholeComponents)
{
    // The relation is strict, so a folder does not lie inside itself. "/a/bc/d" starts with the
    // text "/a/b", but its second component is "bc", and that decides.
    EXPECT_TRUE(lies_inside("/a/b/c", "/a/b"));
    EXPECT_TRUE(lies_inside("/a/b/c/d", "/a/b"));
    EXPECT_FALSE(lies_inside("/a/b", "/a/b"));
    EXPECT_FALSE(lies_inside("/a/bc/d", "/a/b"));
    EXPECT_FALSE(lies_inside("/a", "/a/b"));
    EXPECT_FALSE(lies_inside("/x/b/c", "/a/b"));
}

TEST(KnownFolders, TheCaptureFolderFollowsTheDataFolderAndTheIdentifier)
{
    auto capture_folder
        = [](std::string_view identifier) { return platform::KnownFolders {}.capture(identifier, "screenshots"); };
    {
        // Each block ends the life of its variables, so the next one starts from the environment
        // the test was given.
        test::ScopedEnv data("XDG_DATA_HOME", "/data/home");
        EXPECT_EQ(capture_folder("ai.quorvandelle.app").value(), "/data/home/ai.quorvandelle.app/screenshots");
    }
    {
        // The XDG rules accept absolute paths alone, so a relative value counts as unset and the
        // path is built from HOME.
        test::ScopedEnv data("XDG_DATA_HOME", "relative/ignored");
        test::ScopedEnv home("HOME", "/home/someone");
        EXPECT_EQ(capture_folder("ai.quorvandelle.app").value(),
            "/home/someone/.local/share/ai.quorvandelle.app/screenshots");
    }
    {
        // An empty optional removes the variable, which leads to the same fallback. The other
        // identifier shows that it supplies the folder name.
        test::ScopedEnv data("XDG_DATA_HOME", std::nullopt);
        test::ScopedEnv home("HOME", "/home/someone");
        EXPECT_EQ(capture_folder("other.id").value(), "/home/someone/.local/share/other.id/screenshots");
    }
}

TEST(KnownFolders, CreatesMissingFoldersForTheUserAlone)
{
    test::TempDir root;
    auto folder = root.path() / "a" / "b";
    ASSERT_TRUE(platform::ensure_private_folder(folder).ok());
    // Both levels were missing, so the parent that was made on the way has to be private as well,
    // not just the last folder.
    for (auto const& made : { root.path() / "a", folder }) {
        struct stat info { };
        ASSERT_EQ(::stat(made.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
    }
    // A folder that is already there counts as success, so callers may repeat the call.
    EXPECT_TRUE(platform::ensure_private_folder(folder).ok());
}

TEST(KnownFolders, AFolderLeftAtAnotherModeIsMadePrivateButItsParentsAreNot)
{
    test::TempDir root;
    auto parent = root.path() / "shared";
    auto folder = parent / "captures";
    // The umask filters the modes given at creation, so chmod sets them exactly afterwards. The
    // folder starts out open to everybody and its parent at 0755.
    std::filesystem::create_directories(folder);
    ::chmod(parent.c_str(), 0755);
    ::chmod(folder.c_str(), 0777);
    ASSERT_TRUE(platform::ensure_private_folder(folder).ok());
    struct stat info { };
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // The wider mask takes in the set-id and sticky bits too, so none of those may be left over.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    ASSERT_EQ(::stat(parent.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
}

// The command as the command table runs it, with the arguments the page sent.
class ReadFileCommand : public ::testing::Test {
protected:
    // Builds a new platform and App for each call. The responder writes into a local variable, so
    // the handler has to answer before invoke_handler returns. Without an answer the caller gets
    // an error result instead of an empty optional to read from.
    Result<Json> call(Json const& args)
    {
        platform::HeadlessPlatform platform;
        App app(generate_context(host_fixture::site::catalogue_description()), platform);
        std::optional<Result<Json>> answer;
        Responder responder([&](Result<Json> result) { answer.emplace(std::move(result)); });
        Invocation invocation { app, "read_file_as_base64", args, responder };
        EXPECT_EQ(invoke_handler(invocation), Handled::Yes);
        EXPECT_TRUE(answer.has_value());
        return answer ? std::move(*answer) : Result<Json>(make_error("no answer"));
    }

    test::TempDir m_root;
    // Must stay below m_root: members are initialised in order and this one reads its path. In the
    // other direction, the variable is restored before the folder goes.
    test::ScopedEnv m_data { "XDG_DATA_HOME", m_root.path().string() };
};

TEST_F(ReadFileCommand, ReadsTheFileNamedByItsPathArgument)
{
    // The page sends just the full path. The command has to arrive at this same folder from
    // XDG_DATA_HOME and the application's identifier, or it would refuse the file.
    test::write_file(m_root.path() / "ai.quorvandelle.app" / "screenshots" / "window-7.png", "image");
    auto answer
        = call({ { "path", (m_root.path() / "ai.quorvandelle.app" / "screenshots" / "window-7.png").string() } });
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(*answer, encode("image"));
}

TEST_F(ReadFileCommand, AnswersAnArgumentErrorWhenPathIsMissingOrNotAString)
{
    // The last two rows come close to a valid call, one with a similar key and one with the string
    // wrapped in an array; neither may stand in for path.
    Json const bad[] = { Json::object(), { { "path", 42 } }, { { "path", nullptr } }, { { "paths", "/x" } },
        { { "path", Json::array({ "/x" }) } } };
    for (auto const& args : bad) {
        SCOPED_TRACE(args.dump());
        auto answer = call(args);
        ASSERT_FALSE(answer.ok());
        EXPECT_TRUE(answer.error().starts_with("invalid args `path` for command `read_file_as_base64`"))
            << answer.error();
    }
}

TEST(CommandTable, LeavesEveryOtherCommandToTheBridge)
{
    platform::HeadlessPlatform platform;
    App app(generate_context(host_fixture::site::catalogue_description()), platform);
    bool answered = false;
    Responder responder([&](Result<Json>) { answered = true; });
    Json args = Json::object();
    // The names differ from the real one by a trailing space, by letter case, by a missing ending
    // and by being empty, so the lookup has to match exactly.
    for (auto const* name : { "read_file_as_base64 ", "Read_File_As_Base64", "read_file", "" }) {
        Invocation invocation { app, name, args, responder };
        EXPECT_EQ(invoke_handler(invocation), Handled::No) << name;
    }
    // A handler that declines must leave the responder unused, so that whoever takes the command
    // next can still answer.
    EXPECT_FALSE(answered);
}

}
}
