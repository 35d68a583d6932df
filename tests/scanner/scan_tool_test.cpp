// VuziRoduzo-scan.exe as a process: killed in the middle of a scan and run
// again, refusing a corrupt database, listing the database.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>

#include "host/scan_client.h"
#include "scanner/plugin_database.h"
#include "tests/scanner/plugin_folder.h"
#include "tests/scanner/saved_entries.h"
#include "tests/scanner/tool_process.h"
#include "tests/support/test_paths.h"

namespace {

TEST(ScanTool, KilledMidScanLosesNothingFinishedAndTheNextRunScansOnlyTheRest) {
    const std::wstring folder = MakeTemporaryFolder() + L"\\Killed";
    CopyFixture(L"effect.dll", folder + L"\\a_effect.dll");
    CopyFixture(L"synth.dll", folder + L"\\b_synth.dll");
    CopyFixture(L"hangs.dll", folder + L"\\c_hangs.dll");
    CopyFixture(L"effect.dll", folder + L"\\d_effect.dll");
    const std::wstring database = folder + L".json";
    const std::wstring common = L" --jobs 1 --db " + Quoted(database) + L" " + Quoted(folder);
    {
        // One worker takes the files in order: the first two finish, the third hangs.
        CToolProcess tool(L"--timeout 120" + common);
        ASSERT_TRUE(tool.WaitForLines("ok ", 2, 60000)) << tool.Output() << tool.Errors();
        tool.Kill();
        tool.JoinReaders();  // the hanging server ended with the tool: nothing holds the pipes
    }
    const std::map<std::string, SPluginEntry> killed = SavedEntries(database);
    ASSERT_EQ(2u, killed.size());
    const std::string a = WideToUtf8String(folder + L"\\a_effect.dll");
    const std::string b = WideToUtf8String(folder + L"\\b_synth.dll");
    ASSERT_EQ(1u, killed.count(a));
    ASSERT_EQ(1u, killed.count(b));

    const SToolRun again = RunTool(L"--timeout 2" + common);
    EXPECT_EQ(1, again.exitCode) << again.output << again.errors;  // the hang
    EXPECT_NE(std::string::npos, again.output.find("Scanned 2 of 4 files")) << again.output;
    EXPECT_NE(std::string::npos, again.output.find("timeout  " + WideToUtf8String(folder + L"\\c_hangs.dll")))
        << again.output;
    const std::map<std::string, SPluginEntry> after = SavedEntries(database);
    ASSERT_EQ(4u, after.size());
    EXPECT_EQ(killed.at(a).scannedAt, after.at(a).scannedAt);
    EXPECT_EQ(killed.at(b).scannedAt, after.at(b).scannedAt);
    EXPECT_EQ(EStatus::Timeout, after.at(WideToUtf8String(folder + L"\\c_hangs.dll")).status);
    EXPECT_EQ(EStatus::Ok, after.at(WideToUtf8String(folder + L"\\d_effect.dll")).status);
}

TEST(ScanTool, CorruptDatabaseIsRefusedAndLeftAsItWas) {
    const std::wstring folder = MakeTemporaryFolder();
    CopyFixture(L"effect.dll", folder + L"\\Plug-ins\\effect.dll");
    const std::wstring database = folder + L"\\plugins.json";
    const std::string corrupt = "{\"formatVersion\": 1, \"plugins\": [ {\"request\": \"C:\\\\x.dll\", ";
    WriteFileBytes(database, corrupt);

    const SToolRun run = RunTool(L"--db " + Quoted(database) + L" " + Quoted(folder + L"\\Plug-ins"));
    EXPECT_EQ(2, run.exitCode);
    EXPECT_NE(std::string::npos, run.errors.find(WideToUtf8String(database))) << run.errors;
    EXPECT_EQ(corrupt, ReadFileBytes(database));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((folder + L"\\dumps").c_str()));
}

TEST(ScanTool, CommandLineMistakesAndMissingServerExitWithTwoAndSayWhatToDo) {
    const std::wstring folder = MakeTemporaryFolder();
    const std::wstring db = L"--db " + Quoted(folder + L"\\db.json") + L" ";
    const struct {
        std::wstring arguments;
        std::string message;
    } cases[] = {
        {db + L"--folders --html " + Quoted(folder + L"\\page.html"), "excludes --folders"},
        {db + L"--list --html " + Quoted(folder + L"\\no\\page.html"), "cannot write the page"},
        {db + L"--jobs 0 " + Quoted(folder), "--jobs"},
        {db + L"--window 0x12 " + Quoted(folder), "--window"},
        {db + L"--no-such-option " + Quoted(folder), "--help"},
        {db + Quoted(folder + L"\\missing"), "does not exist"},
        {db + L"--server-x86 " + Quoted(folder + L"\\none.exe") + L" " + Quoted(folder), "no server at"},
        {L"--db " + Quoted(folder + L"\\no\\db.json") + L" " + Quoted(folder), "\\no' does not exist"},
    };
    for (const auto& c : cases) {
        const SToolRun run = RunTool(c.arguments);
        EXPECT_EQ(2, run.exitCode) << WideToUtf8String(c.arguments);
        EXPECT_NE(std::string::npos, run.errors.find(c.message)) << run.errors;
    }
}

TEST(ScanTool, QuietPrintsOnlyTheSummaryAndVerboseEveryChannelLine) {
    const std::wstring folder = MakeTemporaryFolder();
    CopyFixture(L"effect.dll", folder + L"\\Plug-ins\\effect.dll");
    const std::wstring common = L" --rescan --db " + Quoted(folder + L"\\plugins.json") + L" " +
                                Quoted(folder + L"\\Plug-ins");
    const SToolRun quiet = RunTool(L"--quiet" + common);
    EXPECT_EQ(0, quiet.exitCode);
    EXPECT_EQ(0u, quiet.output.find("Scanned 1 of 1 files in ")) << quiet.output;

    const SToolRun verbose = RunTool(L"--verbose" + common);
    EXPECT_EQ(0, verbose.exitCode);
    EXPECT_NE(std::string::npos, verbose.output.find("server start | info:Devoradir Plugin Scan Server (x86)\n"))
        << verbose.output;
    EXPECT_NE(std::string::npos, verbose.output.find("effect.dll | >:  \"name\":      \"Fixture Effect\",\n"))
        << verbose.output;
    EXPECT_NE(std::string::npos, verbose.output.find("ok  " + WideToUtf8String(folder + L"\\Plug-ins\\effect.dll")))
        << verbose.output;
}

TEST(ScanTool, ListPrintsTheDatabaseAsATableAndScansNothing) {
    const std::wstring folder = MakeTemporaryFolder();
    CopyFixture(L"effect.dll", folder + L"\\Plug-ins\\effect.dll");
    WriteFileBytes(folder + L"\\Plug-ins\\notes.dll", "text");
    const std::wstring database = L"--db " + Quoted(folder + L"\\plugins.json");
    const SToolRun scan = RunTool(database + L" " + Quoted(folder + L"\\Plug-ins"));
    ASSERT_EQ(0, scan.exitCode) << scan.output << scan.errors;
    EXPECT_NE(std::string::npos, scan.output.find("Plug-ins: ok 1 error 0 crashed 0 timeout 0 skipped 1"))
        << scan.output;

    const SToolRun list = RunTool(database + L" --list");
    EXPECT_EQ(0, list.exitCode);
    const std::string effect = WideToUtf8String(folder + L"\\Plug-ins\\effect.dll");
    EXPECT_NE(std::string::npos, list.output.find("STATUS  FORMAT MACHINE ID       NAME")) << list.output;
    EXPECT_NE(std::string::npos, list.output.find("ok      vst2   x86     46784566 Fixture Effect              "
                                                  "Fixture Vendor      " + effect + "\n"))
        << list.output;
    EXPECT_NE(std::string::npos, list.output.find("2 entries, 1 plug-in\n")) << list.output;
}

}  // namespace
