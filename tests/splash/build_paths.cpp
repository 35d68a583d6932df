/*
 * Locates the running test program's folder and the server program expected beside it.
 */
#include "tests/splash/build_paths.h"

#include <windows.h>

std::wstring BuildFolder() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A length of MAX_PATH means the path was cut short, so it is treated as empty.
    const std::wstring program(path, length < MAX_PATH ? length : 0);
    // When there is no separator, npos plus one wraps to 0, which gives an empty folder.
    return program.substr(0, program.find_last_of(L"\\/") + 1);
}

std::wstring ServerPath() {
    return BuildFolder() + L"VuziRoduzo-x86.exe";
}
