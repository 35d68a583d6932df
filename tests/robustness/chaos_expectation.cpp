#include "tests/robustness/chaos_expectation.h"

#include <cstdio>
#include <set>

#include "scan/escape_json.h"
#include "scan/vendor_version.h"
#include "simple/text_conversion.h"

namespace {

const int kMaxShellAnswers = 10000;
const size_t kTextRoom = 512;

std::string Hex8(int32_t value) {
    char digits[9];
    std::snprintf(digits, sizeof(digits), "%08X", static_cast<unsigned>(value));
    return digits;
}

// The bytes as the host reads them: up to the first zero, at most 512, each
// widened to one code unit and escaped for the report.
std::string ReportText(const std::string& written) {
    const std::string text = written.substr(0, written.find('\0')).substr(0, kTextRoom);
    const Simple::CStringW escaped = EscapeJsonString(Simple::WidenBytes(text.c_str()));
    std::string ascii;
    for (const wchar_t* unit = escaped.GetString(); unit && *unit; ++unit) {
        ascii += static_cast<char>(*unit);
    }
    return ascii;
}

std::string VersionText(int32_t version) {
    const Simple::CStringW text = VendorVersionToText(version);
    std::string ascii;
    for (const wchar_t* unit = text.GetString(); unit && *unit; ++unit) {
        ascii += static_cast<char>(*unit);
    }
    return ascii;
}

int32_t CorrectedCategory(const SChaosPlan& plan) {
    if (plan.flags & (1 << 8)) {
        return 2;
    }
    if (plan.category == 0) {
        return plan.numInputs != 0 ? 1 : 2;
    }
    return plan.category;
}

// Walks the calls of a scan in their order, noting what the plan does at each.
class CScanWalk {
public:
    explicit CScanWalk(const SChaosPlan& plan) : m_plan(plan) {}

    // False when the plug-in crashes the server here.
    bool Reach(EChaosPoint point, int call = 0) {
        if (call == 0) {
            for (const SChaosHostCall& hostCall : m_plan.hostCalls[point]) {
                m_wantMidiCalled = m_wantMidiCalled || hostCall.opcode == 6;
            }
        }
        const SChaosCrashPlan& crash = m_plan.crash;
        if (crash.manner.kind == EChaosCrash::None || crash.point != point) {
            return true;
        }
        if ((point == kAtCanDo || point == kAtShellQuestion) && crash.call != call) {
            return true;
        }
        // effClose's fault is swallowed when it happens on the calling thread.
        return point == kAtClose && !crash.manner.onOwnThread;
    }

    // One effCanDo question; false in `crashed` when it crashes the server.
    bool AskCanDo(int ability, bool* crashed) {
        *crashed = !Reach(kAtCanDo, m_canDoCalls++);
        return m_plan.canDo[ability] != -1;
    }

    bool WantMidiCalled() const { return m_wantMidiCalled; }

private:
    const SChaosPlan& m_plan;
    bool m_wantMidiCalled = false;
    int m_canDoCalls = 0;
};

bool WalkShell(const SChaosPlan& plan, CScanWalk& walk, SChaosOutcome& outcome) {
    std::set<int32_t> taken;
    for (int question = 0;; ++question) {
        if (!walk.Reach(kAtShellQuestion, question)) {
            return false;
        }
        const size_t index = static_cast<size_t>(question);
        const int32_t id = plan.endlessShell ? EndlessShellId(static_cast<uint32_t>(question))
                           : index < plan.shells.size() ? plan.shells[index].first
                                                        : 0;
        if (id == 0) {
            return true;
        }
        if (question == kMaxShellAnswers) {
            outcome.shellCut = true;
            return true;
        }
        if (taken.insert(id).second) {
            const std::string name = plan.endlessShell ? "Endless " + std::to_string(question)
                                                       : ReportText(plan.shells[index].second);
            outcome.report.shells.emplace_back(Hex8(id), name);
        }
    }
}

// Fills the report as far as the scan gets; false when the plug-in crashes it.
bool Walk(const SChaosPlan& plan, SChaosOutcome& outcome) {
    SReport& report = outcome.report;
    if (plan.entries == EChaosEntries::JBridge) {
        report.error = "Module is a jBridge bootstrap, ignoring";
        return true;
    }
    if (plan.entries == EChaosEntries::None) {
        report.error = "Entry point not found, not a VST plugin";
        return true;
    }
    CScanWalk walk(plan);
    if (!walk.Reach(kAtEntry)) {
        return false;
    }
    if (plan.instance != EChaosInstance::Good) {
        report.error = plan.instance == EChaosInstance::Null ? "Entry point returned NULL" : "Bad magic";
        return true;
    }
    std::string* texts[] = {&report.name, &report.vendor, &report.product};
    for (int i = 0; i < 3; ++i) {
        if (!walk.Reach(static_cast<EChaosPoint>(kAtEffectName + i))) {
            return false;
        }
        *texts[i] = ReportText(plan.texts[i]);
    }
    report.id = Hex8(plan.uniqueID);
    if (!walk.Reach(kAtPlugCategory)) {
        return false;
    }
    report.numInputs = plan.numInputs;
    report.numOutputs = plan.numOutputs;
    bool crashed = false;
    report.wantsMidi = walk.AskCanDo(0, &crashed);
    if (!crashed && !report.wantsMidi) {
        report.wantsMidi = walk.AskCanDo(1, &crashed) || walk.WantMidiCalled();
    }
    if (crashed) {
        return false;
    }
    report.sendsMidi = walk.AskCanDo(2, &crashed);
    if (!crashed && !report.sendsMidi) {
        report.sendsMidi = walk.AskCanDo(3, &crashed);
    }
    if (crashed) {
        return false;
    }
    report.audio64 = (plan.flags & (1 << 12)) != 0;
    if (!walk.Reach(kAtVendorVersion)) {
        return false;
    }
    report.version = VersionText(plan.vendorVersion);
    report.category = CorrectedCategory(plan);
    if (report.category == 10 && !WalkShell(plan, walk, outcome)) {
        return false;
    }
    return walk.Reach(kAtClose);
}

}  // namespace

SChaosOutcome ExpectChaosOutcome(const SChaosPlan& plan) {
    SChaosOutcome outcome;
    if (!Walk(plan, outcome)) {
        outcome.crashes = true;
        outcome.exceptionCode = ChaosExceptionCode(plan.crash.manner);
    }
    return outcome;
}
