// The host driver's command line, run as a user runs it.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "host/scan_client.h"
#include "tests/support/file_bytes.h"
#include "tests/support/platform_texts.h"
#include "tests/support/test_paths.h"

namespace {

struct SRun {
    DWORD exitCode = 0xFFFFFFFF;
    std::string output;
    std::string errors;
};

HANDLE CreateCaptureFile(const std::wstring& path) {
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
}

SRun RunDriver(const std::wstring& arguments) {
    const std::wstring folder = MakeTemporaryFolder();
    const std::wstring outputPath = folder + L"\\out.txt";
    const std::wstring errorPath = folder + L"\\err.txt";
    HANDLE output = CreateCaptureFile(outputPath);
    HANDLE errors = CreateCaptureFile(errorPath);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output;
    startup.hStdError = errors;
    std::wstring commandLine =
        L"\"" + ProgramFolder() + L"VuziRoduzo-host.exe\" --server \"" + ServerPath() + L"\" " + arguments;
    PROCESS_INFORMATION process = {};
    SRun run;
    const BOOL started = CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                        &startup, &process);
    CloseHandle(output);
    CloseHandle(errors);
    EXPECT_TRUE(started);
    if (started) {
        EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(process.hProcess, 60000));
        GetExitCodeProcess(process.hProcess, &run.exitCode);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    run.output = ReadFileBytes(outputPath);
    run.errors = ReadFileBytes(errorPath);
    DeleteFileW(outputPath.c_str());
    DeleteFileW(errorPath.c_str());
    RemoveDirectoryW(folder.c_str());
    return run;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

TEST(HostDriver, ScansAShellAndEachOfItsSubPlugins) {
    const std::wstring bundle = DemoPath(L"DemoBundle.dll");
    const SRun run = RunDriver(L"\"" + bundle + L"\"");
    EXPECT_EQ(0u, run.exitCode) << run.errors;
    const std::string path = WideToUtf8String(bundle);
    for (const char* id : {"44624368", "44625276", "4462506E"}) {
        EXPECT_EQ(1u, Count(run.output, "info:Scanning plugin: '" + path + ">" + id + "'\n")) << id;
    }
    EXPECT_EQ(4u, Count(run.output, ">:}\n"));
    EXPECT_EQ(0u, run.output.find(BannerLine() + "ready:\n"));
    const std::string end = "ready:\ninfo:Freeing cached library...\ninfo:Freed\n";
    EXPECT_EQ(run.output.size() - end.size(), run.output.rfind(end));
}

// Standard error is a text stream: its lines may end in CR LF.
std::string Lines(std::string text) {
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
        text.erase(at, 1);
    }
    return text;
}

TEST(HostDriver, StopsAServerThatStopsAnsweringAndCarriesOn) {
    const std::wstring hangs = FixturePath(L"hangs.dll");
    const std::wstring effect = FixturePath(L"effect.dll");
    const SRun run = RunDriver(L"--timeout 4 \"" + hangs + L"\" \"" + effect + L"\"");
    EXPECT_EQ(2u, run.exitCode);
    EXPECT_EQ("host: the server stopped answering within 4 s while scanning '" + WideToUtf8String(hangs) +
                  "'; stopping it\nhost: starting a new server for the remaining requests\n",
              Lines(run.errors));
    EXPECT_NE(std::string::npos, run.output.find("info:Calling entry point...\n"));
    EXPECT_NE(std::string::npos, run.output.find(">:  \"name\":      \"Fixture Effect\",\n"));
}

TEST(HostDriver, CarriesOnAfterACrashAndReturnsItsExitCode) {
    const std::wstring crash = FixturePath(L"crash_entry.dll");
    const std::wstring effect = FixturePath(L"effect.dll");
    const SRun run = RunDriver(L"\"" + crash + L"\" \"" + effect + L"\"");
    EXPECT_EQ(9u, run.exitCode);
    EXPECT_EQ("host: the server ended with exit code 9 while scanning '" + WideToUtf8String(crash) +
                  "'\nhost: starting a new server for the remaining requests\n",
              Lines(run.errors));
    EXPECT_EQ(2u, Count(run.output, BannerLine() + "ready:\n"));
    EXPECT_EQ(1u, Count(run.output, ">:}\n"));
}

}  // namespace
