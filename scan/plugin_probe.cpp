#include "scan/plugin_probe.h"

#include <cstring>

#include "crash/crash_filter.h"
#include "crash/stack_guard.h"
#include "scan/audio_master_callback.h"
#include "scan/guarded_call.h"
#include "scan/shell_enumeration.h"
#include "scan/vendor_version.h"
#include "server/channel.h"
#include "simple/module_export.h"
#include "simple/text_conversion.h"

namespace {

const int kSynthEditResourceId = 165;

bool Refuse(CPluginInfo& info, const wchar_t* reason) {
    info.error = reason;
    return false;
}

intptr_t Dispatch(AEffect* effect, int32_t opcode, void* data) {
    return effect->dispatcher(effect, opcode, 0, 0, data, 0.0f);
}

// effCanDo answers -1 for "no"; every other answer counts as yes. The plug-in
// gets a writable copy of the ability: some change the text they are asked.
template <size_t TSize>
bool CanDo(AEffect* effect, const char (&ability)[TSize]) {
    char asked[TSize];
    std::memcpy(asked, ability, TSize);
    return static_cast<int32_t>(Dispatch(effect, effCanDo, asked)) != -1;
}

int32_t CorrectCategory(int32_t answer, int32_t flags, int32_t numInputs) {
    if (flags & effFlagsIsSynth) {
        return kPlugCategSynth;
    }
    if (answer == kPlugCategUnknown) {
        return numInputs != 0 ? kPlugCategEffect : kPlugCategSynth;
    }
    return answer;
}

void QueryPlugin(HMODULE module, AEffect* effect, CPluginInfo& info) {
    info.synthEdit = FindResourceW(module, MAKEINTRESOURCEW(kSynthEditResourceId), L"SE1") != nullptr;
    info.name = QueryEffectString(effect, effGetEffectName);
    info.vendor = QueryEffectString(effect, effGetVendorString);
    info.product = QueryEffectString(effect, effGetProductString);
    info.id = effect->uniqueID;
    const int32_t category = static_cast<int32_t>(Dispatch(effect, effGetPlugCategory, nullptr));
    info.numInputs = effect->numInputs;
    info.numOutputs = effect->numOutputs;
    info.wantsMidi = CanDo(effect, "receiveVstMidiEvent") || CanDo(effect, "receiveVstEvents") || g_pluginWantsMidi;
    info.sendsMidi = CanDo(effect, "sendVstMidiEvent") || CanDo(effect, "sendVstEvents");
    const int32_t flags = effect->flags;
    info.audio64 = (flags & effFlagsCanDoubleReplacing) != 0;
    info.version = VendorVersionToText(static_cast<int32_t>(Dispatch(effect, effGetVendorVersion, nullptr)));
    info.category = CorrectCategory(category, effect->flags, info.numInputs);
}

void DispatchClose(void* effect) {
    AEffect* plugin = static_cast<AEffect*>(effect);
    Dispatch(plugin, effClose, nullptr);
}

}  // namespace

Simple::CStringW QueryEffectString(AEffect* effect, int32_t opcode) {
    char buffer[kEffectTextSize + kEffectTextSlack];
    buffer[0] = 0;
    Dispatch(effect, opcode, buffer);
    // An answer without a zero byte is cut at the end of its buffer.
    buffer[kEffectTextSize] = 0;
    return Simple::WidenBytes(buffer);
}

bool ProbePlugin(HMODULE module, CPluginInfo& info) {
    LogInfo(L"Looking for entry point in module %p\n", module);
    if (GetProcAddress(module, "JBridgeBootstrap")) {
        return Refuse(info, L"Module is a jBridge bootstrap, ignoring");
    }
    VstPluginEntryProc entry = Simple::LookupExport<VstPluginEntryProc>(module, "VSTPluginMain");
    if (entry) {
        LogInfo(L"Found VSTPluginMain()\n");
    } else {
        entry = Simple::LookupExport<VstPluginEntryProc>(module, "main");
        if (!entry) {
            return Refuse(info, L"Entry point not found, not a VST plugin");
        }
        LogInfo(L"Found main()\n");
    }

    g_pluginWantsMidi = false;
    SetUnhandledExceptionFilter(CrashFilter);
    LogInfo(L"Calling entry point...\n");
    AEffect* effect = entry(AudioMasterCallback);
    SetUnhandledExceptionFilter(CrashFilter);
    if (!effect) {
        return Refuse(info, L"Entry point returned NULL");
    }
    if (effect->magic != kEffectMagic) {
        return Refuse(info, L"Bad magic");
    }
    SetUnhandledExceptionFilter(CrashFilter);

    QueryPlugin(module, effect, info);
    if (info.category == kPlugCategShell) {
        EnumerateShellPlugins(effect, info);
    }

    LogInfo(L"Dispatching effClose...\n");
    // A plug-in that faults while it closes has still told us all we asked.
    // An overflow there spends the stack guard: the next one must be caught too.
    DWORD caughtCode = 0;
    if (!CallCatchingStructuredExceptions(DispatchClose, effect, &caughtCode) &&
        caughtCode == static_cast<DWORD>(STATUS_STACK_OVERFLOW)) {
        ArmStackGuard();
    }
    SetUnhandledExceptionFilter(CrashFilter);
    return true;
}
