#include "host/scan_client.h"

#include <chrono>
#include <cstdio>
#include <mutex>

namespace {

const char kReady[] = "ready:\n";

// Inheritable handles of one server must not leak into another started at
// the same moment.
std::mutex g_processStartMutex;

std::wstring HandleText(HANDLE handle) {
    wchar_t text[16];
    std::swprintf(text, 16, L"%lX", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(handle)));
    return text;
}

void ReplaceAll(std::wstring* text, const std::wstring& from, const std::wstring& to) {
    for (size_t at = text->find(from); at != std::wstring::npos; at = text->find(from, at + to.size())) {
        text->replace(at, from.size(), to);
    }
}

std::wstring BuildCommandLine(const SServerStart& start, HANDLE requestRead, HANDLE outputWrite) {
    std::wstring arguments;
    if (!start.argumentsTemplate.empty()) {
        arguments = start.argumentsTemplate;
        ReplaceAll(&arguments, L"{in}", HandleText(requestRead));
        ReplaceAll(&arguments, L"{out}", HandleText(outputWrite));
    } else {
        arguments = HandleText(requestRead) + L" " + HandleText(outputWrite);
        if (!start.placementWindow.empty() || !start.dumpFolder.empty()) {
            arguments += L" " + (start.placementWindow.empty() ? std::wstring(L"0") : start.placementWindow);
        }
        if (!start.dumpFolder.empty()) {
            arguments += L" \"" + start.dumpFolder + L"\"";
        }
    }
    return L"\"" + start.serverPath + L"\" " + arguments;
}

HANDLE OpenNullDevice() {
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    return CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       OPEN_EXISTING, 0, nullptr);
}

}  // namespace

std::string WideToUtf8String(const std::wstring& text) {
    if (text.empty()) {
        return std::string();
    }
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                          nullptr, nullptr);
    std::string result(bytes, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &result[0], bytes, nullptr,
                        nullptr);
    return result;
}

CScanClient::~CScanClient() {
    Terminate();
    CloseRequests();
    if (m_reader.joinable()) {
        m_reader.join();
    }
    CloseHandleIfOpen(&m_outputRead);
    CloseHandleIfOpen(&m_process);
}

void CScanClient::CloseHandleIfOpen(HANDLE* handle) {
    if (*handle) {
        CloseHandle(*handle);
        *handle = nullptr;
    }
}

bool CScanClient::Start(const SServerStart& start) {
    HANDLE requestRead = nullptr;
    HANDLE outputWrite = nullptr;
    if (!CreatePipe(&requestRead, &m_requestWrite, nullptr, 0) ||
        !CreatePipe(&m_outputRead, &outputWrite, nullptr, 0)) {
        m_error = "cannot create the pipes";
        return false;
    }

    std::wstring commandLine = BuildCommandLine(start, requestRead, outputWrite);
    HANDLE nullDevice = OpenNullDevice();
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullDevice;
    startup.hStdOutput = start.outputAsStandardOutput ? outputWrite : nullDevice;
    startup.hStdError = nullDevice;
    PROCESS_INFORMATION process = {};
    BOOL started;
    {
        std::lock_guard<std::mutex> lock(g_processStartMutex);
        SetHandleInformation(requestRead, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        SetHandleInformation(outputWrite, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        started = CreateProcessW(start.serverPath.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr,
                                 nullptr, &startup, &process);
    }
    CloseHandle(requestRead);
    CloseHandle(outputWrite);
    if (nullDevice != INVALID_HANDLE_VALUE) {
        CloseHandle(nullDevice);
    }
    if (!started) {
        m_error = "cannot start the server, error " + std::to_string(GetLastError());
        CloseHandleIfOpen(&m_requestWrite);
        CloseHandleIfOpen(&m_outputRead);
        return false;
    }
    CloseHandle(process.hThread);
    m_process = process.hProcess;
    m_processId = process.dwProcessId;
    m_reader = std::thread(&CScanClient::ReadOutput, this);
    return true;
}

void CScanClient::SetOutputListener(std::function<void(const char*, size_t)> listener) {
    std::lock_guard<CSlimLock> lock(m_lock);
    m_listener = listener;
}

void CScanClient::ReadOutput() {
    char chunk[4096];
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(m_outputRead, chunk, sizeof(chunk), &read, nullptr) || read == 0) {
            break;
        }
        std::lock_guard<CSlimLock> lock(m_lock);
        m_output.append(chunk, read);
        m_lastActivity = std::chrono::steady_clock::now();
        if (m_listener) {
            m_listener(chunk, read);
        }
        m_changed.WakeAll();
    }
    std::lock_guard<CSlimLock> lock(m_lock);
    m_outputEnded = true;
    m_changed.WakeAll();
}

bool CScanClient::WaitForReady(DWORD timeoutMilliseconds, std::string* before) {
    std::lock_guard<CSlimLock> lock(m_lock);
    size_t at = std::string::npos;
    const bool arrived = m_changed.WaitFor(m_lock, timeoutMilliseconds, [&] {
        at = m_readyLine.Find(m_output);
        return at != std::string::npos || m_outputEnded;
    });
    return TakeAnswer(arrived, at, before);
}

bool CScanClient::WaitForReadyUntilSilent(DWORD silenceMilliseconds, std::string* before) {
    std::lock_guard<CSlimLock> lock(m_lock);
    const std::chrono::milliseconds silence(silenceMilliseconds);
    size_t at = std::string::npos;
    const auto answered = [&] {
        at = m_readyLine.Find(m_output);
        return at != std::string::npos || m_outputEnded;
    };
    bool arrived = answered();
    while (!arrived && std::chrono::steady_clock::now() < m_lastActivity + silence) {
        arrived = m_changed.WaitUntil(m_lock, m_lastActivity + silence, answered);
    }
    return TakeAnswer(arrived, at, before);
}

// With m_lock held: the output before the ready line at `at`, consumed.
bool CScanClient::TakeAnswer(bool arrived, size_t at, std::string* before) {
    if (at == std::string::npos) {
        m_error = arrived ? "the server ended without \"ready:\"" : "the server stopped answering";
        return false;
    }
    if (before) {
        *before = m_output.substr(0, at);
    }
    m_output.erase(0, at + sizeof(kReady) - 1);
    m_readyLine.Restart();
    return true;
}

bool CScanClient::Send(const std::string& bytes) {
    DWORD written = 0;
    if (!m_requestWrite ||
        !WriteFile(m_requestWrite, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size()) {
        m_error = "cannot write the request";
        return false;
    }
    std::lock_guard<CSlimLock> lock(m_lock);
    m_lastActivity = std::chrono::steady_clock::now();
    return true;
}

bool CScanClient::Scan(const std::string& request, DWORD timeoutMilliseconds, std::string* answer) {
    return Send(request + "\n") && WaitForReady(timeoutMilliseconds, answer);
}

void CScanClient::CloseRequests() {
    CloseHandleIfOpen(&m_requestWrite);
}

bool CScanClient::WaitForExit(DWORD timeoutMilliseconds, DWORD* exitCode) {
    if (!m_process || WaitForSingleObject(m_process, timeoutMilliseconds) != WAIT_OBJECT_0) {
        m_error = "the server did not end";
        return false;
    }
    {
        std::lock_guard<CSlimLock> lock(m_lock);
        if (!m_changed.WaitFor(m_lock, timeoutMilliseconds, [&] { return m_outputEnded; })) {
            m_error = "the server's output did not end";
            return false;
        }
    }
    GetExitCodeProcess(m_process, exitCode);
    return true;
}

std::string CScanClient::TakeOutput() {
    std::lock_guard<CSlimLock> lock(m_lock);
    std::string output;
    output.swap(m_output);
    m_readyLine.Restart();
    return output;
}

bool CScanClient::WaitForBytes(size_t bytes, DWORD timeoutMilliseconds) {
    std::lock_guard<CSlimLock> lock(m_lock);
    return m_changed.WaitFor(m_lock, timeoutMilliseconds, [&] { return m_output.size() >= bytes || m_outputEnded; }) &&
           m_output.size() >= bytes;
}

void CScanClient::Terminate() {
    if (m_process && WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT) {
        TerminateProcess(m_process, 1);
        WaitForSingleObject(m_process, 5000);
    }
}
