// The standard plug-in folders, from environments and registries as 64-bit
// and 32-bit processes on 64-bit Windows and processes on 32-bit Windows see
// them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "host/scan_client.h"
#include "scanner/installed_folders.h"

namespace {

using TVariables = std::map<std::wstring, std::wstring>;

SFolderSources Sources(const TVariables& variables, const std::wstring& registry64, const std::wstring& registry32,
                       bool system64, const std::set<std::wstring>& existing = {}) {
    SFolderSources sources;
    sources.variable = [variables](const std::wstring& name) {
        const auto value = variables.find(name);
        return value == variables.end() ? std::wstring() : value->second;
    };
    sources.vstPluginsPath = [=](bool view64) { return view64 ? registry64 : registry32; };
    sources.isFolder = [existing](const std::wstring& path) { return existing.count(path) > 0; };
    sources.system64 = system64;
    return sources;
}

// "format machines path", one a folder.
std::vector<std::string> Lines(const std::vector<SPluginFolder>& folders) {
    std::vector<std::string> lines;
    for (const SPluginFolder& folder : folders) {
        lines.push_back(folder.format + " " + FolderMachinesText(folder) + " " + WideToUtf8String(folder.path));
    }
    return lines;
}

const TVariables kShared = {
    {L"ProgramW6432", L"C:\\Program Files"},
    {L"ProgramFiles(x86)", L"C:\\Program Files (x86)"},
    {L"CommonProgramW6432", L"C:\\Program Files\\Common Files"},
    {L"CommonProgramFiles(x86)", L"C:\\Program Files (x86)\\Common Files"},
    {L"LOCALAPPDATA", L"C:\\Users\\Me\\AppData\\Local"},
    // Blanks, quotes, empty parts and trailing separators are no part of a folder.
    {L"CLAP_PATH", L"D:\\Clap A;; \"D:\\Clap B\\\" ;"},
};

TVariables With(TVariables variables, const TVariables& more) {
    for (const auto& variable : more) {
        variables[variable.first] = variable.second;
    }
    return variables;
}

TEST(StandardPluginFolders, SameFoldersForA64BitAndA32BitProcessOn64BitWindows) {
    const std::vector<std::string> expected = {
        "vst2 x64 D:\\VST64",
        "vst2 x86 D:\\VST32",
        "vst2 x64 C:\\Program Files\\VstPlugins",
        "vst2 x64 C:\\Program Files\\Steinberg\\VstPlugins",
        "vst2 x64 C:\\Program Files\\Common Files\\VST2",
        "vst2 x64 C:\\Program Files\\Common Files\\Steinberg\\VST2",
        "vst2 x86 C:\\Program Files (x86)\\VstPlugins",
        "vst2 x86 C:\\Program Files (x86)\\Steinberg\\VstPlugins",
        "vst2 x86 C:\\Program Files (x86)\\Common Files\\VST2",
        "vst2 x86 C:\\Program Files (x86)\\Common Files\\Steinberg\\VST2",
        "vst3 x64 C:\\Program Files\\Common Files\\VST3",
        "vst3 x86 C:\\Program Files (x86)\\Common Files\\VST3",
        "vst3 x86+x64 C:\\Users\\Me\\AppData\\Local\\Programs\\Common\\VST3",
        "clap x86+x64 D:\\Clap A",
        "clap x86+x64 D:\\Clap B",
        "clap x64 C:\\Program Files\\Common Files\\CLAP",
        "clap x86 C:\\Program Files (x86)\\Common Files\\CLAP",
        "clap x86+x64 C:\\Users\\Me\\AppData\\Local\\Programs\\Common\\CLAP",
    };
    const struct {
        const char* process;
        TVariables plain;
    } processes[] = {
        {"64-bit",
         {{L"ProgramFiles", L"C:\\Program Files"}, {L"CommonProgramFiles", L"C:\\Program Files\\Common Files"}}},
        // Under WOW64 the plain variables name the (x86) folders.
        {"32-bit",
         {{L"ProgramFiles", L"C:\\Program Files (x86)"},
          {L"CommonProgramFiles", L"C:\\Program Files (x86)\\Common Files"}}},
    };
    for (const auto& process : processes) {
        const SFolderSources sources = Sources(With(kShared, process.plain), L"D:\\VST64\\", L"D:\\VST32", true);
        EXPECT_EQ(expected, Lines(StandardPluginFolders(sources))) << process.process;
    }
}

TEST(StandardPluginFolders, On32BitWindowsOnlyTheFoldersForX86) {
    const TVariables variables = {
        {L"ProgramFiles", L"C:\\Program Files"},
        {L"CommonProgramFiles", L"C:\\Program Files\\Common Files"},
        {L"LOCALAPPDATA", L"C:\\Users\\Me\\AppData\\Local"},
        {L"CLAP_PATH", L"D:\\Clap"},
    };
    // The registry has no 64-bit view there: both views are the one.
    const SFolderSources sources = Sources(variables, L"D:\\VST", L"D:\\VST", false);
    const std::vector<std::string> expected = {
        "vst2 x86 D:\\VST",
        "vst2 x86 C:\\Program Files\\VstPlugins",
        "vst2 x86 C:\\Program Files\\Steinberg\\VstPlugins",
        "vst2 x86 C:\\Program Files\\Common Files\\VST2",
        "vst2 x86 C:\\Program Files\\Common Files\\Steinberg\\VST2",
        "vst3 x86 C:\\Program Files\\Common Files\\VST3",
        "vst3 x86 C:\\Users\\Me\\AppData\\Local\\Programs\\Common\\VST3",
        "clap x86 D:\\Clap",
        "clap x86 C:\\Program Files\\Common Files\\CLAP",
        "clap x86 C:\\Users\\Me\\AppData\\Local\\Programs\\Common\\CLAP",
    };
    EXPECT_EQ(expected, Lines(StandardPluginFolders(sources)));
}

TEST(StandardPluginFolders, WithoutTheW6432VariablesOnlyA64BitProcessKnowsTheNativeFolders) {
    const TVariables plain = {
        {L"ProgramFiles(x86)", L"C:\\Program Files (x86)"},
        {L"CommonProgramFiles(x86)", L"C:\\Program Files (x86)\\Common Files"},
    };
    const TVariables process64 = With(
        plain, {{L"ProgramFiles", L"C:\\Program Files"}, {L"CommonProgramFiles", L"C:\\Program Files\\Common Files"}});
    const TVariables process32 = With(plain, {{L"ProgramFiles", L"C:\\Program Files (x86)"},
                                              {L"CommonProgramFiles", L"C:\\Program Files (x86)\\Common Files"}});
    const std::vector<std::string> lines64 = Lines(StandardPluginFolders(Sources(process64, L"", L"", true)));
    const std::vector<std::string> lines32 = Lines(StandardPluginFolders(Sources(process32, L"", L"", true)));
    ASSERT_EQ(12u, lines64.size());  // all but the registry's, CLAP_PATH's and LOCALAPPDATA's
    EXPECT_EQ("vst2 x64 C:\\Program Files\\VstPlugins", lines64[0]);
    EXPECT_EQ("clap x64 C:\\Program Files\\Common Files\\CLAP", lines64[10]);
    ASSERT_EQ(6u, lines32.size());
    for (const std::string& line : lines32) {
        EXPECT_NE(std::string::npos, line.find(" x86 C:\\Program Files (x86)\\")) << line;
    }
}

TEST(StandardPluginFolders, AFolderNamedTwiceIsListedOnceForEveryMachineTypeThatNamedIt) {
    TVariables variables = kShared;
    variables.erase(L"CLAP_PATH");
    // The 64-bit registry view names the (x86) folder, the 32-bit one it too, in its own spelling;
    // a relative name and blanks name no folder.
    const SFolderSources sources =
        Sources(variables, L"C:\\Program Files (x86)\\VstPlugins", L"c:\\program files (x86)\\vstplugins\\", true);
    const std::vector<SPluginFolder> folders = StandardPluginFolders(sources);
    ASSERT_EQ(14u, folders.size());
    EXPECT_EQ(L"C:\\Program Files (x86)\\VstPlugins", folders[0].path);
    EXPECT_EQ("x86+x64", FolderMachinesText(folders[0]));
    EXPECT_EQ(
        "HKLM\\SOFTWARE\\VST VSTPluginsPath, 64-bit registry view; "
        "HKLM\\SOFTWARE\\VST VSTPluginsPath, 32-bit registry view; %ProgramFiles(x86)%\\VstPlugins",
        folders[0].origin);
    EXPECT_EQ(L"C:\\Program Files\\VstPlugins", folders[1].path);

    const SFolderSources junk = Sources(variables, L"VstPlugins", L"  \t", true);
    EXPECT_EQ(L"C:\\Program Files\\VstPlugins", StandardPluginFolders(junk).at(0).path);
}

TEST(InstalledPluginFolders, TheFoldersThatExistForTheMachineTypesAsked) {
    const std::set<std::wstring> existing = {
        L"C:\\Program Files\\Common Files\\VST3",
        L"C:\\Program Files (x86)\\VstPlugins",
        L"C:\\Users\\Me\\AppData\\Local\\Programs\\Common\\CLAP",
        L"D:\\Clap B",
    };
    const SFolderSources sources = Sources(kShared, L"D:\\VST64", L"D:\\VST32", true, existing);
    const std::vector<SPluginFolder> all = StandardPluginFolders(sources);
    EXPECT_EQ(existing.size(), static_cast<size_t>(std::count_if(
                                   all.begin(), all.end(), [](const SPluginFolder& folder) { return folder.exists; })));
    const std::vector<std::string> x64 = {
        "vst3 x64 C:\\Program Files\\Common Files\\VST3",
        "clap x86+x64 D:\\Clap B",
        "clap x86+x64 C:\\Users\\Me\\AppData\\Local\\Programs\\Common\\CLAP",
    };
    EXPECT_EQ(x64, Lines(InstalledPluginFolders({EMachine::X64}, sources)));
    const std::vector<std::wstring> x86 = {
        L"C:\\Program Files (x86)\\VstPlugins",
        L"D:\\Clap B",
        L"C:\\Users\\Me\\AppData\\Local\\Programs\\Common\\CLAP",
    };
    EXPECT_EQ(x86, FolderPaths(InstalledPluginFolders({EMachine::X86}, sources)));
    EXPECT_EQ(4u, InstalledPluginFolders({EMachine::X86, EMachine::X64}, sources).size());
}

}  // namespace
