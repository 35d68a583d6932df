#pragma once

#include <windows.h>

#include <string>

// One program started the way a host starts the scan server (the two pipe
// handles on its command line), driven from the calling thread alone: the
// benchmark reads every answer itself, so no second thread of ours wakes up
// between the lines being timed.
class CChannelProcess {
public:
    CChannelProcess() = default;
    CChannelProcess(const CChannelProcess&) = delete;
    CChannelProcess& operator=(const CChannelProcess&) = delete;
    ~CChannelProcess();

    bool Start(const std::wstring& program);

    // Reads until the output ends in a "ready:\n" line; `output` gets
    // everything before it. False when the program's output ends first.
    bool ReadUntilReady(std::string* output);

    // Writes the request and a line feed in one write, then reads its answer.
    bool Ask(const std::string& request, std::string* answer);

    // Closes the request pipe and waits for the program to end.
    bool Finish(DWORD* exitCode);

    HANDLE Process() const { return m_process; }

private:
    HANDLE m_process = nullptr;
    HANDLE m_requestWrite = nullptr;
    HANDLE m_outputRead = nullptr;
};
