#include "scanner/installed_folders.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>

#include "host/scan_client.h"
#include "scanner/plugin_files.h"

namespace {

const std::vector<EMachine> kX86 = {EMachine::X86};
const std::vector<EMachine> kX64 = {EMachine::X64};
const std::vector<EMachine> kBoth = {EMachine::X86, EMachine::X64};

// A registry value longer than this is no folder name.
const DWORD kLongestRegistryValue = 64 * 1024;

std::wstring EnvironmentVariable(const std::wstring& name) {
    std::wstring value(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetEnvironmentVariableW(name.c_str(), &value[0], static_cast<DWORD>(value.size()));
        if (length < value.size()) {
            value.resize(length);
            return value;
        }
        value.resize(length);  // the size it needs, its end included
    }
}

std::wstring Expanded(const std::wstring& text) {
    const DWORD size = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    if (size == 0) {
        return text;
    }
    std::wstring expanded(size, L'\0');
    const DWORD length = ExpandEnvironmentStringsW(text.c_str(), &expanded[0], size);
    if (length == 0 || length > size) {
        return text;
    }
    expanded.resize(length - 1);
    return expanded;
}

std::wstring RegistryVstPluginsPath(bool view64) {
    HKEY key = nullptr;
    const REGSAM view = view64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\VST", 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS) {
        return std::wstring();
    }
    DWORD type = 0;
    DWORD size = 0;
    std::wstring value;
    if (RegQueryValueExW(key, L"VSTPluginsPath", nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && size <= kLongestRegistryValue) {
        value.assign(size / sizeof(wchar_t) + 1, L'\0');
        size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
        if (RegQueryValueExW(key, L"VSTPluginsPath", nullptr, &type, reinterpret_cast<BYTE*>(&value[0]), &size) !=
            ERROR_SUCCESS) {
            value.clear();
        }
        // The stored text need not end with a zero, and may hold one before its end.
        value.resize(std::min(value.find(L'\0'), static_cast<size_t>(size / sizeof(wchar_t))));
        if (type == REG_EXPAND_SZ) {
            value = Expanded(value);
        }
    }
    RegCloseKey(key);
    return value;
}

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsSystem64() {
    SYSTEM_INFO system;
    GetNativeSystemInfo(&system);
    return system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
           system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_ARM64 ||
           system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_IA64;
}

// Blanks and quotes around a name, and separators after it, are no part of
// the folder ("C:\" keeps its own). Empty when what is left is no absolute
// path: a relative one would name a folder of whatever the current one is.
std::wstring CleanFolderName(std::wstring path) {
    const wchar_t* const blanks = L" \t\r\n\"";
    const size_t first = path.find_first_not_of(blanks);
    if (first == std::wstring::npos) {
        return std::wstring();
    }
    path = path.substr(first, path.find_last_not_of(blanks) - first + 1);
    const bool drive =
        path.size() >= 3 && iswalpha(path[0]) && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
    const bool network =
        path.size() > 2 && (path[0] == L'\\' || path[0] == L'/') && (path[1] == L'\\' || path[1] == L'/');
    if (!drive && !network) {
        return std::wstring();
    }
    path = FullPath(path);
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) {
        path.pop_back();
    }
    return path;
}

class CFolderList {
public:
    explicit CFolderList(const SFolderSources& sources) : m_sources(sources) {}

    void Add(const std::wstring& path, const char* format, const std::vector<EMachine>& machines,
             const std::string& origin) {
        const std::wstring clean = CleanFolderName(path);
        if (clean.empty()) {
            return;
        }
        for (SPluginFolder& folder : m_folders) {
            if (FoldedPath(folder.path) == FoldedPath(clean)) {
                for (EMachine machine : machines) {
                    if (std::find(folder.machines.begin(), folder.machines.end(), machine) == folder.machines.end()) {
                        folder.machines.push_back(machine);
                    }
                }
                std::sort(folder.machines.begin(), folder.machines.end());
                folder.origin += "; " + origin;
                return;
            }
        }
        SPluginFolder folder;
        folder.path = clean;
        folder.format = format;
        folder.machines = machines;
        folder.origin = origin;
        folder.exists = m_sources.isFolder && m_sources.isFolder(clean);
        m_folders.push_back(folder);
    }

    // %VARIABLE%\below, when the variable is set.
    void AddBelow(const wchar_t* variable, const wchar_t* below, const char* format,
                  const std::vector<EMachine>& machines) {
        const std::wstring base = variable ? Variable(variable) : std::wstring();
        if (!base.empty()) {
            Add(base + L"\\" + below, format, machines,
                "%" + WideToUtf8String(variable) + "%\\" + WideToUtf8String(below));
        }
    }

    std::wstring Variable(const wchar_t* name) const {
        return m_sources.variable ? m_sources.variable(name) : std::wstring();
    }

    std::vector<SPluginFolder> Folders() const { return m_folders; }

private:
    const SFolderSources& m_sources;
    std::vector<SPluginFolder> m_folders;
};

// The variables that name the program folders of one machine type (null: none).
struct SProgramFolders {
    const wchar_t* programFiles;
    const wchar_t* commonFiles;
    const std::vector<EMachine>* machines;
};

void AddVst2Folders(const SFolderSources& sources, const std::vector<SProgramFolders>& programs, CFolderList* list) {
    if (sources.vstPluginsPath) {
        if (sources.system64) {
            list->Add(sources.vstPluginsPath(true), "vst2", kX64,
                      "HKLM\\SOFTWARE\\VST VSTPluginsPath, 64-bit registry view");
        }
        list->Add(sources.vstPluginsPath(false), "vst2", kX86,
                  "HKLM\\SOFTWARE\\VST VSTPluginsPath, 32-bit registry view");
    }
    for (const SProgramFolders& program : programs) {
        list->AddBelow(program.programFiles, L"VstPlugins", "vst2", *program.machines);
        list->AddBelow(program.programFiles, L"Steinberg\\VstPlugins", "vst2", *program.machines);
        list->AddBelow(program.commonFiles, L"VST2", "vst2", *program.machines);
        list->AddBelow(program.commonFiles, L"Steinberg\\VST2", "vst2", *program.machines);
    }
}

void AddVst3Folders(const std::vector<SProgramFolders>& programs, const std::vector<EMachine>& any, CFolderList* list) {
    for (const SProgramFolders& program : programs) {
        list->AddBelow(program.commonFiles, L"VST3", "vst3", *program.machines);
    }
    // A bundle there may carry binaries for both machine types.
    list->AddBelow(L"LOCALAPPDATA", L"Programs\\Common\\VST3", "vst3", any);
}

void AddClapFolders(const std::vector<SProgramFolders>& programs, const std::vector<EMachine>& any, CFolderList* list) {
    const std::wstring clapPath = list->Variable(L"CLAP_PATH");
    for (size_t start = 0; start <= clapPath.size();) {
        const size_t end = std::min(clapPath.find(L';', start), clapPath.size());
        list->Add(clapPath.substr(start, end - start), "clap", any, "CLAP_PATH");
        start = end + 1;
    }
    // A 32-bit host's %CommonProgramFiles% is the (x86) one: its CLAP folder is there.
    for (const SProgramFolders& program : programs) {
        list->AddBelow(program.commonFiles, L"CLAP", "clap", *program.machines);
    }
    list->AddBelow(L"LOCALAPPDATA", L"Programs\\Common\\CLAP", "clap", any);
}

// The variable that names a native program folder on 64-bit Windows: the
// W6432 one, which every process has; without it, the plain one where it
// differs from the (x86) one, as it does only in a 64-bit process.
const wchar_t* NativeVariable(const CFolderList& list, const wchar_t* w6432, const wchar_t* plain, const wchar_t* x86) {
    if (!list.Variable(w6432).empty()) {
        return w6432;
    }
    const std::wstring value = list.Variable(plain);
    return !value.empty() && FoldedPath(value) != FoldedPath(list.Variable(x86)) ? plain : nullptr;
}

}  // namespace

SFolderSources SystemFolderSources() {
    SFolderSources sources;
    sources.variable = EnvironmentVariable;
    sources.vstPluginsPath = RegistryVstPluginsPath;
    sources.isFolder = IsFolder;
    sources.system64 = IsSystem64();
    return sources;
}

std::vector<SPluginFolder> StandardPluginFolders(const SFolderSources& sources) {
    CFolderList list(sources);
    std::vector<SProgramFolders> programs;
    if (sources.system64) {
        programs.push_back(
            {NativeVariable(list, L"ProgramW6432", L"ProgramFiles", L"ProgramFiles(x86)"),
             NativeVariable(list, L"CommonProgramW6432", L"CommonProgramFiles", L"CommonProgramFiles(x86)"), &kX64});
        programs.push_back({L"ProgramFiles(x86)", L"CommonProgramFiles(x86)", &kX86});
    } else {
        programs.push_back({L"ProgramFiles", L"CommonProgramFiles", &kX86});
    }
    // Folders that hold plug-ins of any machine type the system runs.
    const std::vector<EMachine>& any = sources.system64 ? kBoth : kX86;
    AddVst2Folders(sources, programs, &list);
    AddVst3Folders(programs, any, &list);
    AddClapFolders(programs, any, &list);
    return list.Folders();
}

bool FolderIsFor(const SPluginFolder& folder, const std::vector<EMachine>& machines) {
    for (EMachine machine : folder.machines) {
        if (std::find(machines.begin(), machines.end(), machine) != machines.end()) {
            return true;
        }
    }
    return false;
}

std::vector<SPluginFolder> InstalledPluginFolders(const std::vector<EMachine>& machines,
                                                  const SFolderSources& sources) {
    std::vector<SPluginFolder> installed;
    for (const SPluginFolder& folder : StandardPluginFolders(sources)) {
        if (folder.exists && FolderIsFor(folder, machines)) {
            installed.push_back(folder);
        }
    }
    return installed;
}

std::vector<std::wstring> FolderPaths(const std::vector<SPluginFolder>& folders) {
    std::vector<std::wstring> paths;
    for (const SPluginFolder& folder : folders) {
        paths.push_back(folder.path);
    }
    return paths;
}

std::string FolderMachinesText(const SPluginFolder& folder) {
    std::string text;
    for (EMachine machine : folder.machines) {
        text += (text.empty() ? "" : "+") + std::string(MachineName(machine));
    }
    return text;
}
