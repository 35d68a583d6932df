#pragma once

// Where installers put plug-ins, by each format's own convention: the folders
// a host scans when the user has named none.

#include <functional>
#include <string>
#include <vector>

#include "scanner/plugin_entry.h"

// One standard plug-in folder.
struct SPluginFolder {
    std::wstring path;               // full Windows path, without trailing separator
    std::string format;              // "vst2", "clap", "vst3": the format whose convention names it
    std::vector<EMachine> machines;  // whose plug-ins it is meant for: x86, x64 or both
    std::string origin;              // where its name came from: "%CommonProgramW6432%\VST3", "CLAP_PATH", ...
    bool exists = false;
};

// What the folders are made of. The system's own are SystemFolderSources();
// tests give others, so that the rules for every kind of system are seen.
struct SFolderSources {
    // An environment variable's value, "" when it is not set.
    std::function<std::wstring(const std::wstring& name)> variable;
    // HKLM\SOFTWARE\VST's VSTPluginsPath in the registry's 64-bit or 32-bit view, "" when none.
    std::function<std::wstring(bool view64)> vstPluginsPath;
    std::function<bool(const std::wstring& path)> isFolder;
    bool system64 = true;  // Windows for 64-bit processors: it has the (x86) folders beside the native ones
};

// This process's environment and registry, and the folders on its disks.
SFolderSources SystemFolderSources();

// Every standard folder, whether it exists or not, in this order:
//   VST 2.x: VSTPluginsPath in the 64-bit and in the 32-bit registry view;
//            %ProgramFiles%\VstPlugins, %ProgramFiles%\Steinberg\VstPlugins,
//            %CommonProgramFiles%\VST2, %CommonProgramFiles%\Steinberg\VST2,
//            then the same below the (x86) folders;
//   VST3:    %CommonProgramFiles%\VST3, its (x86) twin, %LOCALAPPDATA%\Programs\Common\VST3;
//   CLAP:    every folder in CLAP_PATH (";"-separated), %CommonProgramFiles%\CLAP, its (x86)
//            twin, %LOCALAPPDATA%\Programs\Common\CLAP.
// The 64-bit folders come from ProgramW6432 and CommonProgramW6432, which a
// 32-bit process sees too (its own %ProgramFiles% is the (x86) one); on 32-bit
// Windows there are only the folders for x86. A folder named twice is listed
// once, where it was first named, with the machine types of both namings.
std::vector<SPluginFolder> StandardPluginFolders(const SFolderSources& sources = SystemFolderSources());

// The standard folders that exist and are meant for one of `machines`: what a
// host scans by default.
std::vector<SPluginFolder> InstalledPluginFolders(const std::vector<EMachine>& machines = {EMachine::X86,
                                                                                           EMachine::X64},
                                                  const SFolderSources& sources = SystemFolderSources());

// Whether the folder is meant for one of `machines`.
bool FolderIsFor(const SPluginFolder& folder, const std::vector<EMachine>& machines);

// The folders' paths, as ScanPlugins takes them.
std::vector<std::wstring> FolderPaths(const std::vector<SPluginFolder>& folders);

// "x86", "x64", "x86+x64".
std::string FolderMachinesText(const SPluginFolder& folder);
