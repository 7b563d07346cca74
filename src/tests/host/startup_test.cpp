/*
 * Checks start-up from outside the process: apart from the plugin order, each test runs the probe
 * program as a child and compares its exit status and its two output streams with expected text. A
 * child is needed because the fatal paths end the process they run in. The expected lines are
 * those the probe prints, so the two have to change together. The child inherits this process's
 * environment, which is how a test can give it a data folder.
 */
#include "support.h"

#include "host/startup.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>

extern char** environ;

namespace qv {
namespace {

// exit_status stays at -1 when the child was ended by a signal, which matches neither success nor
// the fatal status.
struct ProbeRun {
    int exit_status { -1 };
    std::string out;
    std::string err;
};

// Blocks until the probe has ended. Its output goes to files instead of pipes, so a child that
// prints a lot cannot stall on a full pipe while this side waits. The mode comes by value because
// argv needs writable characters.
ProbeRun run_probe(std::string mode)
{
    test::TempDir folder;
    auto out = folder.path() / "out";
    auto err = folder.path() / "err";
    // These actions run in the child and put the files in place of its descriptors 1 and 2; the
    // parent's own streams stay as they are.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string program = QV_STARTUP_PROBE;
    char* argv[] = { program.data(), mode.data(), nullptr };
    pid_t child = 0;
    int error = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(error, 0);
    int status = 0;
    ::waitpid(child, &status, 0);
    ProbeRun run;
    run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Both files are read before the return, since the scratch folder that holds them is removed
    // there.
    run.out = test::read_whole_file(out);
    run.err = test::read_whole_file(err);
    return run;
}

TEST(Startup, RegistersTheAssetServerTheOpenerAndTheCaptureServiceInThatOrder)
{
    auto builder = make_app_builder({});
    EXPECT_EQ(builder.plugin_names(), (std::vector<std::string> { "localhost", "opener", "screenshots" }));
}

TEST(Startup, BuildsTheContextThenRunsTheLoopAndOpensTheMainWindowWhenReady)
{
    test::TempDir data;
    test::ScopedEnv data_home("XDG_DATA_HOME", data.path().string());
    auto run = run_probe("normal");
    EXPECT_EQ(run.exit_status, 0) << run.err;
    // The output is checked in two pieces because the size of the script, printed between them, is
    // not fixed here.
    EXPECT_TRUE(run.out.starts_with("start\nplatform created\nscript ")) << run.out;
    EXPECT_NE(run.out.find(" bytes\nloop starts\nloop ready\n"
                           "window label=main title=Quorvandelle size=1280x800 resizable=yes "
                           "url=http://localhost:9527/ icon=32x32\nloop ended\nrun returned\n"),
        std::string::npos)
        << run.out;
}

TEST(Startup, BuildsTheContextOnAThreadWithAnEightMebibyteStack)
{
    auto run = run_probe("context-thread");
    EXPECT_EQ(run.exit_status, 0) << run.err;
    // 8388608 is 8 * 1024 * 1024. The thread's line stands before "platform created", so the
    // context body runs before the platform is made. The name's 15 characters are the most that
    // Linux keeps for a thread.
    EXPECT_TRUE(run.out.starts_with("start\ncontext thread stack=8388608 name=gen-app-context\nplatform created\n"))
        << run.out;
}

TEST(Startup, EndsWithStatus101AndOneLineWhenTheContextCannotBeBuilt)
{
    auto run = run_probe("context-fails");
    EXPECT_EQ(run.exit_status, kFatalExitStatus);
    // No "platform created" may follow, so the failure ends the program before a platform exists.
    // The probe flushes "start" itself, as output to a file is buffered.
    EXPECT_EQ(run.out, "start\n");
    EXPECT_EQ(run.err, std::string(kContextFailedText) + ": pattern \"http://[\" does not compile\n");
}

TEST(Startup, EndsWithTheSetupFailureWhenTheWindowCannotBeBuilt)
{
    auto run = run_probe("window-fails");
    EXPECT_EQ(run.exit_status, kFatalExitStatus);
    EXPECT_NE(run.out.find("window label=main"), std::string::npos) << run.out;
    // The window line shows that the attempt was made; the absence of "loop ended" shows that the
    // program ended inside the ready callback, before the loop could return.
    EXPECT_EQ(run.out.find("loop ended"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("Failed to setup app: no web view\n"), std::string::npos) << run.err;
}

TEST(Startup, OpensTheWindowEvenWhenThePortIsTaken)
{
    // Whoever holds 9527, this test or another program, the probe's
    // server cannot have it.
    int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Lingering connections of earlier runs must not keep the holder out.
    int yes = 1;
    ::setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(9527);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(holder, 1);

    // The holder stays open until the probe has ended, or the port could become free in time for
    // its server. Failing to serve costs a line on standard error, while the window still opens
    // and the status is 0.
    auto run = run_probe("normal");
    ::close(holder);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_NE(run.out.find("window label=main"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("Unable to spawn server\n"), std::string::npos) << run.err;
}

}
}
