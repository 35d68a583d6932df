#include "scanner/plugin_files.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <set>

#include "scan/plugin_format.h"

#include "host/scan_client.h"
#include "scanner/utc_time.h"

namespace {

const wchar_t kContents[] = L"Contents";
const wchar_t kModuleInfo[] = L"Contents\\Resources\\moduleinfo.json";
// The architecture folders of a VST3 bundle whose binaries a server loads.
const wchar_t* const kServedArchitectures[] = {L"x86-win", L"x86_64-win"};
const wchar_t kWindowsArchitectureEnd[] = L"-win";

bool EndsWithFolded(const std::wstring& name, const wchar_t* end) {
    const size_t length = std::wcslen(end);
    return name.size() > length && FoldedPath(name.substr(name.size() - length)) == FoldedPath(end);
}

bool SameName(const std::wstring& a, const std::wstring& b) {
    return FoldedPath(a) == FoldedPath(b);
}

bool IsPluginFileName(const std::wstring& name) {
    return EndsWithFolded(name, L".dll") || EndsWithFolded(name, L".clap") || EndsWithFolded(name, L".vst3");
}

std::wstring NameOf(const std::wstring& path) {
    return path.substr(path.find_last_of(L'\\') + 1);
}

std::wstring FolderOf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

bool ReadAttributes(const std::wstring& path, WIN32_FILE_ATTRIBUTE_DATA* data) {
    return GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, data) != 0;
}

bool IsFile(const std::wstring& path, WIN32_FILE_ATTRIBUTE_DATA* data) {
    return ReadAttributes(path, data) && !(data->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

SFileStamp StampOf(const WIN32_FILE_ATTRIBUTE_DATA& data) {
    SFileStamp stamp;
    stamp.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    stamp.time = UtcTimeText(data.ftLastWriteTime);
    return stamp;
}

bool IsServedArchitecture(const std::wstring& architecture) {
    for (const wchar_t* served : kServedArchitectures) {
        if (SameName(architecture, served)) {
            return true;
        }
    }
    return false;
}

// A VST3 bundle's moduleinfo.json, when it has one.
void AddModuleInfo(const std::wstring& bundle, SPluginFile* file) {
    const std::wstring moduleInfo = bundle + L"\\" + kModuleInfo;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (IsFile(moduleInfo, &data)) {
        file->moduleInfo = moduleInfo;
        file->moduleInfoStamp = StampOf(data);
    }
}

// The bundle of a binary at Name.vst3\Contents\<arch>\Name.vst3 (the
// architecture folder returned), or of one at Name.clap\Name.clap.
std::wstring BundleOfBinary(const std::wstring& path, EPluginFormat format, std::wstring* architecture) {
    const std::wstring name = NameOf(path);
    const std::wstring parent = FolderOf(path);
    if (format == EPluginFormat::Clap) {
        return SameName(NameOf(parent), name) ? parent : std::wstring();
    }
    if (format != EPluginFormat::Vst3) {
        return std::wstring();
    }
    const std::wstring contents = FolderOf(parent);
    const std::wstring bundle = FolderOf(contents);
    if (!SameName(NameOf(contents), kContents) || !SameName(NameOf(bundle), name)) {
        return std::wstring();
    }
    *architecture = NameOf(parent);
    return bundle;
}

SPluginFile DescribeFile(const std::wstring& path, const WIN32_FILE_ATTRIBUTE_DATA& data) {
    SPluginFile file;
    file.path = path;
    const SFileStamp stamp = StampOf(data);
    file.size = stamp.size;
    file.fileTime = stamp.time;
    file.format = FormatOfRequest(path.c_str());
    std::wstring architecture;
    file.bundle = BundleOfBinary(path, file.format, &architecture);
    if (file.format == EPluginFormat::Vst3 && !file.bundle.empty()) {
        AddModuleInfo(file.bundle, &file);
        if (!IsServedArchitecture(architecture)) {
            file.skipReason = "no server for " + WideToUtf8String(architecture) + " binaries";
        }
    }
    return file;
}

std::wstring WithoutTrailingSeparator(std::wstring path) {
    // "C:\" keeps its separator: without it, it names the drive's current folder.
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) {
        path.pop_back();
    }
    return path;
}

// The volume and file index of a folder: the same for every path that leads
// to it, links included, so a folder reached again is known. Its folded path
// when the folder cannot be opened.
std::wstring FolderIdentity(const std::wstring& folder) {
    HANDLE handle = CreateFileW(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION information;
    const bool known = handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &information);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
    }
    if (!known) {
        return FoldedPath(folder);
    }
    wchar_t identity[40];
    swprintf(identity, 40, L"%08lX:%08lX%08lX", information.dwVolumeSerialNumber, information.nFileIndexHigh,
             information.nFileIndexLow);
    return identity;
}

// Calls `visit` with the name and the listing's data of everything in `folder`.
template <typename Visit>
void ForEachInFolder(const std::wstring& folder, Visit visit) {
    WIN32_FIND_DATAW found;
    HANDLE search =
        FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") {
            visit(name, found);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// A file's attributes, size and times as its folder's listing holds them: one
// query less per file than asking the file. Where the listing lags behind a
// file still being written, its stamp changes later and it is scanned again.
WIN32_FILE_ATTRIBUTE_DATA ListedAttributes(const WIN32_FIND_DATAW& found) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    data.dwFileAttributes = found.dwFileAttributes;
    data.ftCreationTime = found.ftCreationTime;
    data.ftLastAccessTime = found.ftLastAccessTime;
    data.ftLastWriteTime = found.ftLastWriteTime;
    data.nFileSizeHigh = found.nFileSizeHigh;
    data.nFileSizeLow = found.nFileSizeLow;
    return data;
}

class CSearch {
public:
    explicit CSearch(SPluginSearch* result) : m_result(result) {}

    void AddFile(const std::wstring& path, const WIN32_FILE_ATTRIBUTE_DATA& data) {
        Add(DescribeFile(path, data));
    }

    // A folder given or found: a bundle, or searched.
    void AddFolder(const std::wstring& folder, bool isLink) {
        const std::wstring name = NameOf(folder);
        if (EndsWithFolded(name, L".vst3")) {
            AddVst3Bundle(folder);
        } else if (EndsWithFolded(name, L".clap") && IsClapBundle(folder)) {
            AddClapBundle(folder);
        } else if (!isLink) {
            SearchFolder(folder);
        }
    }

private:
    void Add(const SPluginFile& file) {
        if (m_seenFiles.insert(FoldedPath(file.path)).second) {
            m_result->files.push_back(file);
        }
    }

    bool FirstVisit(const std::wstring& folder) { return m_seenFolders.insert(FolderIdentity(folder)).second; }

    void SearchFolder(const std::wstring& folder) {
        if (!FirstVisit(folder)) {
            return;
        }
        ForEachInFolder(folder, [&](const std::wstring& name, const WIN32_FIND_DATAW& found) {
            const std::wstring path = folder + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                AddFolder(path, (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0);
            } else if (IsPluginFileName(name)) {
                AddListedFile(path, found);
            }
        });
    }

    // A link's listing describes the link: its target is asked.
    void AddListedFile(const std::wstring& path, const WIN32_FIND_DATAW& found) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            AddFile(path, ListedAttributes(found));
        } else if (ReadAttributes(path, &data)) {
            AddFile(path, data);
        }
    }

    static bool IsClapBundle(const std::wstring& folder) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        return IsFile(folder + L"\\" + NameOf(folder), &data);
    }

    void AddClapBundle(const std::wstring& bundle) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (FirstVisit(bundle) && IsFile(bundle + L"\\" + NameOf(bundle), &data)) {
            AddFile(bundle + L"\\" + NameOf(bundle), data);
        }
    }

    // Every Contents\<arch>-win\Name.vst3; without any, the bundle itself as
    // skipped, so that a host can say why it lists nothing of it.
    void AddVst3Bundle(const std::wstring& bundle) {
        if (!FirstVisit(bundle)) {
            return;
        }
        const std::wstring name = NameOf(bundle);
        const std::wstring contents = bundle + L"\\" + kContents;
        bool hasBinary = false;
        ForEachInFolder(contents, [&](const std::wstring& architecture, const WIN32_FIND_DATAW& found) {
            const std::wstring binary = contents + L"\\" + architecture + L"\\" + name;
            WIN32_FILE_ATTRIBUTE_DATA data;
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && EndsWithFolded(architecture, kWindowsArchitectureEnd) &&
                IsFile(binary, &data)) {
                AddFile(binary, data);
                hasBinary = true;
            }
        });
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!hasBinary && ReadAttributes(bundle, &data)) {
            SPluginFile file = DescribeFile(bundle, data);
            file.size = 0;
            AddModuleInfo(bundle, &file);
            file.skipReason = "the bundle holds no Windows binary (Contents\\<architecture>-win\\" +
                              WideToUtf8String(name) + ")";
            Add(file);
        }
    }

    SPluginSearch* m_result;
    std::set<std::wstring> m_seenFiles;
    std::set<std::wstring> m_seenFolders;  // by FolderIdentity
};

}  // namespace

std::wstring FullPath(const std::wstring& path) {
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) {
        return path;
    }
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), size, &full[0], nullptr);
    full.resize(length);
    return full;
}

// The user's locale's upper case, as CharUpperBuffW makes it, from kernel32:
// user32 would cost a tool under Wine several MiB and a slower start.
std::wstring FoldedPath(const std::wstring& path) {
    std::wstring folded = path;
    if (!folded.empty()) {
        LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_UPPERCASE, path.c_str(), static_cast<int>(path.size()), &folded[0],
                     static_cast<int>(folded.size()));
    }
    return folded;
}

bool PathIsInFolder(const std::wstring& path, const std::wstring& folder) {
    const std::wstring prefix = FoldedPath(folder.back() == L'\\' ? folder : folder + L"\\");
    return path.size() > prefix.size() && FoldedPath(path.substr(0, prefix.size())) == prefix;
}

bool FindPluginFiles(const std::vector<std::wstring>& paths, SPluginSearch* search, std::string* error) {
    CSearch searcher(search);
    std::vector<std::wstring> folders;
    std::vector<std::pair<std::wstring, WIN32_FILE_ATTRIBUTE_DATA>> files;
    for (const std::wstring& given : paths) {
        const std::wstring path = WithoutTrailingSeparator(FullPath(given));
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
            *error = "'" + WideToUtf8String(given) + "' does not exist";
            return false;
        }
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            folders.push_back(path);
        } else {
            files.emplace_back(path, data);
        }
    }
    // Outer folders first, so that a folder inside another is searched once, as part of it.
    std::sort(folders.begin(), folders.end(),
              [](const std::wstring& a, const std::wstring& b) { return a.size() < b.size(); });
    for (const std::wstring& folder : folders) {
        searcher.AddFolder(folder, false);
        search->folders.push_back(folder);
    }
    // After the folders: a file found there keeps its name as the disk spells it.
    for (const auto& file : files) {
        searcher.AddFile(file.first, file.second);
    }
    std::sort(search->files.begin(), search->files.end(), [](const SPluginFile& a, const SPluginFile& b) {
        return FoldedPath(a.path) < FoldedPath(b.path);
    });
    return true;
}
