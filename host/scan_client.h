#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "host/ready_line_finder.h"
#include "host/slim_lock.h"

// What a host does to run the scan server: two anonymous pipes, the server
// started with their inheritable ends as hexadecimal handle values, requests
// written one per "ready:\n", and every output byte read continuously (the
// server's flushes wait until its output has been drained).
struct SServerStart {
    std::wstring serverPath;
    std::wstring placementWindow;  // hexadecimal; empty: not passed
    std::wstring dumpFolder;       // empty: not passed
    // When not empty, the whole argument text after the program path, with
    // {in} and {out} standing for the pipe handle values; for odd command lines.
    std::wstring argumentsTemplate;
    // Hands the output pipe to the server as its standard output too (message
    // loop mode writes its banner there). Never wanted in request mode: the
    // plug-ins' own printing would mix into the channel.
    bool outputAsStandardOutput = false;
};

class CScanClient {
public:
    CScanClient() = default;
    CScanClient(const CScanClient&) = delete;
    CScanClient& operator=(const CScanClient&) = delete;
    ~CScanClient();

    bool Start(const SServerStart& start);

    // Called on the reader thread with every chunk the server writes.
    void SetOutputListener(std::function<void(const char*, size_t)> listener);

    // Waits until "ready:\n" arrives. On true, `before` gets the output that
    // came before it (which is then consumed, "ready:\n" included).
    bool WaitForReady(DWORD timeoutMilliseconds, std::string* before);

    // As WaitForReady, but gives up only after `silenceMilliseconds` in which
    // the server wrote nothing (counted from the last output or the last
    // request sent): a server that keeps writing keeps its time.
    bool WaitForReadyUntilSilent(DWORD silenceMilliseconds, std::string* before);

    bool Send(const std::string& bytes);

    // Sends one request line (a line feed is added) and waits for the next
    // "ready:\n"; `answer` gets every byte in between.
    bool Scan(const std::string& request, DWORD timeoutMilliseconds, std::string* answer);

    // Closes the request pipe: the host's way to end the conversation.
    void CloseRequests();

    // Waits for the server to end and for its output to be read to the end.
    bool WaitForExit(DWORD timeoutMilliseconds, DWORD* exitCode);

    // Output received and not yet consumed; consumes it.
    std::string TakeOutput();
    // Waits until at least `bytes` unconsumed bytes have arrived or the output ends.
    bool WaitForBytes(size_t bytes, DWORD timeoutMilliseconds);

    void Terminate();
    HANDLE Process() const { return m_process; }
    DWORD ProcessId() const { return m_processId; }
    const std::string& Error() const { return m_error; }

private:
    void ReadOutput();
    bool TakeAnswer(bool arrived, size_t at, std::string* before);
    void CloseHandleIfOpen(HANDLE* handle);

    HANDLE m_process = nullptr;
    DWORD m_processId = 0;
    HANDLE m_requestWrite = nullptr;
    HANDLE m_outputRead = nullptr;
    std::thread m_reader;
    CSlimLock m_lock;  // guards what follows
    CSlimCondition m_changed;
    std::string m_output;  // unconsumed output
    CReadyLineFinder m_readyLine;  // where in m_output the next search goes on
    bool m_outputEnded = false;
    std::chrono::steady_clock::time_point m_lastActivity = std::chrono::steady_clock::now();
    std::function<void(const char*, size_t)> m_listener;
    std::string m_error;
};

// Wide text as UTF-8, for requests given as wide command-line arguments.
std::string WideToUtf8String(const std::wstring& text);
