#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "host/scan_client.h"
#include "tests/support/platform_texts.h"
#include "tests/support/test_paths.h"

namespace {

const DWORD kTimeout = 20000;

struct SWindowSearch {
    DWORD processId;
    int windows;
};

BOOL CALLBACK CountWindowOfProcess(HWND window, LPARAM data) {
    SWindowSearch* search = reinterpret_cast<SWindowSearch*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->processId) {
        ++search->windows;
    }
    return TRUE;
}

int CountTopLevelWindows(DWORD processId) {
    SWindowSearch search = {processId, 0};
    EnumWindows(CountWindowOfProcess, reinterpret_cast<LPARAM>(&search));
    return search.windows;
}

// Run without DISPLAY, in a Wine session of its own (see CMakeLists.txt): the
// server cannot reach an X server and so can make no window at all, but it
// must serve its requests all the same.
TEST(SplashWithoutDisplay, ServerServesEveryRequestWithoutItsSplash) {
    ASSERT_EQ(GetEnvironmentVariableW(L"DISPLAY", nullptr, 0), 0u) << "DISPLAY is set: this test shows nothing";

    CScanClient client;
    SServerStart start;
    start.serverPath = ServerPath();
    ASSERT_TRUE(client.Start(start)) << client.Error();
    std::string banner;
    ASSERT_TRUE(client.WaitForReady(kTimeout, &banner)) << client.Error();
    EXPECT_EQ(banner, BannerLine());
    EXPECT_EQ(CountTopLevelWindows(client.ProcessId()), 0);
    EXPECT_EQ(FindWindowW(L"DevoradirVuziRoduzo", nullptr), nullptr);

    std::string answer;
    for (int request = 0; request < 2; ++request) {
        ASSERT_TRUE(client.Scan("C:\\no such folder\\no such plug-in.dll", kTimeout, &answer)) << client.Error();
        EXPECT_NE(answer.find(">:"), std::string::npos) << answer;
    }

    client.CloseRequests();
    DWORD exitCode = 1;
    ASSERT_TRUE(client.WaitForExit(kTimeout, &exitCode)) << client.Error();
    EXPECT_EQ(exitCode, 0u);
    EXPECT_EQ(client.TakeOutput(), "");
}

}  // namespace
