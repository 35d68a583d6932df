#include "bench/server/channel_process.h"

#include <cstdio>
#include <cstring>

namespace {

const char kReady[] = "ready:\n";
const size_t kReadyLength = sizeof(kReady) - 1;

// "ready:\n" counts only as a line of its own, at the very end of what came.
bool EndsInReadyLine(const std::string& output) {
    if (output.size() < kReadyLength || output.compare(output.size() - kReadyLength, kReadyLength, kReady) != 0) {
        return false;
    }
    return output.size() == kReadyLength || output[output.size() - kReadyLength - 1] == '\n';
}

std::wstring HandleText(HANDLE handle) {
    wchar_t text[24];
    std::swprintf(text, 24, L"%llX", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(handle)));
    return text;
}

void CloseIfOpen(HANDLE* handle) {
    if (*handle) {
        CloseHandle(*handle);
        *handle = nullptr;
    }
}

}  // namespace

CChannelProcess::~CChannelProcess() {
    CloseIfOpen(&m_requestWrite);
    if (m_process && WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT) {
        TerminateProcess(m_process, 1);
        WaitForSingleObject(m_process, 5000);
    }
    CloseIfOpen(&m_outputRead);
    CloseIfOpen(&m_process);
}

bool CChannelProcess::Start(const std::wstring& program) {
    HANDLE requestRead = nullptr;
    HANDLE outputWrite = nullptr;
    if (!CreatePipe(&requestRead, &m_requestWrite, nullptr, 0) ||
        !CreatePipe(&m_outputRead, &outputWrite, nullptr, 0)) {
        return false;
    }
    SetHandleInformation(requestRead, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    SetHandleInformation(outputWrite, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    std::wstring commandLine = L"\"" + program + L"\" " + HandleText(requestRead) + L" " + HandleText(outputWrite);
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE nullDevice = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullDevice;
    startup.hStdOutput = nullDevice;
    startup.hStdError = nullDevice;
    PROCESS_INFORMATION process = {};
    const BOOL started = CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    CloseHandle(requestRead);
    CloseHandle(outputWrite);
    if (nullDevice != INVALID_HANDLE_VALUE) {
        CloseHandle(nullDevice);
    }
    if (!started) {
        return false;
    }
    CloseHandle(process.hThread);
    m_process = process.hProcess;
    return true;
}

bool CChannelProcess::ReadUntilReady(std::string* output) {
    output->clear();
    char chunk[65536];
    while (!EndsInReadyLine(*output)) {
        DWORD read = 0;
        if (!ReadFile(m_outputRead, chunk, sizeof(chunk), &read, nullptr) || read == 0) {
            return false;
        }
        output->append(chunk, read);
    }
    output->resize(output->size() - kReadyLength);
    return true;
}

bool CChannelProcess::Ask(const std::string& request, std::string* answer) {
    const std::string line = request + "\n";
    DWORD written = 0;
    if (!WriteFile(m_requestWrite, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) ||
        written != line.size()) {
        return false;
    }
    return ReadUntilReady(answer);
}

bool CChannelProcess::Finish(DWORD* exitCode) {
    CloseIfOpen(&m_requestWrite);
    char chunk[4096];
    DWORD read = 0;
    // The shut-down lines are drained so that the program's flushes return.
    while (ReadFile(m_outputRead, chunk, sizeof(chunk), &read, nullptr) && read > 0) {
        read = 0;
    }
    if (WaitForSingleObject(m_process, 30000) != WAIT_OBJECT_0) {
        return false;
    }
    return GetExitCodeProcess(m_process, exitCode) != 0;
}
