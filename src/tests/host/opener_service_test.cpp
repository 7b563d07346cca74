/*
 * Checks the opener from its scope rules down to the process it starts. The fixture tests call the
 * open_url command with the scope from the generated context and a launcher that only records, so
 * nothing is really opened. Separate tests feed hand-made scopes to scope_admits and look at the
 * page script. The rest run SystemLauncher on small shell scripts and compare what it reports with
 * how each script ended.
 */
#include "support.h"

#include "context/app_context.h"
#include "host/opener_service.h"
#include "qv_host_site_catalogue.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace qv {
namespace {

// Writes into a list owned by the fixture, because the launcher itself disappears into the
// OpenerService. The list must outlive the service; no lock is needed, as the handler is called
// directly on the test's thread.
class RecordingLauncher final : public platform::Launcher {
public:
    explicit RecordingLauncher(std::vector<std::string>& opened)
        : m_opened(opened)
    {
    }
    Result<Done> open(std::string const& target) override
    {
        m_opened.push_back(target);
        return Done {};
    }

private:
    std::vector<std::string>& m_opened;
};

class OpenerTest : public ::testing::Test {
protected:
    Result<Json> open_url(Json const& args)
    {
        // Fills in by hand what admission would supply. The scope comes from the same generated
        // tables as in the application, so these tests also check the declared URL patterns.
        AdmittedCall call;
        call.plugin = "opener";
        call.command = "open_url";
        call.global_scope = m_context.authority.global_scope_for("opener");
        return m_opener.command("open_url")->run(args, call);
    }

    AppContext m_context { generate_context(host_fixture::site::catalogue_description()) };
    std::vector<std::string> m_opened;
    // Declared after m_opened, so the list exists before the launcher refers to it and is
    // destroyed after it.
    OpenerService m_opener { ClickScript::On, std::make_unique<RecordingLauncher>(m_opened) };
};

TEST_F(OpenerTest, OpensTheFourAdmittedSchemesWithTheSystemsHandler)
{
    std::vector<std::string> const urls {
        "https://example.com/path?q=1#top",
        "http://example.com",
        "mailto:someone@example.com",
        "tel:+15551234567",
    };
    for (auto const& url : urls) {
        auto answer = open_url({ { "url", url } });
        ASSERT_TRUE(answer.ok()) << url << ": " << answer.error();
        EXPECT_TRUE(answer->is_null());
    }
    // The URLs must reach the launcher unchanged and in order, with nothing normalised or
    // re-encoded.
    EXPECT_EQ(m_opened, urls);
}

TEST_F(OpenerTest, RefusesWhatTheScopeDoesNotAdmitWithTheUrlInTheText)
{
    // Besides other schemes, the list has forms close to an admitted URL: an upper-case scheme, a
    // leading space, and a space, newline, tab or DEL character further in. A wildcard at the end
    // of a pattern must not let such characters through.
    char const* const refused[] = {
        "file:///etc/passwd",
        "javascript:alert(1)",
        "quorvandelle-file://localhost/x",
        "ftp://example.com",
        "HTTPS://example.com",
        " https://example.com",
        "https://example.com/a b",
        "https://example.com/\nsecond",
        "https://example.com/\x7f",
        "https://example.com/\t",
        "",
    };
    for (auto const* url : refused) {
        SCOPED_TRACE(url);
        auto answer = open_url({ { "url", url } });
        ASSERT_FALSE(answer.ok());
        // The URL is repeated exactly as given, control characters included.
        EXPECT_EQ(answer.error(), std::string("Not allowed to open url ") + url);
    }
    EXPECT_TRUE(m_opened.empty());
}

TEST_F(OpenerTest, RefusesACallThatNamesAProgramToOpenWith)
{
    // The URL alone would be admitted, so it is the named program that causes the refusal, and the
    // error text names it too.
    auto answer = open_url({ { "url", "https://example.com" }, { "with", "firefox" } });
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "Not allowed to open url https://example.com with firefox");
    EXPECT_TRUE(m_opened.empty());

    // A `with` left null counts as not given.
    EXPECT_TRUE(open_url({ { "url", "https://example.com" }, { "with", nullptr } }).ok());
}

TEST_F(OpenerTest, AnswersArgumentErrorsForAMissingOrMistypedUrl)
{
    // The first two lack a usable url. The third has a string there, so its error is about the
    // number given for with; hence the check stops before the argument's name.
    for (auto const& args : { Json::object(), Json { { "url", 5 } }, Json { { "url", "https://x" }, { "with", 3 } } }) {
        auto answer = open_url(args);
        ASSERT_FALSE(answer.ok());
        EXPECT_TRUE(answer.error().starts_with("invalid args `")) << answer.error();
    }
}

TEST_F(OpenerTest, RefusesEverythingWithoutAScope)
{
    // Called directly with a null scope, since the fixture's helper would fill one in. A missing
    // scope admits nothing, even a URL that the declared scope allows.
    auto answer = m_opener.open_url("https://example.com", std::nullopt, nullptr);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "Not allowed to open url https://example.com");
}

TEST(OpenerScope, DenyEntriesWinAndProgramsNeedAnEntryThatNamesThem)
{
    ScopeLists scope;
    scope.allow = { { { "url", "https://*" } }, { { "url", "https://tools.example/*" }, { "app", "viewer" } } };
    scope.deny = { { { "url", "https://blocked.example/*" } } };
    EXPECT_TRUE(scope_admits(scope, "https://a.example/", std::nullopt));
    EXPECT_FALSE(scope_admits(scope, "https://blocked.example/x", std::nullopt));
    EXPECT_FALSE(scope_admits(scope, "https://a.example/", "viewer"));
    EXPECT_TRUE(scope_admits(scope, "https://tools.example/x", "viewer"));
    EXPECT_FALSE(scope_admits(scope, "https://tools.example/x", "other"));
}

TEST(OpenerPageScript, IsOfferedOnlyWhenSwitchedOn)
{
    EXPECT_FALSE(OpenerService(ClickScript::Off).page_script().has_value());
    auto script = OpenerService(ClickScript::On).page_script();
    ASSERT_TRUE(script.has_value());
    // The script has to look up the host object by this exact name and call the command by its
    // full plugin name, or clicks would go nowhere.
    EXPECT_NE(script->find("window[\"__quorvandelleHost\"]"), std::string::npos);
    EXPECT_NE(script->find("plugin:opener|open_url"), std::string::npos);
}

// A stand-in for xdg-open that writes down the arguments it was given, one
// per line, so the test can see exactly what reached the program.
class RecordingProgram : public ::testing::Test {
protected:
    // The script writes the number of arguments, then each argument on its own line, to a
    // temporary name and renames it at the end. The record therefore appears complete, and waiting
    // for its existence is enough. Mode 0700 makes the script executable.
    void SetUp() override
    {
        m_program = m_root.path() / "fake-opener";
        m_record = m_root.path() / "arguments";
        test::write_file(m_program,
            "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$QV_OPENER_RECORD.tmp\"\n"
            "mv \"$QV_OPENER_RECORD.tmp\" \"$QV_OPENER_RECORD\"\n");
        ::chmod(m_program.c_str(), 0700);
    }

    std::string wait_for_record()
    {
        // Polls for at most 200 times 25 ms, or five seconds, as the record is written by a
        // separate process.
        for (int i = 0; i < 200 && !std::filesystem::exists(m_record); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        return test::read_whole_file(m_record);
    }

    test::TempDir m_root;
    std::filesystem::path m_program;
    std::filesystem::path m_record;
};

TEST_F(RecordingProgram, TheSystemLauncherPassesTheUrlAsOneArgumentWithoutAShell)
{
    // The script learns where to write from this variable, which it inherits from the test
    // process.
    test::ScopedEnv record("QV_OPENER_RECORD", m_record.string());
    auto marker = m_root.path() / "shell-ran";
    // The URL holds a semicolon, a command substitution, backquotes and both kinds of quotes. If a
    // shell ever interpreted it, one of the touch commands would create the marker file.
    std::string url
        = "https://example.com/?a=1;touch " + marker.string() + "&b=$(touch " + marker.string() + ")`id`'\"";
    platform::SystemLauncher launcher(m_program.string());
    ASSERT_TRUE(launcher.open(url).ok());
    // The leading 1 is the argument count, so the URL arrived whole and with nothing added beside
    // it. By now the program has run, which gives the marker check below its meaning.
    EXPECT_EQ(wait_for_record(), "1\n" + url + "\n");
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(SystemLauncher, AnswersTheSystemsErrorWhenTheProgramCannotStart)
{
    platform::SystemLauncher launcher("/nonexistent/qv-opener");
    // The failure to start happens for the new process, yet it must come back as the result of
    // open(), with the system's text for error 2.
    auto opened = launcher.open("https://example.com");
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error(), "No such file or directory (os error 2)");
}

// What the launcher answers for each way the opener can end: a page told
// that its link opened must have had it opened.
TEST(SystemLauncher, AnswersHowTheOpenerEnded)
{
    struct Case {
        char const* name;
        // The fake opener's script; none: there is no program.
        char const* script;
        // The error, with "@" standing for the program's path; none: opened.
        std::optional<std::string> error;
    };
    std::vector<Case> const cases {
        { "missing", nullptr, "No such file or directory (os error 2)" },
        { "exits 0", "#!/bin/sh\nexit 0\n", std::nullopt },
        { "exits 4", "#!/bin/sh\nexit 4\n", "@ exited with status 4" },
        { "killed by a signal", "#!/bin/sh\nkill -KILL $$\n", "@ was ended by signal SIGKILL" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir root;
        auto program = root.path() / "fake-opener";
        // Without a script no file is written, so the path names a program that does not exist.
        if (c.script) {
            test::write_file(program, c.script);
            ::chmod(program.c_str(), 0700);
        }
        platform::SystemLauncher launcher(program.string());
        auto opened = launcher.open("https://example.com/checkout");
        if (!c.error) {
            EXPECT_TRUE(opened.ok()) << opened.error();
            continue;
        }
        ASSERT_FALSE(opened.ok());
        auto expected = *c.error;
        // The path differs on each run, so it is filled in here: "@ exited with status 4" becomes
        // the path followed by the same words. The error for the missing program has no "@" and is
        // compared as it stands.
        if (auto at = expected.find('@'); at != std::string::npos)
            expected.replace(at, 1, program.string());
        EXPECT_EQ(opened.error(), expected);
    }
}

// An opener that runs its handler in the foreground has started it: once
// the launcher's patience runs out the link counts as opened, while the
// program goes on.
TEST(SystemLauncher, AnOpenerStillRunningAfterItsPatienceHasOpened)
{
    test::TempDir root;
    auto program = root.path() / "fake-opener";
    auto release = root.path() / "release";
    // It fails in the end, but only after at most ten seconds, well beyond
    // the patience.
    test::write_file(program,
        "#!/bin/sh\ni=0\nwhile [ ! -e '" + release.string()
            + "' ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i + 1)); done\nexit 3\n");
    ::chmod(program.c_str(), 0700);
    // The patience is 200 ms, while the script loops until the release file appears. open() must
    // therefore answer before the script's exit status 3 exists, and that later failure no longer
    // changes the answer.
    platform::SystemLauncher launcher(program.string(), std::chrono::milliseconds(200));
    auto opened = launcher.open("https://example.com/checkout");
    EXPECT_TRUE(opened.ok()) << opened.error();
    // Creating the file ends the script at its next check, about 50 ms later, instead of leaving
    // it to run out its loop.
    test::write_file(release, "");
}

}
}
