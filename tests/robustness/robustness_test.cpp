// Seeded hostile plug-ins and fuzzed request lines against the real server,
// with the invariants a host relies on checked on every byte. A failure names
// its seed; VUZI_CHAOS_SEED=<n> or VUZI_FUZZ_SEED=<n> replays that one alone
// (run robustness_tests.exe under Wine from the build folder).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/robustness/chaos_expectation.h"
#include "tests/robustness/chaos_plan.h"
#include "tests/robustness/chaos_server.h"
#include "tests/scan/scan_transcript.h"
#include "tests/support/test_paths.h"

namespace {

const uint32_t kChaosSeeds = 60;
const uint32_t kFuzzSeeds = 60;
// After the answers of one fuzzed line, how long the server must stay quiet.
const DWORD kQuietMilliseconds = 300;

void ExpectChaosReport(const std::string& answer, const SChaosOutcome& outcome) {
    ExpectChaosAnswer(answer, ErrorAndReport(outcome.report), !outcome.report.error.empty());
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

TEST(Robustness, ChaosPlugins) {
    RunChaosSeeds("VUZI_CHAOS_SEED", kChaosSeeds, RunChaosSeed);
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
