#include "scanner/plugin_files.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <set>

#include "host/scan_client.h"
#include "scanner/utc_time.h"

namespace {

bool HasDllExtension(const std::wstring& name) {
    return name.size() > 4 && FoldedPath(name.substr(name.size() - 4)) == L".DLL";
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

class CSearch {
public:
    explicit CSearch(SPluginSearch* result) : m_result(result) {}

    void AddFile(const std::wstring& path, const WIN32_FILE_ATTRIBUTE_DATA& data) {
        if (!m_seenFiles.insert(FoldedPath(path)).second) {
            return;
        }
        SPluginFile file;
        file.path = path;
        file.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        file.fileTime = UtcTimeText(data.ftLastWriteTime);
        m_result->files.push_back(file);
    }

    void SearchFolder(const std::wstring& folder) {
        if (!m_seenFolders.insert(FolderIdentity(folder)).second) {
            return;
        }
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, 0);
        if (search == INVALID_HANDLE_VALUE) {
            return;
        }
        do {
            const std::wstring name = found.cFileName;
            const std::wstring path = folder + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                if (name != L"." && name != L".." && !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                    SearchFolder(path);
                }
            } else if (HasDllExtension(name)) {
                WIN32_FILE_ATTRIBUTE_DATA data;
                if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
                    AddFile(path, data);
                }
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }

private:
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
        searcher.SearchFolder(folder);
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
