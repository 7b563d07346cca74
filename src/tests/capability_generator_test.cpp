// The generator's refusals: broken or inconsistent capability files stop the
// build with a message naming the file and the fault.

#include "scratch_files.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using TempDir = qv::test::ScratchDir;
using qv::test::read_file;
using qv::test::write_file;

// The status stays -1 unless the command ran and exited by itself, so a pipe that never opened
// cannot pass for exit code 0.
struct Run {
    int status { -1 };
    std::string output;
};

// Runs the generator through the shell with three paths below root: two input folders and the
// source file to write. The paths stand in single quotes so that spaces survive the shell; root
// itself must therefore hold no single quote.
Run run_generator(fs::path const& root)
{
    // popen reads standard output alone, so 2>&1 joins standard error to it and the refusal
    // messages land in output too.
    std::string command = std::string(QV_GEN_PATH) + " capabilities --capabilities '" + (root / "capabilities").string()
        + "' --manifests '" + (root / "manifests").string() + "' --out '" + (root / "out" / "capabilities.cpp").string()
        + "' 2>&1";
    Run run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    std::array<char, 512> buffer {};
    // fread returns 0 at the end of the stream, which ends the loop. Exactly n bytes are appended,
    // since the buffer has no terminating zero: 700 bytes arrive as 512 and then 188.
    while (auto n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        run.output.append(buffer.data(), n);
    // pclose waits for the child, so the pipe is drained first. Its result is a wait status, not
    // an exit code: WEXITSTATUS unpacks a normal exit, and an end by signal becomes -1.
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// A complete, valid set of inputs; each case replaces or adds files.
std::map<std::string, std::string> base_files()
{
    // The manifest demo lists run and stop, but its default set holds only allow-run, and the
    // declaration asks for demo:default. So stop is known yet ungranted, which the first test
    // relies on.
    return {
        { "manifests/app.json", R"({ "key": "__app-acl__", "commands": ["run_app"] })" },
        { "manifests/demo.json", R"({ "key": "demo", "commands": ["run", "stop"], "default": ["allow-run"] })" },
        { "capabilities/1.json",
            R"({ "identifier": "one", "windows": ["main"], "local": true, "permissions": ["demo:default"] })" },
    };
}

// Each name is a path relative to root. The map holds one text per name, so a case's replacement
// has taken the place of the base text before anything is written.
void write_all(fs::path const& root, std::map<std::string, std::string> const& files)
{
    for (auto const& [name, text] : files)
        write_file(root / name, text);
}

TEST(CapabilityGenerator, writes_the_keys_of_the_granted_commands)
{
    TempDir scratch("qv-capabilities-test");
    auto files = base_files();
    // Adds a declaration for a remote page only. Its bare reference has no manifest prefix and is
    // looked up in __app-acl__, where the command run_app yields allow-run-app, with underscores
    // turned into hyphens.
    files["capabilities/2.json"] = R"({ "identifier": "two", "windows": ["main"], "local": false,
               "remoteUrls": ["http://localhost:9527"], "permissions": ["allow-run-app"] })";
    write_all(scratch.path, files);

    auto run = run_generator(scratch.path);
    ASSERT_EQ(run.status, 0) << run.output;
    auto source = read_file(scratch.path / "out" / "capabilities.cpp");
    // The search includes the quotes, so only a whole key literal matches.
    EXPECT_NE(source.find("\"plugin:demo|run\""), std::string::npos);
    EXPECT_EQ(source.find("\"plugin:demo|stop\""), std::string::npos);
    EXPECT_NE(source.find("{ \"run_app\", "), std::string::npos);
    EXPECT_NE(source.find(".checks_app_commands = true"), std::string::npos);
}

TEST(CapabilityGenerator, refuses_broken_or_inconsistent_inputs_with_a_clear_message)
{
    // A name in changes that base_files already uses replaces that file, and a new name adds one:
    // capabilities/2.json joins 1.json and clashes with its identifier "one".
    struct Case {
        std::string fault;
        std::map<std::string, std::string> changes;
        std::string message;
    };
    // Each case changes a single file, so the message can be traced to one fault. A bare allow-run
    // fails although demo has such a permission, because a reference without a prefix is sought in
    // __app-acl__, which holds only what run_app gives.
    std::vector<Case> const cases = {
        { "a reference to a permission that does not exist",
            { { "capabilities/1.json",
                R"({ "identifier": "one", "windows": ["main"], "local": true, "permissions": ["demo:allow-fly"] })" } },
            "the reference \"demo:allow-fly\" names no permission of \"demo\"" },
        { "a bare reference that the application's manifest does not hold",
            { { "capabilities/1.json",
                R"({ "identifier": "one", "windows": ["main"], "local": true, "permissions": ["allow-run"] })" } },
            "names no permission of \"__app-acl__\"" },
        { "a reference to a manifest that does not exist",
            { { "capabilities/1.json",
                R"({ "identifier": "one", "windows": ["main"], "local": true, "permissions": ["nothing:default"] })" } },
            "names the manifest \"nothing\", which does not exist" },
        { "a default set member naming no permission",
            { { "manifests/demo.json", R"({ "key": "demo", "commands": ["run"], "default": ["allow-walk"] })" } },
            "the reference \"allow-walk\" names no permission of \"demo\"" },
        { "a default set that includes itself",
            { { "manifests/demo.json", R"({ "key": "demo", "commands": ["run"], "default": ["demo:default"] })" } },
            "the set \"demo:default\" includes itself" },
        { "a manifest that is not JSON", { { "manifests/demo.json", R"({ "key": "demo", "commands": [ )" } },
            "demo.json: is not valid JSON" },
        { "a manifest without a key", { { "manifests/demo.json", R"({ "commands": ["run"] })" } },
            "\"key\" must be a non-empty text" },
        { "two manifests with one key", { { "manifests/other.json", R"({ "key": "demo", "commands": [] })" } },
            "the manifest key \"demo\" is already used" },
        { "a command listed twice", { { "manifests/demo.json", R"({ "key": "demo", "commands": ["run", "run"] })" } },
            "the command \"run\" is listed twice" },
        { "a command name with a bar", { { "manifests/demo.json", R"({ "key": "demo", "commands": ["run|x"] })" } },
            "may hold only letters, digits and \"_\"" },
        { "an explicit record clashing with a derived one",
            { { "manifests/demo.json",
                R"({ "key": "demo", "commands": ["run"], "permissions": [ { "identifier": "allow-run" } ] })" } },
            "the permission \"allow-run\" is defined twice" },
        { "a record with commands and a scope",
            { { "manifests/demo.json",
                R"({ "key": "demo", "commands": ["run"], "permissions": [ { "identifier": "allow-all",
                   "commands": { "allow": ["run"] }, "scope": { "allow": [ { "url": "*" } ] } } ] })" } },
            "combines commands with a scope" },
        { "a record naming a command that the manifest lacks",
            { { "manifests/demo.json",
                R"({ "key": "demo", "commands": ["run"], "permissions": [ { "identifier": "allow-fly",
                   "commands": { "allow": ["fly"] } } ] })" } },
            "names the command \"fly\", which the manifest does not list" },
        { "a misspelt declaration field",
            { { "capabilities/1.json",
                R"({ "identifier": "one", "windows": ["main"], "local": true, "remote_urls": [],
                   "permissions": ["demo:default"] })" } },
            "has the unknown field \"remote_urls\"" },
        { "a declaration whose local flag is a text",
            { { "capabilities/1.json",
                R"({ "identifier": "one", "windows": ["main"], "local": "yes", "permissions": ["demo:default"] })" } },
            "\"local\" must be true or false" },
        { "a declaration that admits no page",
            { { "capabilities/1.json",
                R"({ "identifier": "one", "windows": ["main"], "local": false, "permissions": ["demo:default"] })" } },
            "admits neither local nor remote pages" },
        { "a declaration that names no window",
            { { "capabilities/1.json", R"({ "identifier": "one", "local": true, "permissions": ["demo:default"] })" } },
            "names no window and no web view" },
        { "two declarations with one identifier",
            { { "capabilities/2.json",
                R"({ "identifier": "one", "windows": ["main"], "local": true, "permissions": ["demo:default"] })" } },
            "the declaration identifier \"one\" is used twice" },
    };

    for (auto const& c : cases) {
        SCOPED_TRACE(c.fault);
        // A fresh folder for each case keeps files of an earlier case from reaching the next one.
        TempDir scratch("qv-capabilities-test");
        auto files = base_files();
        for (auto const& [name, text] : c.changes)
            files[name] = text;
        write_all(scratch.path, files);

        auto run = run_generator(scratch.path);
        // A nonzero status would also fit a run that never started, so the message is checked as
        // well.
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_FALSE(fs::exists(scratch.path / "out" / "capabilities.cpp"));
    }
}

}
