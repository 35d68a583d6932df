// Plug-ins that crash the server: a dump, exit code 9, and what the host saw
// before the pipe broke.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/scan/crash_expectation.h"
#include "scan_transcript.h"
#include "tests/support/platform_texts.h"
#include "tests/support/dump_files.h"
#include "tests/support/remove_folder.h"
#include "tests/support/test_paths.h"

namespace {

TEST(PluginCrash, EndsInADumpAndExitCodeNine) {
    const std::string shellLines =
        "info:Audio master callback: 2 - audioMasterCurrentId\n"
        "info:Found shell: 43724131 - Before Crash\n";
    struct {
        const char* dll;
        std::string lastLines;
        DWORD exceptionCode;
    } cases[] = {
        {"crash_entry.dll", "info:Calling entry point...\n", kAccessViolation},
        {"crash_query.dll", "info:Calling entry point...\n", kAccessViolation},
        {"crash_shell.dll", shellLines, kAccessViolation},
        // Plain recursion with 2 KiB frames, on the server's thread and on
        // threads of the plug-in's own.
        {"overflow_entry.dll", "info:Calling entry point...\n", kStackOverflow},
        {"overflow_query.dll", "info:Calling entry point...\n", kStackOverflow},
        {"overflow_entry_thread.dll", "info:Calling entry point...\n", kStackOverflow},
        {"overflow_shell_thread.dll", shellLines, kStackOverflow},
    };
    for (const auto& c : cases) {
        const std::wstring folder = MakeTemporaryFolder();
        CTestServer server(folder);
        ExpectCrash(folder, server, c.dll, c.lastLines, c.exceptionCode);
        RemoveFolder(folder);
    }
}

// An overflow in effClose is swallowed like any fault there, and it spends the
// stack's guard: the next overflow must find it armed again, in effClose and
// outside it. Without the guard, the stack runs into the page below it, and
// the last crash would come as an access violation.
TEST(PluginCrash, StackOverflowInCloseIsSwallowedAgainAndAgain) {
    const std::wstring folder = MakeTemporaryFolder();
    CTestServer server(folder);
    const std::string path = Fixture("overflow_close.dll");
    const std::string complete = ReportLines(FixtureReport("Fixture Overflow Close", "FxOC"));
    for (int round = 0; round < 3; ++round) {
        const std::string answer = server.Scan(path);
        EXPECT_NE(std::string::npos, answer.find("info:Dispatching effClose...\ninfo:Freeing library...\n"))
            << answer;
        EXPECT_EQ(answer.size() - complete.size(), answer.rfind(complete)) << round << ":\n" << answer;
    }
    EXPECT_TRUE(DumpFiles(folder).empty());
    ExpectCrash(folder, server, "overflow_query.dll", "info:Calling entry point...\n", kStackOverflow);
    RemoveFolder(folder);
}

}  // namespace
