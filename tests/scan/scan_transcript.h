#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/scan_client.h"
#include "tests/support/test_paths.h"

// What a report must say, written out independently of the server's writer.
struct SReport {
    std::string id = "00000000";
    std::string name;
    std::string vendor;
    std::string product;
    std::string version;
    std::string error;
    int numInputs = 0;
    int numOutputs = 0;
    bool wantsMidi = false;
    bool sendsMidi = false;
    bool audio64 = false;
    int category = -1;
    bool synthEdit = false;
    std::string platform = PlatformName();  // the machine type of the server that reports
    std::vector<std::pair<std::string, std::string>> shells;  // id digits, escaped name
};

// The report's channel lines, and the error line in front of them when the
// scan failed.
std::string ReportLines(const SReport& report);
std::string ErrorAndReport(const SReport& report);

// The report of a fixture as the fixtures describe themselves by default.
SReport FixtureReport(const std::string& name, const char (&id)[5]);
std::string IdDigits(const char (&code)[5]);

// The fixture's path as UTF-8, as a host sends it.
std::string Fixture(const std::string& dll);

// Deletes and reads back the call log a fixture writes beside itself.
void ClearCallLog(const std::string& dll);
std::string CallLog(const std::string& dll);

// The module address is the one varying part of a scan's transcript; the
// server of `platform` prints it.
std::string WithoutModuleAddress(const std::string& answer, const std::string& platform = PlatformName());

const char kModuleLine[] = "info:Looking for entry point in module %p\n";

// A server started for one test, answering request by request: the server
// under test, or the one of another machine type's build.
class CTestServer {
public:
    CTestServer();
    explicit CTestServer(const std::wstring& dumpFolder);
    explicit CTestServer(const std::string& platform);
    std::string Scan(const std::string& request);
    // Closes the request pipe; returns the exit code and the last output.
    unsigned long Close(std::string* output);
    CScanClient& Client() { return m_client; }

private:
    void Start(const std::wstring& dumpFolder);
    std::string m_platform;
    CScanClient m_client;
};
