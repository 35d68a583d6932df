#include "scan_transcript.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "tests/support/file_bytes.h"
#include "tests/support/test_paths.h"

namespace {

const DWORD kTimeout = 30000;

const char* Bool(bool value) {
    return value ? "true" : "false";
}

std::string Printf(const char* format, ...) {
    char buffer[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return buffer;
}

}  // namespace

std::string ReportLines(const SReport& r) {
    std::string lines = ">:{\n";
    lines += ">:  \"id\":        \"" + r.id + "\",\n";
    lines += ">:  \"name\":      \"" + r.name + "\",\n";
    lines += ">:  \"vendor\":    \"" + r.vendor + "\",\n";
    lines += ">:  \"product\":   \"" + r.product + "\",\n";
    lines += ">:  \"version\":   \"" + r.version + "\",\n";
    lines += ">:  \"error\":     \"" + r.error + "\",\n";
    lines += Printf(">:  \"numInputs\": %d,\n", r.numInputs);
    lines += Printf(">:  \"numOutputs\":%d,\n", r.numOutputs);
    lines += Printf(">:  \"wantsMidi\":  %s,\n", Bool(r.wantsMidi));
    lines += Printf(">:  \"sendsMidi\": %s,\n", Bool(r.sendsMidi));
    lines += ">:  \"platform\":  \"" + r.platform + "\",\n";
    lines += Printf(">:  \"audio64\":   %s,\n", Bool(r.audio64));
    lines += Printf(">:  \"category\":  %d,\n", r.category);
    lines += Printf(">:  \"synthEdit\": %s,\n", Bool(r.synthEdit));
    if (r.category == 10) {
        lines += ">:  \"shells\": {\n";
        for (const auto& shell : r.shells) {
            lines += ">:        \"" + shell.first + "\": \"" + shell.second + "\",\n";
        }
        lines += ">:  },\n";
    }
    return lines + ">:}\n";
}

std::string ErrorAndReport(const SReport& report) {
    return (report.error.empty() ? std::string() : "error:" + report.error + "\n") + ReportLines(report);
}

std::string IdDigits(const char (&code)[5]) {
    return Printf("%02X%02X%02X%02X", static_cast<unsigned char>(code[0]), static_cast<unsigned char>(code[1]),
                  static_cast<unsigned char>(code[2]), static_cast<unsigned char>(code[3]));
}

SReport FixtureReport(const std::string& name, const char (&id)[5]) {
    SReport report;
    report.id = IdDigits(id);
    report.name = name;
    report.vendor = "Fixture Vendor";
    report.product = "Fixture Product";
    report.version = "1.2.3.4";
    report.numInputs = 2;
    report.numOutputs = 2;
    report.category = 1;
    return report;
}

std::string Fixture(const std::string& dll) {
    return WideToUtf8String(FixturePath(std::wstring(dll.begin(), dll.end())));
}

void ClearCallLog(const std::string& dll) {
    DeleteFileW((FixturePath(std::wstring(dll.begin(), dll.end())) + L".calls").c_str());
}

std::string CallLog(const std::string& dll) {
    return ReadFileBytes(FixturePath(std::wstring(dll.begin(), dll.end())) + L".calls");
}

std::string WithoutModuleAddress(const std::string& answer, const std::string& platform) {
    static const std::string prefix = "info:Looking for entry point in module ";
    // "%p" prints every digit of a pointer of the server's machine.
    const size_t width = platform == "x64" ? 16 : 8;
    std::string result = answer;
    for (size_t at = result.find(prefix); at != std::string::npos; at = result.find(prefix, at + 1)) {
        const size_t digits = at + prefix.size();
        if (result.size() >= digits + width + 1 && result[digits + width] == '\n') {
            result.replace(digits, width, "%p");
        }
    }
    return result;
}

CTestServer::CTestServer() : m_platform(PlatformName()) {
    Start(std::wstring());
}

CTestServer::CTestServer(const std::wstring& dumpFolder) : m_platform(PlatformName()) {
    Start(dumpFolder);
}

CTestServer::CTestServer(const std::string& platform) : m_platform(platform) {
    Start(std::wstring());
}

void CTestServer::Start(const std::wstring& dumpFolder) {
    SServerStart start;
    start.serverPath = ServerPath(m_platform);
    start.dumpFolder = dumpFolder;
    EXPECT_TRUE(m_client.Start(start)) << m_client.Error();
    EXPECT_TRUE(m_client.WaitForReady(kTimeout, nullptr)) << m_client.Error();
}

std::string CTestServer::Scan(const std::string& request) {
    std::string answer;
    EXPECT_TRUE(m_client.Scan(request, kTimeout, &answer)) << request << ": " << m_client.Error();
    return WithoutModuleAddress(answer, m_platform);
}

unsigned long CTestServer::Close(std::string* output) {
    m_client.CloseRequests();
    DWORD exitCode = 0xFFFFFFFF;
    EXPECT_TRUE(m_client.WaitForExit(kTimeout, &exitCode)) << m_client.Error();
    if (output) {
        *output = m_client.TakeOutput();
    }
    return exitCode;
}
