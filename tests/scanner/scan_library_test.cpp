// The scanner library in-process, with real servers: one folder scanned,
// rescanned unchanged, touched, retried and thinned out, in that order.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "host/scan_client.h"
#include "scanner/plugin_database.h"
#include "scanner/scan_plugins.h"
#include "scanner/utf8_text.h"
#include "tests/scanner/plugin_folder.h"
#include "tests/scanner/saved_entries.h"
#include "tests/support/test_paths.h"

namespace {

// Each hang costs this much; a crashing server must have begun its dump within
// it (on a loaded machine that takes seconds), or its silence counts as a hang.
const unsigned kTimeoutSeconds = 8;

std::string Utf8(const std::wstring& text) {
    return WideToUtf8String(text);
}

nlohmann::ordered_json FixtureReport(const std::string& id, const std::string& name, int category = 1) {
    nlohmann::ordered_json report;
    report["id"] = id;
    report["name"] = name;
    report["vendor"] = "Fixture Vendor";
    report["product"] = "Fixture Product";
    report["version"] = "1.2.3.4";
    report["error"] = "";
    report["numInputs"] = 2;
    report["numOutputs"] = 2;
    report["wantsMidi"] = false;
    report["sendsMidi"] = false;
    report["platform"] = "x86";
    report["audio64"] = false;
    report["category"] = category;
    report["synthEdit"] = false;
    return report;
}

class ScannerLibrary : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder.reset(new SPluginFolder(MakePluginFolder()));
        s_databaseFile = MakeTemporaryFolder() + L"\\plugins.json";
    }

    static void TearDownTestSuite() { s_folder.reset(); }

    SScanResult Scan(const std::vector<std::wstring>& paths, bool retryFailed = false,
                     const std::wstring& x64Server = ProgramFolder() + L"no-such-x64-server.exe") {
        SScanOptions options;
        options.servers = {{EMachine::X86, ServerPath(), true}, {EMachine::X64, x64Server, false}};
        options.jobs = 2;
        options.timeoutSeconds = kTimeoutSeconds;
        options.dumpFolder = ProgramFolder() + L"scanner-dumps";
        options.retryFailed = retryFailed;
        CPluginDatabase database(s_databaseFile);
        std::string error;
        EXPECT_TRUE(database.Load(&error)) << error;
        SScanCallbacks callbacks;
        callbacks.entryFinished = [&](const SPluginEntry& entry) { m_finished.push_back(entry.request); };
        const SScanResult result = ScanPlugins(paths, options, database, callbacks);
        EXPECT_TRUE(result.completed) << result.error;
        return result;
    }

    // The saved database as it loads again, by request.
    static std::map<std::string, SPluginEntry> Saved() { return SavedEntries(s_databaseFile); }

    static std::unique_ptr<SPluginFolder> s_folder;
    static std::wstring s_databaseFile;
    std::vector<std::string> m_finished;
};

std::unique_ptr<SPluginFolder> ScannerLibrary::s_folder;
std::wstring ScannerLibrary::s_databaseFile;

struct SExpected {
    std::string request;
    EStatus status;
    std::string error;  // exact, or "*" for any non-empty reason
};

TEST_F(ScannerLibrary, FirstScanRecordsEveryStatusAndGoesOnAfterEachCrashAndHang) {
    const SPluginFolder& f = *s_folder;
    // Overlapping paths: the nested folder and the effect (in other letters) lie inside the root too.
    std::wstring effectInCapitals = f.effect;
    CharUpperBuffW(&effectInCapitals[0], static_cast<DWORD>(effectInCapitals.size()));
    const SScanResult result = Scan({f.nested, f.root, effectInCapitals});
    EXPECT_EQ(9u, result.filesFound);
    EXPECT_EQ(9u, result.filesScanned);
    EXPECT_GE(result.serversStarted, 5u);  // two workers, and one more after each crash and hang

    const std::string shell = Utf8(f.shell);
    const std::string faulty = Utf8(f.faultyShell);
    const std::vector<SExpected> expected = {
        {Utf8(f.crash), EStatus::Crashed, "*"},
        {Utf8(f.effect), EStatus::Ok, ""},
        {faulty, EStatus::Ok, ""},
        {faulty + ">46734331", EStatus::Ok, ""},
        {faulty + ">46734332", EStatus::Crashed, "*"},
        {faulty + ">46734333", EStatus::Timeout, "no answer for 8 s; the server was stopped"},
        {faulty + ">46734334", EStatus::Ok, ""},
        {Utf8(f.hangs), EStatus::Timeout, "no answer for 8 s; the server was stopped"},
        {Utf8(f.synth), EStatus::Ok, ""},
        {Utf8(f.text), EStatus::Skipped, "*"},
        {Utf8(f.refused), EStatus::Error, "Entry point not found, not a VST plugin"},
        {Utf8(f.x64), EStatus::Skipped, "no server for x64 DLLs"},
        {shell, EStatus::Ok, ""},
        {shell + ">53684131", EStatus::Ok, ""},
        {shell + ">53684132", EStatus::Ok, ""},
        {shell + ">53684133", EStatus::Ok, ""},
    };
    const std::map<std::string, SPluginEntry> saved = Saved();
    ASSERT_EQ(expected.size(), saved.size());
    EXPECT_EQ(expected.size(), m_finished.size());
    for (const SExpected& want : expected) {
        SCOPED_TRACE(want.request);
        ASSERT_EQ(1u, saved.count(want.request));
        const SPluginEntry& entry = saved.at(want.request);
        EXPECT_STREQ(StatusName(want.status), StatusName(entry.status));
        if (want.error == "*") {
            EXPECT_FALSE(entry.error.empty());
        } else {
            EXPECT_EQ(want.error, entry.error);
        }
        EXPECT_EQ(entry.request.substr(0, entry.path.size()), entry.path);
        EXPECT_FALSE(entry.fileTime.empty());
    }

    EXPECT_EQ(FixtureReport("46784566", "Fixture Effect"), saved.at(Utf8(f.effect)).report);
    EXPECT_EQ("x86", std::string(MachineName(saved.at(Utf8(f.effect)).machine)));
    EXPECT_EQ("x64", std::string(MachineName(saved.at(Utf8(f.x64)).machine)));
    EXPECT_EQ("Fixture Faulty Shell", saved.at(faulty).report["name"]);
    EXPECT_EQ(10, saved.at(faulty).report["category"]);
    EXPECT_EQ(nlohmann::ordered_json({{"46734331", "Faulty Shell First"},
                                      {"46734332", "Faulty Shell Crash"},
                                      {"46734333", "Faulty Shell Hang"},
                                      {"46734334", "Faulty Shell Last"}}),
              saved.at(faulty).report["shells"]);
    EXPECT_EQ("Faulty Shell Last", saved.at(faulty + ">46734334").report["name"]);
    EXPECT_EQ("46734334", saved.at(faulty + ">46734334").shellId);
    EXPECT_EQ("Shell Beta", saved.at(shell + ">53684132").report["name"]);
    EXPECT_EQ("Entry point not found, not a VST plugin", saved.at(Utf8(f.refused)).report["error"]);

    // Crash forensics: the fixture's module and an access violation, each crash with a dump of its own.
    const SPluginEntry& crashed = saved.at(Utf8(f.crash));
    EXPECT_EQ(9u, crashed.crash.exitCode);
    EXPECT_EQ("C0000005", crashed.crash.exceptionCode);
    EXPECT_EQ("crash_entry.dll", crashed.crash.module);
    EXPECT_EQ(8u, crashed.crash.offset.size());
    EXPECT_EQ("", crashed.crash.via);  // the fault lies in the plug-in itself
    EXPECT_EQ("the server ended with exit code 9, exception C0000005 in crash_entry.dll+" + crashed.crash.offset,
              crashed.error);
    const SPluginEntry& crashedInShell = saved.at(faulty + ">46734332");
    EXPECT_EQ("C0000005", crashedInShell.crash.exceptionCode);
    EXPECT_EQ("faulty_shell.dll", crashedInShell.crash.module);
    EXPECT_NE(crashed.crash.dump, crashedInShell.crash.dump);
    for (const SPluginEntry* entry : {&crashed, &crashedInShell}) {
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(WideFromUtf8(entry->crash.dump).c_str()))
            << entry->crash.dump;
    }
}

TEST_F(ScannerLibrary, RescanOfUnchangedFilesStartsNoServer) {
    const std::map<std::string, SPluginEntry> before = Saved();
    const SScanResult result = Scan({s_folder->root});
    EXPECT_EQ(0u, result.serversStarted);
    EXPECT_EQ(0u, result.filesScanned);
    EXPECT_EQ(9u, result.filesReused);
    EXPECT_TRUE(m_finished.empty());
    const std::map<std::string, SPluginEntry> after = Saved();
    ASSERT_EQ(before.size(), after.size());
    for (const auto& entry : before) {
        EXPECT_EQ(EntryToJson(entry.second), EntryToJson(after.at(entry.first)));
    }
}

TEST_F(ScannerLibrary, TouchedFileIsRescannedAlone) {
    HANDLE file = CreateFileW(s_folder->effect.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    SetFileTime(file, nullptr, nullptr, &now);
    CloseHandle(file);
    const std::string before = Saved().at(Utf8(s_folder->effect)).fileTime;

    const SScanResult result = Scan({s_folder->root});
    EXPECT_EQ(1u, result.filesScanned);
    EXPECT_EQ(std::vector<std::string>{Utf8(s_folder->effect)}, m_finished);
    EXPECT_NE(before, Saved().at(Utf8(s_folder->effect)).fileTime);
}

// The x86 server stands in for an x64 one: what counts is where the DLL goes,
// and that a report of the wrong platform is no fact about the DLL.
TEST_F(ScannerLibrary, SkippedX64DllIsSentToTheX64ServerOnceThereIsOne) {
    const SScanResult result = Scan({s_folder->root}, false, ServerPath());
    EXPECT_EQ(1u, result.filesScanned);
    EXPECT_EQ(1u, result.serversStarted);
    EXPECT_EQ(std::vector<std::string>{Utf8(s_folder->x64)}, m_finished);
    const SPluginEntry entry = Saved().at(Utf8(s_folder->x64));
    EXPECT_EQ(EStatus::Error, entry.status);
    EXPECT_EQ(EMachine::X64, entry.machine);
    EXPECT_TRUE(entry.report.is_object());
    EXPECT_EQ("the report's platform \"x86\" is not the DLL's machine type x64; the server said: "
              "Failed to load library, err=193",
              entry.error);
}

TEST_F(ScannerLibrary, RetryFailedScansOnlyCrashedAndHungRequestsAgain) {
    const std::string faulty = Utf8(s_folder->faultyShell);
    Scan({s_folder->root}, true);
    std::vector<std::string> finished = m_finished;
    std::sort(finished.begin(), finished.end());
    EXPECT_EQ((std::vector<std::string>{Utf8(s_folder->crash), faulty + ">46734332", faulty + ">46734333",
                                        Utf8(s_folder->hangs)}),
              finished);
    EXPECT_EQ(EStatus::Timeout, Saved().at(faulty + ">46734333").status);
}

TEST_F(ScannerLibrary, RemovedFilesEntriesGoAndEntriesOutsideTheScannedPathsStay) {
    {
        CPluginDatabase database(s_databaseFile);
        std::string error;
        ASSERT_TRUE(database.Load(&error)) << error;
        SPluginEntry elsewhere;
        elsewhere.request = elsewhere.path = "C:\\Elsewhere\\kept.dll";
        elsewhere.fileTime = elsewhere.scannedAt = "2026-01-02T03:04:05.0000000Z";
        elsewhere.status = EStatus::Skipped;
        elsewhere.error = "not a Windows DLL";
        ASSERT_TRUE(database.Record(elsewhere, &error)) << error;
        ASSERT_TRUE(database.Save(&error)) << error;
    }
    ASSERT_TRUE(DeleteFileW(s_folder->shell.c_str()));
    const size_t before = Saved().size();
    const SScanResult result = Scan({s_folder->root});
    EXPECT_EQ(4u, result.entriesRemoved);
    EXPECT_EQ(0u, result.serversStarted);
    const std::map<std::string, SPluginEntry> after = Saved();
    EXPECT_EQ(before - 4, after.size());
    EXPECT_EQ(0u, after.count(Utf8(s_folder->shell)));
    EXPECT_EQ(0u, after.count(Utf8(s_folder->shell) + ">53684131"));
    EXPECT_EQ(1u, after.count("C:\\Elsewhere\\kept.dll"));
}

// Five seconds of work, with a channel line every second: a 2 s timeout
// counts silence, not the time the request takes.
TEST(ScannerTimeout, EveryChannelLineStartsTheClockAgain) {
    const std::wstring folder = MakeTemporaryFolder();
    CopyFixture(L"talks_slowly.dll", folder + L"\\Plug-ins\\talks_slowly.dll");
    SScanOptions options;
    options.servers = {{EMachine::X86, ServerPath(), true}};
    options.timeoutSeconds = 2;
    CPluginDatabase database(folder + L"\\plugins.json");
    std::string error;
    ASSERT_TRUE(database.Load(&error)) << error;
    const SScanResult result = ScanPlugins({folder + L"\\Plug-ins"}, options, database, SScanCallbacks());
    ASSERT_TRUE(result.completed) << result.error;
    const SPluginEntry* entry = database.Find(Utf8(folder + L"\\Plug-ins\\talks_slowly.dll"));
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(EStatus::Ok, entry->status) << entry->error;
    EXPECT_GT(entry->seconds, 4.5);
    EXPECT_EQ("Fixture Talks Slowly", entry->report["name"]);
}

}  // namespace
