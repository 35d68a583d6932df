#include "tests/support/test_paths.h"

#include <windows.h>

#include <shellapi.h>

#include "server/platform.h"

namespace {

// The value of the argument "--<name>=value" on the test program's command
// line; empty when there is none.
std::wstring ArgumentValue(const std::wstring& name) {
    const std::wstring prefix = L"--" + name + L"=";
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::wstring value;
    for (int i = 1; arguments && i < count; ++i) {
        const std::wstring argument = arguments[i];
        if (argument.compare(0, prefix.size(), prefix) == 0) {
            value = argument.substr(prefix.size());
        }
    }
    LocalFree(arguments);
    return value;
}

std::wstring Widen(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

// Backslashes only, and one at the end.
std::wstring AsFolder(std::wstring path) {
    for (wchar_t& c : path) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    if (!path.empty() && path.back() != L'\\') {
        path += L'\\';
    }
    return path;
}

}  // namespace

std::string PlatformName() {
    const std::wstring given = ArgumentValue(L"platform");
    return given.empty() ? VUZI_PLATFORM : std::string(given.begin(), given.end());
}

std::wstring BuildFolder(const std::string& platform) {
    const std::wstring given = ArgumentValue(L"build-" + Widen(platform));
    if (!given.empty()) {
        return AsFolder(given);
    }
    return platform == VUZI_PLATFORM ? ProgramFolder() : std::wstring();
}

std::wstring ServerPath(const std::string& platform) {
    return BuildFolder(platform) + L"VuziRoduzo-" + Widen(platform) + L".exe";
}

std::wstring FixturePath(const std::wstring& name, const std::string& platform) {
    return BuildFolder(platform) + L"fixtures\\" + name;
}

std::wstring DemoPath(const std::wstring& name, const std::string& platform) {
    return BuildFolder(platform) + L"demo\\" + name;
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
