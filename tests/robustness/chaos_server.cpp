#include "tests/robustness/chaos_server.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/dump_files.h"
#include "tests/support/remove_folder.h"
#include "tests/support/test_paths.h"

namespace {

bool StartsWith(const std::string& text, const std::string& prefix, size_t at = 0) {
    return text.compare(at, prefix.size(), prefix) == 0;
}

}  // namespace

std::vector<uint32_t> Seeds(const char* variable, uint32_t count) {
    uint32_t first = 1;
    uint32_t last = count;
    if (const char* named = std::getenv(variable)) {
        char* rest = nullptr;
        first = static_cast<uint32_t>(std::strtoul(named, &rest, 10));
        last = *rest == '-' ? static_cast<uint32_t>(std::strtoul(rest + 1, nullptr, 10)) : first;
    }
    std::vector<uint32_t> seeds;
    for (uint32_t seed = first; seed <= last; ++seed) {
        seeds.push_back(seed);
    }
    return seeds;
}

std::string Replay(const char* variable, uint32_t seed) {
    return "seed " + std::to_string(seed) + "; replay it alone with " + variable + "=" + std::to_string(seed);
}

std::string FirstMalformedLine(const std::string& output) {
    for (size_t at = 0; at < output.size();) {
        const size_t end = output.find('\n', at);
        if (end == std::string::npos) {
            return output.substr(at) + " (no line feed)";
        }
        if (!StartsWith(output, "info:", at) && !StartsWith(output, "warn:", at) &&
            !StartsWith(output, "error:", at) && !StartsWith(output, ">:", at)) {
            return output.substr(at, end + 1 - at);
        }
        at = end + 1;
    }
    return std::string();
}

size_t Count(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

CServerRun::CServerRun() : m_dumps(MakeTemporaryFolder()) {
    Start();
}

CServerRun::~CServerRun() {
    m_client.reset();
    RemoveFolder(m_dumps);
}

void CServerRun::Start() {
    m_client.reset(new CScanClient());
    SServerStart start;
    start.serverPath = ServerPath();
    start.dumpFolder = m_dumps;
    ASSERT_TRUE(m_client->Start(start)) << m_client->Error();
    ASSERT_TRUE(m_client->WaitForReady(kTimeout, nullptr)) << m_client->Error();
}

void CServerRun::ExpectOrderlyEnd() {
    m_client->CloseRequests();
    DWORD exitCode = 1;
    ASSERT_TRUE(m_client->WaitForExit(kTimeout, &exitCode)) << m_client->Error();
    EXPECT_EQ(0u, exitCode);
    const std::string rest = m_client->TakeOutput();
    EXPECT_EQ("", FirstMalformedLine(rest));
    EXPECT_EQ(std::string::npos, rest.find(">:")) << rest;
}

void ExpectChaosCrash(CServerRun& server, const std::string& before, uint32_t exceptionCode) {
    DWORD exitCode = 0;
    ASSERT_TRUE(server.Client().WaitForExit(kTimeout, &exitCode)) << "neither an answer nor an end";
    EXPECT_EQ(9u, exitCode);
    const std::string output = before + server.Client().TakeOutput();
    EXPECT_EQ("", FirstMalformedLine(output));
    EXPECT_EQ(std::string::npos, output.find(">:")) << "a report from a crashed scan";
    const std::wstring dump = ExpectOneCrashDump(server.DumpFolder(), exceptionCode);
    if (!dump.empty()) {
        DeleteFileW(dump.c_str());
    }
}

void ExpectChaosAnswer(const std::string& answer, const std::string& errorAndReport, bool failed) {
    EXPECT_EQ("", FirstMalformedLine(answer));
    ASSERT_GE(answer.size(), errorAndReport.size()) << answer.substr(0, 3000);
    EXPECT_EQ(errorAndReport, answer.substr(answer.size() - errorAndReport.size()));
    EXPECT_EQ(1u, Count("\n" + answer, "\n>:{\n")) << "one report";
    EXPECT_EQ(failed ? 1u : 0u, Count("\n" + answer, "\nerror:"));
}

void RunChaosSeeds(const char* variable, uint32_t count, ChaosSeedRun run) {
    const std::wstring pluginFolder = MakeTemporaryFolder();
    {
        CServerRun server;
        for (uint32_t seed : Seeds(variable, count)) {
            SCOPED_TRACE(Replay(variable, seed));
            run(seed, server, pluginFolder);
            if (::testing::Test::HasFatalFailure()) {
                return;
            }
        }
        server.ExpectOrderlyEnd();
    }
    RemoveFolder(pluginFolder);
}
