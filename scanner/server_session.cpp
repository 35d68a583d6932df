#include "scanner/server_session.h"

#include <atomic>
#include <chrono>
#include <cstdio>

#include "scanner/minidump_reader.h"

namespace {

const DWORD kStartMilliseconds = 30000;
// Closing the request pipe lets the server free its libraries and the splash.
const DWORD kShutDownMilliseconds = 15000;
const DWORD kExitAfterOutputMilliseconds = 5000;
// A crashed server is silent while it writes its dump, which can take seconds.
const DWORD kDumpWritingMilliseconds = 60000;

std::atomic<unsigned> g_serverStarts{0};

// The one dump a crashed server left in its own folder; empty when none.
std::wstring FindDump(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*.mdmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return std::wstring();
    }
    FindClose(search);
    return folder + L"\\" + found.cFileName;
}

// Makes `folder` and the folders on the way to it.
void MakeFolders(const std::wstring& folder) {
    for (size_t slash = folder.find_first_of(L"\\/", 3); slash != std::wstring::npos;
         slash = folder.find_first_of(L"\\/", slash + 1)) {
        CreateDirectoryW(folder.substr(0, slash).c_str(), nullptr);
    }
    CreateDirectoryW(folder.c_str(), nullptr);
}

}  // namespace

std::wstring NewServerDumpFolderName() {
    SYSTEMTIME now;
    GetSystemTime(&now);
    wchar_t name[64];
    std::swprintf(name, 64, L"%04u%02u%02u-%02u%02u%02u-%lu-%u", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond, GetCurrentProcessId(), ++g_serverStarts);
    return name;
}

CServerSession::CServerSession(const SServerSetup& setup) : m_setup(setup) {}

CServerSession::~CServerSession() {
    StopServer();
}

bool CServerSession::StartServer(std::string* problem) {
    SServerStart start;
    start.serverPath = m_setup.serverPath;
    start.placementWindow = m_setup.placementWindow;
    if (!m_setup.dumpFolder.empty()) {
        m_serverDumps = m_setup.dumpFolder + L"\\" + NewServerDumpFolderName();
        MakeFolders(m_serverDumps);
        start.dumpFolder = m_serverDumps;
    }
    m_partialLine.clear();
    m_client.reset(new CScanClient);
    m_client->SetOutputListener([this](const char* bytes, size_t count) { OnOutput(bytes, count); });
    ++m_starts;
    if (!m_client->Start(start)) {
        *problem = m_client->Error();
        m_client.reset();
        return false;
    }
    if (m_setup.killGroup) {
        AssignProcessToJobObject(m_setup.killGroup, m_client->Process());
    }
    if (!m_client->WaitForReady(kStartMilliseconds, nullptr)) {
        *problem = "the server did not start: " + m_client->Error();
        StopServer();
        return false;
    }
    return true;
}

void CServerSession::StopServer() {
    if (!m_client) {
        return;
    }
    m_client->CloseRequests();
    DWORD exitCode = 0;
    if (!m_client->WaitForExit(kShutDownMilliseconds, &exitCode)) {
        m_client->Terminate();
    }
    m_client.reset();
    if (!m_serverDumps.empty()) {
        RemoveDirectoryW(m_serverDumps.c_str());  // only when it holds no dump
        m_serverDumps.clear();
    }
}

// Called on the client's reader thread: channel lines for the caller's view.
void CServerSession::OnOutput(const char* bytes, size_t count) {
    if (!m_setup.channelLine) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_lineMutex);
    m_partialLine.append(bytes, count);
    for (size_t end = m_partialLine.find('\n'); end != std::string::npos; end = m_partialLine.find('\n')) {
        m_setup.channelLine(m_request, m_partialLine.substr(0, end));
        m_partialLine.erase(0, end + 1);
    }
}

// A silent server whose dump folder holds a dump has crashed and is writing
// it: waits for it to end by itself; true when it did.
bool CServerSession::EndedAfterWritingDump() {
    if (m_serverDumps.empty() || FindDump(m_serverDumps).empty()) {
        return false;
    }
    DWORD exitCode = 0;
    return m_client->WaitForExit(kDumpWritingMilliseconds, &exitCode);
}

SCrash CServerSession::CrashOfEndedServer(std::string* dumpProblem) {
    SCrash crash;
    DWORD exitCode = 0;
    if (!m_client->WaitForExit(kExitAfterOutputMilliseconds, &exitCode)) {
        m_client->Terminate();
        GetExitCodeProcess(m_client->Process(), &exitCode);
    }
    crash.exitCode = exitCode;
    const std::wstring dump = m_serverDumps.empty() ? std::wstring() : FindDump(m_serverDumps);
    if (!dump.empty()) {
        ReadMinidumpCrash(dump, &crash, dumpProblem);
        crash.dump = WideToUtf8String(dump);
        m_serverDumps.clear();  // the dump stays with the entry that names it
    }
    return crash;
}

SRequestOutcome CServerSession::Scan(const std::string& request) {
    SRequestOutcome outcome;
    if (!m_client && !StartServer(&outcome.problem)) {
        outcome.kind = SRequestOutcome::NoServer;
        return outcome;
    }
    {
        std::lock_guard<std::mutex> lock(m_lineMutex);
        m_request = request;
    }
    const auto started = std::chrono::steady_clock::now();
    const bool answered = m_client->Send(request + "\n") &&
                          m_client->WaitForReadyUntilSilent(m_setup.silenceMilliseconds, &outcome.output);
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (answered) {
        outcome.kind = SRequestOutcome::Answered;
        return outcome;
    }
    outcome.output = m_client->TakeOutput();
    if (m_client->Error() == "the server stopped answering" && !EndedAfterWritingDump()) {
        outcome.kind = SRequestOutcome::Hung;
        m_client->Terminate();
    } else {
        outcome.kind = SRequestOutcome::Crashed;
        outcome.crash = CrashOfEndedServer(&outcome.dumpProblem);
    }
    StopServer();
    return outcome;
}
