#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scan/plugin_format.h"

// A file whose size and last write tell that it changed.
struct SFileStamp {
    uint64_t size = 0;
    std::string time;  // last write, as the database writes it; empty: no such file
};

// One plug-in file found on the disk, with what tells a changed file.
struct SPluginFile {
    std::wstring path;  // full Windows path
    uint64_t size = 0;
    std::string fileTime;  // last write, as the database writes it
    EPluginFormat format = EPluginFormat::Vst2;  // by its extension
    std::wstring bundle;      // the bundle folder the file lies in; empty for a file of its own
    std::wstring moduleInfo;  // a VST3 bundle's Contents\Resources\moduleinfo.json; empty when it has none
    SFileStamp moduleInfoStamp;
    // Why no server is asked: a bundle's binary for another architecture
    // folder, or a bundle without any Windows binary (then `path` is the
    // bundle folder itself). Empty for every file a server may take.
    std::string skipReason;
};

// What a search of the given paths found.
struct SPluginSearch {
    std::vector<SPluginFile> files;    // each file once, ordered by path case-insensitively
    std::vector<std::wstring> folders;  // the given folders and bundles, full paths without trailing backslash
};

// Each path is a plug-in file, a bundle folder, or a folder searched
// recursively for "*.dll", "*.clap" and "*.vst3" in any letter case.
// Bundles are not searched as plain folders:
// - a folder "Name.vst3" is a VST3 bundle: each "Contents\<arch>-win\Name.vst3"
//   is a binary of its own; those of "x86-win" and "x86_64-win" are scanned,
//   the others ("arm64ec-win", "arm64-win", ...) recorded as skipped with the
//   reason, and a bundle without any such binary is recorded as skipped too;
// - a folder "Name.clap" that holds a file "Name.clap" is a CLAP bundle, and
//   that file its binary (any other folder named "*.clap" is a plain folder).
// A bundle's binary named on its own is known as one by its place. Duplicates
// and overlapping folders give each file once; folders that are reparse points
// (junctions, links) below the given ones are not entered (a bundle is: it is
// only looked into at fixed places), and no folder is searched twice (known by
// volume and file index), so a loop cannot loop. False, with the reason, when
// a path does not exist.
bool FindPluginFiles(const std::vector<std::wstring>& paths, SPluginSearch* search, std::string* error);


// The full Windows path of `path`, as GetFullPathNameW makes it.
std::wstring FullPath(const std::wstring& path);

// Windows compares file names without regard to letter case.
std::wstring FoldedPath(const std::wstring& path);

// Whether `path` lies in `folder` or below it (case-insensitively).
bool PathIsInFolder(const std::wstring& path, const std::wstring& folder);
