#pragma once

#include <string>

#include "tests/support/file_bytes.h"
#include "tests/support/test_paths.h"

// A folder of plug-in files made at test time, with nested and non-ASCII
// folder names: ordinary plug-ins, a refused one, a text file named .dll, a
// DLL for x64, a plug-in that crashes in its entry point, a shell one of
// whose sub-plugins crashes and another hangs, and a plug-in that hangs.
struct SPluginFolder {
    std::wstring root;     // <temp>\...\Plug-ins
    std::wstring nested;   // root\Nested ü\Deeper — also inside root; its "Loop" links back to root
    std::wstring effect;   // root\effect.dll
    std::wstring synth;    // nested\synth.DLL (upper-case extension)
    std::wstring shell;    // root\Ünïcödé 日本\shell.dll
    std::wstring refused;  // root\Refused\no_entry.dll
    std::wstring text;     // root\notes.dll
    std::wstring x64;      // root\x64\amd64.dll
    std::wstring crash;    // root\Crash\crash_entry.dll
    std::wstring faultyShell;  // root\faulty_shell.dll
    std::wstring hangs;        // root\hangs.dll
};

SPluginFolder MakePluginFolder();

// Copies a built fixture plug-in (of the build under test, or of `platform`'s
// build) to `path`, making the folders on the way.
void CopyFixture(const std::wstring& fixture, const std::wstring& path, const std::string& platform = PlatformName());

// Writes `bytes` to `path`, making the folders on the way.
void WriteFileBytes(const std::wstring& path, const std::string& bytes);

// The first bytes of a Windows DLL for x64: enough for its PE header to say so.
std::string X64DllHeader();
