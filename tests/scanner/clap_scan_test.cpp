// CLAP modules scanned by VuziRoduzo-scan.exe with the real server: a file
// and a bundle of the standard fixture module, modules that fail, a plug-in
// that fails on its own, a crash and a swallowed fault; their entries, the
// plug-ins the walk gives, the summary and the list.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/scan_client.h"
#include "tests/scanner/plugin_folder.h"
#include "tests/scanner/scanned_folder.h"
#include "tests/scanner/walked_plugins.h"
#include "tests/support/test_paths.h"

namespace {

// The standard fixture module's three plug-ins as the walk gives them.
std::vector<SWalked> StandardPlugins() {
    return {
        {"org.vuziroduzo.fixture.effect", "Fixture CLAP Effect", EPluginKind::Effect, 3, 2, 0, ""},
        {"org.vuziroduzo.fixture.instrument", "Fixture CLAP Instrument", EPluginKind::Instrument, 0, 3, 1, ""},
        {"org.vuziroduzo.fixture.bare\xef\xbf\xbd", std::string(511, 'N'), EPluginKind::Other, 0, 0, 0, ""},
    };
}

class ClapScan : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_root = MakeTemporaryFolder() + L"\\CLAP";
        for (const wchar_t* fixture : {L"clap_module.clap", L"clap_create_null.clap", L"clap_init_false.clap",
                                       L"clap_no_entry.clap", L"clap_crash_plugin_init.clap",
                                       L"clap_fault_destroy.clap"}) {
            CopyFixture(fixture, s_root + L"\\" + fixture);
        }
        // A bundle: its binary is scanned, the DLL beside it is no plug-in.
        CopyFixture(L"clap_module.clap", s_root + L"\\Web.clap\\Web.clap");
        CopyFixture(L"effect.dll", s_root + L"\\Web.clap\\resources\\helper.dll");
        s_scan = new SScannedFolder(ScanFolder(s_root, L"--jobs 2"));
    }

    static void TearDownTestSuite() { delete s_scan; }

    static std::string Path(const std::wstring& relative) { return s_scan->Path(relative); }
    static const SPluginEntry& Entry(const std::wstring& relative) { return s_scan->Entry(relative); }

    static std::wstring s_root;
    static SScannedFolder* s_scan;
};

std::wstring ClapScan::s_root;
SScannedFolder* ClapScan::s_scan = nullptr;

TEST_F(ClapScan, ModulesThatLoadAreOkWithTheirPluginsAndTheirBundle) {
    EXPECT_EQ(1, s_scan->run.exitCode) << s_scan->run.output << s_scan->run.errors;  // the crash
    ASSERT_EQ(7u, s_scan->entries.size()) << s_scan->run.output;
    for (const wchar_t* ok : {L"clap_module.clap", L"Web.clap\\Web.clap", L"clap_fault_destroy.clap"}) {
        const SPluginEntry& entry = Entry(ok);
        SCOPED_TRACE(entry.request);
        EXPECT_EQ(EStatus::Ok, entry.status) << entry.error;
        EXPECT_EQ(EPluginFormat::Clap, entry.format);
        EXPECT_EQ(PlatformName(), MachineName(entry.machine));
        EXPECT_EQ("1.2.2", entry.report["clapVersion"]);
        ExpectPlugins(entry, "clap", StandardPlugins());
        // Texts come back decoded: quotes, a line feed, and characters beyond 16 bits.
        EXPECT_EQ("Says \"hi\" in caf\xc3\xa9\nand \xf0\x9f\x8e\xb9", entry.report["plugins"][0]["description"]);
        EXPECT_EQ(std::vector<std::string>({"audio-effect", "stereo", "caf\xc3\xa9"}),
                  entry.report["plugins"][0]["features"].get<std::vector<std::string>>());
    }
    EXPECT_EQ("", Entry(L"clap_module.clap").bundle);
    EXPECT_EQ(Path(L"Web.clap"), Entry(L"Web.clap\\Web.clap").bundle);
    EXPECT_EQ(0u, s_scan->entries.count(Path(L"Web.clap\\resources\\helper.dll")));
    const std::vector<std::string>& warnings = Entry(L"clap_fault_destroy.clap").warnings;
    EXPECT_EQ(3, std::count(warnings.begin(), warnings.end(), "clap_plugin.destroy raised exception C0000005, ignoring"));
}

TEST_F(ClapScan, APluginThatFailsOnItsOwnLeavesItsModuleOk) {
    const SPluginEntry& entry = Entry(L"clap_create_null.clap");
    EXPECT_EQ(EStatus::Ok, entry.status) << entry.error;
    std::vector<SWalked> plugins = StandardPlugins();
    plugins[1].outputs = 0;
    plugins[1].midiInputs = 0;
    plugins[1].error = "create_plugin returned null";
    ExpectPlugins(entry, "clap", plugins);
    EXPECT_NE(entry.warnings.end(),
              std::find(entry.warnings.begin(), entry.warnings.end(), "Plugin 1: create_plugin returned null"));
}

TEST_F(ClapScan, ModulesThatFailOrCrashHaveNoPlugins) {
    const struct {
        const wchar_t* file;
        EStatus status;
        const char* error;  // the start of it
    } cases[] = {
        {L"clap_init_false.clap", EStatus::Error, "clap_entry.init() returned false"},
        {L"clap_no_entry.clap", EStatus::Error, "clap_entry not found, not a CLAP plugin"},
        {L"clap_crash_plugin_init.clap", EStatus::Crashed,
         "the server ended with exit code 9, exception C00000FD in clap_crash_plugin_init.clap+"},
    };
    for (const auto& c : cases) {
        const SPluginEntry& entry = Entry(c.file);
        SCOPED_TRACE(entry.request);
        EXPECT_EQ(c.status, entry.status);
        EXPECT_EQ(0u, entry.error.find(c.error)) << entry.error;
        EXPECT_EQ(EPluginFormat::Clap, entry.format);
        EXPECT_TRUE(PluginsOfEntry(entry).empty());
    }
    EXPECT_EQ("[]", Entry(L"clap_init_false.clap").report["plugins"].dump());
    EXPECT_EQ("C00000FD", Entry(L"clap_crash_plugin_init.clap").crash.exceptionCode);
}

TEST_F(ClapScan, SummaryAndListNameEachPlugin) {
    const std::string& output = s_scan->run.output;
    EXPECT_NE(std::string::npos, output.find("Scanned 7 of 7 files")) << output;
    EXPECT_NE(std::string::npos, output.find("Plug-ins: ok 11 error 3 crashed 1 timeout 0 skipped 0")) << output;
    EXPECT_NE(std::string::npos, output.find("Failed (error):\n  " + Path(L"clap_create_null.clap") +
                                             ": Fixture CLAP Instrument\n      create_plugin returned null\n"))
        << output;
    EXPECT_NE(std::string::npos,
              output.find("error  " + Path(L"clap_create_null.clap") +
                          "  Fixture CLAP Instrument  (create_plugin returned null)\n"))
        << output;

    const SToolRun list = RunTool(L"--db " + Quoted(s_scan->database) + L" --list");
    EXPECT_EQ(0, list.exitCode) << list.errors;
    // The id column is as wide as the longest id, the instrument's, and one blank.
    EXPECT_NE(std::string::npos, list.output.find("error   clap   " + PlatformName() + "     " +
                                                  "org.vuziroduzo.fixture.instrument " +
                                                  "Fixture CLAP Instrument     Fixture Vendor      " +
                                                  Path(L"clap_create_null.clap") + "  (create_plugin returned null)\n"))
        << list.output;
    size_t moduleLines = 0;
    for (size_t at = list.output.find(Path(L"clap_module.clap") + "\n"); at != std::string::npos;
         at = list.output.find(Path(L"clap_module.clap") + "\n", at + 1)) {
        ++moduleLines;
    }
    EXPECT_EQ(3u, moduleLines) << list.output;
    EXPECT_NE(std::string::npos, list.output.find("7 entries, 12 plug-ins\n")) << list.output;

    // Unchanged, nothing is asked again, the bundle neither.
    const SToolRun again = RunTool(L"--db " + Quoted(s_scan->database) + L" " + Quoted(s_root));
    EXPECT_NE(std::string::npos, again.output.find("Scanned 0 of 7 files")) << again.output;
    EXPECT_NE(std::string::npos, again.output.find("servers started: 0")) << again.output;
}

}  // namespace
