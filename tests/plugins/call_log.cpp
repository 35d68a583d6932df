#include "tests/plugins/call_log.h"

#include <windows.h>

#include <cstring>

#include "scan/vst2.h"

namespace {

HMODULE g_fixtureModule = nullptr;

// Longer than any text the scan asks about; a stray pointer stops here.
const size_t kMaxCanDoText = 256;

std::wstring CallLogPath() {
    std::wstring path(32768, L'\0');
    DWORD length = GetModuleFileNameW(g_fixtureModule, &path[0], static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size()) {
        return std::wstring();
    }
    path.resize(length);
    return path + L".calls";
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_fixtureModule = instance;
    }
    return TRUE;
}

std::string DispatcherCallLine(int32_t opcode, const void* data) {
    std::string line = "dispatcher " + std::to_string(opcode);
    if (opcode == effCanDo && data) {
        const char* text = static_cast<const char*>(data);
        line += ' ';
        line.append(text, strnlen(text, kMaxCanDoText));
    }
    return line;
}

void RecordCall(const std::string& line) {
    static const std::wstring path = CallLogPath();
    if (path.empty()) {
        return;
    }
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    const std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}
