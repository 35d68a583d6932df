#include "scan/audio_master_callback.h"

#include "scan/host_identity.h"
#include "server/channel.h"
#include "simple/text_conversion.h"

int32_t g_currentShellId = 0;
bool g_pluginWantsMidi = false;

namespace {

struct SOpcodeName {
    int32_t opcode;
    const char* name;
};

// Ended by the row whose name is null. Opcode 5 has no name.
const SOpcodeName kOpcodeNames[] = {
    {0, "audioMasterAutomate"},
    {1, "audioMasterVersion"},
    {2, "audioMasterCurrentId"},
    {3, "audioMasterIdle"},
    {4, "audioMasterPinConnected"},
    {6, "audioMasterWantMidi"},
    {7, "audioMasterGetTime"},
    {8, "audioMasterProcessEvents"},
    {9, "audioMasterSetTime"},
    {10, "audioMasterTempoAt"},
    {11, "audioMasterGetNumAutomatableParameters"},
    {12, "audioMasterGetParameterQuantization"},
    {13, "audioMasterIOChanged"},
    {14, "audioMasterNeedIdle"},
    {15, "audioMasterSizeWindow"},
    {16, "audioMasterGetSampleRate"},
    {17, "audioMasterGetBlockSize"},
    {18, "audioMasterGetInputLatency"},
    {19, "audioMasterGetOutputLatency"},
    {20, "audioMasterGetPreviousPlug"},
    {21, "audioMasterGetNextPlug"},
    {22, "audioMasterWillReplaceOrAccumulate"},
    {23, "audioMasterGetCurrentProcessLevel"},
    {24, "audioMasterGetAutomationState"},
    {25, "audioMasterOfflineStart"},
    {26, "audioMasterOfflineRead"},
    {27, "audioMasterOfflineWrite"},
    {28, "audioMasterOfflineGetCurrentPass"},
    {29, "audioMasterOfflineGetCurrentMetaPass"},
    {30, "audioMasterSetOutputSampleRate"},
    {31, "audioMasterGetOutputSpeakerArrangement"},
    {32, "audioMasterGetVendorString"},
    {33, "audioMasterGetProductString"},
    {34, "audioMasterGetVendorVersion"},
    {35, "audioMasterVendorSpecific"},
    {36, "audioMasterSetIcon"},
    {37, "audioMasterCanDo"},
    {38, "audioMasterGetLanguage"},
    {39, "audioMasterOpenWindow"},
    {40, "audioMasterCloseWindow"},
    {41, "audioMasterGetDirectory"},
    {42, "audioMasterUpdateDisplay"},
    {43, "audioMasterBeginEdit"},
    {44, "audioMasterEndEdit"},
    {45, "audioMasterOpenFileSelector"},
    {46, "audioMasterCloseFileSelector"},
    {47, "audioMasterEditFile"},
    {48, "audioMasterGetChunkFile"},
    {49, "audioMasterGetInputSpeakerArrangement"},
    {0, nullptr},
};

const char* const kHostCapabilities[] = {
    "sizeWindow",
    "sendVstEvents",
    "sendVstMidiEvent",
    "sendVstTimeInfo",
    "supplyIdle",
    "receiveVstEvents",
    "receiveVstMidiEvent",
    "startStopProcess",
    "sendVstMidiEventFlagIsRealtime",
    "shellCategory",
};

// Plug-ins write capability names in any case; only ASCII letters fold, so
// the answer never depends on a locale.
char FoldAsciiCase(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringAsciiCase(const char* left, const char* right) {
    while (*left && FoldAsciiCase(*left) == FoldAsciiCase(*right)) {
        ++left;
        ++right;
    }
    return FoldAsciiCase(*left) == FoldAsciiCase(*right);
}

intptr_t AnswerCanDo(const char* capability) {
    Simple::CStringA escaped;
    LogInfo(L"Query host can do: '%S'\n", OneLineText(capability, escaped));
    if (!capability) {
        return 0;
    }
    for (const char* hostCapability : kHostCapabilities) {
        if (EqualsIgnoringAsciiCase(capability, hostCapability)) {
            return 1;
        }
    }
    return 0;
}

intptr_t AnswerHostString(void* data, const char* text) {
    if (!data) {
        return 0;
    }
    CopyHostString(static_cast<char*>(data), text);
    return 1;
}

intptr_t AnswerOpcode(int32_t opcode, void* data) {
    switch (opcode) {
        case audioMasterAutomate: return 0;
        case audioMasterVersion: return kHostVstVersion;
        case audioMasterCurrentId: return static_cast<intptr_t>(g_currentShellId);
        case audioMasterWantMidi: g_pluginWantsMidi = true; return 0;
        case audioMasterNeedIdle: return 1;
        case audioMasterGetSampleRate: return kHostSampleRate;
        case audioMasterGetBlockSize: return kHostBlockSize;
        case audioMasterGetCurrentProcessLevel: return kVstProcessLevelOffline;
        case audioMasterGetVendorString: return AnswerHostString(data, kHostVendor);
        case audioMasterGetProductString: return AnswerHostString(data, kHostProduct);
        case audioMasterGetVendorVersion: return kHostVendorVersion;
        default:
            LogWarn(L"Unhandled audioMaster opCode - %i\n", opcode);
            return 0;
    }
}

}  // namespace

void CopyHostString(char* destination, const char* text) {
    size_t i = 0;
    for (; i + 1 < kHostStringRoom && text[i]; ++i) {
        destination[i] = text[i];
    }
    destination[i] = 0;
}

Simple::CStringW AudioMasterOpcodeName(int32_t opcode) {
    for (const SOpcodeName* row = kOpcodeNames; row->name; ++row) {
        if (row->opcode == opcode) {
            return Simple::WidenBytes(row->name);
        }
    }
    return Simple::CStringW(L"<unknown>");
}

intptr_t VST_CALL AudioMasterCallback(AEffect*, int32_t opcode, int32_t, intptr_t, void* data, float) {
    if (opcode == audioMasterCanDo) {
        return AnswerCanDo(static_cast<const char*>(data));
    }
    LogInfo(L"Audio master callback: %i - %s\n", opcode, AudioMasterOpcodeName(opcode).GetString());
    return AnswerOpcode(opcode, data);
}
