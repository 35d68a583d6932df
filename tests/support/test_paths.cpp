#include "tests/support/test_paths.h"

#include <windows.h>

std::wstring TestProgramFolder() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

std::wstring ServerPath() {
    return TestProgramFolder() + L"VuziRoduzo-x86.exe";
}

std::wstring FixturePath(const std::wstring& name) {
    return TestProgramFolder() + L"fixtures\\" + name;
}

std::wstring MakeTemporaryFolder() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    for (unsigned int attempt = GetTickCount();; ++attempt) {
        wchar_t folder[MAX_PATH];
        wsprintfW(folder, L"%svuzi-test-%lu-%u", base, GetCurrentProcessId(), attempt);
        if (CreateDirectoryW(folder, nullptr)) {
            return folder;
        }
    }
}
