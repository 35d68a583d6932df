// Seeded hostile CLAP modules against the real server, with the invariants a
// host relies on checked on every byte: the server answers with exactly the
// report the plan calls for, or ends with exit code 9 and one dump, or hangs
// where the module hangs. A failure names its seed; VUZI_CHAOS_CLAP_SEED=<n>
// replays that one alone (run clap_chaos_tests.exe under Wine from the build
// folder).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/robustness/chaos_clap_expectation.h"
#include "tests/robustness/chaos_clap_plan.h"
#include "tests/robustness/chaos_server.h"
#include "tests/support/dump_files.h"
#include "tests/support/test_paths.h"

namespace {

const uint32_t kClapChaosSeeds = 40;
// How long a module that hangs is given before the server is taken for hung
// and ended, as a host's timeout would.
const DWORD kHangMilliseconds = 3000;

void ExpectChaosClapReport(const std::string& answer, const SChaosClapOutcome& outcome) {
    ExpectChaosAnswer(answer, ClapErrorAndReport(outcome.report), !outcome.report.error.empty());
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

}  // namespace
