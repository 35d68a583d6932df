// The chaos plug-in: one library whose whole behaviour, from its answers to
// its host calls and its crash, is drawn from the seed in its own file name,
// chaos-<seed>.dll (tests/robustness/chaos_plan.h).

#include <windows.h>

#include <cstring>

#include "scan/vst2.h"
#include "tests/plugins/chaos_module.h"
#include "tests/robustness/chaos_plan.h"

namespace {

SChaosPlan g_plan;
AudioMasterCallbackProc g_host = nullptr;
AEffect* g_effect = nullptr;
int g_canDoCalls = 0;
uint32_t g_shellQuestions = 0;

void CallHost(const SChaosHostCall& call) {
    char buffer[64] = {};
    char tiny[4] = {};
    std::string text = call.text;
    void* data = nullptr;
    switch (call.buffer) {
        case EChaosBuffer::Null: break;
        case EChaosBuffer::Short: data = tiny; break;
        case EChaosBuffer::HostString: data = buffer; break;
        case EChaosBuffer::Text: data = &text[0]; break;
    }
    g_host(g_effect, call.opcode, call.index, call.value, data, 0.0f);
}

// Everything the plan says happens when the plug-in is called at this point.
void ArriveAt(EChaosPoint point, int call) {
    if (g_host && call == 0) {
        for (const SChaosHostCall& hostCall : g_plan.hostCalls[point]) {
            CallHost(hostCall);
        }
    }
    if (g_plan.crash.kind != EChaosCrash::None && g_plan.crash.point == point &&
        (point != kAtCanDo && point != kAtShellQuestion ? true : g_plan.crash.call == call)) {
        CommitChaosCrash(g_plan.crash);
    }
}

void WriteText(void* data, const std::string& text) {
    if (data) {
        std::memcpy(data, text.data(), text.size());
    }
}

int32_t AnswerCanDo(const char* ability) {
    const int call = g_canDoCalls++;
    ArriveAt(kAtCanDo, call);
    const char* abilities[] = {"receiveVstMidiEvent", "receiveVstEvents", "sendVstMidiEvent", "sendVstEvents"};
    for (int i = 0; i < 4; ++i) {
        if (ability && std::strcmp(ability, abilities[i]) == 0) {
            return g_plan.canDo[i];
        }
    }
    return 0;
}

int32_t AnswerShellQuestion(void* data) {
    const uint32_t question = g_shellQuestions++;
    ArriveAt(kAtShellQuestion, static_cast<int>(question));
    if (g_plan.endlessShell) {
        const std::string name = "Endless " + std::to_string(question) + std::string(1, '\0');
        WriteText(data, name);
        return EndlessShellId(question);
    }
    if (question >= g_plan.shells.size()) {
        return 0;
    }
    WriteText(data, g_plan.shells[question].second);
    return g_plan.shells[question].first;
}

intptr_t VST_CALL Dispatch(AEffect*, int32_t opcode, int32_t, intptr_t, void* data, float) {
    switch (opcode) {
        case effGetEffectName: ArriveAt(kAtEffectName, 0); WriteText(data, g_plan.texts[0]); return 1;
        case effGetVendorString: ArriveAt(kAtVendorString, 0); WriteText(data, g_plan.texts[1]); return 1;
        case effGetProductString: ArriveAt(kAtProductString, 0); WriteText(data, g_plan.texts[2]); return 1;
        case effGetPlugCategory: ArriveAt(kAtPlugCategory, 0); return g_plan.category;
        case effCanDo: return AnswerCanDo(static_cast<const char*>(data));
        case effGetVendorVersion: ArriveAt(kAtVendorVersion, 0); return g_plan.vendorVersion;
        case effShellGetNextPlugin: return AnswerShellQuestion(data);
        case effClose: ArriveAt(kAtClose, 0); return 0;
        default: return 0;
    }
}

AEffect* Enter(AudioMasterCallbackProc host) {
    g_host = host;
    static AEffect effect;
    g_effect = &effect;
    ArriveAt(kAtEntry, 0);
    if (g_plan.instance == EChaosInstance::Null) {
        return nullptr;
    }
    effect.magic = g_plan.instance == EChaosInstance::BadMagic ? 0x12345678 : kEffectMagic;
    effect.dispatcher = Dispatch;
    effect.numInputs = g_plan.numInputs;
    effect.numOutputs = g_plan.numOutputs;
    effect.flags = g_plan.flags;
    effect.uniqueID = g_plan.uniqueID;
    return &effect;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_plan = DrawChaosPlan(ChaosSeedFromFileName(instance, "chaos-"));
    }
    return TRUE;
}

extern "C" AEffect* VST_CALL VSTPluginMain(AudioMasterCallbackProc host) {
    return Enter(host);
}

extern "C" AEffect* VST_CALL FixtureMainEntry(AudioMasterCallbackProc host) {
    return Enter(host);
}
