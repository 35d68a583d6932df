#include "tests/robustness/chaos_plan.h"

namespace {

// Any bytes, with a zero somewhere or nowhere, up to 1024 of them.
std::string DrawText(CSeededRandom& random) {
    const uint32_t shape = random.Below(10);
    size_t length = shape < 5 ? random.Below(40) : shape < 8 ? random.Below(600) : 500 + random.Below(525);
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        const bool printable = random.Percent(70);
        text += static_cast<char>(printable ? ' ' + random.Below(95) : random.Below(256));
    }
    // A text without its zero must fill the 512 bytes the host reads: what
    // lies behind a shorter one is not the plug-in's to decide.
    if (text.size() < 512 || (text.size() < 1024 && random.Percent(85))) {
        text += '\0';
    }
    return text;
}

SChaosHostCall DrawHostCall(CSeededRandom& random) {
    SChaosHostCall call;
    call.opcode = random.Percent(85) ? static_cast<int32_t>(random.Below(60)) - 3 : static_cast<int32_t>(random.Next());
    call.index = random.Number({0, 1, -1});
    call.value = random.Number({0, 1, -1});
    if (call.opcode == 32 || call.opcode == 33) {
        // The host writes up to 64 bytes there: the size hosts promise.
        call.buffer = random.Percent(50) ? EChaosBuffer::Null : EChaosBuffer::HostString;
    } else if (call.opcode == 37) {
        call.buffer = random.Percent(20) ? EChaosBuffer::Null : EChaosBuffer::Text;
        const std::string text = DrawText(random);
        call.text = text.substr(0, text.find('\0')).substr(0, 200);
    } else {
        call.buffer = static_cast<EChaosBuffer>(random.Below(3));
    }
    return call;
}

void DrawShells(CSeededRandom& random, SChaosPlan& plan) {
    const uint32_t shape = random.Below(20);
    if (shape == 0) {
        plan.endlessShell = true;
        return;
    }
    const size_t count = shape < 4 ? 0 : shape < 17 ? random.Below(12) : random.Below(3000);
    for (size_t i = 0; i < count; ++i) {
        int32_t id = random.Number({1, -1, 42, static_cast<int32_t>(i + 1), -static_cast<int32_t>(i + 1)});
        if (!plan.shells.empty() && random.Percent(15)) {
            id = plan.shells[random.Below(static_cast<uint32_t>(plan.shells.size()))].first;
        }
        if (id == 0) {
            id = 7;
        }
        const bool shortName = count > 50 || random.Percent(60);
        std::string name = shortName ? "Sub " + std::to_string(i) + std::string(1, '\0') : DrawText(random);
        plan.shells.emplace_back(id, name);
    }
}

void DrawCrash(CSeededRandom& random, SChaosCrashPlan& crash) {
    if (random.Percent(60)) {
        return;
    }
    crash.manner.kind = static_cast<EChaosCrash>(1 + random.Below(4));
    crash.point = static_cast<EChaosPoint>(random.Below(kChaosPointCount));
    crash.call = static_cast<int>(random.Below(crash.point == kAtShellQuestion ? 6 : 4));
    DrawChaosCrashManner(random, crash.manner);
}

}  // namespace

SChaosPlan DrawChaosPlan(uint32_t seed) {
    CSeededRandom random(seed);
    SChaosPlan plan;
    plan.seed = seed;
    const uint32_t entries = random.Below(20);
    plan.entries = entries < 12 ? EChaosEntries::Vst
                   : entries < 15 ? EChaosEntries::Main
                   : entries < 17 ? EChaosEntries::Both
                   : entries < 19 ? EChaosEntries::None
                                  : EChaosEntries::JBridge;
    const uint32_t instance = random.Below(20);
    plan.instance = instance < 17 ? EChaosInstance::Good : instance < 19 ? EChaosInstance::Null : EChaosInstance::BadMagic;
    plan.numInputs = random.Number({0, 1, 2, -1});
    plan.numOutputs = random.Number({0, 1, 2, -1});
    plan.flags = random.Number({0, 1 << 8, 1 << 12, (1 << 8) | (1 << 12), -1});
    plan.uniqueID = random.Number({0, 1, -1, 0x43686173});
    plan.category = random.Number({0, 1, 2, 10, 10, 10, -1});
    plan.vendorVersion = random.Number({0, 1, 9, 10, 1234, 0x10000, 0x650000});
    for (std::string& text : plan.texts) {
        text = DrawText(random);
    }
    for (int32_t& answer : plan.canDo) {
        answer = random.Number({-1, -1, 0, 1});
    }
    DrawShells(random, plan);
    DrawCrash(random, plan.crash);
    for (auto& calls : plan.hostCalls) {
        const uint32_t count = random.Percent(70) ? 0 : 1 + random.Below(3);
        for (uint32_t i = 0; i < count; ++i) {
            calls.push_back(DrawHostCall(random));
        }
    }
    return plan;
}

void DrawChaosCrashManner(CSeededRandom& random, SChaosCrashManner& manner) {
    manner.onOwnThread = random.Percent(30);
    const int frames[] = {64, 2048, 3500, 4092, 20000, 70000};
    manner.frameBytes = frames[random.Below(6)];
    manner.raisedCode = random.Percent(50) ? 0xE06D7363 : (random.Next() | 0xE0000000u);
    manner.noncontinuable = random.Percent(50);
}

const wchar_t* ChaosBuildName(EChaosEntries entries) {
    switch (entries) {
        case EChaosEntries::Vst: return L"chaos_vst.dll";
        case EChaosEntries::Main: return L"chaos_main.dll";
        case EChaosEntries::Both: return L"chaos_both.dll";
        case EChaosEntries::None: return L"chaos_none.dll";
        case EChaosEntries::JBridge: return L"chaos_jbridge.dll";
    }
    return L"";
}

int32_t EndlessShellId(uint32_t question) {
    return static_cast<int32_t>(question % 5000) + 1;
}

uint32_t ChaosExceptionCode(const SChaosCrashManner& crash) {
    switch (crash.kind) {
        case EChaosCrash::AccessViolation: return kChaosAccessViolation;
        case EChaosCrash::StackOverflow: return kChaosStackOverflow;
        case EChaosCrash::DivideByZero: return kChaosDivideByZero;
        case EChaosCrash::Raise: return crash.raisedCode;
        case EChaosCrash::None: break;
    }
    return 0;
}
