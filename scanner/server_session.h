#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "host/scan_client.h"
#include "scanner/plugin_entry.h"

// How one server is started; every start gets a dump folder of its own
// below `dumpFolder`, so that each crash is tied to its own dump.
struct SServerSetup {
    std::wstring serverPath;
    std::wstring placementWindow;  // hexadecimal; empty: none
    std::wstring dumpFolder;       // empty: no dumps
    DWORD silenceMilliseconds = 30000;
    HANDLE killGroup = nullptr;  // job object the server joins, so it ends with the scanner; may be null
    // Every channel line the server writes, with the request in flight.
    std::function<void(const std::string& request, const std::string& line)> channelLine;
};

// What became of one request.
struct SRequestOutcome {
    enum EKind { Answered, Crashed, Hung, NoServer } kind = NoServer;
    std::string output;  // the server's output for the request (partial when it did not answer)
    SCrash crash;        // Crashed: exit code and what the dump tells
    std::string dumpProblem;  // Crashed: why the dump tells less than module and offset; empty when it tells all
    std::string problem;  // NoServer: why the server could not be started
    double seconds = 0;
};

// One persistent server: started at the first request, started again after
// a crash or a hang, ended when the session ends.
class CServerSession {
public:
    explicit CServerSession(const SServerSetup& setup);
    ~CServerSession();
    CServerSession(const CServerSession&) = delete;
    CServerSession& operator=(const CServerSession&) = delete;

    SRequestOutcome Scan(const std::string& request);

    // Servers started so far.
    unsigned Starts() const { return m_starts; }

private:
    bool StartServer(std::string* problem);
    void StopServer();
    bool EndedAfterWritingDump();
    SCrash CrashOfEndedServer(std::string* dumpProblem);
    void OnOutput(const char* bytes, size_t count);

    SServerSetup m_setup;
    std::unique_ptr<CScanClient> m_client;
    std::wstring m_serverDumps;  // this start's dump folder
    unsigned m_starts = 0;
    std::mutex m_lineMutex;  // the reader thread splits lines while the worker sets the request
    std::string m_request;   // in flight, for the channel lines
    std::string m_partialLine;
};

// A unique name for the dump folder of one server start.
std::wstring NewServerDumpFolderName();
