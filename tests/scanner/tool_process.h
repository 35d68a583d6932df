#pragma once

#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

// VuziRoduzo-scan.exe run as a process, its standard output and error read
// continuously through pipes.
class CToolProcess {
public:
    // `tool` empty: the tool beside the test program.
    explicit CToolProcess(const std::wstring& arguments, const std::wstring& tool = std::wstring());
    ~CToolProcess();
    CToolProcess(const CToolProcess&) = delete;
    CToolProcess& operator=(const CToolProcess&) = delete;

    // Waits until standard output holds `count` lines that begin with `start`.
    bool WaitForLines(const std::string& start, size_t count, DWORD timeoutMilliseconds);
    // Waits for the end; the exit code, or -1 when it did not end in time.
    int Wait(DWORD timeoutMilliseconds);
    void Kill();
    // Waits until both streams have ended (the process and what it started are gone).
    void JoinReaders();

    std::string Output();
    std::string Errors();

private:
    void Read(HANDLE pipe, std::string* text);

    PROCESS_INFORMATION m_process = {};
    std::thread m_outputReader;
    std::thread m_errorReader;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_output;
    std::string m_errors;
};

// The tool's exit code and output, for runs that end by themselves.
struct SToolRun {
    int exitCode = -1;
    std::string output;
    std::string errors;
};
SToolRun RunTool(const std::wstring& arguments, const std::wstring& tool = std::wstring());

// `text` in double quotes: one argument of a command line, blanks and all.
std::wstring Quoted(const std::wstring& text);
