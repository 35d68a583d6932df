// Plug-ins that crash the server: a dump, exit code 9, and what the host saw
// before the pipe broke.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scan_transcript.h"
#include "tests/support/platform_texts.h"
#include "tests/support/test_paths.h"

namespace {

std::vector<std::wstring> DumpFiles(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*.mdmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        names.push_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

std::string FirstBytes(const std::wstring& path, DWORD count) {
    std::string bytes(count, '\0');
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD read = 0;
    if (file != INVALID_HANDLE_VALUE) {
        ReadFile(file, &bytes[0], count, &read, nullptr);
        CloseHandle(file);
    }
    return bytes.substr(0, read);
}

TEST(PluginCrash, EndsInADumpAndExitCodeNine) {
    struct {
        const char* dll;
        const char* lastLines;
    } cases[] = {
        {"crash_entry.dll", "info:Calling entry point...\n"},
        {"crash_query.dll", "info:Calling entry point...\n"},
        {"crash_shell.dll",
         "info:Audio master callback: 2 - audioMasterCurrentId\n"
         "info:Found shell: 43724131 - Before Crash\n"},
    };
    for (const auto& c : cases) {
        const std::wstring folder = MakeTemporaryFolder();
        CTestServer server(folder);
        const std::string request = Fixture(c.dll);
        ASSERT_TRUE(server.Client().Send(request + "\n"));
        std::string answer;
        EXPECT_FALSE(server.Client().WaitForReady(30000, &answer)) << c.dll << ": no ready after a crash";
        DWORD exitCode = 0;
        ASSERT_TRUE(server.Client().WaitForExit(30000, &exitCode)) << c.dll;
        EXPECT_EQ(9u, exitCode) << c.dll;

        const std::string output = WithoutModuleAddress(server.Client().TakeOutput());
        const std::string last = c.lastLines;
        EXPECT_EQ(0u, output.find("info:Scanning plugin: '" + request + "'\n")) << output;
        EXPECT_EQ(output.size() - last.size(), output.rfind(last)) << c.dll << ":\n" << output;

        const std::vector<std::wstring> dumps = DumpFiles(folder);
        ASSERT_EQ(1u, dumps.size()) << c.dll;
        EXPECT_EQ(0u, dumps[0].find(DumpNamePrefix()));
        EXPECT_EQ("MDMP", FirstBytes(folder + L"\\" + dumps[0], 4)) << c.dll;
        DeleteFileW((folder + L"\\" + dumps[0]).c_str());
        RemoveDirectoryW(folder.c_str());
    }
}

}  // namespace
