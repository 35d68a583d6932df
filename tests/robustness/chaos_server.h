#pragma once

// What the robustness tests share: the seeds they run, a server started again
// after each crash, and the invariants every answer keeps.

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/scan_client.h"

// How long the server may take to start, to answer, or to end.
const DWORD kTimeout = 60000;

// The seeds to run: CI's 1 to count, or what the environment variable names:
// one seed ("17") or a range of them ("100-400") to search further.
std::vector<uint32_t> Seeds(const char* variable, uint32_t count);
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

    void Start();
    CScanClient& Client() { return *m_client; }
    const std::wstring& DumpFolder() const { return m_dumps; }

    // The pipe closed: the server must end with exit code 0 and nothing more to say.
    void ExpectOrderlyEnd();

private:
    std::wstring m_dumps;
    std::unique_ptr<CScanClient> m_client;
};

// The plug-in crashed the server: exit code 9, well-formed lines and no
// report before the end, and one dump with the crash's exception code.
void ExpectChaosCrash(CServerRun& server, const std::string& before, uint32_t exceptionCode);

// The plug-in was scanned: well-formed lines that end in exactly
// `errorAndReport` (the error line of a failed scan and the report), one
// report, and an error line only when the scan failed.
void ExpectChaosAnswer(const std::string& answer, const std::string& errorAndReport, bool failed);

typedef void (*ChaosSeedRun)(uint32_t seed, CServerRun& server, const std::wstring& pluginFolder);

// The seeds one after the other against one server, started again after
// each crash; the server must end in order at the end.
void RunChaosSeeds(const char* variable, uint32_t count, ChaosSeedRun run);
