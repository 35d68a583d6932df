// Request sequences that show the library cache, the ">" id and the load
// failures, each against a fresh server.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "scan_transcript.h"
#include "tests/support/test_paths.h"

namespace {

const std::string kScanning = "info:Scanning plugin: '";
const char kLoading[] = "info:Loading library...\n";
const char kReusing[] = "info:Re-using previous library instance...\n";
const char kFreeingCached[] = "info:Freeing cached library...\ninfo:Freed\n";
const char kKeeping[] = "info:Keeping shell library loaded for now...\ninfo:Finished\n";
const char kFreeing[] = "info:Freeing library...\ninfo:Finished\n";
const char kCurrentId[] = "info:Audio master callback: 2 - audioMasterCurrentId\n";

// The lines of a shell scan from its entry point to its close.
std::string ShellListing() {
    return std::string("info:Found VSTPluginMain()\ninfo:Calling entry point...\n") + kCurrentId +
           "info:Found shell: 53684131 - Shell Alpha\n"
           "info:Found shell: 53684132 - Shell Beta\n"
           "info:Found shell: 53684131 - Duplicate Alpha\n"
           "info:   - duplicate, ignoring\n"
           "info:Found shell: 53684133 - Caf\xc3\xa9 \xc3\xbf\n"
           "info:Dispatching effClose...\n";
}

SReport ShellReport() {
    SReport report = FixtureReport("Fixture Shell", "FxSh");
    report.category = 10;
    report.shells = {{"53684131", "Shell Alpha"}, {"53684132", "Shell Beta"}, {"53684133", "Caf\\u00e9 \\u00ff"}};
    return report;
}

std::string SubPluginAnswer(const std::string& request, const char* name, const char (&id)[5]) {
    SReport report = FixtureReport(name, id);
    return kScanning + request + "'\n" + kReusing + kModuleLine +
           "info:Found VSTPluginMain()\ninfo:Calling entry point...\n" + kCurrentId +
           "info:Dispatching effClose...\n" + kKeeping + ReportLines(report);
}

std::string RefusedSubPluginAnswer(const std::string& request) {
    SReport report;
    report.error = "Entry point returned NULL";
    return kScanning + request + "'\n" + kReusing + kModuleLine +
           "info:Found VSTPluginMain()\ninfo:Calling entry point...\n" + kCurrentId + kKeeping +
           ErrorAndReport(report);
}

std::string LoadFailure(const std::string& request, const std::string& before, int code) {
    SReport report;
    report.error = "Failed to load library, err=" + std::to_string(code);
    return kScanning + request + "'\n" + before + kLoading + ErrorAndReport(report);
}

TEST(LibraryCache, PlainPluginIsLoadedAndFreedEachTime) {
    CTestServer server;
    const std::string path = Fixture("effect.dll");
    const std::string first = server.Scan(path);
    EXPECT_EQ(0u, first.find(kScanning + path + "'\n" + kLoading));
    EXPECT_NE(std::string::npos, first.find(kFreeing));
    EXPECT_EQ(first, server.Scan(path));
    std::string rest;
    EXPECT_EQ(0u, server.Close(&rest));
    EXPECT_EQ("", rest) << "nothing cached, nothing freed at shut-down";
}

TEST(LibraryCache, ShellStaysLoadedForItsSubPlugins) {
    CTestServer server;
    const std::string path = Fixture("shell.dll");
    const std::string listing = ShellListing() + kKeeping + ReportLines(ShellReport());
    EXPECT_EQ(kScanning + path + "'\n" + kLoading + kModuleLine + listing, server.Scan(path));
    EXPECT_EQ(kScanning + path + "'\n" + kReusing + kModuleLine + listing, server.Scan(path));

    EXPECT_EQ(SubPluginAnswer(path + ">53684132", "Shell Beta", "ShA2"), server.Scan(path + ">53684132"));
    // Refused, yet the reused library stays.
    EXPECT_EQ(RefusedSubPluginAnswer(path + ">1"), server.Scan(path + ">1"));
    EXPECT_EQ(SubPluginAnswer(path + ">53684133", "Caf\\u00e9 \\u00ff", "ShA3"), server.Scan(path + ">53684133"));

    std::string rest;
    EXPECT_EQ(0u, server.Close(&rest));
    EXPECT_EQ(kFreeingCached, rest);
}

TEST(LibraryCache, IdAfterTheMarkerIsReadAsHexadecimalDigits) {
    CTestServer server;
    const std::string path = Fixture("shell.dll");
    server.Scan(path);
    struct {
        std::string suffix;
        bool alpha;  // names sub-plugin 53684131; otherwise id 0, the shell itself
    } cases[] = {
        {">53684131", true},   {">53684131\r", true}, {">153684131", true}, {">53684131>99", true},
        {">", false},          {">0x53684131", false}, {">zz", false},
    };
    for (const auto& c : cases) {
        const std::string request = path + c.suffix;
        const std::string answer = server.Scan(request);
        EXPECT_EQ(0u, answer.find(kScanning + request + "'\n" + kReusing)) << c.suffix;
        if (c.alpha) {
            EXPECT_EQ(SubPluginAnswer(request, "Shell Alpha", "ShA1"), answer) << c.suffix;
        } else {
            EXPECT_NE(std::string::npos, answer.find(">:  \"category\":  10,\n")) << c.suffix;
        }
    }
}

TEST(LibraryCache, OtherPathsFreeTheCachedLibraryFirst) {
    CTestServer server;
    const std::string path = Fixture("shell.dll");
    const std::string kept = ShellListing() + kKeeping + ReportLines(ShellReport());
    server.Scan(path);

    // Letter case counts: another path, although the same file.
    std::string upper = path;
    std::transform(upper.end() - 9, upper.end(), upper.end() - 9, ::toupper);
    EXPECT_EQ(kScanning + upper + "'\n" + kFreeingCached + kLoading + kModuleLine + kept, server.Scan(upper));

    EXPECT_EQ(LoadFailure("", kFreeingCached, ERROR_MOD_NOT_FOUND), server.Scan(""));
    server.Scan(path);
    const std::string missing = WideToUtf8String(FixturePath(L"missing.dll"));
    EXPECT_EQ(LoadFailure(missing, kFreeingCached, ERROR_MOD_NOT_FOUND), server.Scan(missing));

    std::string rest;
    EXPECT_EQ(0u, server.Close(&rest));
    EXPECT_EQ("", rest) << "the failed load left the cache empty";
}

TEST(LibraryCache, FilesThatAreNoLibraries) {
    const std::wstring folder = MakeTemporaryFolder();
    const std::wstring text = folder + L"\\notes.dll";
    HANDLE file = CreateFileW(text.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, "not a library\r\n", 15, &written, nullptr);
    CloseHandle(file);

    CTestServer server;
    const std::string textPath = WideToUtf8String(text);
    EXPECT_EQ(LoadFailure(textPath, "", ERROR_BAD_EXE_FORMAT), server.Scan(textPath));

    // A library that is no plug-in still reports the version of its file.
    const std::string program = WideToUtf8String(ServerPath());
    SReport report;
    report.error = "Entry point not found, not a VST plugin";
    report.version = "1.0.0.0";
    EXPECT_EQ(kScanning + program + "'\n" + kLoading + kModuleLine + kFreeing + ErrorAndReport(report),
              server.Scan(program));

    DeleteFileW(text.c_str());
    RemoveDirectoryW(folder.c_str());
}

}  // namespace
