#include "tests/scan/crash_expectation.h"

#include <gtest/gtest.h>

#include "tests/support/dump_files.h"

void ExpectCrash(const std::wstring& folder, CTestServer& server, const std::string& fixture, const std::string& last,
                 DWORD exceptionCode) {
    SCOPED_TRACE(fixture);
    const std::string request = Fixture(fixture);
    ASSERT_TRUE(server.Client().Send(request + "\n"));
    std::string answer;
    EXPECT_FALSE(server.Client().WaitForReady(30000, &answer)) << "no ready after a crash";
    DWORD exitCode = 0;
    ASSERT_TRUE(server.Client().WaitForExit(30000, &exitCode));
    EXPECT_EQ(9u, exitCode);

    const std::string output = WithoutModuleAddress(answer + server.Client().TakeOutput());
    EXPECT_NE(std::string::npos, output.find("info:Scanning plugin: '" + request + "'\n")) << output;
    EXPECT_EQ(output.size() - last.size(), output.rfind(last)) << output;

    ExpectOneCrashDump(folder, exceptionCode);
}
