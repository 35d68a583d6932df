// The benchmark's plug-in: as cheap as a plug-in can be, so that a scan's time
// is the host's own. Built once as an ordinary effect and once per shell size;
// a shell names BENCH_SHELL_SIZE sub-plugins, each id once, then 0.

#include <cstdint>
#include <cstring>

#include "scan/vst2.h"

#ifndef BENCH_SHELL_SIZE
#define BENCH_SHELL_SIZE 0
#endif

namespace {

const int32_t kShellSize = BENCH_SHELL_SIZE;
const int32_t kFirstSubPluginId = 0x42530001;
const int32_t kBenchId = 0x42656E63;  // 'Benc'

AEffect g_effect;
int32_t g_namedSoFar = 0;

void CopyAnswer(void* data, const char* text) {
    if (data) {
        std::memcpy(data, text, std::strlen(text) + 1);
    }
}

// "Sub 00042": fixed-width decimal, no runtime formatting.
void NameSubPlugin(void* data, int32_t index) {
    char name[] = "Sub 00000";
    for (int digit = 8; digit >= 4; --digit) {
        name[digit] = static_cast<char>('0' + index % 10);
        index /= 10;
    }
    CopyAnswer(data, name);
}

intptr_t VST_CALL Dispatch(AEffect*, int32_t opcode, int32_t, intptr_t, void* data, float) {
    switch (opcode) {
        case effGetEffectName: CopyAnswer(data, kShellSize ? "Bench Shell" : "Bench Effect"); return 1;
        case effGetVendorString: CopyAnswer(data, "Bench Maker"); return 1;
        case effGetProductString: CopyAnswer(data, "Bench Product"); return 1;
        case effGetPlugCategory: return kShellSize ? kPlugCategShell : kPlugCategEffect;
        case effCanDo: return -1;
        case effShellGetNextPlugin:
            if (g_namedSoFar >= kShellSize) {
                return 0;
            }
            NameSubPlugin(data, g_namedSoFar);
            return kFirstSubPluginId + g_namedSoFar++;
        default: return 0;
    }
}

}  // namespace

extern "C" AEffect* VST_CALL VSTPluginMain(AudioMasterCallbackProc host) {
    // A shell asks which of its plug-ins is wanted, an effect for the host's version.
    host(nullptr, kShellSize ? audioMasterCurrentId : audioMasterVersion, 0, 0, nullptr, 0.0f);
    std::memset(&g_effect, 0, sizeof(g_effect));
    g_effect.magic = kEffectMagic;
    g_effect.dispatcher = Dispatch;
    g_effect.numInputs = 2;
    g_effect.numOutputs = 2;
    g_effect.uniqueID = kBenchId;
    g_namedSoFar = 0;
    return &g_effect;
}
