/*
 * Runs the screenshot commands of CaptureService against a fake capture backend and a folder under
 * a temporary root. The fixture lists four windows and one monitor but gives images only to
 * windows 1 and 4, and the tests pick ids to reach a particular answer. run() looks a command up
 * by name and calls its handler directly, so neither an event loop nor an admission step takes
 * part. Results are compared as JSON text, as error text and as files on disk; the last test calls
 * the naming function alone.
 */
#include "support.h"

#include "host/capture_service.h"
#include "platform/headless/headless_platform.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace qv {
namespace {

std::vector<uint8_t> bytes_of(std::string_view text)
{
    return { text.begin(), text.end() };
}

class CaptureServiceTest : public ::testing::Test {
protected:
    // The service gets a pointer to the fake backend and a callback that reads m_folder at call
    // time. The folder itself is not created here, so a test can tell from its existence whether a
    // command made it.
    CaptureServiceTest()
        : m_service(&m_backend, [this] { return Result<std::filesystem::path>(m_folder); })
    {
        // Window 3 has no title and window 4 is marked minimized. Window 2 gets no image below,
        // which makes its capture fail after the window has been found.
        m_backend.set_windows({
            { 1, "Quorvandelle", "Quorvandelle", false },
            { 2, "Settings", "Quorvandelle", false },
            { 3, "", "Quorvandelle", false },
            { 4, "Hidden", "Quorvandelle", true },
        });
        m_backend.set_monitors({ { 10, "HDMI-1" } });
        m_backend.set_image(1, bytes_of("first image"));
        m_backend.set_image(4, bytes_of("minimized image"));
    }

    // Runs a command the way the bridge would, with its JSON arguments.
    Result<Json> run(std::string_view command, Json const& args = Json::object())
    {
        // An unknown name yields a null handler, which becomes an ordinary error so that the
        // calling test fails on its own expectation instead of crashing.
        auto const* handler = m_service.command(command);
        if (!handler)
            return make_error("no such command");
        // This holds for every command the fixture runs: each must be declared to run on the task
        // runtime.
        EXPECT_EQ(handler->execution, Execution::TaskRuntime);
        return handler->run(args, AdmittedCall {});
    }

    std::vector<std::string> files_in_folder() const
    {
        std::vector<std::string> names;
        // This throws if the folder does not exist, so call it only after a successful capture.
        // The iteration order is unspecified, hence the sort before comparing.
        for (auto const& entry : std::filesystem::directory_iterator(m_folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Members are built in this order: m_folder is derived from m_root, and m_service takes the
    // address of m_backend, so both must come before their users.
    test::TempDir m_root;
    std::filesystem::path m_folder { m_root.path() / "ai.quorvandelle.app" / "screenshots" };
    platform::FakeCapture m_backend;
    CaptureService m_service;
};

TEST_F(CaptureServiceTest, ListsTheVisibleWindowsWithTheirKeysInOrder)
{
    auto list = run("get_screenshotable_windows");
    ASSERT_TRUE(list.ok()) << list.error();
    // The whole text is compared, so key order counts: appName comes last although it sorts first.
    // Window 4 is left out because it is minimized.
    EXPECT_EQ(list->dump(),
        R"([{"id":1,"name":"Quorvandelle","title":"Quorvandelle","appName":"Quorvandelle"},)"
        R"({"id":2,"name":"Quorvandelle - Settings","title":"Settings","appName":"Quorvandelle"},)"
        R"({"id":3,"name":"Quorvandelle","title":"","appName":"Quorvandelle"}])");
}

TEST_F(CaptureServiceTest, ListsTheMonitorsButRefusesToCaptureThem)
{
    EXPECT_EQ(run("get_screenshotable_monitors")->dump(), R"([{"id":10,"name":"HDMI-1"}])");
    // Monitor 10 is in the list and gets the refusal, while 11 is not and gets the lookup error,
    // so the two cases stay distinguishable to the caller.
    EXPECT_EQ(run("get_monitor_screenshot", { { "id", 10 } }).error(), kMonitorCaptureRefused);
    EXPECT_EQ(run("get_monitor_screenshot", { { "id", 11 } }).error(), "Monitor not found");
    EXPECT_FALSE(std::filesystem::exists(m_folder));
}

TEST_F(CaptureServiceTest, WritesOneFilePerIdAndReplacesItOnTheNextCapture)
{
    auto first = run("get_window_screenshot", { { "id", 1 } });
    ASSERT_TRUE(first.ok()) << first.error();
    // The file name is built from the window id alone, which is why a second capture of window 1
    // lands on the same path.
    auto path = (m_folder / "window-1.png").string();
    EXPECT_EQ(*first, path);
    EXPECT_EQ(test::read_whole_file(path), "first image");

    m_backend.set_image(1, bytes_of("second image"));
    auto second = run("get_window_screenshot", { { "id", 1 } });
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_EQ(*second, path);
    EXPECT_EQ(test::read_whole_file(path), "second image");
    // No temporary file is left beside it.
    EXPECT_EQ(files_in_folder(), std::vector<std::string> { "window-1.png" });
}

TEST_F(CaptureServiceTest, CreatesTheCaptureFolderForTheUserAlone)
{
    ASSERT_TRUE(run("get_window_screenshot", { { "id", 1 } }).ok());
    // The word struct is required, because the function of the same name hides the type.
    struct stat info { };
    ASSERT_EQ(::stat(m_folder.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions. A folder made with the usual
    // 0777 under a umask of 022 would show 0755 here and fail.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(CaptureServiceTest, RefusesMissingAndMinimizedWindowsAndCaptureFailures)
{
    EXPECT_EQ(run("get_window_screenshot", { { "id", 9 } }).error(), "Window not found");
    // Window 4 does have an image in the backend, so this error comes from its minimized state and
    // not from a failed capture.
    EXPECT_EQ(run("get_window_screenshot", { { "id", 4 } }).error(), "Minimized windows can't take screenshots");
    EXPECT_EQ(run("get_window_screenshot", { { "id", 2 } }).error(), "the window has no image");
    EXPECT_FALSE(std::filesystem::exists(m_folder / "window-2.png"));
}

TEST_F(CaptureServiceTest, RemovingTheSameCaptureTwiceFailsWithTheSystemsNotFoundText)
{
    ASSERT_TRUE(run("get_window_screenshot", { { "id", 1 } }).ok());
    auto removed = run("remove_window_screenshot", { { "id", 1 } });
    ASSERT_TRUE(removed.ok()) << removed.error();
    EXPECT_TRUE(removed->is_null());
    EXPECT_FALSE(std::filesystem::exists(m_folder / "window-1.png"));

    EXPECT_EQ(run("remove_window_screenshot", { { "id", 1 } }).error(), "No such file or directory (os error 2)");
    // The folder still exists at this point, so the error is about the monitor's file, which no
    // command has written because monitor captures are refused.
    EXPECT_EQ(run("remove_monitor_screenshot", { { "id", 10 } }).error(), "No such file or directory (os error 2)");
}

TEST_F(CaptureServiceTest, ClearingDeletesTheFolderAndFailsWhenThereIsNone)
{
    ASSERT_TRUE(run("get_window_screenshot", { { "id", 1 } }).ok());
    ASSERT_TRUE(run("clear_screenshots").ok());
    EXPECT_FALSE(std::filesystem::exists(m_folder));
    // Only the screenshots folder goes; the application's data folder above it must survive, since
    // it is not the capture service's alone to delete.
    EXPECT_TRUE(std::filesystem::exists(m_folder.parent_path()));
    EXPECT_EQ(run("clear_screenshots").error(), "No such file or directory (os error 2)");
}

TEST_F(CaptureServiceTest, AnswersAnArgumentErrorForIdsThatAreNoUnsigned32BitNumber)
{
    // 4294967296 is 2^32, one more than 32 bits can hold. The string, the fraction, the boolean
    // and the array check that nothing is converted to a number on the way.
    Json const bad_ids[] = { nullptr, -1, 4294967296ull, "1", 1.5, true, Json::array({ 1 }) };
    for (auto const* command : { "get_window_screenshot", "get_monitor_screenshot", "remove_window_screenshot",
             "remove_monitor_screenshot" }) {
        for (auto const& id : bad_ids) {
            SCOPED_TRACE(std::string(command) + " " + id.dump());
            auto answer = run(command, { { "id", id } });
            ASSERT_FALSE(answer.ok());
            EXPECT_TRUE(answer.error().starts_with("invalid args `id` for command `" + std::string(command) + "`"))
                << answer.error();
        }
        // With no arguments run() passes an empty object, so the key is absent here rather than
        // null as in the first bad id.
        auto missing = run(command);
        ASSERT_FALSE(missing.ok());
        EXPECT_TRUE(missing.error().starts_with("invalid args `id`")) << missing.error();
    }
    // 4294967295 is 2^32 - 1, the largest valid id. It gets past the argument check and fails only
    // at the window lookup.
    EXPECT_TRUE(run("get_window_screenshot", { { "id", 4294967295ull } }).error() == "Window not found");
}

// A title that equals the application's name or is empty is dropped; other titles are joined to it
// with a dash.
TEST(ScreenshotableNames, NameTheAppAloneWhenTheTitleAddsNothing)
{
    EXPECT_EQ(screenshotable_name("Quorvandelle", "Quorvandelle"), "Quorvandelle");
    EXPECT_EQ(screenshotable_name("Quorvandelle", ""), "Quorvandelle");
    EXPECT_EQ(screenshotable_name("Quorvandelle", "Help"), "Quorvandelle - Help");
}

}
}
