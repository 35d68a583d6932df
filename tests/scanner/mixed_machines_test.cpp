// One folder with plug-ins of both machine types, scanned by the 64-bit tool
// with both servers beside it: each DLL (VST 2.x, or a CLAP bundle's binary)
// goes to the server of its own kind, and the two builds of a plug-in give
// the same report but for the platform.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "host/scan_client.h"
#include "scanner/plugin_database.h"
#include "tests/scanner/plugin_folder.h"
#include "tests/scanner/saved_entries.h"
#include "tests/scanner/tool_process.h"
#include "tests/support/test_paths.h"

namespace {

// The request of the same plug-in in the other machine type's folder.
std::string InOtherFolder(const std::string& request, const std::string& folder, const std::string& other) {
    std::string result = request;
    result.replace(result.find(folder), folder.size(), other);
    return result;
}

TEST(MixedMachines, EachDllGoesToTheServerOfItsKindAndBothBuildsReportAlike) {
    const std::wstring x64Build = BuildFolder("x64");
    ASSERT_FALSE(x64Build.empty()) << "the x64 build is not known: run with --build-x64=FOLDER";
    const std::wstring folder = MakeTemporaryFolder() + L"\\Mixed";
    for (const char* platform : {"x86", "x64"}) {
        const std::wstring sub = folder + L"\\" + std::wstring(platform, platform + 3);
        CopyFixture(L"effect.dll", sub + L"\\effect.dll", platform);
        CopyFixture(L"shell.dll", sub + L"\\shell.dll", platform);
        CopyFixture(L"clap_module.clap", sub + L"\\Fixture.clap\\Fixture.clap", platform);
    }
    const std::wstring database = folder + L".json";

    // No server named: the tool takes the two beside it.
    const SToolRun run = RunTool(L"--jobs 2 --db \"" + database + L"\" \"" + folder + L"\"",
                                 x64Build + L"VuziRoduzo-scan.exe");
    ASSERT_EQ(0, run.exitCode) << run.output << run.errors;

    const std::map<std::string, SPluginEntry> entries = SavedEntries(database);
    const std::string x86Folder = WideToUtf8String(folder + L"\\x86\\");
    const std::string x64Folder = WideToUtf8String(folder + L"\\x64\\");
    size_t x64Entries = 0;
    for (const auto& named : entries) {
        const SPluginEntry& entry = named.second;
        SCOPED_TRACE(entry.request);
        EXPECT_EQ(EStatus::Ok, entry.status) << entry.error;
        const bool isX64 = entry.request.compare(0, x64Folder.size(), x64Folder) == 0;
        EXPECT_EQ(isX64 ? EMachine::X64 : EMachine::X86, entry.machine);
        EXPECT_EQ(MachineName(entry.machine), entry.report.value("platform", std::string()));
        if (!isX64) {
            continue;
        }
        ++x64Entries;
        const auto twin = entries.find(InOtherFolder(entry.request, x64Folder, x86Folder));
        ASSERT_NE(entries.end(), twin);
        nlohmann::ordered_json report = entry.report;
        report["platform"] = "x86";
        EXPECT_EQ(twin->second.report, report);
    }
    // The effect, the shell and each of the shell's sub-plugins, the CLAP
    // bundle, once per machine type.
    EXPECT_GE(x64Entries, 4u);
    EXPECT_EQ(2 * x64Entries, entries.size());
}

}  // namespace
