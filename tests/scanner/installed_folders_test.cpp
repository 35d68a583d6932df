// VuziRoduzo-scan.exe with no path: the standard plug-in folders of a
// made-up system, named by the environment the tool inherits and by the
// registry's VSTPluginsPath in both views, each holding a plug-in.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "host/scan_client.h"
#include "tests/scanner/plugin_folder.h"
#include "tests/scanner/saved_entries.h"
#include "tests/scanner/tool_process.h"
#include "tests/support/test_paths.h"

namespace {

// An environment variable set for the tools this test starts, and put back.
class CVariable {
public:
    CVariable(const wchar_t* name, const std::wstring& value) : m_name(name) {
        wchar_t old[32767];
        const DWORD length = GetEnvironmentVariableW(name, old, 32767);
        m_had = length > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
        m_old.assign(old, length);
        SetEnvironmentVariableW(name, value.c_str());
    }
    ~CVariable() { SetEnvironmentVariableW(m_name.c_str(), m_had ? m_old.c_str() : nullptr); }

private:
    std::wstring m_name;
    std::wstring m_old;
    bool m_had = false;
};

// HKLM\SOFTWARE\VST's VSTPluginsPath in one registry view, set for the test
// and put back as it was (or removed, with the key if the test made it).
class CVstPluginsPath {
public:
    CVstPluginsPath(REGSAM view, DWORD type, const std::wstring& value) {
        DWORD disposition = 0;
        EXPECT_EQ(ERROR_SUCCESS,
                  RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\VST", 0, nullptr, 0,
                                  KEY_QUERY_VALUE | KEY_SET_VALUE | view, nullptr, &m_key, &disposition));
        m_view = view;
        m_madeKey = disposition == REG_CREATED_NEW_KEY;
        DWORD size = sizeof(m_old);
        m_had = RegQueryValueExW(m_key, L"VSTPluginsPath", nullptr, &m_oldType, m_old, &size) == ERROR_SUCCESS;
        m_oldSize = size;
        EXPECT_EQ(ERROR_SUCCESS,
                  RegSetValueExW(m_key, L"VSTPluginsPath", 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))));
    }
    ~CVstPluginsPath() {
        if (m_had) {
            RegSetValueExW(m_key, L"VSTPluginsPath", 0, m_oldType, m_old, m_oldSize);
        } else {
            RegDeleteValueW(m_key, L"VSTPluginsPath");
        }
        RegCloseKey(m_key);
        if (m_madeKey) {
            RegDeleteKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\VST", m_view, 0);
        }
    }

private:
    HKEY m_key = nullptr;
    REGSAM m_view = 0;
    bool m_madeKey = false;
    bool m_had = false;
    DWORD m_oldType = 0;
    BYTE m_old[4096];
    DWORD m_oldSize = 0;
};

// One plug-in placed in a standard folder.
struct SPlaced {
    std::wstring folder;
    std::wstring file;
    const char* platform;
};

// A made-up system below a temporary folder: its program folders, the
// user's local application data, a CLAP_PATH of two folders (one missing)
// and a VSTPluginsPath in each registry view, the 32-bit one to expand.
class CMadeUpSystem {
public:
    CMadeUpSystem()
        : m_root(MakeTemporaryFolder() + L"\\System"),
          m_programs64(L"ProgramW6432", m_root + L"\\Program Files"),
          m_programs32(L"ProgramFiles(x86)", m_root + L"\\Program Files (x86)"),
          m_common64(L"CommonProgramW6432", m_root + L"\\Program Files\\Common Files"),
          m_common32(L"CommonProgramFiles(x86)", m_root + L"\\Program Files (x86)\\Common Files"),
          m_programs(L"ProgramFiles", m_root + L"\\Program Files (x86)"),
          m_common(L"CommonProgramFiles", m_root + L"\\Program Files (x86)\\Common Files"),
          m_local(L"LOCALAPPDATA", m_root + L"\\Local"),
          m_clapPath(L"CLAP_PATH", m_root + L"\\Clap Path;" + m_root + L"\\Missing"),
          m_testRoot(L"VUZI_TEST_ROOT", m_root),
          m_registry64(KEY_WOW64_64KEY, REG_SZ, m_root + L"\\Registry 64\\"),
          m_registry32(KEY_WOW64_32KEY, REG_EXPAND_SZ, L"%VUZI_TEST_ROOT%\\Registry 32") {}

    const std::wstring& Root() const { return m_root; }

    // A fixture in `below`, named after the folder so that each file tells where it lay.
    SPlaced Place(const std::wstring& below, const char* platform) {
        SPlaced placed;
        placed.folder = m_root + L"\\" + below;
        std::wstring name = below;
        for (wchar_t& c : name) {
            c = c == L'\\' || c == L' ' || c == L'(' || c == L')' ? L'_' : c;
        }
        placed.file = placed.folder + L"\\" + name + L".dll";
        placed.platform = platform;
        CopyFixture(L"effect.dll", placed.file, platform);
        return placed;
    }

private:
    std::wstring m_root;
    CVariable m_programs64, m_programs32, m_common64, m_common32, m_programs, m_common, m_local, m_clapPath, m_testRoot;
    CVstPluginsPath m_registry64;
    CVstPluginsPath m_registry32;
};

TEST(InstalledFolders, WithNoPathThePluginsOfEveryStandardFolderAreFoundAndTheFoldersNamed) {
    const std::wstring x64Build = BuildFolder("x64");
    ASSERT_FALSE(x64Build.empty()) << "the x64 build is not known: run with --build-x64=FOLDER";
    CMadeUpSystem system;
    const std::vector<SPlaced> placed = {
        system.Place(L"Registry 64", "x64"),
        system.Place(L"Registry 32", "x86"),
        system.Place(L"Program Files\\VstPlugins", "x64"),
        system.Place(L"Program Files\\Steinberg\\VstPlugins", "x64"),
        system.Place(L"Program Files\\Common Files\\VST2", "x64"),
        system.Place(L"Program Files\\Common Files\\Steinberg\\VST2", "x64"),
        system.Place(L"Program Files (x86)\\VstPlugins", "x86"),
        system.Place(L"Program Files (x86)\\Steinberg\\VstPlugins", "x86"),
        system.Place(L"Program Files (x86)\\Common Files\\VST2", "x86"),
        system.Place(L"Program Files (x86)\\Common Files\\Steinberg\\VST2", "x86"),
        system.Place(L"Program Files\\Common Files\\VST3", "x64"),
        system.Place(L"Program Files (x86)\\Common Files\\VST3", "x86"),
        system.Place(L"Local\\Programs\\Common\\VST3", "x64"),
        system.Place(L"Clap Path", "x86"),
        system.Place(L"Program Files\\Common Files\\CLAP", "x64"),
        system.Place(L"Program Files (x86)\\Common Files\\CLAP", "x86"),
        system.Place(L"Local\\Programs\\Common\\CLAP", "x86"),
    };
    const std::wstring given = system.Root() + L"\\Given";
    CopyFixture(L"synth.dll", given + L"\\synth.dll", "x64");
    const std::wstring database = system.Root() + L"\\plugins.json";
    const std::wstring tool = x64Build + L"VuziRoduzo-scan.exe";

    // A path given replaces the standard folders.
    const SToolRun only = RunTool(L"--jobs 2 --db " + Quoted(database) + L" " + Quoted(given), tool);
    ASSERT_EQ(0, only.exitCode) << only.output << only.errors;
    EXPECT_EQ(std::string::npos, only.output.find("standard plug-in folders")) << only.output;
    EXPECT_EQ(1u, SavedEntries(database).size());

    // --installed adds them; with no path at all they are what is searched.
    for (const std::wstring& arguments : {L"--installed " + Quoted(given), std::wstring()}) {
        const SToolRun run = RunTool(L"--jobs 2 --db " + Quoted(database) + L" " + arguments, tool);
        ASSERT_EQ(0, run.exitCode) << run.output << run.errors;
        EXPECT_NE(std::string::npos, run.output.find("Searching the standard plug-in folders")) << run.output;
        EXPECT_EQ(std::string::npos, run.output.find("Missing")) << run.output;
        for (const SPlaced& plugin : placed) {
            EXPECT_NE(std::string::npos, run.output.find(WideToUtf8String(plugin.folder) + "\n"))
                << WideToUtf8String(plugin.folder) << "\n"
                << run.output;
        }
    }
    const std::map<std::string, SPluginEntry> entries = SavedEntries(database);
    EXPECT_EQ(placed.size() + 1, entries.size());
    for (const SPlaced& plugin : placed) {
        const auto entry = entries.find(WideToUtf8String(plugin.file));
        ASSERT_NE(entries.end(), entry) << WideToUtf8String(plugin.file);
        EXPECT_EQ(EStatus::Ok, entry->second.status) << entry->first << ": " << entry->second.error;
        EXPECT_EQ(plugin.platform, std::string(MachineName(entry->second.machine))) << entry->first;
    }
}

// The same fixtures, named as modules of the other formats, in their
// formats' folders. Each is found and has its entry, whatever its road makes of it.
TEST(InstalledFolders, ClapAndVst3ModulesInTheirFoldersAreFound) {
    const std::wstring x64Build = BuildFolder("x64");
    ASSERT_FALSE(x64Build.empty()) << "the x64 build is not known: run with --build-x64=FOLDER";
    CMadeUpSystem system;
    const std::wstring root = system.Root();
    const SPlaced modules[] = {
        {L"", root + L"\\Program Files\\Common Files\\CLAP\\Module.clap", "x64"},
        {L"", root + L"\\Program Files (x86)\\Common Files\\CLAP\\Module.clap", "x86"},
        {L"", root + L"\\Clap Path\\Module.clap", "x86"},
        {L"", root + L"\\Local\\Programs\\Common\\CLAP\\Module.clap", "x64"},
        {L"", root + L"\\Program Files\\Common Files\\VST3\\Single.vst3", "x64"},
        {L"", root + L"\\Program Files (x86)\\Common Files\\VST3\\Bundle.vst3\\Contents\\x86-win\\Bundle.vst3", "x86"},
        {L"", root + L"\\Local\\Programs\\Common\\VST3\\Bundle.vst3\\Contents\\x86_64-win\\Bundle.vst3", "x64"},
    };
    for (const SPlaced& module : modules) {
        CopyFixture(L"effect.dll", module.file, module.platform);
    }
    const std::wstring database = root + L"\\plugins.json";
    const SToolRun run = RunTool(L"--jobs 2 --db " + Quoted(database), x64Build + L"VuziRoduzo-scan.exe");
    ASSERT_EQ(0, run.exitCode) << run.output << run.errors;
    std::map<std::string, const SPluginEntry*> byPath;
    const std::map<std::string, SPluginEntry> entries = SavedEntries(database);
    for (const auto& entry : entries) {
        byPath[entry.second.path] = &entry.second;
    }
    for (const SPlaced& module : modules) {
        const auto entry = byPath.find(WideToUtf8String(module.file));
        ASSERT_NE(byPath.end(), entry) << WideToUtf8String(module.file) << "\n" << run.output;
        EXPECT_EQ(module.platform, std::string(MachineName(entry->second->machine))) << entry->first;
    }
}

TEST(InstalledFolders, FoldersListsTheSameFoldersFromThe32BitToolAsFromThe64BitOne) {
    const std::wstring x64Build = BuildFolder("x64");
    ASSERT_FALSE(x64Build.empty()) << "the x64 build is not known: run with --build-x64=FOLDER";
    CMadeUpSystem system;
    system.Place(L"Program Files\\Common Files\\VST3", "x64");
    system.Place(L"Program Files (x86)\\VstPlugins", "x86");
    CopyFixture(L"synth.dll", system.Root() + L"\\Program Files (x86)\\VstPlugins\\Deeper\\synth.dll", "x86");
    system.Place(L"Clap Path", "x86");

    // The 32-bit tool's own %ProgramFiles% is the (x86) folder: the 64-bit folders must still be there.
    const SToolRun wow64 = RunTool(L"--folders");
    const SToolRun native = RunTool(L"--folders", x64Build + L"VuziRoduzo-scan.exe");
    ASSERT_EQ(0, wow64.exitCode) << wow64.output << wow64.errors;
    ASSERT_EQ(0, native.exitCode) << native.output << native.errors;
    EXPECT_EQ(native.output, wow64.output);
    const std::string root = WideToUtf8String(system.Root());
    const std::string expected[] = {
        "vst2   x64      missing " + root +
            "\\Registry 64  (from HKLM\\SOFTWARE\\VST VSTPluginsPath, 64-bit registry view)\n",
        "vst2   x86      missing " + root +
            "\\Registry 32  (from HKLM\\SOFTWARE\\VST VSTPluginsPath, 32-bit registry view)\n",
        "vst2   x86      2       " + root +
            "\\Program Files (x86)\\VstPlugins  (from %ProgramFiles(x86)%\\VstPlugins)\n",
        "vst3   x64      1       " + root + "\\Program Files\\Common Files\\VST3  (from %CommonProgramW6432%\\VST3)\n",
        "vst3   x86+x64  missing " + root +
            "\\Local\\Programs\\Common\\VST3  (from %LOCALAPPDATA%\\Programs\\Common\\VST3)\n",
        "clap   x86+x64  1       " + root + "\\Clap Path  (from CLAP_PATH)\n",
        "clap   x86+x64  missing " + root + "\\Missing  (from CLAP_PATH)\n",
    };
    for (const std::string& line : expected) {
        EXPECT_NE(std::string::npos, native.output.find(line)) << line << native.output;
    }
}

}  // namespace
