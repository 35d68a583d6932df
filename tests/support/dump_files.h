#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The names of the dump files in the folder (DumpNamePrefix(), platform_texts.h).
std::vector<std::wstring> DumpFiles(const std::wstring& folder);

// Reads a minidump and gives the code of its exception stream. Empty when the
// dump is whole and carries an exception; otherwise what is wrong with it.
std::string ReadDumpExceptionCode(const std::wstring& path, DWORD* code);

// Checks that the folder holds exactly one dump, whole, of a crash with
// `exceptionCode`; answers its path, or nothing when there is not one dump.
std::wstring ExpectOneCrashDump(const std::wstring& folder, DWORD exceptionCode);
