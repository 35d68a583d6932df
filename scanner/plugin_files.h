#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One plug-in file found on the disk, with what tells a changed file.
struct SPluginFile {
    std::wstring path;  // full Windows path
    uint64_t size = 0;
    std::string fileTime;  // last write, as the database writes it
};

// What a search of the given paths found.
struct SPluginSearch {
    std::vector<SPluginFile> files;    // each file once, ordered by path case-insensitively
    std::vector<std::wstring> folders;  // the given folders, full paths without trailing backslash
};

// Each path is a DLL or a folder searched recursively for "*.dll" in any
// letter case. Duplicates and overlapping folders give each file once;
// folders that are reparse points (junctions, links) below the given ones are
// not entered, and no folder is searched twice (known by volume and file
// index), so a loop cannot loop. False, with the reason, when a path does not
// exist.
bool FindPluginFiles(const std::vector<std::wstring>& paths, SPluginSearch* search, std::string* error);

// The full Windows path of `path`, as GetFullPathNameW makes it.
std::wstring FullPath(const std::wstring& path);

// Windows compares file names without regard to letter case.
std::wstring FoldedPath(const std::wstring& path);

// Whether `path` lies in `folder` or below it (case-insensitively).
bool PathIsInFolder(const std::wstring& path, const std::wstring& folder);
