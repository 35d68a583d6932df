// VST3 modules scanned by the 64-bit VuziRoduzo-scan.exe with both real
// servers, in one folder: a bundle of both machine types whose moduleinfo.json
// agrees with its binaries, one whose moduleinfo.json does not, single-file
// modules (one with a swallowed fault, one whose classes fail on their own),
// bundles without a binary of our machines, modules that fail and one that
// crashes; their entries, the plug-ins a host walks, the summary and the list,
// and what a rescan asks again.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "host/scan_client.h"
#include "scanner/plugin_walk.h"
#include "scanner/utf8_text.h"
#include "tests/scanner/plugin_folder.h"
#include "tests/scanner/saved_entries.h"
#include "tests/scanner/scanned_folder.h"
#include "tests/scanner/walked_plugins.h"
#include "tests/support/dump_files.h"
#include "tests/support/test_paths.h"

namespace {

// The standard fixture's classes: ids in memory order, as the report gives them.
const char kInstrumentId[] = "49335846736E7274756D656E74303031";
const char kEffectId[] = "453358466666636574303032A1B2C3D4";
const char kControllerId[] = "433358466E6F72746F6C6C6572303033";
const char kInstrumentName[] = "Fixture Instrument \xE2\x99\xAA";
const char kEffectName[] = "Fixture Effect \xF0\x9F\x8E\xB9";

// What the server warns of every standard module: the instrument asks its host for more than it serves.
const std::vector<std::string> kServerWarnings = {
    "Host callback: IHostApplication::queryInterface(78563412BC9AF0DE0FEDCBA987654321) not served",
    std::string("Host callback: IHostApplication::createInstance(") + kInstrumentId +
        ", 31FF31E8D5F20143928EBBEE25697802) not served",
};

// A description as makers write them: comments, ids in the order of the
// GUID's fields as numbers, every class the module offers.
const char kAgreeingModuleInfo[] = R"(// Written at build time.
{
  "Name": "Agrees",
  "Version": "1.2.0",
  "Factory Info": {"Vendor": "Fixture Vendor", "URL": "https://fixture.example/vst3", "E-Mail": "mailto:fixture@example.com"},
  "Classes": [
    {"CID": "465833496E737472756D656E74303031", "Category": "Audio Module Class",
     "Name": "Fixture Instrument \u266a", "Version": "1.2.0", "Sub Categories": ["Instrument", "Synth"]},
    {"CID": "465833456666656374303032A1B2C3D4", "Category": "Audio Module Class",
     "Name": "Fixture Effect \ud83c\udfb9", "Version": "2.0.1", "Sub Categories": ["Fx", "Delay", "Stereo"]},
    /* the controller belongs to the module too */
    {"CID": "465833436F6E74726F6C6C6572303033", "Category": "Component Controller Class",
     "Name": "Fixture Controller", "Version": "1.2.0"}
  ]
}
)";

// One that went stale: the instrument renamed, the effect left out, the
// controller's version old, a class the module no longer has.
const char kDisagreeingModuleInfo[] = R"({
  "Name": "Disagrees",
  "Classes": [
    {"CID": "465833496E737472756D656E74303031", "Name": "Fixture Instrument", "Version": "1.2.0"},
    {"CID": "465833436F6E74726F6C6C6572303033", "Name": "Fixture Controller", "Version": "1.1.0"},
    {"CID": "4658335265746972656400000000000F", "Name": "Fixture Retired", "Version": "0.9"}
  ]
})";

// The standard module's plug-ins as the walk gives them: its two audio modules, not its controller.
void ExpectStandardPlugins(const SPluginEntry& entry) {
    ExpectPlugins(entry, "vst3",
                  {{kInstrumentId, kInstrumentName, EPluginKind::Instrument, 0, 4, 1, ""},
                   {kEffectId, kEffectName, EPluginKind::Effect, 3, 2, 0, ""}});
    const std::vector<SPluginView> plugins = PluginsOfEntry(entry);
    ASSERT_EQ(2u, plugins.size());
    EXPECT_EQ("Fixture Vendor", plugins[0].vendor);  // the factory's, where the class names none
    EXPECT_EQ("Effect Maker", plugins[1].vendor);
    EXPECT_EQ(1, plugins[1].midiOutputs);
}

std::vector<std::string> ClassTexts(const SPluginEntry& entry, const char* member) {
    std::vector<std::string> texts;
    for (const auto& reported : entry.report.value("classes", nlohmann::ordered_json::array())) {
        texts.push_back(reported.value(member, std::string()));
    }
    return texts;
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

class Vst3Scan : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_x64Build = BuildFolder("x64");
        if (s_x64Build.empty()) {
            return;  // each test says why
        }
        const std::wstring root = MakeTemporaryFolder() + L"\\VST3";
        for (const char* platform : {"x86", "x64"}) {
            const std::wstring machineFolder = std::string(platform) == "x86" ? L"x86-win" : L"x86_64-win";
            CopyFixture(L"vst3\\standard.vst3", root + L"\\Agrees.vst3\\Contents\\" + machineFolder + L"\\Agrees.vst3",
                        platform);
        }
        WriteFileBytes(root + L"\\Agrees.vst3\\Contents\\Resources\\moduleinfo.json", kAgreeingModuleInfo);
        CopyFixture(L"vst3\\standard.vst3", root + L"\\Disagrees.vst3\\Contents\\x86_64-win\\Disagrees.vst3", "x64");
        WriteFileBytes(root + L"\\Disagrees.vst3\\Contents\\Resources\\moduleinfo.json", kDisagreeingModuleInfo);
        CopyFixture(L"vst3\\standard.vst3", root + L"\\Single.vst3", "x86");
        // Bundles a host here cannot load: a binary for another processor, and none for Windows at all.
        CopyFixture(L"vst3\\standard.vst3", root + L"\\Arm.vst3\\Contents\\arm64-win\\Arm.vst3", "x64");
        WriteFileBytes(root + L"\\Mac.vst3\\Contents\\MacOS\\Mac", "Not for Windows.\n");
        for (const wchar_t* failing : {L"init_refuses.vst3", L"no_factory_export.vst3", L"null_factory.vst3",
                                       L"failing_classes.vst3", L"crash_initialize.vst3"}) {
            CopyFixture(std::wstring(L"vst3\\") + failing, root + L"\\" + failing, "x86");
        }
        CopyFixture(L"vst3\\terminate_fault.vst3", root + L"\\terminate_fault.vst3", "x64");
        s_dumps = root + L" dumps";
        s_scan = new SScannedFolder(
            ScanFolder(root, L"--jobs 2 --dumps " + Quoted(s_dumps), s_x64Build + L"VuziRoduzo-scan.exe"));
    }

    static void TearDownTestSuite() { delete s_scan; }

    void SetUp() override {
        ASSERT_FALSE(s_x64Build.empty()) << "the x64 build is not known: run with --build-x64=FOLDER";
    }

    static std::string Path(const std::wstring& relative) { return s_scan->Path(relative); }
    static const SPluginEntry& Entry(const std::wstring& relative) { return s_scan->Entry(relative); }
    static SToolRun Tool(const std::wstring& arguments) {
        return RunTool(L"--db " + Quoted(s_scan->database) + L" " + arguments, s_x64Build + L"VuziRoduzo-scan.exe");
    }

    static std::wstring s_x64Build;
    static std::wstring s_dumps;
    static SScannedFolder* s_scan;
};

std::wstring Vst3Scan::s_x64Build;
std::wstring Vst3Scan::s_dumps;
SScannedFolder* Vst3Scan::s_scan = nullptr;

TEST_F(Vst3Scan, ModulesThatLoadHaveTheirClassesAndTheirAudioModulesAsPlugins) {
    EXPECT_EQ(1, s_scan->run.exitCode) << s_scan->run.output << s_scan->run.errors;  // the crash
    EXPECT_EQ(12u, s_scan->entries.size()) << s_scan->run.output;
    const struct {
        const wchar_t* binary;
        const char* machine;
        const wchar_t* bundle;  // "" for a file of its own
    } cases[] = {
        {L"Agrees.vst3\\Contents\\x86-win\\Agrees.vst3", "x86", L"Agrees.vst3"},
        {L"Agrees.vst3\\Contents\\x86_64-win\\Agrees.vst3", "x64", L"Agrees.vst3"},
        {L"Disagrees.vst3\\Contents\\x86_64-win\\Disagrees.vst3", "x64", L"Disagrees.vst3"},
        {L"Single.vst3", "x86", L""},
        {L"terminate_fault.vst3", "x64", L""},
    };
    for (const auto& c : cases) {
        const SPluginEntry& entry = Entry(c.binary);
        SCOPED_TRACE(entry.request);
        EXPECT_EQ(EStatus::Ok, entry.status) << entry.error;
        EXPECT_EQ(EPluginFormat::Vst3, entry.format);
        EXPECT_EQ(Path(c.binary), entry.path);
        EXPECT_EQ(*c.bundle ? Path(c.bundle) : std::string(), entry.bundle);
        EXPECT_EQ(c.machine, std::string(MachineName(entry.machine)));
        EXPECT_EQ("vst3", entry.report["format"]);
        EXPECT_EQ(c.machine, entry.report["platform"]);
        EXPECT_EQ(Path(c.binary), entry.report["binary"]);
        EXPECT_EQ("", entry.report["error"]);
        EXPECT_EQ(std::vector<std::string>({kInstrumentId, kEffectId, kControllerId}), ClassTexts(entry, "id"));
        EXPECT_EQ(std::vector<std::string>({kInstrumentName, kEffectName, "Fixture Controller"}),
                  ClassTexts(entry, "name"));
        EXPECT_EQ(std::vector<std::string>({"Audio Module Class", "Audio Module Class", "Component Controller Class"}),
                  ClassTexts(entry, "category"));
        ExpectStandardPlugins(entry);
    }
    EXPECT_TRUE(Entry(L"Single.vst3").moduleInfo.is_null());
    EXPECT_EQ(kServerWarnings, Entry(L"Single.vst3").warnings);
    const std::vector<std::string>& swallowed = Entry(L"terminate_fault.vst3").warnings;
    EXPECT_NE(swallowed.end(),
              std::find(swallowed.begin(), swallowed.end(), "IComponent::terminate raised exception C0000005, ignoring"));
}

TEST_F(Vst3Scan, ClassesThatFailOnTheirOwnLeaveTheirModuleOk) {
    const SPluginEntry& entry = Entry(L"failing_classes.vst3");
    EXPECT_EQ(EStatus::Ok, entry.status) << entry.error;
    // Copies of the standard effect, numbered in their ids; "Fixture No Info",
    // of which the factory tells nothing, is none.
    const std::string id = "463358466961736C0000000";
    ExpectPlugins(entry, "vst3",
                  {{id + "100000000", "Fixture Not Created", EPluginKind::Effect, 0, 0, 0,
                    "IPluginFactory::createInstance failed with result 80004002"},
                   {id + "200000000", "Fixture Null Object", EPluginKind::Effect, 0, 0, 0,
                    "IPluginFactory::createInstance gave no object"},
                   {id + "300000000", "Fixture Not Initialised", EPluginKind::Effect, 0, 0, 0,
                    "IComponent::initialize failed with result 00000001"},
                   {id + "400000000", "Fixture Refuses A Bus", EPluginKind::Effect, 3, 2, 0,
                    "IComponent::getBusInfo(audio, output, 1) failed with result 80070057"},
                   {id + "500000000", "Fixture Many Buses", EPluginKind::Effect, 128, 128, 64, ""},
                   {id + "600000000", "Fixture Older Info", EPluginKind::Effect, 3, 2, 0, ""}});
}

TEST_F(Vst3Scan, ABundlesModuleInfoIsKeptAndWhereItDisagreesTheEntrySaysWhat) {
    const nlohmann::ordered_json agreeing =
        nlohmann::ordered_json::parse(kAgreeingModuleInfo, nullptr, true, /* ignore comments */ true);
    for (const wchar_t* binary :
         {L"Agrees.vst3\\Contents\\x86-win\\Agrees.vst3", L"Agrees.vst3\\Contents\\x86_64-win\\Agrees.vst3"}) {
        const SPluginEntry& entry = Entry(binary);
        SCOPED_TRACE(entry.request);
        EXPECT_EQ(agreeing, entry.moduleInfo);
        EXPECT_EQ(std::string(kAgreeingModuleInfo).size(), entry.moduleInfoSize);
        EXPECT_FALSE(entry.moduleInfoTime.empty());
        EXPECT_EQ(kServerWarnings, entry.warnings);  // the server's, nothing of the description
    }

    const SPluginEntry& stale = Entry(L"Disagrees.vst3\\Contents\\x86_64-win\\Disagrees.vst3");
    EXPECT_EQ(EStatus::Ok, stale.status) << stale.error;
    EXPECT_EQ(nlohmann::ordered_json::parse(kDisagreeingModuleInfo), stale.moduleInfo);
    std::vector<std::string> warnings = kServerWarnings;
    warnings.push_back(std::string("moduleinfo.json names the class ") + kInstrumentId +
                       " \"Fixture Instrument\", the module \"" + kInstrumentName + "\"");
    warnings.push_back(std::string("the module offers the class ") + kEffectId + " \"" + kEffectName +
                       "\", which moduleinfo.json does not list");
    warnings.push_back(std::string("moduleinfo.json gives the version of the class ") + kControllerId +
                       " \"1.1.0\", the module \"1.2.0\"");
    warnings.push_back(
        "moduleinfo.json lists the class 4658335265746972656400000000000F \"Fixture Retired\", which the module "
        "does not offer");
    EXPECT_EQ(warnings, stale.warnings);
}

TEST_F(Vst3Scan, ModulesThatFailOrCannotBeLoadedHereHaveNoPlugins) {
    const struct {
        const wchar_t* path;
        EStatus status;
        const char* machine;
        const char* error;
    } cases[] = {
        {L"init_refuses.vst3", EStatus::Error, "x86", "InitDll returned false: the module refuses to be used"},
        {L"no_factory_export.vst3", EStatus::Error, "x86", "No GetPluginFactory export, not a VST3 module"},
        {L"null_factory.vst3", EStatus::Error, "x86", "GetPluginFactory gave no factory"},
        // Known by its folder, whatever its header says (here: x64).
        {L"Arm.vst3\\Contents\\arm64-win\\Arm.vst3", EStatus::Skipped, "x64", "no server for arm64-win binaries"},
        {L"Mac.vst3", EStatus::Skipped, "unknown",
         "the bundle holds no Windows binary (Contents\\<architecture>-win\\Mac.vst3)"},
    };
    for (const auto& c : cases) {
        const SPluginEntry& entry = Entry(c.path);
        SCOPED_TRACE(entry.request);
        EXPECT_EQ(c.status, entry.status);
        EXPECT_EQ(c.error, entry.error);
        EXPECT_EQ(EPluginFormat::Vst3, entry.format);
        EXPECT_EQ(c.machine, std::string(MachineName(entry.machine)));
        EXPECT_TRUE(PluginsOfEntry(entry).empty());
        if (c.status == EStatus::Error) {
            EXPECT_EQ(c.error, entry.report["error"]);
            EXPECT_EQ("[]", entry.report["classes"].dump());
        }
    }
    EXPECT_EQ(Path(L"Arm.vst3"), Entry(L"Arm.vst3\\Contents\\arm64-win\\Arm.vst3").bundle);
    EXPECT_EQ(Path(L"Mac.vst3"), Entry(L"Mac.vst3").path);
}

TEST_F(Vst3Scan, ACrashLeavesItsRecordAndOneDump) {
    const SPluginEntry& entry = Entry(L"crash_initialize.vst3");
    EXPECT_EQ(EStatus::Crashed, entry.status);
    EXPECT_TRUE(PluginsOfEntry(entry).empty());
    const SCrash& crash = entry.crash;
    EXPECT_EQ(9u, crash.exitCode);
    EXPECT_EQ("C0000005", crash.exceptionCode);
    EXPECT_EQ("crash_initialize.vst3", crash.module);
    ASSERT_EQ(8u, crash.offset.size()) << crash.offset;
    EXPECT_EQ("the server ended with exit code 9, exception C0000005 in crash_initialize.vst3+" + crash.offset,
              entry.error);
    // Each run writes its dumps into a folder of its own in the dumps folder.
    const std::wstring dump = WideFromUtf8(crash.dump);
    const size_t runFolderEnd = dump.rfind(L'\\');
    ASSERT_NE(std::wstring::npos, runFolderEnd) << crash.dump;
    EXPECT_EQ(s_dumps, dump.substr(0, dump.rfind(L'\\', runFolderEnd - 1))) << crash.dump;
    EXPECT_EQ(dump, ExpectOneCrashDump(dump.substr(0, runFolderEnd), EXCEPTION_ACCESS_VIOLATION));
}

TEST_F(Vst3Scan, TheSummaryAndTheListShowTheAudioModulesAndNotTheController) {
    EXPECT_NE(std::string::npos, s_scan->run.output.find("Plug-ins: ok 12 error 7 crashed 1 timeout 0 skipped 2\n"))
        << s_scan->run.output;
    const SToolRun list = Tool(L"--list");
    EXPECT_EQ(0, list.exitCode) << list.errors;
    const std::string agrees64 = Path(L"Agrees.vst3\\Contents\\x86_64-win\\Agrees.vst3");
    EXPECT_NE(std::string::npos, list.output.find(std::string("ok      vst3   x64     ") + kInstrumentId + " " +
                                                  kInstrumentName + "        Fixture Vendor      " + agrees64 +
                                                  "\n"))
        << list.output;
    EXPECT_NE(std::string::npos, list.output.find(std::string("ok      vst3   x64     ") + kEffectId + " " +
                                                  kEffectName + "            Effect Maker        " + agrees64 +
                                                  "\n"))
        << list.output;
    EXPECT_EQ(5u, Occurrences(list.output, kInstrumentName)) << list.output;
    EXPECT_EQ(5u, Occurrences(list.output, kEffectName)) << list.output;
    EXPECT_EQ(0u, Occurrences(list.output, "Fixture Controller")) << list.output;
    EXPECT_EQ(1u, Occurrences(list.output, Path(L"Mac.vst3") + "  (the bundle holds no Windows binary")) << list.output;
    EXPECT_NE(std::string::npos, list.output.find("12 entries, 16 plug-ins\n")) << list.output;
}

// Last: it changes the folder.
TEST_F(Vst3Scan, ARescanAsksAgainOnlyForTheBundleWhoseModuleInfoChanged) {
    const SToolRun unchanged = Tool(Quoted(s_scan->root));
    EXPECT_NE(std::string::npos, unchanged.output.find("Scanned 0 of 12 files")) << unchanged.output;
    EXPECT_NE(std::string::npos, unchanged.output.find("servers started: 0")) << unchanged.output;

    // The same bytes, only a new time: a host would read it again, so the scan does.
    const std::wstring moduleInfo = s_scan->root + L"\\Agrees.vst3\\Contents\\Resources\\moduleinfo.json";
    HANDLE file = CreateFileW(moduleInfo.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    const SYSTEMTIME newYear = {2030, 1, 2, 1, 0, 0, 0, 0};
    FILETIME written;
    SystemTimeToFileTime(&newYear, &written);
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
    CloseHandle(file);

    const SToolRun touched = Tool(Quoted(s_scan->root));
    EXPECT_EQ(1, touched.exitCode) << touched.output << touched.errors;  // the crash is still in the database
    EXPECT_NE(std::string::npos, touched.output.find("Scanned 2 of 12 files")) << touched.output;
    const std::map<std::string, SPluginEntry> after = SavedEntries(s_scan->database);
    ASSERT_EQ(s_scan->entries.size(), after.size());
    for (const auto& before : s_scan->entries) {
        const SPluginEntry& now = after.at(before.first);
        SCOPED_TRACE(before.first);
        const bool inAgrees = now.bundle == Path(L"Agrees.vst3");
        EXPECT_EQ(inAgrees, now.scannedAt != before.second.scannedAt);
        EXPECT_EQ(inAgrees ? "2030-01-01T00:00:00.0000000Z" : before.second.moduleInfoTime, now.moduleInfoTime);
        EXPECT_EQ(before.second.status, now.status);
    }
}

}  // namespace
