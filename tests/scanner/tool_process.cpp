#include "tests/scanner/tool_process.h"

#include <chrono>

#include "tests/support/test_paths.h"

namespace {

const DWORD kRunMilliseconds = 180000;

size_t CountLinesStarting(const std::string& text, const std::string& start) {
    size_t count = 0;
    for (size_t at = 0; at < text.size();) {
        count += text.compare(at, start.size(), start) == 0;
        const size_t end = text.find('\n', at);
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return count;
}

}  // namespace

CToolProcess::CToolProcess(const std::wstring& arguments, const std::wstring& tool) {
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE outputRead = nullptr;
    HANDLE outputWrite = nullptr;
    HANDLE errorRead = nullptr;
    HANDLE errorWrite = nullptr;
    CreatePipe(&outputRead, &outputWrite, &inherit, 0);
    CreatePipe(&errorRead, &errorWrite, &inherit, 0);
    SetHandleInformation(outputRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errorRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = outputWrite;
    startup.hStdError = errorWrite;
    const std::wstring program = tool.empty() ? ProgramFolder() + L"VuziRoduzo-scan.exe" : tool;
    std::wstring commandLine = L"\"" + program + L"\" " + arguments;
    CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &m_process);
    CloseHandle(outputWrite);
    CloseHandle(errorWrite);
    m_outputReader = std::thread(&CToolProcess::Read, this, outputRead, &m_output);
    m_errorReader = std::thread(&CToolProcess::Read, this, errorRead, &m_errors);
}

CToolProcess::~CToolProcess() {
    if (m_process.hProcess && WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT) {
        Kill();
    }
    JoinReaders();
    if (m_process.hProcess) {
        CloseHandle(m_process.hProcess);
        CloseHandle(m_process.hThread);
    }
}

void CToolProcess::JoinReaders() {
    if (m_outputReader.joinable()) {
        m_outputReader.join();
    }
    if (m_errorReader.joinable()) {
        m_errorReader.join();
    }
}

void CToolProcess::Read(HANDLE pipe, std::string* text) {
    char chunk[4096];
    DWORD read = 0;
    while (ReadFile(pipe, chunk, sizeof chunk, &read, nullptr) && read > 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        text->append(chunk, read);
        m_changed.notify_all();
    }
    CloseHandle(pipe);
}

bool CToolProcess::WaitForLines(const std::string& start, size_t count, DWORD timeoutMilliseconds) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMilliseconds),
                              [&] { return CountLinesStarting(m_output, start) >= count; });
}

int CToolProcess::Wait(DWORD timeoutMilliseconds) {
    if (!m_process.hProcess || WaitForSingleObject(m_process.hProcess, timeoutMilliseconds) != WAIT_OBJECT_0) {
        return -1;
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(m_process.hProcess, &exitCode);
    return static_cast<int>(exitCode);
}

void CToolProcess::Kill() {
    TerminateProcess(m_process.hProcess, 255);
    WaitForSingleObject(m_process.hProcess, 10000);
}

std::string CToolProcess::Output() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_output;
}

std::string CToolProcess::Errors() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_errors;
}

SToolRun RunTool(const std::wstring& arguments, const std::wstring& tool) {
    CToolProcess process(arguments, tool);
    SToolRun run;
    run.exitCode = process.Wait(kRunMilliseconds);
    if (run.exitCode == -1) {
        process.Kill();
    }
    process.JoinReaders();
    run.output = process.Output();
    run.errors = process.Errors();
    return run;
}

std::wstring Quoted(const std::wstring& text) {
    return L"\"" + text + L"\"";
}
