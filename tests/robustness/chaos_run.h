#pragma once

// What every robustness test needs: the seeds to run, a server that is
// started again after each crash, and the checks of a crash and of the
// output's lines.

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/scan_client.h"

const DWORD kRobustnessTimeout = 60000;

// The seeds to run: CI's 1 to count, or what the environment variable names:
// one seed ("17") or a range of them ("100-400") to search further.
std::vector<uint32_t> Seeds(const char* variable, uint32_t count);

// How to run a failing seed alone.
std::string Replay(const char* variable, uint32_t seed);

// Every output line is a level word, ":" and text, ended by a line feed;
// answers the first line that is not, or nothing.
std::string FirstMalformedLine(const std::string& output);

size_t Count(const std::string& text, const std::string& what);

// A server with a dump folder of its own, started again after each crash.
class CServerRun {
public:
    CServerRun();
    ~CServerRun();
    CServerRun(const CServerRun&) = delete;
    CServerRun& operator=(const CServerRun&) = delete;

    void Start();
    CScanClient& Client() { return *m_client; }
    const std::wstring& DumpFolder() const { return m_dumps; }

    // The pipe closed: the server must end with exit code 0 and nothing more to say.
    void ExpectOrderlyEnd();

private:
    std::wstring m_dumps;
    std::unique_ptr<CScanClient> m_client;
};

// The server crashed after writing `before`: exit code 9, well-formed lines
// and no report, one whole dump with the exception code (then deleted).
void ExpectChaosCrash(CServerRun& server, const std::string& before, uint32_t exceptionCode);
