// What the tool tells of the files it cannot scan: a plug-in that calls
// through a null pointer, in both machine types, and files that no server
// should see because they are no whole DLL.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <string>

#include "host/scan_client.h"
#include "scanner/plugin_entry.h"
#include "scanner/utf8_text.h"
#include "tests/scanner/plugin_folder.h"
#include "tests/scanner/saved_entries.h"
#include "tests/scanner/tool_process.h"
#include "tests/support/code_range.h"
#include "tests/support/test_paths.h"

namespace {

// The fault lies at address 0, in no module: the entry names the plug-in
// that made the call, by the return address, inside the plug-in's code.
TEST(ScanForensics, CallThroughANullPointerNamesTheCallingPlugInOfEachMachine) {
    const std::wstring x64Build = BuildFolder("x64");
    ASSERT_FALSE(x64Build.empty()) << "the x64 build is not known: run with --build-x64=FOLDER";
    const std::wstring folder = MakeTemporaryFolder() + L"\\Null";
    const std::map<std::string, std::string> platformOf = {
        {WideToUtf8String(folder + L"\\x86\\call_null.dll"), "x86"},
        {WideToUtf8String(folder + L"\\x64\\call_null.dll"), "x64"},
    };
    for (const auto& file : platformOf) {
        CopyFixture(L"call_null.dll", WideFromUtf8(file.first), file.second);
    }
    const std::wstring database = folder + L".json";
    // One server at a time: each crash has the machine to itself while its dump is written.
    const SToolRun run = RunTool(L"--jobs 1 --db " + Quoted(database) + L" " + Quoted(folder),
                                 x64Build + L"VuziRoduzo-scan.exe");
    EXPECT_EQ(1, run.exitCode) << run.output << run.errors;  // some crashed

    const std::map<std::string, SPluginEntry> entries = SavedEntries(database);
    ASSERT_EQ(2u, entries.size());
    for (const auto& file : platformOf) {
        SCOPED_TRACE(file.first);
        ASSERT_EQ(1u, entries.count(file.first));
        const SCrash& crash = entries.at(file.first).crash;
        EXPECT_EQ(EStatus::Crashed, entries.at(file.first).status);
        EXPECT_EQ("C0000005", crash.exceptionCode);
        EXPECT_EQ(file.second == "x64" ? "0000000000000000" : "00000000", crash.address);
        EXPECT_EQ("call_null.dll", crash.module);
        EXPECT_EQ("return address", crash.via);
        ASSERT_EQ(8u, crash.offset.size()) << crash.offset;
        const SCodeRange code = CodeRangeOf(FixturePath(L"call_null.dll", file.second));
        EXPECT_TRUE(code.Holds(std::stoul(crash.offset, nullptr, 16)))
            << crash.offset << " outside " << std::hex << code.begin << ".." << code.end;
        const std::string reason = "the server ended with exit code 9, exception C0000005 at " + crash.address +
                                   ", called from call_null.dll+" + crash.offset;
        EXPECT_EQ(reason, entries.at(file.first).error);
        // The summary lists it with that reason.
        EXPECT_NE(std::string::npos, run.output.find("  " + file.first + "\n      " + reason + "\n")) << run.output;
    }
}

// A copy cut inside its headers, a program and a DLL its linker left
// unfinished: each skipped with its reason, and no server started for them.
TEST(ScanForensics, FilesThatAreNoWholeDllAreSkippedWithoutAServer) {
    const std::wstring folder = MakeTemporaryFolder() + L"\\Broken";
    const std::string effect = ReadFileBytes(FixturePath(L"effect.dll"));
    ASSERT_GT(effect.size(), 0x40u);
    LONG newHeader = 0;
    std::memcpy(&newHeader, effect.data() + offsetof(IMAGE_DOS_HEADER, e_lfanew), sizeof(newHeader));
    const size_t optionalHeader = newHeader + 4 + sizeof(IMAGE_FILE_HEADER);
    const size_t characteristics = newHeader + 4 + offsetof(IMAGE_FILE_HEADER, Characteristics);
    std::string unfinished = effect;
    unfinished[characteristics] = static_cast<char>(unfinished[characteristics] & ~IMAGE_FILE_EXECUTABLE_IMAGE);

    WriteFileBytes(folder + L"\\cut.dll", effect.substr(0, optionalHeader + 100));
    WriteFileBytes(folder + L"\\unfinished.dll", unfinished);
    WriteFileBytes(folder + L"\\program.dll", ReadFileBytes(ServerPath()));
    const std::wstring database = folder + L".json";
    const SToolRun run = RunTool(L"--db " + Quoted(database) + L" " + Quoted(folder));
    EXPECT_EQ(0, run.exitCode) << run.output << run.errors;
    EXPECT_NE(std::string::npos, run.output.find("servers started: 0")) << run.output;

    const std::map<std::string, std::string> reasons = {
        {"cut.dll", "ends inside its PE optional header"},
        {"program.dll", "is a program, not a DLL"},
        {"unfinished.dll", "is not marked as runnable (its linker left it unfinished)"},
    };
    const std::map<std::string, SPluginEntry> entries = SavedEntries(database);
    ASSERT_EQ(reasons.size(), entries.size());
    for (const auto& reason : reasons) {
        const std::string path = WideToUtf8String(folder + L"\\") + reason.first;
        SCOPED_TRACE(path);
        ASSERT_EQ(1u, entries.count(path));
        EXPECT_EQ(EStatus::Skipped, entries.at(path).status);
        EXPECT_EQ(EMachine::X86, entries.at(path).machine);
        EXPECT_EQ(reason.second, entries.at(path).error);
        EXPECT_NE(std::string::npos, run.output.find("skipped  " + path + "  (" + reason.second + ")\n"))
            << run.output;
    }
}

}  // namespace
