// Seeded hostile plug-ins and fuzzed request lines against the real server,
// with the invariants a host relies on checked on every byte. A failure names
// its seed; VUZI_CHAOS_SEED=<n> or VUZI_FUZZ_SEED=<n> replays that one alone
// (run robustness_tests.exe under Wine from the build folder); for the CLAP
// chaos modules, VUZI_CHAOS_CLAP_SEED=<n>.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/scan_client.h"
#include "tests/robustness/chaos_clap_expectation.h"
#include "tests/robustness/chaos_clap_plan.h"
#include "tests/robustness/chaos_expectation.h"
#include "tests/robustness/chaos_plan.h"
#include "tests/scan/scan_transcript.h"
#include "tests/support/dump_files.h"
#include "tests/support/remove_folder.h"
#include "tests/support/test_paths.h"

namespace {

const DWORD kTimeout = 60000;
const uint32_t kChaosSeeds = 60;
const uint32_t kFuzzSeeds = 60;
const uint32_t kClapChaosSeeds = 40;
// How long a module that hangs is given before the server is taken for hung
// and ended, as a host's timeout would.
const DWORD kHangMilliseconds = 3000;
// After the answers of one fuzzed line, how long the server must stay quiet.
const DWORD kQuietMilliseconds = 300;

// The seeds to run: CI's 1 to count, or what the environment names: one
// seed ("17") or a range of them ("100-400") to search further.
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

bool StartsWith(const std::string& text, const std::string& prefix, size_t at = 0) {
    return text.compare(at, prefix.size(), prefix) == 0;
}

// Every output line is a level word, ":" and text, ended by a line feed;
// answers the first line that is not, or nothing.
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

// A server with a dump folder of its own, started again after each crash.
class CServerRun {
public:
    CServerRun() : m_dumps(MakeTemporaryFolder()) { Start(); }
    ~CServerRun() {
        m_client.reset();
        RemoveFolder(m_dumps);
    }

    void Start() {
        m_client.reset(new CScanClient());
        SServerStart start;
        start.serverPath = ServerPath();
        start.dumpFolder = m_dumps;
        ASSERT_TRUE(m_client->Start(start)) << m_client->Error();
        ASSERT_TRUE(m_client->WaitForReady(kTimeout, nullptr)) << m_client->Error();
    }

    CScanClient& Client() { return *m_client; }
    const std::wstring& DumpFolder() const { return m_dumps; }

    // The pipe closed: the server must end with exit code 0 and nothing more to say.
    void ExpectOrderlyEnd() {
        m_client->CloseRequests();
        DWORD exitCode = 1;
        ASSERT_TRUE(m_client->WaitForExit(kTimeout, &exitCode)) << m_client->Error();
        EXPECT_EQ(0u, exitCode);
        const std::string rest = m_client->TakeOutput();
        EXPECT_EQ("", FirstMalformedLine(rest));
        EXPECT_EQ(std::string::npos, rest.find(">:")) << rest;
    }

private:
    std::wstring m_dumps;
    std::unique_ptr<CScanClient> m_client;
};

void ExpectChaosCrash(CServerRun& server, const std::string& before, uint32_t exceptionCode) {
    DWORD exitCode = 0;
    ASSERT_TRUE(server.Client().WaitForExit(kTimeout, &exitCode)) << "neither an answer nor an end";
    EXPECT_EQ(9u, exitCode);
    const std::string output = before + server.Client().TakeOutput();
    EXPECT_EQ("", FirstMalformedLine(output));
    EXPECT_EQ(std::string::npos, output.find(">:")) << "a report from a crashed scan";
    const std::vector<std::wstring> dumps = DumpFiles(server.DumpFolder());
    ASSERT_EQ(1u, dumps.size());
    DWORD code = 0;
    EXPECT_EQ("", ReadDumpExceptionCode(server.DumpFolder() + L"\\" + dumps[0], &code));
    EXPECT_EQ(exceptionCode, code) << std::hex << code;
    DeleteFileW((server.DumpFolder() + L"\\" + dumps[0]).c_str());
}

void ExpectChaosReport(const std::string& answer, const SChaosOutcome& outcome) {
    EXPECT_EQ("", FirstMalformedLine(answer));
    const std::string report = ErrorAndReport(outcome.report);
    ASSERT_GE(answer.size(), report.size()) << answer;
    EXPECT_EQ(report, answer.substr(answer.size() - report.size()));
    EXPECT_EQ(1u, Count("\n" + answer, "\n>:{\n")) << "one report";
    EXPECT_EQ(outcome.report.error.empty() ? 0u : 1u, Count("\n" + answer, "\nerror:"));
    EXPECT_EQ(outcome.shellCut ? 1u : 0u, Count(answer, "warn:Shell plugin named no end after 10000 questions, "
                                                        "stopping\ninfo:Dispatching effClose...\n"));
}

void RunChaosSeed(uint32_t seed, CServerRun& server, const std::wstring& pluginFolder) {
    const SChaosPlan plan = DrawChaosPlan(seed);
    const SChaosOutcome outcome = ExpectChaosOutcome(plan);
    const std::wstring path = pluginFolder + L"\\chaos-" + std::to_wstring(seed) + L".dll";
    ASSERT_TRUE(CopyFileW(FixturePath(ChaosBuildName(plan.entries)).c_str(), path.c_str(), FALSE));
    ASSERT_TRUE(server.Client().Send(WideToUtf8String(path) + "\n"));
    std::string answer;
    const bool answered = server.Client().WaitForReady(kTimeout, &answer);
    if (outcome.crashes) {
        EXPECT_FALSE(answered) << "the plug-in crashes; the server answered:\n" << answer;
        if (!answered) {
            ExpectChaosCrash(server, answer, outcome.exceptionCode);
        }
        server.Start();
        return;
    }
    ASSERT_TRUE(answered) << server.Client().Error() << "\n" << server.Client().TakeOutput();
    ExpectChaosReport(answer, outcome);
}

typedef void (*ChaosSeedRun)(uint32_t seed, CServerRun& server, const std::wstring& pluginFolder);

// The seeds one after the other against one server, started again after
// each crash; the server must end in order at the end.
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

TEST(Robustness, ChaosPlugins) {
    RunChaosSeeds("VUZI_CHAOS_SEED", kChaosSeeds, RunChaosSeed);
}

void ExpectChaosClapReport(const std::string& answer, const SChaosClapOutcome& outcome) {
    EXPECT_EQ("", FirstMalformedLine(answer));
    const std::string report = ClapErrorAndReport(outcome.report);
    ASSERT_GE(answer.size(), report.size()) << answer.substr(0, 3000);
    EXPECT_EQ(report, answer.substr(answer.size() - report.size()));
    EXPECT_EQ(1u, Count("\n" + answer, "\n>:{\n")) << "one report";
    EXPECT_EQ(outcome.report.error.empty() ? 0u : 1u, Count("\n" + answer, "\nerror:"));
    EXPECT_EQ(outcome.countCut ? 1u : 0u, Count(answer, "\nwarn:Plugin factory counts "));
}

// The module hangs: the server says nothing more, and the host ends it.
void ExpectChaosHang(CServerRun& server) {
    const std::string output = server.Client().TakeOutput();
    EXPECT_EQ("", FirstMalformedLine(output));
    EXPECT_EQ(std::string::npos, output.find(">:")) << "a report from a hanging scan";
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(server.Client().Process(), 0)) << "the server ended by itself";
    server.Client().Terminate();
    EXPECT_TRUE(DumpFiles(server.DumpFolder()).empty());
}

void RunChaosClapSeed(uint32_t seed, CServerRun& server, const std::wstring& pluginFolder) {
    const SChaosClapPlan plan = DrawChaosClapPlan(seed);
    const SChaosClapOutcome outcome = ExpectChaosClapOutcome(plan);
    const std::wstring path = pluginFolder + L"\\chaos-" + std::to_wstring(seed) + L".clap";
    ASSERT_TRUE(CopyFileW(FixturePath(ChaosClapBuildName(plan.exportsEntry)).c_str(), path.c_str(), FALSE));
    ASSERT_TRUE(server.Client().Send(WideToUtf8String(path) + "\n"));
    std::string answer;
    const bool hangs = outcome.mishap == EChaosMishap::Hang;
    // A module of 10,000 plug-ins takes long, but its server never goes quiet.
    const bool answered = hangs ? server.Client().WaitForReady(kHangMilliseconds, &answer)
                                : server.Client().WaitForReadyUntilSilent(kTimeout, &answer);
    if (outcome.mishap != EChaosMishap::None) {
        EXPECT_FALSE(answered) << "the module crashes or hangs; the server answered:\n" << answer.substr(0, 3000);
        if (!answered && hangs) {
            ExpectChaosHang(server);
        } else if (!answered) {
            ExpectChaosCrash(server, answer, outcome.exceptionCode);
        }
        server.Start();
        return;
    }
    ASSERT_TRUE(answered) << server.Client().Error() << "\n" << server.Client().TakeOutput().substr(0, 3000);
    ExpectChaosClapReport(answer, outcome);
}

TEST(Robustness, ChaosClapModules) {
    RunChaosSeeds("VUZI_CHAOS_CLAP_SEED", kClapChaosSeeds, RunChaosClapSeed);
}

// One fuzzed request: any bytes, and the ways it is written.
struct SFuzzedRequest {
    std::vector<std::string> writes;
};

SFuzzedRequest DrawFuzzedRequest(uint32_t seed) {
    CSeededRandom random(seed);
    const uint32_t shape = random.Below(10);
    const size_t length = shape == 0  ? 0
                          : shape < 3 ? random.Below(60)
                          : shape < 6 ? 1000 + random.Below(60)
                          : shape < 8 ? random.Below(5000)
                                      : random.Below(70001);
    const char alphabet[] = {'\0', '\r', '>', '\n', '\xff', '\xc3', '\xa9', '\xe2', '\x80', '\xf0',
                             'a',   'Z',   '0', '9',  ':',    '\\', '/',    ' ',    '"',    'F'};
    std::string line;
    if (random.Below(5) == 0) {
        line = WideToUtf8String(FixturePath(L"effect.dll")) + (random.Below(2) ? ">" : "");
    }
    while (line.size() < length) {
        line += random.Below(3) == 0 ? alphabet[random.Below(sizeof(alphabet))] : static_cast<char>(random.Below(256));
        // Mostly one line per write; sometimes text behind its line feed.
        if (line.back() == '\n' && random.Below(4) != 0) {
            line.back() = 'n';
        }
    }
    // Nothing at all is no request: the server would wait for one.
    if (random.Below(7) != 0 || line.empty()) {
        line += '\n';
    }
    SFuzzedRequest request;
    const uint32_t pieces = random.Below(3) == 0 ? 1 + random.Below(4) : 1;
    size_t at = 0;
    for (uint32_t piece = 1; piece <= pieces; ++piece) {
        const size_t end =
            piece == pieces ? line.size() : at + random.Below(static_cast<uint32_t>(line.size() - at + 1));
        // A write of no bytes is none.
        if (end > at) {
            request.writes.push_back(line.substr(at, end - at));
        }
        at = end;
    }
    return request;
}

// Between two "ready:" lines: well-formed lines, exactly one report at the
// end, and the error line saying what the report's error member says.
void ExpectOneReport(const std::string& answer) {
    EXPECT_EQ("", FirstMalformedLine(answer)) << answer.substr(0, 300);
    const size_t reportAt = answer.find(">:{\n");
    ASSERT_NE(std::string::npos, reportAt) << "no report:\n" << answer.substr(0, 300);
    EXPECT_TRUE(reportAt == 0 || answer[reportAt - 1] == '\n');
    const std::string report = answer.substr(reportAt);
    EXPECT_EQ(16u + (report.find(">:  \"shells\"") != std::string::npos ? 2u : 0u), Count(report, "\n") -
                  Count(report, ">:        \""))
        << report;
    EXPECT_EQ(Count(report, "\n"), Count(report, "\n>:") + 1) << "only report lines at the end";
    EXPECT_TRUE(report.size() >= 4 && report.compare(report.size() - 4, 4, ">:}\n") == 0);
    const std::string member = ">:  \"error\":     \"";
    const size_t memberAt = report.find(member) + member.size();
    const std::string error = report.substr(memberAt, report.find("\",\n", memberAt) - memberAt);
    const size_t errorLine = answer.find("error:");
    if (error.empty()) {
        EXPECT_EQ(std::string::npos, errorLine);
    } else {
        EXPECT_EQ("error:" + error + "\n", answer.substr(errorLine, error.size() + 7));
        EXPECT_EQ(reportAt, errorLine + error.size() + 7) << "the error line comes right before the report";
    }
}

void RunFuzzSeed(uint32_t seed, CServerRun& server) {
    const SFuzzedRequest request = DrawFuzzedRequest(seed);
    for (const std::string& piece : request.writes) {
        ASSERT_TRUE(server.Client().Send(piece));
        Sleep(10);
    }
    std::string answer;
    ASSERT_TRUE(server.Client().WaitForReady(kTimeout, &answer)) << server.Client().Error();
    ExpectOneReport(answer);
    // A line cut into reads may come out as several requests, each answered;
    // an answer already under way is waited for in full.
    for (;;) {
        const bool underWay = server.Client().WaitForBytes(1, kQuietMilliseconds);
        if (!underWay) {
            break;
        }
        ASSERT_TRUE(server.Client().WaitForReady(kTimeout, &answer)) << server.Client().Error();
        ExpectOneReport(answer);
    }
}

TEST(Robustness, FuzzedRequestLines) {
    CServerRun server;
    for (uint32_t seed : Seeds("VUZI_FUZZ_SEED", kFuzzSeeds)) {
        SCOPED_TRACE(Replay("VUZI_FUZZ_SEED", seed));
        RunFuzzSeed(seed, server);
        if (HasFatalFailure()) {
            return;
        }
    }
    server.ExpectOrderlyEnd();
}

}  // namespace
