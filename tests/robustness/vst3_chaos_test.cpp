// Seeded hostile VST3 modules against the real server, with the invariants a
// host relies on: the server never hangs, answers every request that does not
// crash it with exactly the report the module's answers make, and ends only
// with exit code 0 or 9. A failure names its seed; VUZI_CHAOS_VST3_SEED=<n>
// replays that one alone (run vst3_chaos_tests.exe under Wine from the build
// folder).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "host/scan_client.h"
#include "tests/robustness/chaos_server.h"
#include "tests/robustness/chaos_vst3_expectation.h"
#include "tests/robustness/chaos_vst3_plan.h"
#include "tests/support/test_paths.h"

namespace {

const uint32_t kChaosVst3Seeds = 40;

void RunChaosVst3Seed(uint32_t seed, CServerRun& server, const std::wstring& moduleFolder) {
    const SChaosVst3Plan plan = DrawChaosVst3Plan(seed);
    const std::wstring path = moduleFolder + L"\\chaos-" + std::to_wstring(seed) + L".vst3";
    const SChaosVst3Outcome outcome = ExpectChaosVst3Outcome(plan, WideToUtf8String(path));
    SCOPED_TRACE("crash " + std::to_string(static_cast<int>(plan.crash.kind)) + " at point " +
                 std::to_string(static_cast<int>(plan.crashPoint)) + ", call " + std::to_string(plan.crashCall) +
                 (plan.crash.onOwnThread ? ", on a thread of its own" : ""));
    ASSERT_TRUE(CopyFileW(FixturePath(ChaosVst3BuildName(plan.exports)).c_str(), path.c_str(), FALSE));
    ASSERT_TRUE(server.Client().Send(WideToUtf8String(path) + "\n"));
    std::string answer;
    // A module of 10,000 classes takes a while, but is never silent for long.
    const bool answered = server.Client().WaitForReadyUntilSilent(kTimeout, &answer);
    if (outcome.crashes) {
        EXPECT_FALSE(answered) << "the module crashes; the server answered:\n" << answer;
        if (!answered) {
            ExpectChaosCrash(server, answer, outcome.exceptionCode);
        }
        server.Start();
        return;
    }
    ASSERT_TRUE(answered) << server.Client().Error() << "\n" << server.Client().TakeOutput();
    ExpectChaosAnswer(answer, Vst3ErrorAndReport(outcome.report), !outcome.report.error.empty());
}

TEST(Robustness, ChaosVst3Modules) {
    RunChaosSeeds("VUZI_CHAOS_VST3_SEED", kChaosVst3Seeds, RunChaosVst3Seed);
}

}  // namespace
